#pragma once
// Test access to windows drawn by the kit: find a control by name, read its
// text, state and rectangle, click it through real mouse messages posted at
// its centre, and pump the message loop until a condition holds.
#include <windows.h>

#include <functional>
#include <string>

class CControlUI;

namespace uitest {

// The first control of that name in the window's tree, or null.
CControlUI* Find(HWND window, const std::string& name);
std::string Text(HWND window, const std::string& name);
// UIState flags of the control (0 when missing).
UINT State(HWND window, const std::string& name);
// Visible with all its parents, and the window itself visible.
bool IsShown(HWND window, const std::string& name);
// Rectangle in the window's client coordinates (empty when missing).
RECT Rect(HWND window, const std::string& name);
// Whether `text` drawn in the label or combo of that name, in its font and
// wrapping as it does, lies whole inside its text area.
bool TextFits(HWND window, const std::string& name, const std::string& text);

// Posts WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP at the centre of the
// control; false when it is missing, not shown or its centre lies outside the
// window's client area. The click happens when the messages are pumped.
bool Click(HWND window, const std::string& name);
bool ClickAt(HWND window, POINT clientPoint);
bool DoubleClick(HWND window, const std::string& name);
bool DoubleClickAt(HWND window, POINT clientPoint);
void PostKey(HWND target, WPARAM virtualKey);

// Handles the pending messages once, through the kit's filters.
void Pump();
// Pumps until `condition` holds; false when `timeoutMs` passed first.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);
// Runs `action` once from inside whatever message loop is running (also a
// modal one) as soon as a visible top-level window of this class exists.
void WhenWindowShown(const std::string& windowClass, std::function<void(HWND)> action);
// A visible top-level window of this class belonging to this process, or null.
HWND FindShownWindow(const std::string& windowClass);

}  // namespace uitest

#pragma once
// Drawing helpers over GDI: colours, borders, images (through AlphaBlend of
// premultiplied bitmaps decoded by GDI+), plain and marked-up text.
#include <windows.h>

#include <string>

class CPaintManagerUI;

namespace render {

COLORREF ToColorRef(DWORD argb);
// A 32-bit top-down DIB section of w x h; its pixels at *bits.
HBITMAP CreateDib32(HDC hdc, int w, int h, void** bits);
void FillColor(HDC hdc, const RECT& rc, DWORD argb);
void DrawBorder(HDC hdc, const RECT& rc, int size, DWORD argb, SIZE round);
// Draws an image description (see kit::ParseImageAttr) over `rc`.
bool DrawImage(HDC hdc, const RECT& rc, const std::string& image);
// Plain text with DT_* style flags; `font` is a manager font index.
void DrawPlainText(HDC hdc, CPaintManagerUI* manager, RECT rc, const std::string& text, DWORD argb,
                   int font, UINT style);
// Text with inline markup (see CLabelUI::SetShowHtml).
void DrawMarkupText(HDC hdc, CPaintManagerUI* manager, RECT rc, const std::string& text, DWORD argb,
                    int font, UINT style);
// Size that the text needs in one line.
SIZE MeasureText(HDC hdc, CPaintManagerUI* manager, const std::string& text, int font);

}  // namespace render

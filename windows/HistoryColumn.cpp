/*
 * Widens a window for its history column or narrows it again; the caller's widthAdded carries the
 * gain from an opening to the closing that follows.
 */
#include "windows/HistoryColumn.h"

#include <algorithm>

#include "ui/WindowImplBase.h"
#include "windows/ServiceWindowParts.h"

namespace {
const int kWideMinWidth = 808;
const int kMinHeight = 489;
}  // namespace

void ResizeForHistoryColumn(WindowImplBase& window, bool open, const HistoryColumnSizes& sizes,
                            int& widthAdded) {
    HWND hwnd = window.GetHWND();
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    int workWidth = mi.rcWork.right - mi.rcWork.left;
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    bool zoomed = ::IsZoomed(hwnd) != FALSE;
    if (open) {
        widthAdded = 0;
        if (!zoomed) {
            window.ResizeClient(std::min(w + sizes.column, workWidth), h);
            // Measured after the resize: a client 900 wide with a column of 300 on a work area of
            // 1024 can gain only 124.
            widthAdded = ClientWidth(hwnd) - w;
        }
        window.paintManager.SetMinInfo(kWideMinWidth, kMinHeight);
    } else {
        w = std::max(w - widthAdded, sizes.narrowest);
        // Lowered before the resize, or the wide minimum could stop the window from shrinking.
        window.paintManager.SetMinInfo(sizes.narrowMinWidth, kMinHeight);
        if (!zoomed) window.ResizeClient(w, h);
        widthAdded = 0;
    }
}

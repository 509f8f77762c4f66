// A batch of appends is drawn once at its end; what it leaves on screen,
// scroll bar included, is what a full repaint of the view draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RichEditHost.h"
#include "kit/UITest.h"

namespace {

// The pixels of the whole native window, its scroll bar included.
std::vector<DWORD> Pixels(HWND h) {
    RECT r = {};
    ::GetWindowRect(h, &r);
    const int w = r.right - r.left, height = r.bottom - r.top;
    std::vector<DWORD> out((size_t)w * height);
    HDC dc = ::GetWindowDC(h);
    HDC mem = ::CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, w, height, dc, 0, 0, SRCCOPY);
    ::GdiFlush();
    if (bits) std::copy((DWORD*)bits, (DWORD*)bits + out.size(), out.begin());
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(h, dc);
    return out;
}

size_t Differences(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

bool Drawn(CRichEditUI* edit) {
    HWND h = edit->GetNativeWindow();
    return uitest::PumpUntil([&] {
        return !edit->IsRedrawDeferred() && ::IsWindowVisible(h) &&
               !::GetUpdateRect(h, nullptr, FALSE);
    });
}

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "第" + std::to_string(i) + "行\n";
    return text;
}

SCROLLBARINFO Bar(HWND h) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    ::GetScrollBarInfo(h, OBJID_VSCROLL, &info);
    return info;
}

}  // namespace

TEST(RichEditRedraw, ABatchLeavesWhatAFullRepaintDraws) {
    struct Case {
        const char* name;
        int linesBefore;
        bool fromTheTop;     // scrolled to the top before the batch: its thumb moves
        bool paintedOver;    // the window paints over the view during the batch
        bool barKept;        // the scroll bar is the same after the batch
    };
    const Case cases[] = {
        {"the bar appears", 0, false, false, false},
        {"the thumb moves to the end", 60, true, false, false},
        {"the bar stays as it was", 2000, false, false, true},
        {"the window paints over the view meanwhile", 2000, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichEditHost host;
        CImageRichEditUI* edit = host.Edit();
        ASSERT_NE(nullptr, edit);
        HWND h = edit->GetNativeWindow();
        ASSERT_NE(nullptr, h);
        // No caret blinking in the pictures.
        ::SetFocus(host.GetHWND());
        if (c.linesBefore) {
            AppendRichText(edit, Lines(c.linesBefore), RGB(0, 0, 0), false);
            edit->EndDown();
        }
        ASSERT_TRUE(Drawn(edit));
        if (c.fromTheTop) {
            edit->HomeUp();
            ASSERT_TRUE(Drawn(edit));
        }
        const SCROLLBARINFO before = Bar(h);
        AppendRichText(edit, Lines(c.barKept ? 1 : 40), RGB(0, 0, 0), false);
        edit->EndDown();
        ASSERT_TRUE(edit->IsRedrawDeferred());
        if (c.paintedOver) {
            host.pm.Invalidate();
            ::UpdateWindow(host.GetHWND());
        }
        ASSERT_TRUE(Drawn(edit));
        const SCROLLBARINFO after = Bar(h);
        EXPECT_EQ(c.barKept, std::memcmp(&before, &after, sizeof after) == 0);
        const std::vector<DWORD> batch = Pixels(h);
        ::RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(0u, Differences(batch, Pixels(h)));
    }
}

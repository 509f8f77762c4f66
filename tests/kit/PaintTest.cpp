// Windows of different sizes painted one after another, as the GUI thread
// paints them: each shows its own content to its far corner, also after the
// largest one is gone and when a larger one comes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/kit/KitTestWindow.h"

namespace {

std::unique_ptr<KitTestWindow> Filled(const char* color, int x, int y, int w, int h) {
    auto window = std::make_unique<KitTestWindow>(
        std::string("<Window><VerticalLayout bkcolor=\"") + color + "\"/></Window>", w, h);
    ::SetWindowPos(window->GetHWND(), nullptr, x, y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

// The window painted anew, then the colour it shows near its far corner.
COLORREF FarCorner(KitTestWindow& window) {
    ::InvalidateRect(window.GetHWND(), nullptr, FALSE);
    ::UpdateWindow(window.GetHWND());
    RECT rc;
    ::GetClientRect(window.GetHWND(), &rc);
    HDC dc = ::GetDC(window.GetHWND());
    COLORREF c = ::GetPixel(dc, rc.right - 3, rc.bottom - 3);
    ::ReleaseDC(window.GetHWND(), dc);
    return c;
}

}  // namespace

TEST(Paint, WindowsOfEverySizeShowTheirOwnContent) {
    const COLORREF red = RGB(0xE0, 0x20, 0x20), blue = RGB(0x20, 0x40, 0xE0),
                   green = RGB(0x20, 0xC0, 0x40);
    auto large = Filled("#FFE02020", 0, 0, 500, 400);
    auto small = Filled("#FF2040E0", 600, 0, 300, 200);
    EXPECT_EQ(FarCorner(*large), red);
    EXPECT_EQ(FarCorner(*small), blue);
    large.reset();
    EXPECT_EQ(FarCorner(*small), blue);
    auto larger = Filled("#FF20C040", 0, 450, 700, 500);
    EXPECT_EQ(FarCorner(*small), blue);
    EXPECT_EQ(FarCorner(*larger), green);
    EXPECT_EQ(FarCorner(*small), blue);
}

/*
 * Checks how the kit decodes, keeps and draws image files, by painting on a memory bitmap and
 * reading single pixels back. SetUp writes small BMP files to a temporary folder and makes it the
 * kit's resource path, so image strings can name files without a folder. The drawing tests pass
 * the device context of a Canvas to render functions and probe the result with At. The decoding
 * tests compare whole buffers from PixelsOf, and end with CPaintManagerUI::Term before
 * CoUninitialize. The resource path and the loaded images are reached through static calls, so
 * they are shared state and not part of a fixture.
 */
#include <gtest/gtest.h>
#include <objidl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "kit/UIlib.h"
#include "tests/support/TestSupport.h"

namespace {

// A bottom-up BMP, 24-bit or 32-bit (the fourth byte of whose pixels means
// nothing and is filled with junk), with the colour of each pixel from `color(x, y)`.
std::string MakeBmp(int w, int h, const std::function<COLORREF(int, int)>& color, int bits = 24) {
    const int bytes = bits / 8;
    // BMP rows are padded to a multiple of four bytes. A 24-bit row of 30 pixels takes 90 bytes
    // and becomes 92; one of 4 pixels takes 12 and stays 12.
    int stride = (w * bytes + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    // The pixels follow the two headers directly, without a colour table: 14 + 40 = 54 bytes in.
    // The 30 x 30 file at 24 bits is thus 54 + 92 * 30 = 2814 bytes long.
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + stride * h;
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = (WORD)bits;
    std::string out(reinterpret_cast<char*>(&fh), sizeof fh);
    out.append(reinterpret_cast<char*>(&ih), sizeof ih);
    // A positive biHeight means that the bottom row is stored first, so the loop runs down from h
    // - 1 while `color` still gets y counted from the top.
    for (int y = h - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            COLORREF c = color(x, y);
            row[x * bytes] = (char)GetBValue(c);
            row[x * bytes + 1] = (char)GetGValue(c);
            row[x * bytes + 2] = (char)GetRValue(c);
            // The value changes with x and y, so a decoder that took it for alpha would give
            // uneven transparency instead of an opaque image.
            if (bytes == 4) row[x * bytes + 3] = (char)(x * 7 + y);
        }
        out += row;
    }
    return out;
}

// A white 32-bit canvas to draw on.
class Canvas {
public:
    Canvas(int w, int h) : width(w) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // The negative height makes the rows run top-down, so At can index the memory with y
        // directly. At 32 bits a row is exactly width * 4 bytes, without padding.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                 nullptr, 0);
        dc = ::CreateCompatibleDC(nullptr);
        // The bitmap the context came with is kept because the destructor has to select it back: a
        // bitmap must not be deleted while it is selected into a context.
        old = ::SelectObject(dc, bmp);
        RECT all = {0, 0, w, h};
        ::FillRect(dc, &all, (HBRUSH)::GetStockObject(WHITE_BRUSH));
    }
    ~Canvas() {
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::DeleteObject(bmp);
    }
    // Reads a pixel straight from the bitmap's memory. GDI may still hold drawing calls in a
    // batch, so GdiFlush has to come first or an old colour could be read. The coordinates are not
    // checked and must lie inside the canvas.
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        const BYTE* p = bits + (y * width + x) * 4;
        // A pixel lies in memory as blue, green, red and an unused byte, while RGB takes red
        // first.
        return RGB(p[2], p[1], p[0]);
    }
    HDC dc;

private:
    int width;
    HBITMAP bmp;
    BYTE* bits = nullptr;
    HGDIOBJ old;
};

// A paint manager without a window, for its fonts.
struct KitTestWindowLess {
    CPaintManagerUI pm;
};

// Indexed by row, then column: pixel (x, y) of the 30 x 30 test image has the colour kGrid[y /
// 10][x / 10]. All nine colours differ, so a probe that hits the wrong cell is noticed.
const COLORREF kGrid[3][3] = {
    {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
    {RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)},
    {RGB(10, 20, 30), RGB(200, 100, 50), RGB(90, 90, 90)},
};

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WriteFile(
            dir / "grid.bmp", MakeBmp(30, 30, [](int x, int y) { return kGrid[y / 10][x / 10]; })));
        ASSERT_TRUE(testsupport::WriteFile(dir / "black.bmp",
                                           MakeBmp(4, 4, [](int, int) { return RGB(0, 0, 0); })));
        CPaintManagerUI::SetResourcePath(dir.path());
    }
    testsupport::TempDir dir{"kitimg"};
};

// Corners of 10 pixels keep their size, so on a target of 100 x 60 the middle column covers x from
// 10 to 89 and the middle row y from 10 to 49. There is one probe for each of the nine cells.
TEST_F(ImageTest, CornersStayAndEdgesStretch) {
    Canvas c(100, 60);
    ASSERT_TRUE(render::DrawImage(c.dc, {0, 0, 100, 60}, "file='grid.bmp' corner='10,10,10,10'"));
    struct Probe {
        int x, y, row, col;
    } probes[] = {{2, 2, 0, 0},   {50, 2, 0, 1}, {97, 2, 0, 2},  {2, 30, 1, 0}, {50, 30, 1, 1},
                  {97, 30, 1, 2}, {2, 57, 2, 0}, {50, 57, 2, 1}, {97, 57, 2, 2}};
    for (const Probe& p : probes)
        EXPECT_EQ(kGrid[p.row][p.col], c.At(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(ImageTest, SourceRectangleTakesPartOfTheImage) {
    Canvas c(40, 40);
    // The source values are left, top, right and bottom: the top right cell of 10 x 10 pixels,
    // stretched to 40 x 40. Its colour near two opposite corners shows that no neighbouring cell
    // got in.
    ASSERT_TRUE(render::DrawImage(c.dc, {0, 0, 40, 40}, "file='grid.bmp' source='20,0,30,10'"));
    EXPECT_EQ(kGrid[0][2], c.At(1, 1));
    EXPECT_EQ(kGrid[0][2], c.At(38, 38));
    Canvas d(40, 40);
    // The whole 30 x 30 image shrinks into the 10 x 10 square at (10, 10). A cell is then a little
    // over 3 pixels wide, and (11, 11) still falls in the first one.
    ASSERT_TRUE(render::DrawImage(d.dc, {0, 0, 40, 40}, "file='grid.bmp' dest='10,10,20,20'"));
    EXPECT_EQ(RGB(255, 255, 255), d.At(5, 5)) << "dest places the image inside the rectangle";
    EXPECT_EQ(kGrid[0][0], d.At(11, 11));
}

TEST_F(ImageTest, FadeAndMask) {
    Canvas c(20, 10);
    // A fade of 0 leaves the canvas as it was, yet the call must report success, unlike one whose
    // image cannot be found.
    ASSERT_TRUE(render::DrawImage(c.dc, {0, 0, 10, 10}, "file='black.bmp' fade='0'"));
    EXPECT_EQ(RGB(255, 255, 255), c.At(5, 5));
    ASSERT_TRUE(render::DrawImage(c.dc, {10, 0, 20, 10}, "file='black.bmp' fade='128'"));
    COLORREF half = c.At(15, 5);
    // Black at strength 128 over white leaves 255 - 128 = 127. The margin of 2 allows for rounding
    // in the blend.
    EXPECT_NEAR(127, GetRValue(half), 2);
    Canvas m(10, 10);
    ASSERT_TRUE(render::DrawImage(m.dc, {0, 0, 10, 10}, "file='black.bmp' mask='#FF000000'"));
    EXPECT_EQ(RGB(255, 255, 255), m.At(5, 5)) << "the mask colour is transparent";
}

TEST_F(ImageTest, MissingFilesDrawNothing) {
    Canvas c(10, 10);
    EXPECT_FALSE(render::DrawImage(c.dc, {0, 0, 10, 10}, "file='nosuch.png'"));
    // An empty image string fails in the same way as a missing file.
    EXPECT_FALSE(render::DrawImage(c.dc, {0, 0, 10, 10}, ""));
    EXPECT_EQ(RGB(255, 255, 255), c.At(5, 5));
    EXPECT_EQ(nullptr, CPaintManagerUI::GetImage("nosuch.png"));
    const TImageInfo* grid = CPaintManagerUI::GetImage("grid.bmp");
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(30, grid->width);
    EXPECT_EQ(grid, CPaintManagerUI::GetImage(dir / "grid.bmp")) << "absolute and relative share";
}

// Writes a PNG through GDI+: left half opaque blue, right half blue at alpha 128.
bool WriteAlphaPng(const std::string& path) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool ok = false;
    {
        // The bitmap lives in an inner block so that it is destroyed before GdiplusShutdown; GDI+
        // objects must not outlive that call.
        Gdiplus::Bitmap bmp(20, 10, PixelFormat32bppARGB);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                bmp.SetPixel(x, y, Gdiplus::Color(x < 10 ? 255 : 128, 0, 0, 255));
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        // The size is in bytes and covers more than the array of structures, because the strings
        // the entries point to lie in the same buffer. It must therefore stay alive while the
        // entries are read.
        std::vector<BYTE> buf(size);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
        Gdiplus::GetImageEncoders(count, size, codecs);
        // If there is no PNG encoder, ok stays false, so the caller sees that just like a failed
        // save.
        for (UINT i = 0; i < count; ++i)
            if (std::wstring(codecs[i].MimeType) == L"image/png")
                ok = bmp.Save(kit::ToWide(path).c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

TEST_F(ImageTest, PngAlphaBlendsOverWhatIsBelow) {
    ASSERT_TRUE(WriteAlphaPng(dir / "alpha.png"));
    const TImageInfo* img = CPaintManagerUI::GetImage("alpha.png");
    ASSERT_NE(nullptr, img);
    EXPECT_TRUE(img->alpha);
    Canvas c(20, 10);
    ASSERT_TRUE(render::DrawImage(c.dc, {0, 0, 20, 10}, "alpha.png"));
    EXPECT_EQ(RGB(0, 0, 255), c.At(5, 5));
    // Blue at alpha 128 over white: red drops to about 127, while blue stays at 128 + 127 = 255.
    COLORREF half = c.At(15, 5);
    EXPECT_NEAR(127, GetRValue(half), 3) << "half of the white below shows through";
    EXPECT_EQ(255, GetBValue(half));
}

// The pixels of a decoded image, top-down BGRA.
std::vector<BYTE> PixelsOf(const TImageInfo& img) {
    std::vector<BYTE> px(img.width * img.height * 4);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = img.width;
    // With a negative height GetDIBits delivers the rows top-down whichever way the bitmap is
    // stored, so the buffers of two decoders can be compared byte by byte.
    bi.bmiHeader.biHeight = -img.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = ::GetDC(nullptr);
    ::GetDIBits(dc, img.bitmap, 0, img.height, px.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, dc);
    return px;
}

// Releases an image the caller owns, as the tests do with the results of DecodeImageFile. A
// pointer from GetImage must not come here, since the manager goes on handing out the same one.
void Free(TImageInfo* img) {
    if (!img) return;
    ::DeleteObject(img->bitmap);
    delete img;
}

// Images are decoded by the imaging component (GDI+ took ~10 ms an image under
// Wine); what it gives must be what GDI+ gave, for each kind of file the skin has.
TEST_F(ImageTest, TheImagingComponentDecodesAsGdiplusDid) {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    ASSERT_TRUE(WriteAlphaPng(dir / "alpha.png"));
    // The PNG signature is right and only what follows is nonsense, so looking at the first bytes
    // alone would not reject this file.
    ASSERT_TRUE(testsupport::WriteFile(dir / "broken.png", "\x89PNG\r\n\x1a\nnot an image"));
    ASSERT_TRUE(testsupport::WriteFile(
        dir / "grid32.bmp", MakeBmp(
                                30, 30, [](int x, int y) { return kGrid[y / 10][x / 10]; }, 32)));
    const std::string skin = testsupport::SourceDir() + "\\ClientSkin\\";
    struct Case {
        std::string file;
        DWORD mask;
    } cases[] = {
        {skin + "Skin\\bg0.png", 0},            // 8-bit RGB
        {skin + "common\\btn_primary.png", 0},  // 8-bit RGBA
        {skin + "face\\0.gif", 0},              // first frame of a GIF
        {dir / "alpha.png", 0},                 // half transparent
        {dir / "grid.bmp", 0},
        {dir / "grid.bmp", 0xFFFF0000},  // the mask colour becomes transparent
        {dir / "grid32.bmp", 0},         // 32-bit without alpha: opaque
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TImageInfo* wic = kit::DecodeImageFile(c.file, c.mask, kit::ImageDecoder::Wic);
        TImageInfo* gdiplus = kit::DecodeImageFile(c.file, c.mask, kit::ImageDecoder::Gdiplus);
        ASSERT_NE(nullptr, wic);
        ASSERT_NE(nullptr, gdiplus);
        EXPECT_EQ(gdiplus->width, wic->width);
        EXPECT_EQ(gdiplus->height, wic->height);
        EXPECT_EQ(gdiplus->alpha, wic->alpha);
        // The loop indexes both buffers by the length of the first, so it may run only when the
        // sizes agree.
        if (gdiplus->width == wic->width && gdiplus->height == wic->height) {
            std::vector<BYTE> a = PixelsOf(*wic), b = PixelsOf(*gdiplus);
            int differ = 0, worst = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                int d = std::abs(int(a[i]) - int(b[i]));
                worst = std::max(worst, d);
                if (d) ++differ;
            }
            // Premultiplying may round the other way where a pixel is part transparent.
            EXPECT_LE(worst, 1) << differ << " bytes differ";
        }
        Free(wic);
        Free(gdiplus);
    }
    EXPECT_EQ(nullptr, kit::DecodeImageFile(dir / "broken.png", 0, kit::ImageDecoder::Any));
    EXPECT_EQ(nullptr, kit::DecodeImageFile(dir / "nosuch.png", 0, kit::ImageDecoder::Any));
    CPaintManagerUI::Term();  // releases the imaging component before COM goes
    ::CoUninitialize();
}

// A window's first image may be decoded on a thread of its own while the
// window is made; what is drawn must be that image, decoded once.
TEST_F(ImageTest, AnImageDecodedAheadIsTheOneDrawn) {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    const std::string skin = testsupport::SourceDir() + "\\ClientSkin\\Skin\\bg3.png";
    // A separate decode, owned by the test, serves as the reference for the prefetched image.
    TImageInfo* direct = kit::DecodeImageFile(skin, 0, kit::ImageDecoder::Wic);
    ASSERT_NE(nullptr, direct);
    CPaintManagerUI::PrefetchImage(skin);
    CPaintManagerUI::PrefetchImage(skin);  // once is enough
    const TImageInfo* ahead = CPaintManagerUI::GetImage(skin);
    ASSERT_NE(nullptr, ahead);
    EXPECT_EQ(direct->width, ahead->width);
    EXPECT_EQ(direct->height, ahead->height);
    EXPECT_FALSE(ahead->alpha);
    EXPECT_TRUE(PixelsOf(*direct) == PixelsOf(*ahead));
    EXPECT_EQ(ahead, CPaintManagerUI::GetImage(skin)) << "kept like any other";
    CPaintManagerUI::PrefetchImage(skin);  // already there: nothing to do
    EXPECT_EQ(ahead, CPaintManagerUI::GetImage(skin));
    Free(direct);

    // A file that is not there yet is looked for again when it is drawn.
    CPaintManagerUI::PrefetchImage("later.bmp");
    // The prefetch above ran without a file to read. If that failure were remembered, the GetImage
    // below would return null.
    ASSERT_TRUE(testsupport::WriteFile(dir / "later.bmp",
                                       MakeBmp(4, 4, [](int, int) { return RGB(1, 2, 3); })));
    const TImageInfo* later = CPaintManagerUI::GetImage("later.bmp");
    ASSERT_NE(nullptr, later);
    EXPECT_EQ(4, later->width);

    // One still decoding when the kit ends is waited for and freed.
    CPaintManagerUI::PrefetchImage("grid.bmp");
    CPaintManagerUI::Term();
    ::CoUninitialize();
}

TEST_F(ImageTest, TheImagesALayoutDrawsFirstAreDecodedAheadTogether) {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    ASSERT_TRUE(testsupport::WriteFile(
        dir / "first.xml",
        "<Window><VerticalLayout bkimage=\"grid.bmp\">"
        "<Button normalimage=\"file='black.bmp' source='0,0,2,2'\" hotimage=\"file='hot.bmp'\"/>"
        "<Label bkimage=\"file='grid.bmp' mask='#FFFF0000'\" foreimage=\"black.bmp\"/>"
        "</VerticalLayout></Window>"));
    // Drawn as soon as the window shows; not what shows on a hover, nor the
    // image cut out by a colour key, which is another image of the cache.
    const std::vector<std::string> first = CDialogBuilder::FirstImagesOf("first.xml");
    // The list follows the elements: bkimage of the layout, normalimage of the button without its
    // source part, foreimage of the label. A file used twice is listed twice, so PrefetchImages
    // has to cope with repeats.
    EXPECT_EQ((std::vector<std::string>{"grid.bmp", "black.bmp", "black.bmp"}), first);
    EXPECT_TRUE(CDialogBuilder::FirstImagesOf("none.xml").empty());

    CPaintManagerUI::PrefetchImages(first);
    const TImageInfo* grid = CPaintManagerUI::GetImage("grid.bmp");
    const TImageInfo* black = CPaintManagerUI::GetImage("black.bmp");
    ASSERT_TRUE(grid && black);
    EXPECT_EQ(30, grid->width);
    EXPECT_EQ(4, black->width);
    TImageInfo* direct = kit::DecodeImageFile(dir / "grid.bmp", 0, kit::ImageDecoder::Wic);
    ASSERT_NE(nullptr, direct);
    EXPECT_TRUE(PixelsOf(*direct) == PixelsOf(*grid));
    Free(direct);
    EXPECT_EQ(grid, CPaintManagerUI::GetImage("grid.bmp")) << "kept like any other";
    CPaintManagerUI::Term();
    ::CoUninitialize();
}

// Counts the pixels of one colour family in a rectangle of the canvas.
int CountPixels(const Canvas& c, RECT r, const std::function<bool(COLORREF)>& is) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (is(c.At(x, y))) ++n;
    return n;
}

TEST_F(ImageTest, MarkupDrawsColouredRunsImagesAndGaps) {
    KitTestWindowLess host;
    Canvas c(200, 30);
    // Smoothed text mixes its colour with the white below, so a range is accepted and not one
    // exact colour.
    auto red = [](COLORREF p) {
        return GetRValue(p) > 180 && GetGValue(p) < 90 && GetBValue(p) < 90;
    };
    auto blue = [](COLORREF p) {
        return GetBValue(p) > 200 && GetRValue(p) < 40 && GetGValue(p) < 40;
    };
    // An image of 10 px, a gap of 20 px, then red text: nothing red before x = 30.
    render::DrawMarkupText(c.dc, &host.pm, {0, 0, 200, 30},
                           "{i grid.bmp 3 2}<x 20>{c #FFFF0000}红色{/c}", 0xFF000000, -1,
                           DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // The 30 pixel image is cut into 3 frames of 10, counted from 0, so frame 2 covers x from 20
    // to 29. Only its top cell passes as blue; the two below have too much red.
    EXPECT_GT(CountPixels(c, {0, 0, 10, 30}, blue), 0) << "frame 2 of the strip is the blue one";
    EXPECT_EQ(0, CountPixels(c, {0, 0, 30, 30}, red));
    EXPECT_GT(CountPixels(c, {30, 0, 80, 30}, red), 5);
    EXPECT_EQ(0, CountPixels(c, {10, 0, 30, 30}, blue));

    Canvas plain(200, 30);
    render::DrawMarkupText(plain.dc, &host.pm, {0, 0, 200, 30}, "<b>粗</b> 1 < 2 {z}", 0xFF000000,
                           -1, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    auto dark = [](COLORREF p) { return GetRValue(p) < 100; };
    EXPECT_GT(CountPixels(plain, {0, 0, 200, 30}, dark), 20) << "unknown tags stay text";
}

TEST_F(ImageTest, TranslucentColours) {
    Canvas c(10, 10);
    render::FillColor(c.dc, {0, 0, 10, 10}, 0x80000000);
    EXPECT_NEAR(127, GetRValue(c.At(5, 5)), 2);
    // The canvas still holds the grey of the first fill. Painting this red as opaque would raise
    // the value to 255.
    render::FillColor(c.dc, {0, 0, 10, 10}, 0x00FF0000);
    EXPECT_NEAR(127, GetRValue(c.At(5, 5)), 2) << "alpha 0 draws nothing";
}

}  // namespace

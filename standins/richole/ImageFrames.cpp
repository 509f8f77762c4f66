#include "ImageFrames.h"

#include <objidl.h>
// objidl.h first: gdiplus.h needs PROPID, which the lean windows.h leaves out.
#include <gdiplus.h>

#include <cstring>

namespace richole {

namespace {

// GIF delays are in hundredths of a second; browsers treat tiny ones as 100 ms.
UINT FrameDelayMs(LONG hundredths) { return hundredths <= 1 ? 100 : (UINT)hundredths * 10; }

HBITMAP CopyFrame(Gdiplus::Bitmap& image, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return nullptr;
    Gdiplus::Rect rect(0, 0, w, h);
    Gdiplus::BitmapData data = {};
    if (image.LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok) {
        ::DeleteObject(dib);
        return nullptr;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<BYTE*>(bits) + (size_t)y * w * 4,
                    static_cast<BYTE*>(data.Scan0) + (ptrdiff_t)y * data.Stride, (size_t)w * 4);
    image.UnlockBits(&data);
    return dib;
}

}  // namespace

bool ImageFrames::Load(const std::wstring& path) {
    Clear();
    // GDI+ is reference counted: this works whether or not the host started it.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    {
        Gdiplus::Bitmap image(path.c_str());
        if (image.GetLastStatus() == Gdiplus::Ok && image.GetWidth() > 0 && image.GetHeight() > 0) {
            width = (int)image.GetWidth();
            height = (int)image.GetHeight();
            GUID timeDimension = Gdiplus::FrameDimensionTime;
            UINT count = image.GetFrameCount(&timeDimension);
            if (count == 0) count = 1;
            std::vector<LONG> hundredths;
            UINT size = image.GetPropertyItemSize(PropertyTagFrameDelay);
            if (count > 1 && size > sizeof(Gdiplus::PropertyItem)) {
                std::vector<BYTE> buf(size);
                auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buf.data());
                if (image.GetPropertyItem(PropertyTagFrameDelay, size, item) == Gdiplus::Ok) {
                    const LONG* v = static_cast<const LONG*>(item->value);
                    hundredths.assign(v, v + item->length / sizeof(LONG));
                }
            }
            for (UINT i = 0; i < count; ++i) {
                if (count > 1 && image.SelectActiveFrame(&timeDimension, i) != Gdiplus::Ok) break;
                HBITMAP frame = CopyFrame(image, width, height);
                if (!frame) break;
                frames.push_back(frame);
                delays.push_back(FrameDelayMs(i < hundredths.size() ? hundredths[i] : 10));
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    if (frames.empty()) Clear();
    return !frames.empty();
}

void ImageFrames::Clear() {
    for (HBITMAP b : frames) ::DeleteObject(b);
    frames.clear();
    delays.clear();
    width = height = 0;
}

void ImageFrames::Draw(HDC hdc, const RECT& rc, size_t i) const {
    if (frames.empty()) return;
    HBITMAP frame = frames[i < frames.size() ? i : 0];
    HDC mem = ::CreateCompatibleDC(hdc);
    if (!mem) return;
    HGDIOBJ old = ::SelectObject(mem, frame);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, width,
                 height, blend);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

}  // namespace richole

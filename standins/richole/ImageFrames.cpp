/*
 * Turns an image path into decoded frames and paints one of them on a DC. Load builds a key from
 * the file's path, size and write time, looks it up in a map shared by the objects, and decodes
 * only when no live entry is found. The map holds weak pointers and each ImageFrames a strong one,
 * so the last object to let go deletes the bitmaps. One lock covers both lookup and decoding, so
 * two threads loading the same file do not decode it twice. Draw needs no lock, because decoded
 * frames are not changed once Load has stored them.
 */
#include "ImageFrames.h"

#include <objidl.h>
// objidl.h first: gdiplus.h needs PROPID, which the lean windows.h leaves out.
#include <gdiplus.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

namespace richole {

namespace {

// GIF delays are in hundredths of a second; browsers treat tiny ones as 100 ms.
UINT FrameDelayMs(LONG hundredths) { return hundredths <= 1 ? 100 : (UINT)hundredths * 10; }

// Copies the active frame into a new DIB that the caller owns, or returns null.
HBITMAP CopyFrame(Gdiplus::Bitmap& image, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first, the order in which the loop below copies.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return nullptr;
    Gdiplus::Rect rect(0, 0, w, h);
    Gdiplus::BitmapData data = {};
    // AlphaBlend needs colours already multiplied by their alpha: white at alpha 128 is stored as
    // 128, 128, 128, 128.
    if (image.LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok) {
        ::DeleteObject(dib);
        return nullptr;
    }
    // Copied row by row because GDI+ sets its own stride. The DIB has no padding at 32 bits: 24
    // pixels take 96 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<BYTE*>(bits) + (size_t)y * w * 4,
                    static_cast<BYTE*>(data.Scan0) + (ptrdiff_t)y * data.Stride, (size_t)w * 4);
    image.UnlockBits(&data);
    return dib;
}

}  // namespace

namespace {

// Returns null when not a single frame came out. If a later frame fails, the ones before it are
// kept.
std::unique_ptr<ImageFrames::Decoded> Decode(const std::wstring& path) {
    auto out = std::make_unique<ImageFrames::Decoded>();
    // GDI+ is reference counted: this works whether or not the host started it.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return nullptr;
    {
        // The inner block destroys this bitmap before GdiplusShutdown, after which no GDI+ object
        // may be used.
        Gdiplus::Bitmap image(path.c_str());
        if (image.GetLastStatus() == Gdiplus::Ok && image.GetWidth() > 0 && image.GetHeight() > 0) {
            out->width = (int)image.GetWidth();
            out->height = (int)image.GetHeight();
            GUID timeDimension = Gdiplus::FrameDimensionTime;
            UINT count = image.GetFrameCount(&timeDimension);
            if (count == 0) count = 1;
            std::vector<LONG> hundredths;
            UINT size = image.GetPropertyItemSize(PropertyTagFrameDelay);
            if (count > 1 && size > sizeof(Gdiplus::PropertyItem)) {
                // The item and its values share this one block, and value points into it, so the
                // delays are copied out before it goes.
                std::vector<BYTE> buf(size);
                auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buf.data());
                if (image.GetPropertyItem(PropertyTagFrameDelay, size, item) == Gdiplus::Ok) {
                    const LONG* v = static_cast<const LONG*>(item->value);
                    // length counts bytes: 12 bytes hold 3 delays.
                    hundredths.assign(v, v + item->length / sizeof(LONG));
                }
            }
            for (UINT i = 0; i < count; ++i) {
                if (count > 1 && image.SelectActiveFrame(&timeDimension, i) != Gdiplus::Ok) break;
                HBITMAP frame = CopyFrame(image, out->width, out->height);
                if (!frame) break;
                out->frames.push_back(frame);
                // A frame without a stored delay counts as 10 hundredths, which is 100 ms; a
                // stored 5 gives 50 ms.
                out->delays.push_back(FrameDelayMs(i < hundredths.size() ? hundredths[i] : 10));
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    if (out->frames.empty()) return nullptr;
    return out;
}

// The file as it is now: its path (case does not matter), size and time
// written, so that a file written anew under the same name is decoded anew.
std::wstring CacheKey(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // An empty key tells Load that the file cannot be reached.
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::wstring();
    std::wstring key = path;
    ::CharLowerBuffW(&key[0], (DWORD)key.size());
    wchar_t stamp[64];
    swprintf(stamp, 64, L"|%lu|%lu|%lu|%lu", data.nFileSizeHigh, data.nFileSizeLow,
             data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return key + stamp;
}

std::mutex cacheLock;
// Held weakly: frames go with the last object that shows them.
std::map<std::wstring, std::weak_ptr<const ImageFrames::Decoded>> cache;

}  // namespace

ImageFrames::Decoded::~Decoded() {
    for (HBITMAP b : frames) ::DeleteObject(b);
}

bool ImageFrames::Load(const std::wstring& path) {
    Clear();
    const std::wstring key = CacheKey(path);
    if (key.empty()) return false;
    std::lock_guard<std::mutex> hold(cacheLock);
    auto it = cache.find(key);
    // lock gives null when the last user has gone, and the file is then decoded as if it had no
    // entry.
    if (it != cache.end()) decoded = it->second.lock();
    if (!decoded) {
        decoded = Decode(path);
        if (!decoded) return false;
        // Entries of images no longer shown go as new ones come.
        for (auto e = cache.begin(); e != cache.end();)
            e = e->second.expired() ? cache.erase(e) : std::next(e);
        cache[key] = decoded;
    }
    return true;
}

void ImageFrames::Clear() { decoded.reset(); }

void ImageFrames::Draw(HDC hdc, const RECT& rc, size_t i) const {
    if (!decoded) return;
    const std::vector<HBITMAP>& frames = decoded->frames;
    // An index past the end draws the first frame. That one exists, since Decode returns no empty
    // set.
    HBITMAP frame = frames[i < frames.size() ? i : 0];
    HDC mem = ::CreateCompatibleDC(hdc);
    if (!mem) return;
    HGDIOBJ old = ::SelectObject(mem, frame);
    // A constant alpha of 255 leaves the blending to each pixel's own alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0,
                 decoded->width, decoded->height, blend);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

}  // namespace richole

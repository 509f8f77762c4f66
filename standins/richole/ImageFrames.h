#pragma once
// An image file decoded once through GDI+ into premultiplied 32-bit frames
// (one for a still image, every frame of an animated GIF), drawn with
// AlphaBlend so that GDI+ is only needed while loading. Objects of the same
// file share one decoding: a conversation full of the same face holds its
// frames once.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace richole {

class ImageFrames {
public:
    ImageFrames() = default;
    ~ImageFrames() { Clear(); }
    ImageFrames(const ImageFrames&) = delete;
    ImageFrames& operator=(const ImageFrames&) = delete;

    // False (and nothing loaded) when the file cannot be read as an image.
    bool Load(const std::wstring& path);
    void Clear();

    bool Empty() const { return !decoded; }
    int Width() const { return decoded ? decoded->width : 0; }
    int Height() const { return decoded ? decoded->height : 0; }
    size_t Count() const { return decoded ? decoded->frames.size() : 0; }
    // Milliseconds frame i stays shown.
    UINT Delay(size_t i) const {
        return decoded && i < decoded->delays.size() ? decoded->delays[i] : 100;
    }
    // Frame i stretched over rc, blended with what the DC holds.
    void Draw(HDC hdc, const RECT& rc, size_t i) const;

    // The frames of one file, as decoded.
    struct Decoded {
        ~Decoded();
        int width = 0;
        int height = 0;
        std::vector<HBITMAP> frames;
        std::vector<UINT> delays;
    };

private:
    std::shared_ptr<const Decoded> decoded;
};

}  // namespace richole

#pragma once
// An image file decoded once through GDI+ into premultiplied 32-bit frames
// (one for a still image, every frame of an animated GIF), drawn with
// AlphaBlend so that GDI+ is only needed while loading.
#include <windows.h>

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

    bool Empty() const { return frames.empty(); }
    int Width() const { return width; }
    int Height() const { return height; }
    size_t Count() const { return frames.size(); }
    // Milliseconds frame i stays shown.
    UINT Delay(size_t i) const { return i < delays.size() ? delays[i] : 100; }
    // Frame i stretched over rc, blended with what the DC holds.
    void Draw(HDC hdc, const RECT& rc, size_t i) const;

private:
    int width = 0;
    int height = 0;
    std::vector<HBITMAP> frames;
    std::vector<UINT> delays;
};

}  // namespace richole

#include "kit/UIRender.h"

#include <map>
#include <tuple>
#include <vector>

#include "kit/UIManager.h"
#include "kit/UIUtil.h"

namespace render {

// COLORREF keeps red in the lowest byte, the reverse of ARGB, so the channels are taken apart and
// repacked: 0xFF112233 becomes 0x00332211. The alpha byte is dropped.
COLORREF ToColorRef(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The negative height puts the top row first at *bits; a positive one would store the picture
// bottom-up. Returns null when GDI can't create the section, otherwise the caller owns the bitmap
// and must delete it.
HBITMAP CreateDib32(HDC hdc, int w, int h, void** bits) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Alpha picks the path: 0 draws nothing, 255 takes the plain brush, and values between go through
// AlphaBlend. Empty or inverted rectangles are dropped first.
void FillColor(HDC hdc, const RECT& rc, DWORD argb) {
    BYTE alpha = (BYTE)(argb >> 24);
    if (alpha == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
    if (alpha == 255) {
        HBRUSH brush = ::CreateSolidBrush(ToColorRef(argb));
        ::FillRect(hdc, &rc, brush);
        ::DeleteObject(brush);
        return;
    }
    // Translucent colour: one premultiplied pixel stretched over the rectangle.
    void* bits = nullptr;
    HBITMAP bmp = CreateDib32(hdc, 1, 1, &bits);
    if (!bmp) return;
    BYTE* p = static_cast<BYTE*>(bits);
    // AC_SRC_ALPHA expects colour channels already multiplied by alpha, in the byte order blue,
    // green, red, alpha. For 0x80FF0000 alpha is 128, red becomes 255 * 128 / 255 = 128, and the
    // four bytes are 0, 0, 128, 128.
    p[0] = (BYTE)((argb & 0xFF) * alpha / 255);
    p[1] = (BYTE)(((argb >> 8) & 0xFF) * alpha / 255);
    p[2] = (BYTE)(((argb >> 16) & 0xFF) * alpha / 255);
    p[3] = alpha;
    HDC mem = ::CreateCompatibleDC(hdc);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, 1, 1, bf);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(bmp);
}

void DrawBorder(HDC hdc, const RECT& rc, int size, DWORD argb, SIZE round) {
    // Colour 0 means no border. It must be tested before the alpha byte is forced on, since
    // afterwards it would be opaque black.
    if (size <= 0 || argb == 0) return;
    // Borders are lines, drawn in their colour whatever its alpha (as text is).
    argb |= 0xFF000000;
    if (round.cx > 0 || round.cy > 0) {
        HPEN pen = ::CreatePen(PS_SOLID, size, ToColorRef(argb));
        HGDIOBJ oldPen = ::SelectObject(hdc, pen);
        // The null brush keeps RoundRect from painting over what is already inside the border.
        HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
        ::RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, round.cx, round.cy);
        ::SelectObject(hdc, oldBrush);
        ::SelectObject(hdc, oldPen);
        ::DeleteObject(pen);
        return;
    }
    // The four strips lie inside rc: with size 2 and a height of 20, the top one covers rows 0 to
    // 1 and the bottom one rows 18 to 19. They overlap at the corners, which doesn't show because
    // the colour is opaque by now.
    RECT t = {rc.left, rc.top, rc.right, rc.top + size};
    RECT b = {rc.left, rc.bottom - size, rc.right, rc.bottom};
    RECT l = {rc.left, rc.top, rc.left + size, rc.bottom};
    RECT r = {rc.right - size, rc.top, rc.right, rc.bottom};
    FillColor(hdc, t, argb);
    FillColor(hdc, b, argb);
    FillColor(hdc, l, argb);
    FillColor(hdc, r, argb);
}

// Returns false when the description names no file or the image can't be had, so a caller can tell
// that nothing was drawn. A fully faded image still counts as drawn.
bool DrawImage(HDC hdc, const RECT& rc, const std::string& image) {
    if (image.empty()) return false;
    kit::ImageAttr a = kit::ParseImageAttr(image);
    if (a.file.empty()) return false;
    std::string key = a.file;
    // The mask colour is part of the lookup key, so one file used with two masks gives two keys,
    // such as "a.png|00FF00FF" for mask 0x00FF00FF.
    if (a.mask) key += kit::Format("|%08lX", (unsigned long)a.mask);
    const TImageInfo* img = CPaintManagerUI::GetImage(key);
    if (!img || !img->bitmap) return false;
    RECT src = {0, 0, img->width, img->height};
    if (a.hasSource) {
        src = a.source;
        // AlphaBlend fails when the source rectangle reaches outside the bitmap, so the described
        // part is cut to the image's bounds.
        if (src.right > img->width) src.right = img->width;
        if (src.bottom > img->height) src.bottom = img->height;
        if (src.left < 0) src.left = 0;
        if (src.top < 0) src.top = 0;
    }
    RECT dst = rc;
    if (a.hasDest) {
        // The dest rectangle is relative to the top left corner of rc. With rc.left 100, a dest
        // from 10 to 150 becomes 110 to 250, and is then cut at rc.right.
        dst = {rc.left + a.dest.left, rc.top + a.dest.top, rc.left + a.dest.right,
               rc.top + a.dest.bottom};
        if (dst.right > rc.right) dst.right = rc.right;
        if (dst.bottom > rc.bottom) dst.bottom = rc.bottom;
    }
    if (a.fade <= 0) return true;
    HDC mem = ::CreateCompatibleDC(hdc);
    HGDIOBJ old = ::SelectObject(mem, img->bitmap);
    // The fade value scales the alpha of the pixels as a whole. ParseImageAttr has limited it to
    // 0..255, so the cast to BYTE loses nothing.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, (BYTE)a.fade, AC_SRC_ALPHA};
    for (const kit::GridCell& c : kit::NineGrid(dst, src, a.corner, a.hole)) {
        ::AlphaBlend(hdc, c.dst.left, c.dst.top, c.dst.right - c.dst.left, c.dst.bottom - c.dst.top,
                     mem, c.src.left, c.src.top, c.src.right - c.src.left, c.src.bottom - c.src.top,
                     bf);
    }
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return true;
}

namespace {

// Bold and underline come from the run, while face, size and italic come from the base font. The
// cache owns the returned handle: callers must not delete it, as later calls hand out the same
// one.
HFONT StyledFont(const TFontInfo& base, bool bold, bool underline) {
    static std::map<std::tuple<std::string, int, bool, bool, bool>, HFONT> cache;
    auto key = std::make_tuple(base.face, base.size, bold, underline, base.italic);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    LOGFONTW lf = {};
    std::wstring face = kit::ToWide(base.face);
    // The structure starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves a
    // terminator even for a long face name.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    // A negative height asks GDI for the character height; a positive one would mean the cell
    // height, including internal leading, and give smaller letters.
    lf.lfHeight = -base.size;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline;
    lf.lfItalic = base.italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    HFONT f = ::CreateFontIndirectW(&lf);
    cache[key] = f;
    return f;
}

// A piece of marked-up text; kind decides which fields count. Gaps get their width from the
// parser, while text and images get width and height from the measuring pass in DrawMarkupText. A
// Break only starts a new line and is never placed in one.
struct Run {
    enum Kind { Text, Image, Gap, Break } kind = Text;
    std::wstring text;
    bool bold = false;
    bool underline = false;
    DWORD color = 0;
    std::string image;
    int frames = 1;
    int frame = 0;
    int width = 0;
    int height = 0;
};

// A bracket opens a tag only if its matching closer follows and the word up to the first space is
// known. Otherwise it is ordinary text: in "1 < 2 > 0" the word before the space is empty, so the
// brackets are printed.
bool IsTagStart(const std::string& t, size_t i) {
    if (t[i] != '<' && t[i] != '{') return false;
    char close = t[i] == '<' ? '>' : '}';
    size_t end = t.find(close, i + 1);
    if (end == std::string::npos) return false;
    std::string tag = t.substr(i + 1, end - i - 1);
    if (tag.empty()) return false;
    size_t sp = tag.find(' ');
    std::string name = tag.substr(0, sp);
    static const char* known[] = {"b", "/b", "u", "/u", "c", "/c", "x", "i", "/i", "n"};
    for (const char* k : known)
        if (name == k) return true;
    return false;
}

std::vector<Run> ParseMarkup(const std::string& t, DWORD color, bool baseBold) {
    std::vector<Run> runs;
    std::vector<DWORD> colors = {color};
    // Counters instead of flags let tags nest. A bold base font starts at 1, so a single closing
    // tag turns bold off; surplus closing tags stop at 0.
    int bold = baseBold ? 1 : 0, underline = 0;
    std::string pending;
    // Ends the collected text as a run in the style now in force. It must run before a tag changes
    // the counters or colours, or the text ahead of the tag would take the new style.
    auto flush = [&]() {
        if (pending.empty()) return;
        Run r;
        r.text = kit::ToWide(pending);
        r.bold = bold > 0;
        r.underline = underline > 0;
        r.color = colors.back();
        runs.push_back(r);
        pending.clear();
    };
    size_t i = 0;
    while (i < t.size()) {
        if (IsTagStart(t, i)) {
            char close = t[i] == '<' ? '>' : '}';
            size_t end = t.find(close, i + 1);
            std::string tag = t.substr(i + 1, end - i - 1);
            i = end + 1;
            flush();
            size_t sp = tag.find(' ');
            std::string name = tag.substr(0, sp);
            std::string args = sp == std::string::npos ? "" : tag.substr(sp + 1);
            if (name == "b")
                ++bold;
            else if (name == "/b")
                bold = bold > 0 ? bold - 1 : 0;
            else if (name == "u")
                ++underline;
            else if (name == "/u")
                underline = underline > 0 ? underline - 1 : 0;
            else if (name == "c") {
                // Starting from the current colour means that an unreadable value pushes a copy of
                // it. The stack still grows by one, so the closing tag stays paired.
                DWORD c = colors.back();
                kit::ParseColor(args, c);
                colors.push_back(c);
            } else if (name == "/c") {
                // The caller's colour at the bottom is never popped, because flush reads
                // colors.back().
                if (colors.size() > 1) colors.pop_back();
            } else if (name == "x") {
                Run r;
                r.kind = Run::Gap;
                r.width = kit::ParseInt(args);
                runs.push_back(r);
            } else if (name == "n") {
                Run r;
                r.kind = Run::Break;
                runs.push_back(r);
            } else if (name == "i" && !args.empty()) {
                Run r;
                r.kind = Run::Image;
                size_t a1 = args.find(' ');
                r.image = args.substr(0, a1);
                if (a1 != std::string::npos) {
                    // The arguments are the image, the number of frames and the frame index
                    // counted from 0. For "icon.png 4 2" rest is "4 2"; ParseInt stops at the
                    // space and gives 4 frames, and the next part gives frame 2.
                    std::string rest = args.substr(a1 + 1);
                    r.frames = kit::ParseInt(rest, 1);
                    size_t a2 = rest.find(' ');
                    if (a2 != std::string::npos) r.frame = kit::ParseInt(rest.substr(a2 + 1), 0);
                }
                // DrawMarkupText divides by frames, so it must be at least 1. A frame outside the
                // strip falls back to the first.
                if (r.frames < 1) r.frames = 1;
                if (r.frame < 0 || r.frame >= r.frames) r.frame = 0;
                runs.push_back(r);
            }
            continue;
        }
        unsigned char ch = t[i];
        // In double-byte code pages the second byte of a character can equal '{'. Taking both
        // bytes together keeps it from being tested as a tag start.
        if (ch >= 0x81 && ch <= 0xFE && i + 1 < t.size()) {
            pending += t.substr(i, 2);
            i += 2;
        } else {
            pending += t[i];
            ++i;
        }
    }
    flush();
    return runs;
}

}  // namespace

void DrawPlainText(HDC hdc, CPaintManagerUI* manager, RECT rc, const std::string& text, DWORD argb,
                   int font, UINT style) {
    if (text.empty()) return;
    std::wstring w = kit::ToWide(text);
    HGDIOBJ old = nullptr;
    if (manager) old = ::SelectObject(hdc, manager->GetFont(font));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, ToColorRef(argb));
    // DrawText places only a single line vertically; wrapped lines are placed here.
    if ((style & DT_WORDBREAK) && (style & (DT_VCENTER | DT_BOTTOM))) {
        RECT need = rc;
        ::DrawTextW(hdc, w.c_str(), (int)w.size(), &need, style | DT_NOPREFIX | DT_CALCRECT);
        const int room = (rc.bottom - rc.top) - (need.bottom - need.top);
        if (room > 0) rc.top += (style & DT_BOTTOM) ? room : room / 2;
    }
    ::DrawTextW(hdc, w.c_str(), (int)w.size(), &rc, style | DT_NOPREFIX);
    if (old) ::SelectObject(hdc, old);
}

void DrawMarkupText(HDC hdc, CPaintManagerUI* manager, RECT rc, const std::string& text, DWORD argb,
                    int font, UINT style) {
    if (text.empty() || !manager) return;
    const TFontInfo& base = manager->GetFontInfo(font);
    // The lines below hold pointers into this vector, so it must not grow or shrink until drawing
    // is done.
    std::vector<Run> runs = ParseMarkup(text, argb, base.bold);
    // Measure: lines split at {n}.
    std::vector<std::vector<Run*>> lines(1);
    // Lines start at the base font's height, so an empty line between two breaks still takes up
    // room.
    std::vector<int> widths(1, 0), heights(1, base.metrics.tmHeight);
    for (Run& r : runs) {
        if (r.kind == Run::Break) {
            lines.emplace_back();
            widths.push_back(0);
            heights.push_back(base.metrics.tmHeight);
            continue;
        }
        if (r.kind == Run::Text) {
            HGDIOBJ old = ::SelectObject(hdc, StyledFont(base, r.bold, r.underline));
            SIZE sz = {0, 0};
            ::GetTextExtentPoint32W(hdc, r.text.c_str(), (int)r.text.size(), &sz);
            ::SelectObject(hdc, old);
            r.width = sz.cx;
            r.height = sz.cy;
        } else if (r.kind == Run::Image) {
            const TImageInfo* img = CPaintManagerUI::GetImage(r.image);
            if (img) {
                // Frames lie side by side in one strip: 64 pixels with 4 frames give 16 each. A
                // missing image keeps width 0 and is skipped when drawing.
                r.width = img->width / r.frames;
                r.height = img->height;
            }
        }
        lines.back().push_back(&r);
        widths.back() += r.width;
        if (r.height > heights.back()) heights.back() = r.height;
    }
    int total = 0;
    for (int h : heights) total += h;
    int y = rc.top;
    // The lines are aligned vertically as one block: two lines of 20 in a height of 100 start 30
    // below the top.
    if (style & DT_VCENTER)
        y = rc.top + (rc.bottom - rc.top - total) / 2;
    else if (style & DT_BOTTOM)
        y = rc.bottom - total;
    ::SetBkMode(hdc, TRANSPARENT);
    for (size_t li = 0; li < lines.size(); ++li) {
        // Horizontal alignment is worked out for each line from its own width.
        int x = rc.left;
        if (style & DT_CENTER)
            x = rc.left + (rc.right - rc.left - widths[li]) / 2;
        else if (style & DT_RIGHT)
            x = rc.right - widths[li];
        int lh = heights[li];
        for (Run* r : lines[li]) {
            // Runs starting at or past the right edge are dropped, but the next line is still
            // drawn.
            if (x >= rc.right) break;
            if (r->kind == Run::Text) {
                HGDIOBJ old = ::SelectObject(hdc, StyledFont(base, r->bold, r->underline));
                ::SetTextColor(hdc, ToColorRef(r->color));
                // Lower runs are centred in the line: height 16 in a line of 24 starts 4 down. The
                // rectangle reaches to rc.right, so an ellipsis appears only where the remaining
                // room is too small.
                RECT tr = {x, y + (lh - r->height) / 2, rc.right,
                           y + (lh - r->height) / 2 + r->height};
                ::DrawTextW(
                    hdc, r->text.c_str(), (int)r->text.size(), &tr,
                    DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | (style & DT_END_ELLIPSIS));
                ::SelectObject(hdc, old);
            } else if (r->kind == Run::Image && r->width > 0) {
                const TImageInfo* img = CPaintManagerUI::GetImage(r->image);
                RECT ir = {x, y + (lh - r->height) / 2, x + r->width,
                           y + (lh - r->height) / 2 + r->height};
                // Selects one frame through the source attribute: frame 2 at width 16 reads
                // columns 32 to 48 of the strip.
                std::string desc = kit::Format("file='%s' source='%d,%d,%d,%d'", r->image.c_str(),
                                               r->frame * r->width, 0, (r->frame + 1) * r->width,
                                               img ? img->height : 0);
                DrawImage(hdc, ir, desc);
            }
            x += r->width;
        }
        y += lh;
    }
}

// Markup and line breaks are not interpreted, so this suits DrawPlainText on one line rather than
// DrawMarkupText.
SIZE MeasureText(HDC hdc, CPaintManagerUI* manager, const std::string& text, int font) {
    SIZE sz = {0, 0};
    std::wstring w = kit::ToWide(text);
    HGDIOBJ old = manager ? ::SelectObject(hdc, manager->GetFont(font)) : nullptr;
    ::GetTextExtentPoint32W(hdc, w.c_str(), (int)w.size(), &sz);
    if (old) ::SelectObject(hdc, old);
    return sz;
}

}  // namespace render

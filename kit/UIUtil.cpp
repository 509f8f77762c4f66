/*
 * Converts strings between the ANSI code page, UTF-16 and UTF-8, and parses the attribute texts
 * that describe rectangles, colours and images. The parsers for rectangles, sizes and colours
 * return false and leave the output untouched on bad input, so callers can preset a default.
 * ParseImageAttr builds on them to turn a description into an ImageAttr, and NineGrid then splits
 * its rectangles into the cells to be drawn.
 */
#include "kit/UIUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kit {

std::wstring ToWide(const std::string& ansi) {
    if (ansi.empty()) return std::wstring();
    // The first call only counts the characters and the second fills the buffer. As the length is
    // passed explicitly, no terminator is counted and embedded nulls survive.
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), &w[0], n);
    return w;
}

// Characters that the ANSI code page lacks are replaced without notice, so a round trip through
// ToWide may not give the same text.
std::string ToAnsi(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), &s[0], n, nullptr, nullptr);
    return s;
}

// Goes through UTF-16, since Windows has no direct conversion between the two code pages.
std::string Utf8ToAnsi(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &w[0], n);
    return ToAnsi(w);
}

std::string AnsiToUtf8(const std::string& ansi) {
    std::wstring w = ToWide(ansi);
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

// Folds only the letters A to Z; accented letters must match exactly.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::string Format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    // The result n leaves out the terminator, so a text of exactly 1024 characters no longer fits
    // and takes the longer path.
    if (n < (int)sizeof buf) return std::string(buf, n);
    std::string big(n + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass.
    va_start(ap, fmt);
    vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    big.resize(n);
    return big;
}

namespace {
// Reads up to `count` integers separated by commas (spaces allowed).
int ReadInts(const std::string& text, long* out, int count) {
    const char* p = text.c_str();
    int n = 0;
    while (n < count) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        if (end == p) break;
        out[n++] = v;
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    return n;
}
}  // namespace

bool ParseRect(const std::string& text, RECT& out) {
    long v[4];
    if (ReadInts(text, v, 4) != 4) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(const std::string& text, SIZE& out) {
    long v[2];
    if (ReadInts(text, v, 2) != 2) return false;
    out = {v[0], v[1]};
    return true;
}

bool ParseColor(const std::string& text, DWORD& out) {
    std::string t = text;
    while (!t.empty() && t[0] == ' ') t.erase(0, 1);
    if (t.empty()) return false;
    const char* digits = nullptr;
    if (t[0] == '#')
        digits = t.c_str() + 1;
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        digits = t.c_str() + 2;
    if (digits) {
        char* end = nullptr;
        unsigned long v = strtoul(digits, &end, 16);
        size_t len = end - digits;
        if (len == 0) return false;
        // Up to six digits after '#' carry no alpha, so the colour is made opaque: "#FF0000" gives
        // 0xFFFF0000. The 0x form keeps its alpha as written, so 0x00FF0000 is fully transparent.
        if (t[0] == '#' && len <= 6) v |= 0xFF000000UL;
        out = (DWORD)v;
        return true;
    }
    char* end = nullptr;
    // A 64-bit read holds decimal colours above the signed 32-bit range, and negative ones wrap:
    // -1 becomes 0xFFFFFFFF.
    long long v = strtoll(t.c_str(), &end, 10);
    if (end == t.c_str()) return false;
    out = (DWORD)v;
    return true;
}

bool ParseBool(const std::string& text) { return text == "true" || text == "1"; }

// Reads the leading number and ignores the rest, so "12px" gives 12; the fallback is used only
// when no digits start the text.
int ParseInt(const std::string& text, int fallback) {
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : (int)v;
}

ImageAttr ParseImageAttr(const std::string& text) {
    ImageAttr a;
    // Without '=' the whole text is a file name, spaces included, and the other attributes keep
    // their defaults.
    if (text.find('=') == std::string::npos) {
        a.file = text;
        return a;
    }
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = text.substr(i, eq - i);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t q = eq + 1;
        while (q < text.size() && text[q] == ' ') ++q;
        std::string value;
        if (q < text.size() && (text[q] == '\'' || text[q] == '"')) {
            char quote = text[q];
            size_t close = text.find(quote, q + 1);
            // An unclosed quote takes the rest of the text as its value. Unquoted values end at a
            // space, so source=0,0,16,16 is read whole.
            if (close == std::string::npos) close = text.size();
            value = text.substr(q + 1, close - q - 1);
            i = close + 1;
        } else {
            size_t sp = text.find(' ', q);
            if (sp == std::string::npos) sp = text.size();
            value = text.substr(q, sp - q);
            i = sp;
        }
        if (key == "file" || key == "res")
            a.file = value;
        else if (key == "source")
            a.hasSource = ParseRect(value, a.source);
        else if (key == "corner")
            ParseRect(value, a.corner);
        else if (key == "dest")
            a.hasDest = ParseRect(value, a.dest);
        else if (key == "fade")
            a.fade = ParseInt(value, 255);
        else if (key == "mask")
            ParseColor(value, a.mask);
        else if (key == "hole")
            a.hole = ParseBool(value);
        else if (key == "xtiled")
            a.xtiled = ParseBool(value);
        else if (key == "ytiled")
            a.ytiled = ParseBool(value);
    }
    // DrawImage stores this in a single byte, where 256 would turn into 0.
    if (a.fade < 0) a.fade = 0;
    if (a.fade > 255) a.fade = 255;
    return a;
}

std::vector<GridCell> NineGrid(const RECT& dst, const RECT& src, const RECT& corner, bool hole) {
    // Corners larger than the target shrink so that the two sides meet.
    long cl = corner.left, cr = corner.right, ct = corner.top, cb = corner.bottom;
    long dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (cl + cr > dw && cl + cr > 0) {
        // The room is shared in proportion: corners of 8 and 12 in a width of 10 become 10 * 8 /
        // 20 = 4 and 6. The second is the remainder, so rounding leaves no gap between them.
        long l = dw * cl / (cl + cr);
        cr = dw - l;
        cl = l;
    }
    if (ct + cb > dh && ct + cb > 0) {
        long t = dh * ct / (ct + cb);
        cb = dh - t;
        ct = t;
    }
    long dx[4] = {dst.left, dst.left + cl, dst.right - cr, dst.right};
    long dy[4] = {dst.top, dst.top + ct, dst.bottom - cb, dst.bottom};
    // Source edges use the unshrunk corners, so a corner squeezed in the target is scaled down,
    // not cropped. With corners of 10, a source of 30 stretched to 100 has edges 0, 10, 20, 30 and
    // 0, 10, 90, 100, and only the middle grows.
    long sx[4] = {src.left, src.left + corner.left, src.right - corner.right, src.right};
    long sy[4] = {src.top, src.top + corner.top, src.bottom - corner.bottom, src.bottom};
    std::vector<GridCell> cells;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            if (hole && r == 1 && c == 1) continue;
            GridCell g;
            g.dst = {dx[c], dy[r], dx[c + 1], dy[r + 1]};
            g.src = {sx[c], sy[r], sx[c + 1], sy[r + 1]};
            // Zero corners give empty cells, which are left out. With no corners at all only the
            // centre cell remains, a plain stretch of the image.
            if (g.dst.right <= g.dst.left || g.dst.bottom <= g.dst.top) continue;
            if (g.src.right <= g.src.left || g.src.bottom <= g.src.top) continue;
            cells.push_back(g);
        }
    return cells;
}

}  // namespace kit

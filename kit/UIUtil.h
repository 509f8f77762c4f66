#pragma once
// Small helpers of the kit: text conversion, attribute value parsing, image
// attribute texts and the nine-grid split used to stretch images.
#include <windows.h>

#include <string>
#include <vector>

namespace kit {

std::wstring ToWide(const std::string& ansi);
std::string ToAnsi(const std::wstring& wide);
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

bool EqualsNoCase(const std::string& a, const std::string& b);
std::string Format(const char* fmt, ...);

// "l,t,r,b"; false (and `out` untouched) when fewer than four numbers are found.
bool ParseRect(const std::string& text, RECT& out);
// "cx,cy"
bool ParseSize(const std::string& text, SIZE& out);
// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or a decimal; false if none of these.
bool ParseColor(const std::string& text, DWORD& out);
bool ParseBool(const std::string& text);
int ParseInt(const std::string& text, int fallback = 0);

// An image description: a bare file name, or key='value' pairs
// (file, source, corner, dest, fade, mask, hole, xtiled, ytiled).
struct ImageAttr {
    std::string file;
    RECT source = {0, 0, 0, 0};
    bool hasSource = false;
    RECT corner = {0, 0, 0, 0};
    RECT dest = {0, 0, 0, 0};
    bool hasDest = false;
    int fade = 255;
    DWORD mask = 0;     // colour key (ARGB); 0 none
    bool hole = false;  // nine-grid without the middle cell
    bool xtiled = false;
    bool ytiled = false;
};
ImageAttr ParseImageAttr(const std::string& text);

// One cell of a nine-grid: where it goes and which part of the image it takes.
struct GridCell {
    RECT dst;
    RECT src;
};
// Splits `src` (a part of an image) and `dst` by the corner margins; corners are
// kept at their size, edges stretched along one axis, the middle both ways.
// Cells of zero size are left out; the middle cell is left out when `hole`.
std::vector<GridCell> NineGrid(const RECT& dst, const RECT& src, const RECT& corner, bool hole);

}  // namespace kit

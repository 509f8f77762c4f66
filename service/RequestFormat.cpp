/*
 * Fills request formats in one pass over the format alone, so a "%s" inside an argument is copied
 * as text.
 */
#include "service/RequestFormat.h"

#include <windows.h>

#include "core/TextConv.h"

bool FormatRequest(std::string& out, const std::string& format,
                   std::initializer_list<RequestArg> args, std::size_t maxLength) {
    std::string text;
    auto next = args.begin();
    for (std::size_t pos = 0; pos < format.size(); ++pos) {
        char c = format[pos];
        if (c == '%' && pos + 1 < format.size()) {
            char conv = format[pos + 1];
            if (conv == 's' || conv == 'd') {
                // The type letter is not checked against the argument. With no argument left, the
                // placeholder vanishes: "a=%s&b=%d" with one argument "x" gives "a=x&b=".
                if (next != args.end()) text += (next++)->text;
                ++pos;
                continue;
            }
            if (conv == '%') {
                text += '%';
                ++pos;
                continue;
            }
        }
        text += c;
    }
    if (text.size() > maxLength) return false;
    out.swap(text);
    return true;
}

std::string ToUtf8(const std::string& ansi) { return ConvertCodePageString(CP_ACP, ansi, CP_UTF8); }

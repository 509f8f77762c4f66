#include "service/Escapes.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the GBK character at text[pos]: 2 for a lead byte followed by a
// valid trail byte, else 1.
size_t CharLength(const std::string& text, size_t pos) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x81 || lead > 0xFE || pos + 1 >= text.size()) return 1;
    unsigned char trail = static_cast<unsigned char>(text[pos + 1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

// ReplaceAll by character: from matches only where a character begins.
// Every from of the table is made of whole characters, so after a match the
// scan is again at a character boundary.
std::string ReplaceAllByChar(const std::string& text, const std::string& from,
                             const std::string& to) {
    // A byte-wise miss is a miss by character too.
    if (text.find(from) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const char first = from[0];
    size_t run = 0;  // start of the text not yet copied
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == first && text.compare(pos, from.size(), from) == 0) {
            out.append(text, run, pos - run);
            out += to;
            pos += from.size();
            run = pos;
            continue;
        }
        pos += CharLength(text, pos);
    }
    out.append(text, run, std::string::npos);
    return out;
}

struct EscapePair {
    const char* character;
    const char* escaped;
};

// GBK byte strings: full-width ? (A3 BF), left double quote (A1 B0), left
// single quote (A1 AE), full-width % (A3 A5), full-width & (A3 A6).
const EscapePair kMessageEscapes[] = {
    {"?", "\xA3\xBF"},   {"\"", "\xA1\xB0"}, {"'", "\xA1\xAE"},
    {"%", "\xA3\xA5"},   {"&", "\xA3\xA6"},  {"\\", "*fxg;"},
    {"/", "*zxg;"},      {"<", "&lt;"},      {">", "&gt;"},
};

}  // namespace

std::string UrlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (IsAsciiAlnum(c))
            out += static_cast<char>(c);
        else
            AppendPercent(out, c);
    }
    return out;
}

std::string EscapeAmpPlus(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "%26";
        else if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

std::string EscapeQueryValue(const std::string& text) {
    // All six are below 0x40, so no GBK trail byte can be one of them.
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == ' ' || c == '#' || c == '%' || c == '&' || c == '+' || c == '?')
            AppendPercent(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string EncodeMessageText(const std::string& text) {
    // The nine characters are single bytes and no escaped form holds one that
    // a later pair replaces, so one pass gives what the nine passes in table
    // order give.
    const char* escaped[128] = {};
    for (const EscapePair& pair : kMessageEscapes)
        escaped[static_cast<unsigned char>(pair.character[0])] = pair.escaped;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t run = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 128 && escaped[c]) {
            out.append(text, run, pos - run);
            out += escaped[c];
            run = ++pos;
            continue;
        }
        pos += CharLength(text, pos);
    }
    out.append(text, run, std::string::npos);
    return out;
}

std::string DecodeMessageText(const std::string& text) {
    std::string out = text;
    for (const EscapePair& pair : kMessageEscapes)
        out = ReplaceAllByChar(out, pair.escaped, pair.character);
    return out;
}

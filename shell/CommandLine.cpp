#include "shell/CommandLine.h"

#include <cstring>
#include <vector>

void ParseCommandLine(const char* commandLine, CommandLineArgs& args) {
    if (!commandLine || !*commandLine) return;
    // A blank ends a piece and the character after it is skipped unexamined, so
    // a second blank in a row starts the next piece (which then matches no key).
    std::vector<std::string> pieces;
    std::string text = commandLine;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') continue;
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        ++i;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));

    struct Key {
        const char* name;
        std::string* field;
    };
    std::string ignored;
    const Key keys[] = {{"arg1=", &ignored},          {"StartKqParam=", &args.StartKqParam},
                        {"visible=", &args.visible},   {"proxyType=", &args.proxyType},
                        {"address=", &args.address},   {"port=", &args.port},
                        {"acount=", &args.acount},     {"pwd=", &args.pwd},
                        {"domain=", &args.domain}};
    for (const std::string& piece : pieces) {
        for (const Key& key : keys) {
            size_t n = std::strlen(key.name);
            if (piece.compare(0, n, key.name) != 0) continue;
            if (piece.size() > n) *key.field = piece.substr(n);
            break;
        }
    }
}

StartCommand SplitStartCommand(const std::string& text) {
    StartCommand out;
    size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0) {
        out.command = text;  // no parameter: the whole text, a leading comma included
        return out;
    }
    out.parameter = text.substr(0, comma);
    if (out.parameter == "null") out.parameter.clear();
    out.command = text.substr(comma + 1);
    return out;
}

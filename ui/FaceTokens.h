#pragma once
// Face tokens: the texts ("[img:3]", "[大哭]") that stand for a face in
// message text, their table and the match at the start of a text.
#include <string>
#include <utility>
#include <vector>

const int kFaceCount = 24;

// The tokens of face i, separated by ";".
extern const std::wstring g_faceCodes[kFaceCount];

// The image of face `index`: the skin folder + "\face\<index>.gif"; "" when
// that path would not fit in MAX_PATH.
std::string GetFaceImagePath(int index);

class CTokenParse {
public:
    // What MatchFaceToken answers when no token starts the text.
    static constexpr int kNoMatch = 0xFFFF;

    virtual ~CTokenParse() = default;

    // Every token of g_faceCodes with its face index, sorted.
    void BuildFaceTokenTable();
    // (token length << 16) | face index of the token that starts `text`,
    // kNoMatch when none does (or when the token is the start of a longer one).
    int MatchFaceToken(const std::wstring& text) const;

    // (token, face index), sorted by token (code units), then by index.
    std::vector<std::pair<std::wstring, int>> entries;
};

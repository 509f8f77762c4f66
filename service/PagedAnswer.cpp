/*
 * Reads the common shape of the paged answers and the single texts inside them. ReadPagedAnswer
 * takes the numbers leniently through JsonToInt and passes "results" to ObjectElements; the
 * records stay in UTF-8 until a caller asks for a member through AnsiMember or IdMember. Missing
 * or unsuitable members become empty texts, so callers need no check per field.
 */
#include "service/PagedAnswer.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "core/TextConv.h"
#include "service/JsonAnswer.h"

namespace {

const Json::Value* Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

// Whole numbers only: an id of 15.5 names nothing.
bool WholeNumberText(const Json::Value& v, std::string& out) {
    char buf[32];
    switch (v.type()) {
        case Json::intValue:
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.asLargestInt()));
            break;
        case Json::uintValue:
            std::snprintf(buf, sizeof buf, "%llu",
                          static_cast<unsigned long long>(v.asLargestUInt()));
            break;
        case Json::realValue: {
            double d = v.asDouble();
            // Below 1e15 a double holds whole numbers exactly, so "%.0f" prints the id unchanged.
            // NaN fails the first test and infinity the second.
            if (!(std::trunc(d) == d && std::fabs(d) < 1e15)) return false;
            std::snprintf(buf, sizeof buf, "%.0f", d);
            break;
        }
        default:
            return false;
    }
    out = buf;
    return true;
}

}  // namespace

bool ReadPagedAnswer(const std::string& answer, PagedAnswer& out) {
    Json::Value root;
    if (!ParseJsonObject(answer, root)) return false;
    const Json::Value* total = Member(root, "total");
    int count = total ? JsonToInt(*total) : -1;
    // A total of 0 takes the same path as a broken answer, so callers cannot tell an empty result
    // from a failure. A total sent as the string "25" is accepted as 25.
    if (count <= 0) return false;
    const Json::Value* page = Member(root, "page");
    int pageNo = page ? JsonToInt(*page) : -1;
    const Json::Value* results = Member(root, "results");
    out.total = count;
    out.page = pageNo > 0 ? pageNo : 0;
    // Missing "results" is no failure: the total stands and the record list is empty.
    out.records = results ? ObjectElements(*results) : std::vector<Json::Value>();
    return true;
}

std::vector<Json::Value> ObjectElements(const Json::Value& array) {
    std::vector<Json::Value> objects;
    if (!array.isArray()) return objects;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& element = array[i];
        // The null ends the list, while another non-object is skipped: of {a}, 5, null, {b} only
        // {a} is kept.
        if (element.isNull()) break;
        if (element.isObject()) objects.push_back(element);
    }
    return objects;
}

std::string AnsiMember(const Json::Value& object, const char* key) {
    const Json::Value* v = Member(object, key);
    if (!v || !v->isString()) return std::string();
    return ConvertCodePageString(CP_UTF8, v->asString(), CP_ACP);
}

std::string IdMember(const Json::Value& object, const char* key) {
    const Json::Value* v = Member(object, key);
    if (!v) return std::string();
    if (v->isString()) return ConvertCodePageString(CP_UTF8, v->asString(), CP_ACP);
    std::string text;
    // The result can be ignored because text stays empty when the value is no whole number.
    WholeNumberText(*v, text);
    return text;
}

std::string PostingAnswerMsg(const Json::Value& root) {
    const Json::Value* v = Member(root, "msg");
    if (!v) return std::string();
    // Not converted to ANSI, unlike IdMember.
    if (v->isString()) return v->asString();
    std::string text;
    WholeNumberText(*v, text);
    return text;
}

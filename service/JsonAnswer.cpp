/*
 * Turns the servers' answers into JSON values and takes members out by type, reporting failure
 * through the return value. ParseJson is the base; ParseJsonObject adds the rule on the root, and
 * IsSuccessAnswerText adds the verdict on top of both. The typed getters go through Member, which
 * gives null for a non-object, so they can be called on an unchecked value. Parsing fills a local
 * value that is swapped into the caller's on success, so a failed parse leaves root as it was.
 */
#include "service/JsonAnswer.h"

#include <cctype>
#include <climits>
#include <cmath>

#include <json/reader.h>

const char* const kSuccessCode = "success";

namespace {

// atol's reading, with a value outside int as failure.
int StringToInt(const std::string& text) {
    // Reading stops at the first character that is no digit: " -12abc" gives -12, and "abc" gives
    // 0 because no digit was read.
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Checked after each digit, so value cannot overflow however long the text is. One more
        // than INT_MAX passes here because "-2147483648" reaches 2147483648 before its sign is
        // applied; without the sign the range check below refuses it.
        if (value > static_cast<long long>(INT_MAX) + 1) return -1;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return -1;
    return static_cast<int>(value);
}

}  // namespace

bool IsSuccessAnswer(Json::Value value) {
    if (!value.isObject()) return false;
    // find takes the key as a begin and an end pointer; 11 is the length of "morvek_code" and must
    // change with it. A missing member gives null.
    const Json::Value* code = value.find("morvek_code", "morvek_code" + 11);
    return code && code->isString() && code->asString() == kSuccessCode;
}

int JsonToInt(Json::Value value) {
    try {
        switch (value.type()) {
        case Json::intValue:
            // Integers are stored in 64 bits, and asInt throws for one outside int, so the range
            // is asked first.
            return value.isInt() ? value.asInt() : -1;
        case Json::uintValue:
            return value.isInt() ? value.asInt() : -1;
        case Json::realValue: {
            // Truncating before the range check lets 2147483647.9 through as 2147483647. The
            // negated comparison below also refuses NaN, which fails both tests.
            double d = std::trunc(value.asDouble());
            if (!(d >= INT_MIN && d <= INT_MAX)) return -1;
            return static_cast<int>(d);
        }
        case Json::stringValue:
            return StringToInt(value.asString());
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return -1;
        }
    } catch (...) {
        return -1;
    }
}

bool ParseJson(const std::string& text, Json::Value& root) {
    if (text.empty()) return false;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader;
#pragma GCC diagnostic pop
        Json::Value parsed;
        if (!reader.parse(text, parsed, false)) return false;
        root.swap(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

bool ParseJsonObject(const std::string& text, Json::Value& root) {
    Json::Value parsed;
    if (!ParseJson(text, parsed)) return false;
    // A null root passes here, but IsSuccessAnswer and the typed getters then refuse it because it
    // is no object.
    if (!parsed.isObject() && !parsed.isNull()) return false;
    root.swap(parsed);
    return true;
}

bool IsSuccessAnswerText(const std::string& answer) {
    Json::Value root;
    return ParseJsonObject(answer, root) && IsSuccessAnswer(root);
}

namespace {

const Json::Value* Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

}  // namespace

bool GetJsonString(const Json::Value& object, const char* key, std::string& out) {
    const Json::Value* v = Member(object, key);
    if (!v || !v->isString()) return false;
    out = v->asString();
    return true;
}

bool GetJsonInt(const Json::Value& object, const char* key, int& out) {
    const Json::Value* v = Member(object, key);
    // isInt alone would also accept a real such as 5.0, so the stored type is tested first;
    // JsonToInt is the lenient reader.
    if (!v || !(v->type() == Json::intValue || v->type() == Json::uintValue) || !v->isInt())
        return false;
    out = v->asInt();
    return true;
}

bool GetJsonArray(const Json::Value& object, const char* key, Json::Value& out) {
    const Json::Value* v = Member(object, key);
    if (!v || !v->isArray()) return false;
    out = *v;
    return true;
}

bool GetJsonObject(const Json::Value& object, const char* key, Json::Value& out) {
    const Json::Value* v = Member(object, key);
    if (!v || !v->isObject()) return false;
    out = *v;
    return true;
}

bool GetJsonText(const Json::Value& object, const char* key, std::string& out) {
    // Member gives null both for a non-object and for a missing key. Here a missing key counts as
    // success with an empty text, so the non-object is sorted out first.
    if (!object.isObject()) return false;
    const Json::Value* v = Member(object, key);
    if (!v || v->isNull()) {
        out.clear();
        return true;
    }
    if (v->isArray() || v->isObject()) return false;
    try {
        out = v->asString();  // numbers in decimal, booleans as "true"/"false"
        return true;
    } catch (...) {
        return false;
    }
}

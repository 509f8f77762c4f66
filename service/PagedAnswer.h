#pragma once
// The outline shared by the paged answers (notices, leave-messages, branch
// leave-messages, consultations): {"total", "page", "results": [objects]}.
//
// Answers are parsed as the UTF-8 the servers send and their texts converted
// to ANSI one by one: converted first, a GBK trail byte 0x5C would read as a
// JSON escape and spoil the string, or the whole answer.
#include <json/value.h>

#include <string>
#include <vector>

#include "service/HttpTransport.h"

struct PagedAnswer {
    int total = 0;
    int page = 0;                      // > 0 only when the answer gave one
    std::vector<Json::Value> records;  // the object elements of "results"
};

// False for an empty or unreadable answer, a root that is neither an object
// nor null, and a total that is missing or 0 or less.
bool ReadPagedAnswer(const std::string& answer, PagedAnswer& out);

// The elements of an array from the first on, up to its end or its first
// null, passing over those that are not objects. Empty for a non-array.
std::vector<Json::Value> ObjectElements(const Json::Value& array);

// A member that is a JSON string, converted from UTF-8 to ANSI; "" for any
// other type or when missing.
std::string AnsiMember(const Json::Value& object, const char* key);
// A record's id, or another text a server may send as a number: a string
// as AnsiMember, a whole number in decimal; "" for anything else.
std::string IdMember(const Json::Value& object, const char* key);
// The "msg" of a posting answer, taken as received: a string as it is, a
// whole number in decimal; "" when missing, null or of another type.
std::string PostingAnswerMsg(const Json::Value& root);

// Asks the paged address and reads its answer into `answer`; on success the
// page takes the answer's total, and its page number when the answer gives one.
template <typename Page>
bool FetchPagedAnswer(const std::string& url, Page& page, PagedAnswer& answer) {
    EnsureCurlGlobalInit();
    if (!ReadPagedAnswer(HttpGet(url, true), answer)) return false;
    page.total = answer.total;
    if (answer.page > 0) page.page = answer.page;
    return true;
}

/*
 * Posts questions to an adviser, fetches pages of questions and answers, and files the records in
 * the history database. Each call builds a request, sends it, checks the shape of the JSON answer,
 * turns its members into Consult records and passes these to SaveExpertConsultMsg under the
 * adviser's id. A failure before the records are read returns early with nothing stored.
 */
#include "service/ConsultCalls.h"

#include <climits>
#include <cmath>

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/PagedAnswer.h"
#include "service/RequestFormat.h"
#include "store/MsgDbWrites.h"

namespace {

const char kRefusedText[] = "isFilter";
// The type marks of a Consult. An answer fetched by GetFxsLyAnswers carries the id of its
// question, so the mark is what tells the two records apart.
const char kQuestion[] = "问";
const char kAnswer[] = "答";

std::string FormText(const std::string& ansi) { return EscapeAmpPlus(ToUtf8(ansi)); }

// The id of the question an answer belongs to: a number (or boolean) read as
// a 32-bit int; anything else, or a number outside int, names no question.
std::string AnswerId(const Json::Value& element) {
    // find takes the begin and the end of the key, so the 2 must stay the length of "id"; a
    // missing member gives a null pointer and leaves id at 0.
    const Json::Value* v = element.find("id", "id" + 2);
    int id = 0;
    if (v) {
        switch (v->type()) {
            case Json::intValue:
            case Json::uintValue:
                // asInt throws outside the int range, hence the test: 3000000000 leaves id at 0.
                if (v->isInt()) id = v->asInt();
                break;
            case Json::realValue: {
                // Cut to a whole number before the range test, so 2147483647.9 still passes as
                // 2147483647. Converting a double outside int would be undefined; NaN fails both
                // comparisons and leaves 0.
                double d = std::trunc(v->asDouble());
                if (d >= INT_MIN && d <= INT_MAX) id = static_cast<int>(d);
                break;
            }
            case Json::booleanValue:
                id = v->asBool() ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return std::to_string(id);
}

}  // namespace

ConsultPage GetExpertConsult(const MsgDbHandle& db, std::string userId, std::string expertId,
                             std::string content, int pageNo, int pageSize, std::string sDate,
                             std::string eDate) {
    ConsultPage page;
    // Set before the first return, so a request that cannot be built still reports the page asked
    // for.
    page.page = pageNo;
    AppContext& app = AppContext::GetInstance();
    std::string url;
    if (!FormatRequest(url, app.GetExpertConsultUrl(),
                       {UrlEscape(userId), UrlEscape(expertId), UrlEscape(ToUtf8(content)), pageNo,
                        pageSize, UrlEscape(sDate), UrlEscape(eDate)}))
        return page;
    PagedAnswer answer;
    if (!FetchPagedAnswer(url, page, answer)) return page;

    for (const Json::Value& r : answer.records) {
        Consult c;
        c.id = AnsiMember(r, "id");
        c.type = AnsiMember(r, "type");
        c.realName = AnsiMember(r, "realName");
        c.content = DecodeMessageText(AnsiMember(r, "content"));
        c.time = AnsiMember(r, "time");
        // The page takes each record, with or without an id; only the storing below asks for one.
        page.results.push_back(c);
        // Records without an id would all be filed in one row.
        if (!c.id.empty()) SaveExpertConsultMsg(db, c, expertId, false);
    }
    return page;
}

std::string SaveExpertConsult(const MsgDbHandle& db, std::string userId, std::string customCode,
                              std::string realName, std::string branchId, std::string expertId,
                              std::string expertName, std::string content, std::string source,
                              std::string ip, std::string time, bool expertOffline) {
    AppContext& app = AppContext::GetInstance();
    std::string body;
    // Values fill the nine %s by position, so the two lists must change together. The question's
    // text is encoded as message text first, then converted to UTF-8 and escaped for the form.
    if (!FormatRequest(body,
                       "&userId=%s&customCode=%s&realName=%s&branchId=%s&expertId=%s"
                       "&expertName=%s&content=%s&source=%s&ip=%s",
                       {EscapeAmpPlus(userId), EscapeAmpPlus(customCode), FormText(realName),
                        EscapeAmpPlus(branchId), EscapeAmpPlus(expertId), FormText(expertName),
                        FormText(EncodeMessageText(content)), FormText(source), EscapeAmpPlus(ip)}))
        return std::string();
    EnsureCurlGlobalInit();
    Json::Value root;
    if (!ParseJsonObject(HttpPost(app.GetSaveExpertConsultUrl(), body), root)) return std::string();
    std::string msg = PostingAnswerMsg(root);
    // The same member carries the new id or the refusal mark, so both the empty text and the mark
    // must leave here, before msg is used as an id.
    if (msg.empty() || msg == kRefusedText) return msg;

    Consult question;
    question.id = msg;
    question.type = kQuestion;
    question.realName = realName;
    // Stored as typed, not in the encoded form that was posted; GetExpertConsult likewise stores
    // its texts decoded.
    question.content = content;
    question.time = time;
    SaveExpertConsultMsg(db, question, expertId, expertOffline);
    return msg;
}

ConsultPage GetFxsLyAnswers(const MsgDbHandle& db, std::string questionIds, std::string expertId) {
    ConsultPage page;
    AppContext& app = AppContext::GetInstance();
    // The ids are the server's own; they go in unconverted, with only the
    // bytes that would change the query escaped.
    std::string url = app.GetAnnouncementQueryUrl() +
                      "type=FXS_LY^id=" + EscapeQueryValue(questionIds) + "^random=2143124";
    // This URL is joined by hand instead of through FormatRequest, so the length limit is applied
    // here; a long list of ids can reach it.
    if (url.size() > kMaxRequestLength) return page;
    EnsureCurlGlobalInit();
    Json::Value root;
    if (!ParseJsonObject(HttpGet(url, true), root) || !IsSuccessAnswer(root)) return page;
    const Json::Value* data = root.find("data", "data" + 4);
    if (data && !data->isNull() && !data->isArray()) return page;

    // Without a data member the loop runs over an empty vector. The temporary list lives until the
    // loop ends, so r stays valid.
    for (const Json::Value& r : data ? ObjectElements(*data) : std::vector<Json::Value>()) {
        Consult c;
        c.id = AnswerId(r);
        c.type = kAnswer;
        // This answer names its members differently from the paged one: "realname" in small
        // letters, and "notice" for the text. JSON names are case-sensitive.
        c.realName = AnsiMember(r, "realname");
        c.content = DecodeMessageText(AnsiMember(r, "notice"));
        c.time = AnsiMember(r, "time");
        page.results.push_back(c);
        SaveExpertConsultMsg(db, c, expertId, false);
    }
    return page;
}

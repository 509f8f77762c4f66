/*
 * Fetches and posts leave-messages over HTTP and mirrors them into the history database. Both
 * functions build the request with FormatRequest, parse the JSON answer into Feedback records and
 * hand those to SaveFeedbackMsg. Message texts travel in escaped form but are stored readable:
 * fetched ones are decoded first, and a posted one is stored as the caller passed it.
 */
#include "service/FeedbackCalls.h"

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/PagedAnswer.h"
#include "service/RequestFormat.h"
#include "store/MsgDbWrites.h"

namespace {

const char kRefusedText[] = "isFilter";
const char kSource[] = "11";

std::string FormText(const std::string& ansi) { return EscapeAmpPlus(ToUtf8(ansi)); }

}  // namespace

// Each early return hands back the page as it stands at that point, so a request that cannot be
// formatted still reports pageNo.
FeedbackPage GetFeedBackForKQ(const MsgDbHandle& db, std::string userId, int pageNo, int pageSize,
                              std::string sDate, std::string eDate) {
    FeedbackPage page;
    page.page = pageNo;
    AppContext& app = AppContext::GetInstance();
    std::string url;
    if (!FormatRequest(url, app.GetFeedBackForKQUrl(),
                       {UrlEscape(userId), pageNo, pageSize, UrlEscape(sDate), UrlEscape(eDate)}))
        return page;
    PagedAnswer answer;
    if (!FetchPagedAnswer(url, page, answer)) return page;

    for (const Json::Value& r : answer.records) {
        Feedback f;
        f.backId = IdMember(r, "backId");
        f.realName = AnsiMember(r, "realName");
        // Undoes the escaping applied when the text was posted, so "&lt;" is stored and shown as
        // "<".
        f.backContent = DecodeMessageText(AnsiMember(r, "backContent"));
        f.backTime = AnsiMember(r, "backTime");
        f.delNotion = DecodeMessageText(AnsiMember(r, "delNotion"));
        f.handleTime = AnsiMember(r, "handleTime");
        f.delStatus = AnsiMember(r, "delStatus");
        f.delUserName = AnsiMember(r, "delUserName");
        page.results.push_back(f);
        // Rows without an id would all overwrite one another.
        if (!f.backId.empty()) SaveFeedbackMsg(db, f);
    }
    return page;
}

std::string SaveForKQ(const MsgDbHandle& db, std::string userId, std::string branchNo,
                      std::string customerCode, std::string city, std::string name,
                      std::string backContent, std::string tel, std::string email, std::string ip,
                      std::string capitalAcount, std::string backTime) {
    AppContext& app = AppContext::GetInstance();
    std::string body;
    if (!FormatRequest(body,
                       "&userId=%s&branchNo=%s&customerCode=%s&source=%s&city=%s&name=%s"
                       "&backContent=%s&tel=%s&email=%s&ip=%s&capitalAcount=%s",
                       {userId, branchNo, customerCode, FormText(kSource), EscapeAmpPlus(city),
                        FormText(name), FormText(EncodeMessageText(backContent)), FormText(tel),
                        FormText(email), EscapeAmpPlus(ip), EscapeAmpPlus(capitalAcount)},
                       kMaxLongBodyLength))
        return std::string();
    EnsureCurlGlobalInit();
    Json::Value root;
    if (!ParseJsonObject(HttpPost(app.GetSaveForKQUrl(), body), root)) return std::string();
    std::string msg = PostingAnswerMsg(root);
    // Neither value is a record id, so nothing may be stored under it.
    if (msg.empty() || msg == kRefusedText) return msg;

    Feedback f;
    f.backId = msg;
    f.realName = name;
    f.backContent = backContent;
    f.backTime = backTime;
    f.delStatus = "0";
    SaveFeedbackMsg(db, f);
    return msg;
}

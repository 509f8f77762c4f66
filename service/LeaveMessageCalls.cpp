/*
 * Fetches pages of leave-messages and posts new ones. Reading builds the address with
 * FormatRequest, lets FetchPagedAnswer do the transfer and parsing, then turns each record into a
 * LeaveMessage. Posting builds the form body itself and returns the "msg" of the answer.
 */
#include "service/LeaveMessageCalls.h"

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/PagedAnswer.h"
#include "service/RequestFormat.h"

LeaveMessagePage GetAllMsg(std::string customCode, int pageNo, int pageSize, std::string sDate,
                           std::string eDate) {
    LeaveMessagePage page;
    // Set before anything can fail, so an early return still carries the page asked for.
    page.page = pageNo;
    std::string url;
    // The arguments fill the placeholders by position, so their order must match the address
    // format.
    if (!FormatRequest(
            url, AppContext::GetInstance().GetAllMsgUrl(),
            {UrlEscape(customCode), pageNo, pageSize, UrlEscape(sDate), UrlEscape(eDate)}))
        return page;
    PagedAnswer answer;
    if (!FetchPagedAnswer(url, page, answer)) return page;
    for (const Json::Value& r : answer.records) {
        LeaveMessage m;
        m.id = AnsiMember(r, "id");
        m.msgType = AnsiMember(r, "msgType");
        m.msg = DecodeMessageText(AnsiMember(r, "msg"));
        m.msgTime = AnsiMember(r, "msgTime");
        m.msgReply = DecodeMessageText(AnsiMember(r, "msgReply"));
        m.msgReplyTime = AnsiMember(r, "msgReplyTime");
        m.realName = AnsiMember(r, "realName");
        page.results.push_back(m);
    }
    return page;
}

std::string SendParlinoKhjlMsgForKh(std::string customCode, std::string khName,
                                    std::string customManagerId, std::string content,
                                    std::string branchId, std::string userSource) {
    // The ids go as they are; the texts in UTF-8 with "&" and "+" escaped.
    std::string body = "&customCode=" + customCode + "&khName=" + EscapeAmpPlus(ToUtf8(khName)) +
                       "&customManagerId=" + customManagerId +
                       "&content=" + EscapeAmpPlus(ToUtf8(EncodeMessageText(content))) +
                       "&branchId=" + branchId + "&userSource=" + EscapeAmpPlus(ToUtf8(userSource));
    EnsureCurlGlobalInit();
    Json::Value root;
    // A failed transfer gives an empty answer, which does not parse, so both failures end here.
    if (!ParseJsonObject(HttpPost(AppContext::GetInstance().GetSendKhjlMsgUrl(), body), root))
        return std::string();
    return PostingAnswerMsg(root);
}

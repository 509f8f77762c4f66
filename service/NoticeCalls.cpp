/*
 * Fetches one page of notices and hands each one with an id to the history database as it is
 * converted. The caller gets the page whether or not a row was stored, since the result of the
 * save is not part of it.
 */
#include "service/NoticeCalls.h"

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/PagedAnswer.h"
#include "service/RequestFormat.h"
#include "store/MsgDbWrites.h"

NoticePage GetHistoryNotices(std::string customCode, int pageNo, int pageSize,
                             std::string startDate, std::string endDate) {
    NoticePage page;
    page.page = pageNo;
    AppContext& app = AppContext::GetInstance();
    std::string url;
    if (!FormatRequest(
            url, app.GetHistoryNoticesUrl(),
            {UrlEscape(customCode), pageNo, pageSize, UrlEscape(startDate), UrlEscape(endDate)}))
        return page;
    PagedAnswer answer;
    if (!FetchPagedAnswer(url, page, answer)) return page;

    // Taken once for the whole page, and not until the answer has proved readable.
    MsgDbHandle db = app.GetMsgDb();
    for (const Json::Value& r : answer.records) {
        // Notices are shown as the server sends them: no message escapes.
        Notice n;
        // The id may arrive as a number: 15 becomes "15", while AnsiMember would give an empty
        // text and the notice would not be stored.
        n.id = IdMember(r, "id");
        n.subject = AnsiMember(r, "subject");
        n.notice = AnsiMember(r, "notice");
        n.noticeTime = AnsiMember(r, "noticeTime");
        n.realName = AnsiMember(r, "realName");
        n.khh = AnsiMember(r, "khh");
        page.results.push_back(n);
        // Rows without an id would all overwrite one another.
        if (!n.id.empty()) SaveNoticeMsg(db, n);
    }
    return page;
}

#include "service/ChatCalls.h"

#include <json/value.h>

#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "core/TextConv.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/RequestFormat.h"
#include "store/MsgDbWrites.h"

namespace {

const char kHotlineSuffix[] = ",,,,,,,,Type73164";
// A cursor of a bare date or less is no server time; nor is one too long to
// be sent back, which would stop the poll asking for good.
const std::string::size_type kMinCursorLength = 11;
const std::string::size_type kMaxCursorLength = 64;

std::string StringMember(const Json::Value& object, const char* key) {
    std::string text;
    GetJsonString(object, key, text);
    return Utf8ToAnsi(text);
}

ChatMessage ReadMessage(const Json::Value& m, int channel, const std::string& time) {
    ChatMessage msg;
    msg.channel = channel;
    msg.time = time;
    msg.msgFromId = StringMember(m, "msgFromId");
    msg.msgFromName = StringMember(m, "msgFromName");
    msg.msgToId = StringMember(m, "msgToId");
    msg.msgToName = StringMember(m, "msgToName");
    msg.msgBody = DecodeMessageText(StringMember(m, "msgBody"));
    msg.msgType = StringMember(m, "msgType");
    msg.visitorDisplay = StringMember(m, "visitorDisplay");
    msg.type = StringMember(m, "type");
    return msg;
}

void StoreReceived(const MsgDbHandle& db, const ChatMessage& msg) {
    if (msg.msgType != "customservice_chat") return;
    if (msg.channel == 1) {
        if (msg.msgFromId == GetHotlineStaffId())
            InsertOnlineService73164Msg(db, false, msg);
        else
            InsertOnlineServiceMsg(db, msg.msgFromId, false, msg);
    } else {
        InsertClientManagerMsg(db, msg.msgFromId, false, msg);
    }
}

std::string FormValue(const std::string& ansi) { return EscapeAmpPlus(ToUtf8(ansi)); }

}  // namespace

void RecvChatMessages(const MsgDbHandle& db, int channel, std::string /*visitorDisplay*/) {
    if (channel != 1 && channel != 3) return;
    AppContext& app = AppContext::GetInstance();
    SessionState& session = SessionState::GetInstance();
    std::string format = channel == 1 ? app.GetRecvMsgYwzxUrl() : app.GetRecvMsgKhjlUrl();
    // The answer belongs to the session the request was made in; once that
    // session has ended it moves no cursor and queues nothing.
    SessionState::PollStart start = session.GetPollStart(channel);
    std::string url;
    if (!FormatRequest(url, format,
                       {UrlEscape(start.visitorId), "visitor", "", UrlEscape(start.cursor)}))
        return;
    EnsureCurlGlobalInit();
    // An error page is a failed poll, whatever its body holds: the cursor
    // stays and the next poll asks again.
    long status = 0;
    std::string answer = HttpGet(url, true, &status);
    if (answer.empty() || status != 200) return;

    // Parsed as UTF-8 and each text then converted, so that \u escapes come out in ANSI too.
    Json::Value root;
    if (!ParseJson(answer, root) || !root.isObject()) return;
    std::string time = StringMember(root, "time");
    if (time.size() < kMinCursorLength || time.size() > kMaxCursorLength) return;
    const bool current = session.MoveCursor(start.session, channel, time);

    // The server has handed these over and will not send them again: every
    // one of them is taken here, a lone object as a list of one, and nothing
    // after a stray element is lost.
    Json::Value messages, list;
    if (!GetJsonObject(root, "messages", messages)) return;
    if (!messages.isMember("message")) return;
    const Json::Value& member = messages["message"];
    if (member.isObject()) {
        list.append(member);
    } else if (member.isArray()) {
        list = member;
    } else {
        return;
    }
    std::vector<ChatMessage> received;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
        if (list[i].isObject()) received.push_back(ReadMessage(list[i], channel, time));
    // Only a current session shows them. An ended one still files them in its
    // own history, which this poll's hold on it keeps open.
    if (current) session.PushRecvMessages(start.session, received);
    // Stored once all are queued: each write waits for the disk, and the
    // window need not wait with it to show the next one.
    for (const ChatMessage& msg : received) StoreReceived(db, msg);
}

void StoreSentChatRow(const MsgDbHandle& db, const ChatSend& send) {
    if (send.msgType != "visitor_chat") return;
    ChatMessage row;
    row.time = send.time;
    row.msgFromId = send.msgFromId;
    row.msgFromName = send.msgFromName;
    row.msgToId = send.msgToId;
    row.msgToName = send.msgToName;
    row.msgBody = send.msgBody;
    row.msgType = send.msgType;
    if (send.entryType == 1)
        InsertOnlineService73164Msg(db, send.peerOffline, row);
    else if (send.userCategory == 1)
        InsertOnlineServiceMsg(db, send.msgToId, send.peerOffline, row);
    else
        InsertClientManagerMsg(db, send.msgToId, send.peerOffline, row);
}

bool PostChatMessage(const MsgDbHandle& db, const ChatSend& send) {
    std::string encoded = EncodeMessageText(send.msgBody);
    const char* method = send.peerOffline         ? "sendOfflineMsg"
                         : send.userCategory == 3 ? "sendKhjl"
                                                  : "sendYwzx";
    std::string visitorDisplay = send.visitorDisplay;
    if (send.appraisalLevel.empty() && send.entryType == 1) visitorDisplay += kHotlineSuffix;

    std::string body;
    body += "&msgFromId=" + send.msgFromId;
    body += "&msgFromName=" + FormValue(send.msgFromName);
    body += "&msgToId=" + send.msgToId;
    body += "&msgToName=" + FormValue(send.msgToName);
    body += "&msgBody=" + FormValue(encoded);
    body += "&msgType=" + send.msgType;
    body += "&action=parlinoMsgAction.do";
    body += std::string("&method=") + method;
    body += "&msgSenderType=visitor";
    body += "&isMsgRefresh=1";
    body += "&visitorDisplay=" + FormValue(visitorDisplay);
    if (send.peerOffline) {
        if (send.userCategory == 3)
            body += "&type=khjl";
        else if (send.userCategory == 1)
            body += "&type=zxkf";
    }
    if (!send.appraisalLevel.empty()) body += "&appraisalLevel=" + send.appraisalLevel;

    AppContext& app = AppContext::GetInstance();
    EnsureCurlGlobalInit();
    const std::string cookieFile =
        send.cookieFile.empty() ? app.GetCookieFilePath() : send.cookieFile;
    std::string answer =
        send.peerOffline
            ? HttpPost(app.GetOfflineMsgPostUrl(), body.substr(1), cookieFile, send.timeoutMs)
            : HttpPost(app.GetMsgPostUrl(), body, cookieFile, send.timeoutMs);
    const bool sent = IsSuccessAnswerText(answer);
    // Only a rating that arrived counts against the day's one.
    if (sent && send.msgType == "visitor_appraisal")
        InsertAppraisalMsg(db, send.userCategory, send.msgToId, send.time, send.appraisalLevel);
    return sent;
}

bool SendChatMessage(const MsgDbHandle& db, std::string msgFromId, std::string msgFromName,
                     std::string msgToId, std::string msgToName, std::string msgBody,
                     std::string visitorDisplay, int userCategory, std::string time, int entryType,
                     bool peerOffline, std::string msgType, std::string appraisalLevel) {
    ChatSend send;
    send.msgFromId = std::move(msgFromId);
    send.msgFromName = std::move(msgFromName);
    send.msgToId = std::move(msgToId);
    send.msgToName = std::move(msgToName);
    send.msgBody = std::move(msgBody);
    send.visitorDisplay = std::move(visitorDisplay);
    send.userCategory = userCategory;
    send.time = std::move(time);
    send.entryType = entryType;
    send.peerOffline = peerOffline;
    send.msgType = std::move(msgType);
    send.appraisalLevel = std::move(appraisalLevel);
    StoreSentChatRow(db, send);
    return PostChatMessage(db, send);
}

/*
 * Builds the server addresses from the hosts and contexts that LoadConfiguration put into servers.
 * Each getter picks a base macro, which chooses the host, and appends a fixed path and query. The
 * results are either complete addresses, printf formats or prefixes that the caller extends, so a
 * change to an ending or to the conversions has to be matched where the address is used.
 */
#include "core/AppContext.h"

// Each address is a base ("http://" + host [+ context]) followed by a literal
// path; where the path holds printf conversions the request function fills them.
namespace {

std::string Http(const std::string& host, const std::string& context = std::string()) {
    return "http://" + host + context;
}

}  // namespace

// The macros name the member servers, so they work only inside AppContext methods. They expand to
// a std::string, which lets string literals be joined with +.
#define BASE_W Http(servers.parlinoDomain, servers.parlinoContext)
// Shares the context of BASE_W; only the host differs.
#define BASE_F Http(servers.parlinoDomainFeedback, servers.parlinoContext)
#define BASE_K Http(servers.khStatusServerDomain)
#define BASE_M Http(servers.userMessageServerDomain)
#define BASE_O Http(servers.userOfflineMessageServerDomain)
#define BASE_U Http(servers.fileUploadDomain, servers.uploadContext)
#define BASE_A Http(servers.announcementDomain)

std::string AppContext::GetLoginForAirUrl() const {
    // Arguments go in by position, not by name: customer id, password, user type, version.
    return BASE_W + "/visitorAction.do?method=loginForAir&custId=%s&pwd=%s&userType=%s&version=%s";
}
std::string AppContext::GetLogoutUrl() const {
    return BASE_K + "/visitorAction.do?method=logout" + "&visitorId=%s";
}
std::string AppContext::GetInsertVisitorUrl() const {
    return BASE_K + "/visitorAction.do?method=insertVisitor" + "&displayName=%s";
}
std::string AppContext::GetDetectionUrl() const {
    return BASE_K + "/visitorAction.do?method=detection" + "&visitorId=%s";
}
std::string AppContext::GetSessionUrl() const {
    return BASE_W + "/customServiceAction.do?method=getSession";
}
std::string AppContext::GetJSessionIdUrl() const { return BASE_W + "/commons/getjsessionid.jsp"; }
std::string AppContext::GetContactListUrl() const {
    return BASE_W + "/customServiceAction.do?method=searchCustomServciesForAir&branchId=%s&khjlId=%s";
}
// Same action and method as the contact list, but asked of the status host and with a third
// argument.
std::string AppContext::GetContactStatusUrl() const {
    return BASE_K +
           "/customServiceAction.do?method=searchCustomServciesForAir&branchId=%s&khjlId=%s&kf73164=%s";
}
std::string AppContext::GetRecvMsgYwzxUrl() const {
    return BASE_M +
           "/parlinoMsgAction.do?method=recvMsgYwzx&msgFromId=%s&msgSenderType=%s&visitorDisplay=%s&msgTime=%s";
}
// Takes the same four arguments in the same order as GetRecvMsgYwzxUrl; the method name alone
// differs.
std::string AppContext::GetRecvMsgKhjlUrl() const {
    return BASE_M +
           "/parlinoMsgAction.do?method=recvMsgKhjl&msgFromId=%s&msgSenderType=%s&visitorDisplay=%s&msgTime=%s";
}
std::string AppContext::GetMsgPostUrl() const { return BASE_M + "/morvekpost"; }
// The path equals that of GetMsgPostUrl, so the host alone decides between online and offline
// delivery.
std::string AppContext::GetOfflineMsgPostUrl() const { return BASE_O + "/morvekpost"; }
std::string AppContext::GetScreenDownloadUrl() const { return BASE_U + "/screen/"; }
std::string AppContext::GetScreenUploadUrl() const {
    // Ends in "&" so that further parameters can be appended directly, as do the two file upload
    // addresses.
    return BASE_U + "/fileUploadAction.do?method=screen&";
}
std::string AppContext::GetUploadFileForYwzxUrl() const {
    return BASE_U + "/fileUploadAction.do?method=uploadFileForYwzx&";
}
std::string AppContext::GetUploadFileForKhjlUrl() const {
    return BASE_U + "/fileUploadAction.do?method=uploadFileForKhjl&";
}
std::string AppContext::GetFileDownloadUrl() const {
    // Ends in "fileName=", so the name has to be appended as the last value.
    return BASE_U + "/fileDownloadAction.do?method=fileDownload&fileName=";
}
std::string AppContext::GetHistoryNoticesUrl() const {
    // The page fields are %d and need int arguments, while the dates are %s; a mismatch is
    // undefined behaviour in printf.
    return BASE_W + "/parlinoNoticeAction.do?method=getHistoryNotices" + "&customCode=%s" +
           "&pageNo=%d" + "&pageSize=%d" + "&startDate=%s" + "&endDate=%s";
}
std::string AppContext::GetSendKhjlMsgUrl() const {
    return BASE_F + "/parlinoKhjlMsgAction.do?method=sendParlinoKhjlMsgForKh";
}
std::string AppContext::GetAllMsgUrl() const {
    // The date parameters are called sDate and eDate here, not startDate and endDate, and the
    // closing edition value is fixed text that takes no argument.
    return BASE_F + "/parlinoKhjlMsgAction.do?method=getAllMsg" + "&customCode=%s" + "&pageNo=%d" +
           "&pageSize=%d" + "&sDate=%s" + "&eDate=%s" + "&edition=air";
}
std::string AppContext::GetSaveForKQUrl() const {
    return BASE_F + "/userFeedBackAction.do?method=saveForKQ";
}
std::string AppContext::GetFeedBackForKQUrl() const {
    return BASE_F + "/userFeedBackAction.do?method=getFeedBackForKQ" + "&userId=%s" + "&pageNo=%d" +
           "&pageSize=%d" + "&sDate=%s" + "&eDate=%s";
}
std::string AppContext::GetExpertConsultUrl() const {
    return BASE_W + "/consult.do?method=getExpertConsult" + "&userId=%s" + "&expertId=%s" +
           "&content=%s" + "&pageNo=%d" + "&pageSize=%d" + "&sDate=%s" + "&eDate=%s";
}
std::string AppContext::GetSaveExpertConsultUrl() const {
    return BASE_W + "/consult.do?method=saveExpertConsult";
}
std::string AppContext::GetAnnouncementQueryUrl() const { return BASE_A + "/morvek?"; }
std::string AppContext::GetBranchListUrl() const {
    return BASE_W + "/userFeedBackAction.do?method=getBranchListForKQ" + "&provinceId=%s";
}
std::string AppContext::GetBranchVersionUrl() const {
    return BASE_W + "/customServiceAction.do?method=getBranchVersion&version=%s";
}
std::string AppContext::GetLastBranchUrl() const { return BASE_W + "/lastbranch.txt"; }

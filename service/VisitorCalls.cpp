/*
 * Sends the visitor's web requests and reduces each answer to what the caller needs. Get fills a
 * configured address format and fetches it; the yes/no calls pass its answer to
 * IsSuccessAnswerText, while the login reads it as XML into a profile. GetJSessionId bypasses Get
 * and returns the raw text. An empty answer stands for a request that could not be built.
 */
#include "service/VisitorCalls.h"

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/RequestFormat.h"
#include "service/XmlAnswer.h"

namespace {

// The answer of a GET with the cache-buster; "" when the request cannot be built.
std::string Get(const std::string& format, std::initializer_list<RequestArg> values) {
    // The callers here escape their text values before passing them in. A format that cannot be
    // filled ends the call before any network access.
    std::string url;
    if (!FormatRequest(url, format, values)) return std::string();
    EnsureCurlGlobalInit();
    return HttpGet(url, true);
}

// A missing element leaves the field untouched and gives false. An element that is present but
// empty stores "" and counts as found.
bool Take(const XmlAnswerElement& parent, const char* name, std::string& field) {
    XmlAnswerElement e = parent.Child(name);
    if (!e) return false;
    field = e.Text();
    return true;
}

// Steps of the login answer; the profile holds what was read before a failure.
bool ReadProfile(const std::string& answer, UserProfile& p) {
    XmlAnswer xml;
    if (!xml.Load(answer)) return false;
    XmlAnswerElement root = xml.Root();
    // Read first, so that a refused version stops before any identity field is filled.
    Take(root, "forceversion", p.forceversion);
    if (p.forceversion == "true") return false;
    // The chain stops at the first missing element: without realName, id is already stored but
    // branchId is not read. The elements after these three are optional, so their results are
    // ignored.
    if (!Take(root, "id", p.id) || !Take(root, "realName", p.realName) ||
        !Take(root, "branchId", p.branchId))
        return false;
    Take(root, "branchName", p.branchName);
    Take(root, "ip", p.ip);
    Take(root, "domain", p.domain);
    Take(root, "provinceId", p.provinceId);
    Take(root, "account", p.account);
    Take(root, "from", p.from);
    Take(root, "userId", p.userId);
    Take(root, "visitorCode", p.visitorCode);
    Take(root, "display", p.display);
    Take(root, "ext3", p.ext3);
    Take(root, "khjlId", p.khjlId);
    XmlAnswerElement times = root.Child("times");
    if (times) {
        Take(times, "ywzxTime", p.ywzxTime);
        Take(times, "khjlTime", p.khjlTime);
    }
    return true;
}

}  // namespace

bool LoginForAir(std::string custId, std::string password, std::string accountType,
                 UserProfile& profile) {
    AppContext& app = AppContext::GetInstance();
    std::string version = app.ReadDomainIni("sys", "version");
    // Type "16" is sent as "1", every other type code as "3".
    std::string userType = accountType == "16" ? "1" : "3";
    std::string answer = Get(app.GetLoginForAirUrl(), {UrlEscape(custId), UrlEscape(password),
                                                       UrlEscape(userType), UrlEscape(version)});
    // A fresh profile, so nothing of an earlier customer survives a missing element.
    UserProfile fresh;
    bool ok = false;
    if (!answer.empty()) {
        // An exception while reading counts as a failed login, but the fields read up to then stay
        // in the record.
        try {
            ok = ReadProfile(answer, fresh);
        } catch (...) {
            ok = false;
        }
    }
    // Assigned on failure too, so a filled id proves nothing; callers must go by the return value.
    profile = fresh;
    return ok;
}

// The name is converted to UTF-8 before escaping, because percent escapes encode bytes.
bool InsertVisitor(std::string displayName) {
    return IsSuccessAnswerText(
        Get(AppContext::GetInstance().GetInsertVisitorUrl(), {UrlEscape(ToUtf8(displayName))}));
}

bool DetectVisitor(std::string visitorId) {
    return IsSuccessAnswerText(
        Get(AppContext::GetInstance().GetDetectionUrl(), {UrlEscape(visitorId)}));
}

bool LogoutVisitor(std::string visitorId) {
    return IsSuccessAnswerText(
        Get(AppContext::GetInstance().GetLogoutUrl(), {UrlEscape(visitorId)}));
}

// Sent for its effect on the server alone; the answer is dropped.
void GetSession() { Get(AppContext::GetInstance().GetSessionUrl(), {}); }

std::string GetJSessionId() {
    EnsureCurlGlobalInit();
    // The false leaves out the cache-buster that Get asks for.
    return HttpGet(AppContext::GetInstance().GetJSessionIdUrl(), false);
}

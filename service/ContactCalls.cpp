/*
 * Reads the staff a customer can contact from XML answers and keeps their presence up to date.
 * GetContactList builds the full list, with fixed entries after the staff; GetContactStatusList
 * reads the same groups plus the hotline, with a presence for each; RefreshContactStatus lays
 * those fresh entries over an existing list. Category, entry type and id together decide which
 * entries belong together. Reading the hotline also sets the shared hotline staff id.
 */
#include "service/ContactCalls.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "core/AppContext.h"
#include "service/HttpTransport.h"
#include "service/RequestFormat.h"
#include "service/XmlAnswer.h"

namespace {

const char kFeedbackIcon[] = "feedbackIcon.png";

// An empty result stands both for a request that could not be built and for an empty answer; the
// callers treat the two alike.
std::string Fetch(const std::string& format, std::initializer_list<RequestArg> values) {
    std::string url;
    if (!FormatRequest(url, format, values)) return std::string();
    EnsureCurlGlobalInit();
    return HttpGet(url, true);
}

// The length is compared first, so "NULL" counts and "nullable" does not. The cast is needed
// because tolower is undefined for negative char values.
bool IsNullText(const std::string& text) {
    static const char kNull[] = "null";
    if (text.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower((unsigned char)text[i]) != kNull[i]) return false;
    return true;
}

// The element's text, or "" when it is missing or says "null" in any case.
std::string Field(const XmlAnswerElement& parent, const char* name) {
    XmlAnswerElement e = parent.Child(name);
    if (!e) return std::string();
    std::string text = e.Text();
    return IsNullText(text) ? std::string() : text;
}

// The result is the contact's userCategory; 0 marks an element that is no staff group, and both
// readers rely on it to pass over or treat such elements otherwise.
int GroupCategory(const std::string& name) {
    if (name == "zxkfs") return 1;
    if (name == "fxss") return 2;
    if (name == "khjls") return 3;
    return 0;
}

// The plain list passes false, which leaves telephone, email and messageServerDomain at their
// defaults; the status list fills them.
void ReadMember(const XmlAnswerElement& m, Contact& c, bool withPresence) {
    c.id = Field(m, "id");
    c.realName = Field(m, "realName");
    c.certificatenum = Field(m, "certificatenum");
    c.introduce = Field(m, "introduce");
    c.userphotoname = Field(m, "userphotoname");
    c.branchName = Field(m, "branchName");
    c.employeeId = Field(m, "employeeId");
    c.onlineClient = Field(m, "onlineClient");
    c.isOpenkhjlq = Field(m, "isOpenkhjlq");
    if (withPresence) {
        c.telephone = Field(m, "telephone");
        c.email = Field(m, "email");
        c.messageServerDomain = Field(m, "messageServerDomain");
    }
}

void ReadHotline(const XmlAnswerElement& e, Contact& c) {
    c.id = Field(e, "id");
    c.realName = Field(e, "realName");
    c.employeeId = Field(e, "employeeId");
    c.onlineClient = Field(e, "onlineClient");
    c.messageServerDomain = Field(e, "messageServerDomain");
    // The hotline element spells this name differently from the group members, and XML names are
    // case-sensitive.
    c.certificatenum = Field(e, "certifiCateNum");
    c.introduce = Field(e, "introduce");
    c.userphotoname = Field(e, "userphotoname");
    c.branchName = Field(e, "branchName");
    c.telephone = Field(e, "telephone");
    c.email = Field(e, "email");
}

// The leading number of the text as atoi reads it, saturated instead of overflowing.
long LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
    bool negative = false;
    // The sign is consumed by the same step that tests it, so at most one is accepted: "-5" gives
    // -5, "--5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    // The test comes before the multiplication, so nothing overflows. With a 32-bit long the bound
    // is 214748363: 2147483639 is read exactly, while 2147483640 already becomes LONG_MAX, and
    // further digits keep it there. Negating LONG_MAX also fits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// "5" and "12" give 2; "4", an empty text and a text without a leading number give 1.
int PresenceOf(const Contact& c) {
    return !c.onlineClient.empty() && LeadingNumber(c.onlineClient) >= 5 ? 2 : 1;
}

Contact FixedEntry(const char* id, const char* icon, const char* realName, int category,
                   int entryType, int status) {
    Contact c;
    c.id = id;
    c.icon = icon;
    c.realName = realName;
    c.userCategory = category;
    c.entryType = entryType;
    c.onlineStatus = status;
    return c;
}

}  // namespace

ContactList GetContactList(std::string branchId, std::string khjlId) {
    std::string answer = Fetch(AppContext::GetInstance().GetContactListUrl(), {branchId, khjlId});
    if (answer.empty()) return ContactList();
    ContactList list;
    try {
        XmlAnswer xml;
        if (!xml.Load(answer)) return ContactList();
        for (XmlAnswerElement g = xml.Root().FirstChild(); g; g = g.NextSibling()) {
            int category = GroupCategory(g.Name());
            if (category == 0) continue;
            for (XmlAnswerElement m = g.FirstChild(); m; m = m.NextSibling()) {
                Contact c;
                c.userCategory = category;
                c.entryType = 3;
                ReadMember(m, c, false);
                // Field turns a "null" id into an empty one, so such members are dropped too.
                if (!c.id.empty()) list.push_back(c);
            }
        }
        // Holds the hotline's place with id "-1", no name and status 0 until RefreshContactStatus
        // replaces it. As the fixed entries follow even when no staff was read, an empty list
        // means failure.
        list.push_back(FixedEntry("-1", "", "", 1, 1, 0));
        list.push_back(FixedEntry("1", kFeedbackIcon, "营业部留言", 1, 2, 1));
        // An empty khjlId or "0" gets no entry of category 3 here.
        if (!khjlId.empty() && khjlId != "0")
            list.push_back(FixedEntry("7", kFeedbackIcon, "在线留言", 3, 2, 1));
    } catch (...) {
        // Drops what was read so far, so a caller gets a whole list or none.
        return ContactList();
    }
    return list;
}

// ok is only ever set to false here, so the caller must set it to true before the call.
ContactList GetContactStatusList(std::string branchId, std::string khjlId,
                                 std::string hotlineChatPeerId, bool& ok) {
    std::string answer = Fetch(AppContext::GetInstance().GetContactStatusUrl(),
                               {branchId, khjlId, hotlineChatPeerId});
    ContactList list;
    if (answer.empty()) {
        ok = false;
        return list;
    }
    try {
        XmlAnswer xml;
        if (!xml.Load(answer)) {
            ok = false;
            return list;
        }
        for (XmlAnswerElement e = xml.Root().FirstChild(); e; e = e.NextSibling()) {
            std::string name = e.Name();
            if (int category = GroupCategory(name)) {
                for (XmlAnswerElement m = e.FirstChild(); m; m = m.NextSibling()) {
                    Contact c;
                    c.userCategory = category;
                    c.entryType = 3;
                    ReadMember(m, c, true);
                    if (c.id.empty()) continue;
                    c.onlineStatus = PresenceOf(c);
                    list.push_back(c);
                }
            } else if (name == "zxkf73164") {
                Contact c;
                c.userCategory = 1;
                c.entryType = 1;
                ReadHotline(e, c);
                if (c.id.empty()) continue;
                // RecvChatMessages compares senders with the hotline staff id to choose which
                // history a received line goes to.
                SetHotlineStaffId(c.id);
                c.onlineStatus = PresenceOf(c);
                list.push_back(c);
            }
        }
    } catch (...) {
        // Entries read before the exception are still returned; ok alone tells that the list may
        // be incomplete.
        ok = false;
    }
    return list;
}

bool RefreshContactStatus(std::string branchId, std::string khjlId, ContactList& contacts) {
    bool ok = true;
    ContactList fresh = GetContactStatusList(branchId, khjlId, std::string(), ok);
    try {
        // The merge works on a copy that is swapped in at the end, so an exception on the way
        // leaves contacts as it was.
        ContactList merged = contacts;
        // A fresh entry replaces its first match and moves to the front; one without a match is
        // not added. Later ones go before earlier ones: fresh A, B over X, A, B gives B, A, X.
        for (const Contact& f : fresh) {
            for (auto it = merged.begin(); it != merged.end(); ++it) {
                if (it->isFolder || it->userCategory != f.userCategory ||
                    it->entryType != f.entryType)
                    continue;
                // The hotline matches whatever its id, since its entry starts as "-1" and later
                // takes the real staff id.
                if (it->id != f.id && f.entryType != 1) continue;
                merged.erase(it);
                merged.insert(merged.begin(), f);
                // erase and insert have invalidated the iterator, so the loop must end here.
                break;
            }
        }
        contacts.swap(merged);
    } catch (...) {
        return false;
    }
    return true;
}

/*
 * Drives a fake server from test code over HTTP: the constructor learns the addresses from
 * ports.json in a state folder, and the operations that act on the server go through Call, which
 * posts or fetches JSON at the control address. The rule methods fill in a JSON object and hand it
 * to AddRule, while the log methods build a query string and turn the entries of the answer into
 * FakeRequest values. Call clears error_ on entry and sets it on failure, so the text there
 * belongs to the latest call. Raw bytes travel inside the JSON as hex on the way in and as Base64
 * on the way out.
 */
#include "tests/support/FakeServer.h"

#include <windows.h>

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// Goes through UTF-16, since Windows converts only between a code page and wide characters. Both
// conversions run twice, first for the length and then to fill the buffer. Lengths are passed
// explicitly, so embedded NULs survive and no terminator is counted. Empty input returns early
// because MultiByteToWideChar rejects a length of 0; a failed conversion also ends as an empty
// string.
std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return text;
    int wlen = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wlen <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(wlen), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], wlen);
    int len = WideCharToMultiByte(to, 0, wide.data(), wlen, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return std::string();
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wlen, &out[0], len, nullptr, nullptr);
    return out;
}

// libcurl may deliver one answer in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The once_flag is shared by the whole process, so several FakeServer objects or threads still
// lead to a single curl_global_init from here.
void CurlInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool ParseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    return Json::parseFromStream(builder, in, &out, &errors);
}

// Percent-encodes each byte outside the short list, so a value holding & or = cannot split into
// further parameters: & is 0x26 and becomes %26. The loop variable is unsigned because a negative
// char would be invalid for isalnum and would index outside hex.
std::string QueryEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Uses find so that the lookup adds nothing to the map. An absent key and a key with an empty
// value look the same to the caller.
std::string Lookup(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// Only the values are hex; the names are taken as they are. Anything but a JSON object yields an
// empty map.
std::map<std::string, std::string> HexMap(const Json::Value& v) {
    std::map<std::string, std::string> out;
    if (!v.isObject()) return out;
    for (const std::string& name : v.getMemberNames()) out[name] = HexToBytes(v[name].asString());
    return out;
}

// Members ending in _hex are decoded to the exact bytes, which JSON text could not carry reliably;
// the rest are plain text or numbers. The entry is const, so a missing member reads as null and
// becomes 0 or an empty string.
FakeRequest ToRequest(const Json::Value& e) {
    FakeRequest r;
    r.seq = e["seq"].asInt();
    r.status = e["status"].asInt();
    r.sentMs = e["sent_ms"].asDouble();
    r.server = e["server"].asString();
    r.httpMethod = e["http_method"].asString();
    r.path = e["path"].asString();
    r.route = e["route"].asString();
    r.method = e["method"].asString();
    r.pathParams = e["path_params"].asString();
    r.requestLine = HexToBytes(e["request_line_hex"].asString());
    r.query = HexToBytes(e["query_hex"].asString());
    r.body = HexToBytes(e["body_hex"].asString());
    // Headers stay a list of pairs, which keeps their order and any repeated names. An element
    // that is not a pair is skipped.
    for (const Json::Value& h : e["headers"])
        if (h.isArray() && h.size() == 2) r.headers.emplace_back(h[0].asString(), h[1].asString());
    const Json::Value& cookies = e["cookies"];
    if (cookies.isObject())
        for (const std::string& name : cookies.getMemberNames())
            r.cookies[name] = cookies[name].asString();
    r.params = HexMap(e["params_hex"]);
    r.form = HexMap(e["form_hex"]);
    return r;
}

}  // namespace

std::string AnsiToUtf8Text(const std::string& ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }
std::string Utf8ToAnsiText(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }

// Decodes up to the first pair that is not hex and keeps what came before it: "41zz42" gives just
// "A". A single digit left at the end is ignored, so "4a6" gives one byte, 0x4A.
std::string HexToBytes(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
        // neighbours. With n below 2^24, n >> 18 is below 64 and needs no mask.
        unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // One or two bytes are left over, and the missing ones count as zero bits. For "Ma", n is
    // 0x4D6100, the indexes are 19, 22 and 4, and the result is "TWE="; a single byte gives two
    // characters and two equals signs.
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Header names compare without regard to case, as HTTP requires. This also tells an absent header
// from an empty one, which Header cannot.
bool FakeRequest::HasHeader(const std::string& name) const {
    for (const auto& h : headers)
        if (Lower(h.first) == Lower(name)) return true;
    return false;
}

// When a name is repeated, the first value wins; read headers directly to see the others.
std::string FakeRequest::Header(const std::string& name) const {
    for (const auto& h : headers)
        if (Lower(h.first) == Lower(name)) return h.second;
    return std::string();
}

std::string FakeRequest::Param(const std::string& name) const { return Lookup(params, name); }
std::string FakeRequest::Form(const std::string& name) const { return Lookup(form, name); }
std::string FakeRequest::ParamAnsi(const std::string& name) const {
    return Utf8ToAnsiText(Param(name));
}
std::string FakeRequest::FormAnsi(const std::string& name) const {
    return Utf8ToAnsiText(Form(name));
}

// Does not throw on a bad setup: it leaves a reason in error_ and returns, so a test should check
// ok() before using the object.
FakeServer::FakeServer() {
    std::string dir = Env("VARA_FAKESERVER");
    if (dir.empty()) {
        error_ = "VARA_FAKESERVER is not set (run the test through with_fakeserver.py)";
        return;
    }
    stateDir_ = UnixToWindowsPath(dir);
    Json::Value ports;
    if (!ParseJson(ReadFile(stateDir_ + "\\ports.json"), ports) || !ports.isObject()) {
        error_ = "cannot read " + stateDir_ + "\\ports.json";
        return;
    }
    const Json::Value& servers = ports["servers"];
    if (servers.isObject())
        for (const std::string& key : servers.getMemberNames()) hosts_[key] = servers[key].asString();
    control_ = ports["control"].asString();
    context_ = ports["context"].asString();
    uploadContext_ = ports["upload_context"].asString();
    // Needs the control address and at least one server; it does not check that a particular
    // server key is present.
    ok_ = !control_.empty() && !hosts_.empty();
    if (!ok_) error_ = "ports.json lacks the servers or the control address";
}

std::string FakeServer::Host(const std::string& server) const { return Lookup(hosts_, server); }

// Takes the digits after the last colon, so "localhost:8080" gives 8080. An unknown server has an
// empty host and so gives 0.
int FakeServer::Port(const std::string& server) const {
    std::string host = Host(server);
    size_t colon = host.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(host.c_str() + colon + 1);
}

// Returns the parsed answer, or a null value with error_ set on failure. The wrappers that return
// bool rely on this and simply test for null. A null body makes the request a GET; any other body,
// even an empty object, makes it a POST.
Json::Value FakeServer::Call(const std::string& path, const Json::Value& body) {
    error_.clear();
    if (control_.empty()) {
        error_ = "no control address";
        return Json::Value();
    }
    CurlInitOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error_ = "curl_easy_init failed";
        return Json::Value();
    }
    std::string url = "http://" + control_ + path;
    // payload is declared out here because CURLOPT_POSTFIELDS keeps only the pointer; the string
    // must live until curl_easy_perform returns.
    std::string answer, payload;
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Caps the whole call at 120 seconds, including time the server spends holding back its
    // answer, so a wait asked of WaitForRequests has to stay below that.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (!body.isNull()) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        payload = Json::writeString(writer, body);
        headers = curl_slist_append(headers, "Content-Type: application/json");
        // A name with nothing after the colon removes the header. Otherwise libcurl may send
        // Expect: 100-continue for a larger body and pause for the server's go-ahead.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The list must outlive the transfer, so it is freed only now. For a GET it is still null,
    // which curl_slist_free_all accepts.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    Json::Value out;
    if (code != CURLE_OK) {
        error_ = std::string("control call failed: ") + curl_easy_strerror(code);
        return Json::Value();
    }
    // Parsed before the status is looked at, because an error answer carries its explanation in
    // the JSON member "error".
    if (!ParseJson(answer, out)) {
        error_ = "control answer is not JSON: " + answer.substr(0, 200);
        return Json::Value();
    }
    if (status != 200) {
        error_ = "control " + path + ": " + out.get("error", "").asString();
        return Json::Value();
    }
    return out;
}

bool FakeServer::Reset() { return !Call("/reset", Json::Value(Json::objectValue)).isNull(); }

// The text is in the ANSI code page and is converted to UTF-8 before Base64. The account is sent
// only when one is given.
bool FakeServer::QueueMessage(int channel, const std::string& fromStaffId,
                              const std::string& text, const std::string& msgType,
                              const std::string& account, bool encode) {
    Json::Value m(Json::objectValue);
    m["channel"] = channel;
    m["from"] = fromStaffId;
    m["msgBody_b64"] = Base64(AnsiToUtf8Text(text));
    m["msgType"] = msgType;
    m["encode"] = encode;
    if (!account.empty()) m["account"] = account;
    return !Call("/message", m).isNull();
}

bool FakeServer::SetPresence(const std::string& staffId, const std::string& status) {
    Json::Value m(Json::objectValue);
    m["staff"] = staffId;
    m["status"] = status;
    return !Call("/presence", m).isNull();
}

std::string FakeServer::AddVisitor(const std::string& account) {
    Json::Value m(Json::objectValue);
    m["account"] = account;
    return Call("/visitor", m).get("id", "").asString();
}

// Returns the rule's id for Release, or 0 when the call failed or the answer had none. The
// isObject test comes first because get with a name is not valid on an array.
int FakeServer::AddRule(Json::Value rule) {
    Json::Value answer = Call("/rule", rule);
    return answer.isObject() ? answer.get("id", 0).asInt() : 0;
}

namespace {
// Holds the fields common to all rules; callers add what their action needs before AddRule.
Json::Value Rule(const std::string& server, const std::string& route, const std::string& method,
                 const char* action, int count) {
    Json::Value r(Json::objectValue);
    r["server"] = server;
    r["path"] = route;
    r["method"] = method;
    r["action"] = action;
    r["count"] = count;
    return r;
}
}  // namespace

int FakeServer::FailNext(const std::string& server, const std::string& route,
                         const std::string& method, int status, const std::string& body,
                         int count) {
    Json::Value r = Rule(server, route, method, "fail", count);
    r["status"] = status;
    r["body_b64"] = Base64(body);
    return AddRule(r);
}

int FakeServer::AnswerNext(const std::string& server, const std::string& route,
                           const std::string& method, const std::string& bytes, int status,
                           const std::string& contentType, int count) {
    Json::Value r = Rule(server, route, method, "raw", count);
    r["status"] = status;
    r["body_b64"] = Base64(bytes);
    if (!contentType.empty()) r["content_type"] = contentType;
    return AddRule(r);
}

int FakeServer::StallNext(const std::string& server, const std::string& route,
                          const std::string& method, unsigned delayMs, int count) {
    Json::Value r = Rule(server, route, method, "stall", count);
    r["delay_ms"] = delayMs;
    return AddRule(r);
}

// Shares the "stall" action with StallNext but sends a hang flag in place of a delay. Keep the
// returned id to let go of this rule alone.
int FakeServer::HangNext(const std::string& server, const std::string& route,
                         const std::string& method, int count) {
    Json::Value r = Rule(server, route, method, "stall", count);
    r["hang"] = true;
    return AddRule(r);
}

int FakeServer::HangAnswerNext(const std::string& server, const std::string& route,
                               const std::string& method, int count) {
    Json::Value r = Rule(server, route, method, "stall", count);
    r["hang"] = true;
    r["after"] = true;
    return AddRule(r);
}

int FakeServer::DropNext(const std::string& server, const std::string& route,
                         const std::string& method, int count) {
    return AddRule(Rule(server, route, method, "close", count));
}

// With 0 the id is left out, so the request names no particular rule. As AddRule returns 0 on
// failure, check its result before passing it on here.
bool FakeServer::Release(int ruleId) {
    Json::Value m(Json::objectValue);
    if (ruleId != 0) m["id"] = ruleId;
    return !Call("/release", m).isNull();
}

bool FakeServer::ClearRules() {
    return !Call("/clear_rules", Json::Value(Json::objectValue)).isNull();
}

// A failed call leaves nothing to iterate, so it gives an empty list just as an empty log does;
// error_ tells the two apart.
std::vector<FakeRequest> FakeServer::ReadLog(const std::string& query) {
    std::vector<FakeRequest> out;
    Json::Value answer = Call("/log?" + query);
    for (const Json::Value& e : answer["entries"]) out.push_back(ToRequest(e));
    return out;
}

std::vector<FakeRequest> FakeServer::Log(const std::string& server, const std::string& path,
                                         const std::string& method, int since, bool bodies) {
    return ReadLog("server=" + QueryEscape(server) + "&path=" + QueryEscape(path) +
                   "&method=" + QueryEscape(method) + "&since=" + std::to_string(since) +
                   (bodies ? "" : "&bodies=0"));
}

// The waiting is left to the server, through min and wait_ms, so there is no polling here. The
// list is returned whatever its size, and callers must compare it with count themselves.
std::vector<FakeRequest> FakeServer::WaitForRequests(const std::string& server,
                                                     const std::string& path,
                                                     const std::string& method, size_t count,
                                                     unsigned timeoutMs) {
    return ReadLog("server=" + QueryEscape(server) + "&path=" + QueryEscape(path) +
                   "&method=" + QueryEscape(method) + "&min=" + std::to_string(count) +
                   "&wait_ms=" + std::to_string(timeoutMs));
}

}  // namespace testsupport

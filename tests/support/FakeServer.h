#pragma once
// The test programs' client of the fake firm servers (fakeserver/README.md):
// where they listen, and their control interface (queue, fail, stall, raw
// answers, the request log, reset). Texts given and taken as ANSI (GBK) are
// converted to and from UTF-8 here; raw bytes stay raw.
#include <json/json.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the fake servers received it.
struct FakeRequest {
    int seq = 0;
    int status = 0;           // the answer's status; 0 while unanswered or dropped
    double sentMs = 0;        // when the answer started to go out (NowMs's clock); 0 before
    std::string server;       // "W", "F", "K", "M", "O", "U", "A", "SSO"
    std::string httpMethod;   // "GET", "POST"
    std::string path;         // as received, without path parameters and query
    std::string route;        // path without the server's context
    std::string method;       // the query's "method" value
    std::string pathParams;   // what followed ";" in the path ("jsessionid=...")
    std::string requestLine;  // raw bytes
    std::string query;        // raw bytes after "?"
    std::string body;         // raw bytes ("" when the log was read without bodies)
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> params;  // query values, percent-decoded bytes
    std::map<std::string, std::string> form;    // form-body values (only %26, %2B decoded)

    bool HasHeader(const std::string& name) const;  // name matched without regard to case
    std::string Header(const std::string& name) const;
    std::string Param(const std::string& name) const;  // "" when absent
    std::string Form(const std::string& name) const;
    // The same values converted from UTF-8 to ANSI.
    std::string ParamAnsi(const std::string& name) const;
    std::string FormAnsi(const std::string& name) const;
};

class FakeServer {
public:
    // Reads %VARA_FAKESERVER%\ports.json; ok() tells whether that worked.
    FakeServer();
    bool ok() const { return ok_; }
    const std::string& LastError() const { return error_; }

    std::string StateDir() const { return stateDir_; }  // Windows path
    std::string DomainIniPath() const { return stateDir_ + "\\domain.ini"; }
    // "127.0.0.1:port" of a server base ("W", "F", "K", "M", "O", "U", "A", "SSO"); "" if unknown.
    std::string Host(const std::string& server) const;
    int Port(const std::string& server) const;
    std::string ControlHost() const { return control_; }
    std::string Context() const { return context_; }              // "/parlino"
    std::string UploadContext() const { return uploadContext_; }  // "/fileserver"

    // A control call with a JSON body of UTF-8 texts (GET when body is null). The answer,
    // or a null value with LastError() set when the call failed.
    Json::Value Call(const std::string& path, const Json::Value& body = Json::Value());

    bool Reset();
    // A message from a staff member (channel 1 customer service, 3 account manager), text in
    // ANSI; the message escapes are applied unless encode is false. account "" is the last
    // one logged in.
    bool QueueMessage(int channel, const std::string& fromStaffId, const std::string& text,
                      const std::string& msgType = "customservice_chat",
                      const std::string& account = "", bool encode = true);
    // status: "offline", "online", "busy" or an onlineClient text.
    bool SetPresence(const std::string& staffId, const std::string& status);
    // Logs an account in as a visitor without the login call; its visitor id, "" on failure.
    std::string AddVisitor(const std::string& account);

    // Rules for the next `count` answers (0: every one) of server + route (a trailing "*"
    // matches a prefix) + query method ("" any). Each returns the rule id, 0 on failure.
    int FailNext(const std::string& server, const std::string& route, const std::string& method,
                 int status = 500, const std::string& body = "", int count = 1);
    int AnswerNext(const std::string& server, const std::string& route, const std::string& method,
                   const std::string& bytes, int status = 200, const std::string& contentType = "",
                   int count = 1);
    int StallNext(const std::string& server, const std::string& route, const std::string& method,
                  unsigned delayMs, int count = 1);
    int HangNext(const std::string& server, const std::string& route, const std::string& method,
                 int count = 1);
    // The request takes effect (a question is saved, a message queued), and
    // only its answer hangs until released.
    int HangAnswerNext(const std::string& server, const std::string& route,
                       const std::string& method, int count = 1);
    int DropNext(const std::string& server, const std::string& route, const std::string& method,
                 int count = 1);
    bool Release(int ruleId = 0);  // 0: every stall rule
    bool ClearRules();

    // The request log, oldest first, filtered by server, route or path, and query method.
    std::vector<FakeRequest> Log(const std::string& server = "", const std::string& path = "",
                                 const std::string& method = "", int since = 0,
                                 bool bodies = true);
    // Waits on the server side until `count` requests match or timeoutMs passes.
    std::vector<FakeRequest> WaitForRequests(const std::string& server, const std::string& path,
                                             const std::string& method, size_t count = 1,
                                             unsigned timeoutMs = 20000);

private:
    int AddRule(Json::Value rule);
    std::vector<FakeRequest> ReadLog(const std::string& query);

    bool ok_ = false;
    std::string error_;
    std::string stateDir_;
    std::string control_;
    std::string context_;
    std::string uploadContext_;
    std::map<std::string, std::string> hosts_;
};

// Helpers the client uses, open to tests too.
std::string AnsiToUtf8Text(const std::string& ansi);
std::string Utf8ToAnsiText(const std::string& utf8);
std::string HexToBytes(const std::string& hex);
std::string Base64(const std::string& bytes);

}  // namespace testsupport

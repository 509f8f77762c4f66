#pragma once
// A small HTTP server on 127.0.0.1 for transport tests, which can also act as
// an HTTP, SOCKS4 or SOCKS5 proxy (it answers the tunnelled request itself).
// It keeps every request it received, raw.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    struct Request {
        std::string socks;       // "", "4" or "5": how the request arrived
        std::string socksUser;   // SOCKS4 user id or SOCKS5 user name
        std::string socksPassword;
        std::string head;        // request line and headers, up to the blank line
        std::string body;

        std::string RequestLine() const;
        // The value of a header (name matched case-insensitively); "" when absent.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string Address() const;  // "127.0.0.1:port"

    // The answer to every request: status line code, extra header lines
    // (each ending in "\r\n") and body.
    void SetAnswer(int status, const std::string& body, const std::string& headers = "");
    // Answer the first request without Proxy-Authorization with a 407 asking for Basic.
    void RequireProxyAuth(bool on);
    // Send the head and this many body bytes of the answer, then hold the
    // connection until the client closes it, Release() or destruction.
    void StallAfter(size_t bodyBytes);
    // Read only the head of each request (kept with an empty body), then read
    // nothing more until Release() or destruction: a sender of a big body
    // gets stuck.
    void HoldBodies();
    void Release();

    std::vector<Request> Requests();
    // Waits until at least n requests arrived; false after timeoutMs.
    bool WaitForRequests(size_t n, unsigned timeoutMs = 20000);

private:
    void Serve();
    void Handle(uintptr_t client);
    bool ReadRequest(uintptr_t client, std::string& pending, Request& request);

    uintptr_t listener_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    uintptr_t current_ = ~uintptr_t(0);
    int status_ = 200;
    std::string body_ = "ok";
    std::string headers_;
    bool requireProxyAuth_ = false;
    size_t stallAfter_ = ~size_t(0);
    bool holdBodies_ = false;
    std::vector<Request> requests_;
};

#include "LoopbackServer.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

std::string Lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which plain
    // char can give for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    // send may accept only part of the bytes, so the rest is offered again until all are taken or
    // the connection fails.
    while (sent < bytes.size()) {
        int n = send(s, bytes.data() + sent, (int)(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Reads exactly n bytes, first from pending.
bool ReadExactly(SOCKET s, std::string& pending, size_t n, std::string& out) {
    // One recv may bring more than was asked for; the surplus stays in pending for the next
    // reader. With n = 0 nothing is received, so a request without a body does not block here.
    while (pending.size() < n) {
        char buf[4096];
        int got = recv(s, buf, sizeof buf, 0);
        if (got <= 0) return false;
        pending.append(buf, got);
    }
    out = pending.substr(0, n);
    pending.erase(0, n);
    return true;
}

bool ReadUntil(SOCKET s, std::string& pending, const std::string& end, std::string& out) {
    size_t at;
    // Searches the whole buffer again after each recv, so a terminator split between two packets
    // is still found. The terminator is part of out.
    while ((at = pending.find(end)) == std::string::npos) {
        char buf[4096];
        int got = recv(s, buf, sizeof buf, 0);
        if (got <= 0) return false;
        pending.append(buf, got);
    }
    out = pending.substr(0, at + end.size());
    pending.erase(0, at + end.size());
    return true;
}

}  // namespace

std::string LoopbackServer::Request::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::string LoopbackServer::Request::Header(const std::string& name) const {
    std::string want = Lower(name) + ":";
    size_t pos = head.find("\r\n");
    // Steps from line break to line break, starting after the request line. The last header has no
    // line break behind it, so end becomes npos there: substr then takes the rest and the loop
    // stops.
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t start = pos + 2;
        size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end - start);
        if (Lower(line.substr(0, want.size())) == want) {
            std::string value = line.substr(want.size());
            // A value of spaces only becomes empty, since find_first_not_of then gives npos and
            // everything is erased.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        pos = end;
    }
    return std::string();
}

bool LoopbackServer::Request::HasHeader(const std::string& name) const {
    // The leading line break ties the name to the start of a line: "Cookie" does not match inside
    // "Set-Cookie:" or in the URL.
    std::string want = "\r\n" + Lower(name) + ":";
    return Lower(head).find(want) != std::string::npos;
}

LoopbackServer::LoopbackServer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side; getsockname below
    // reads back which one it was.
    addr.sin_port = 0;
    bind(s, (sockaddr*)&addr, sizeof addr);
    listen(s, 16);
    int len = sizeof addr;
    getsockname(s, (sockaddr*)&addr, &len);
    port_ = ntohs(addr.sin_port);
    listener_ = s;
    // Started last: Serve needs listener_, and the members declared after thread_ exist by the
    // time the constructor body runs. The socket already listens, so clients may connect as soon
    // as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

// The order matters. stopping_ is set and the current connection shut down to end a blocked read,
// then closing the listener ends a blocked accept; only then can join return. WSACleanup waits
// until the thread no longer uses sockets.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (current_ != ~uintptr_t(0)) shutdown((SOCKET)current_, SD_BOTH);
    }
    changed_.notify_all();
    closesocket((SOCKET)listener_);
    thread_.join();
    WSACleanup();
}

std::string LoopbackServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::SetAnswer(int status, const std::string& body, const std::string& headers) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = body;
    headers_ = headers;
}

void LoopbackServer::RequireProxyAuth(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    requireProxyAuth_ = on;
}

void LoopbackServer::StallAfter(size_t bodyBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    stallAfter_ = bodyBytes;
}

void LoopbackServer::HoldBodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdBodies_ = true;
}

void LoopbackServer::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    stallAfter_ = ~size_t(0);
    holdBodies_ = false;
    changed_.notify_all();
    if (current_ != ~uintptr_t(0)) shutdown((SOCKET)current_, SD_BOTH);
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while further requests arrive.
    return requests_;
}

bool LoopbackServer::WaitForRequests(size_t n, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts all requests since construction, including those answered with 407, and returns at
    // once if enough have already arrived.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= n; });
}

void LoopbackServer::Serve() {
    for (;;) {
        SOCKET client = accept((SOCKET)listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Covers a connection accepted just as the destructor ran: it found no current_ to
            // shut down, so handling this client could block join.
            if (stopping_) {
                closesocket(client);
                return;
            }
            current_ = client;
        }
        Handle(client);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared before the socket is closed, so that Release or the destructor cannot shut
            // down a handle that is no longer ours.
            current_ = ~uintptr_t(0);
        }
        closesocket(client);
    }
}

bool LoopbackServer::ReadRequest(uintptr_t client, std::string& pending, Request& request) {
    SOCKET s = (SOCKET)client;
    if (!ReadUntil(s, pending, "\r\n\r\n", request.head)) return false;
    // Drops the blank line's four characters, so the head ends with its last header and no line
    // break.
    request.head.resize(request.head.size() - 4);
    std::string length = request.Header("Content-Length");
    // Without a Content-Length the body is taken as empty, as for a GET.
    size_t n = length.empty() ? 0 : (size_t)std::stoul(length);
    return ReadExactly(s, pending, n, request.body);
}

void LoopbackServer::Handle(uintptr_t client) {
    SOCKET s = (SOCKET)client;
    std::string pending;
    std::string first;
    if (!ReadExactly(s, pending, 1, first)) return;
    Request tunnel;
    if (first[0] == 4) {  // SOCKS4: VN CD port ip userid NUL
        std::string rest, user;
        if (!ReadExactly(s, pending, 7, rest) || !ReadUntil(s, pending, std::string(1, '\0'), user))
            return;
        tunnel.socks = "4";
        tunnel.socksUser = user.substr(0, user.size() - 1);
        SendAll(s, std::string("\x00\x5A\x00\x00\x00\x00\x00\x00", 8));
    } else if (first[0] == 5) {  // SOCKS5 greeting, optional user/password, connect
        std::string count, methods;
        if (!ReadExactly(s, pending, 1, count) ||
            !ReadExactly(s, pending, (unsigned char)count[0], methods))
            return;
        bool auth = methods.find('\x02') != std::string::npos;
        SendAll(s, std::string("\x05", 1) + (auth ? '\x02' : '\x00'));
        tunnel.socks = "5";
        if (auth) {
            std::string ver, len;
            if (!ReadExactly(s, pending, 1, ver) || !ReadExactly(s, pending, 1, len) ||
                !ReadExactly(s, pending, (unsigned char)len[0], tunnel.socksUser) ||
                !ReadExactly(s, pending, 1, len) ||
                !ReadExactly(s, pending, (unsigned char)len[0], tunnel.socksPassword))
                return;
            SendAll(s, std::string("\x01\x00", 2));
        }
        std::string head, addr;
        if (!ReadExactly(s, pending, 4, head)) return;
        size_t addrLen = head[3] == 1 ? 4 : head[3] == 4 ? 16 : 0;
        if (head[3] == 3) {
            std::string len;
            if (!ReadExactly(s, pending, 1, len)) return;
            addrLen = (unsigned char)len[0];
        }
        if (!ReadExactly(s, pending, addrLen + 2, addr)) return;
        SendAll(s, std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    } else {
        pending.insert(0, first);
    }

    for (;;) {
        Request request = tunnel;
        bool hold;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hold = holdBodies_;
        }
        if (hold) {
            if (!ReadUntil(s, pending, "\r\n\r\n", request.head)) return;
            std::unique_lock<std::mutex> lock(mutex_);
            requests_.push_back(request);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holdBodies_ || stopping_; });
            return;
        }
        if (!ReadRequest(client, pending, request)) return;
        int status;
        std::string body, headers;
        bool askAuth;
        size_t stallAfter;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            askAuth = requireProxyAuth_ && !request.HasHeader("Proxy-Authorization");
            requests_.push_back(request);
            status = status_;
            body = body_;
            headers = headers_;
            stallAfter = stallAfter_;
        }
        changed_.notify_all();
        if (askAuth) {
            SendAll(s, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                       "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
                             "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
        if (stallAfter < body.size()) {
            SendAll(s, answer + body.substr(0, stallAfter));
            // Held until the client gives up, Release() or destruction.
            char byte;
            while (recv(s, &byte, 1, 0) > 0) {
            }
            return;
        }
        SendAll(s, answer + body);
        return;
    }
}

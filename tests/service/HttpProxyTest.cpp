/*
 * Sends transfers through proxies, with the loopback server playing the proxy and answering in
 * place of the target. Proxied requests are aimed at a closed port, so only one that went through
 * the proxy gets an answer; the test of direct requests turns this round and makes the proxy's
 * port the closed one. Types 1, 2 and 3 arrive as HTTP, SOCKS4 and SOCKS5, and 9 takes the proxy
 * from the current user's registry, which a guard object changes and restores.
 */
#include "TransportFixture.h"
#include "service/HttpTransport.h"

namespace {

// The current user's browser proxy switched on for one test, then put back.
class SystemProxy {
public:
    explicit SystemProxy(const std::string& server) {
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof oldEnable_;
        hadEnable_ = RegQueryValueExA(key_, "ProxyEnable", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(&oldEnable_), &size) == ERROR_SUCCESS;
        char buf[512];
        size = sizeof buf;
        hadServer_ = RegQueryValueExA(key_, "ProxyServer", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
        if (hadServer_) oldServer_.assign(buf, size ? size - 1 : 0);
        DWORD on = 1;
        RegSetValueExA(key_, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<BYTE*>(&on), sizeof on);
        RegSetValueExA(key_, "ProxyServer", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(server.c_str()), server.size() + 1);
    }
    // A value that did not exist before is deleted rather than written back as 0 or empty, so its
    // absence is restored too. This also runs when an ASSERT leaves the test early.
    ~SystemProxy() {
        if (hadEnable_)
            RegSetValueExA(key_, "ProxyEnable", 0, REG_DWORD,
                           reinterpret_cast<BYTE*>(&oldEnable_), sizeof oldEnable_);
        else
            RegDeleteValueA(key_, "ProxyEnable");
        if (hadServer_)
            RegSetValueExA(key_, "ProxyServer", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(oldServer_.c_str()),
                           oldServer_.size() + 1);
        else
            RegDeleteValueA(key_, "ProxyServer");
        RegCloseKey(key_);
    }

private:
    static constexpr const char* kKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    HKEY key_ = nullptr;
    DWORD oldEnable_ = 0;
    bool hadEnable_ = false;
    bool hadServer_ = false;
    std::string oldServer_;
};

class ProxyTest : public TransportTest {
protected:
    // Where the request is meant to go; the proxy answers it itself.
    std::string origin = "http://127.0.0.1:" + std::to_string(ClosedPort());
    std::string port = std::to_string(server.port());
};

// SOCKS4 has no field for a password, so the pw given with type 2 is expected not to arrive.
TEST_F(ProxyTest, TheProxyTypesReachTheProxy) {
    struct {
        const char* type;
        const char* acount;
        const char* pwd;
        const char* socks;     // how the proxy saw the request arrive
        const char* user;      // the credentials it was given
        const char* password;
    } cases[] = {
        {"1", "", "", "", "", ""},
        {"1", "", "secret", "", "", ""},  // a password alone sends no credentials
        {"2", "", "", "4", "", ""},
        {"2", "bob", "pw", "4", "bob", ""},
        {"3", "", "", "5", "", ""},
        {"3", "bob", "p:w", "5", "bob", "p:w"},
        {"3", "", "secret", "5", "", ""},
    };
    server.SetAnswer(200, "via-proxy");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.acount + " " + c.pwd);
        SetProxy(c.type, "127.0.0.1", port, c.acount, c.pwd);
        EXPECT_EQ("via-proxy", HttpGet(origin + "/g?m=1", false));
        LoopbackServer::Request r = LastRequest();
        EXPECT_EQ(c.socks, r.socks);
        EXPECT_EQ(c.user, r.socksUser);
        EXPECT_EQ(c.password, r.socksPassword);
        // An HTTP proxy gets the full address in the request line, since that is how it learns the
        // target. With SOCKS the target is given in the handshake, so these checks apply to type 1
        // alone.
        if (r.socks.empty()) {
            EXPECT_EQ("GET " + origin + "/g?m=1 HTTP/1.1", r.RequestLine());
            EXPECT_FALSE(r.HasHeader("Proxy-Authorization"));
        }
    }
}

// Basic credentials are the Base64 of user, colon and password, and are split at the first colon,
// so the colon in p:w stays part of the password.
TEST_F(ProxyTest, HttpProxyCredentialsAreSentWhenAskedFor) {
    server.RequireProxyAuth(true);
    server.SetAnswer(200, "via-proxy");
    SetProxy("1", "127.0.0.1", port, "bob", "p:w");
    EXPECT_EQ("via-proxy", HttpPost(origin + "/p", "&a=1"));
    EXPECT_EQ("Basic Ym9iOnA6dw==", LastRequest().Header("Proxy-Authorization"));  // bob:p:w
}

TEST_F(ProxyTest, EveryTransferUsesTheProxy) {
    std::string path = *program / "a.jpg";
    ASSERT_TRUE(testsupport::WriteFile(path, "jpeg"));
    server.SetAnswer(200, "via-proxy");
    SetProxy("3", "127.0.0.1", port, "", "");
    EXPECT_EQ("via-proxy", HttpPost(origin + "/p", "&a=1"));
    EXPECT_EQ("a.jpg", HttpPostXmlFile(origin + "/s", path));
    EXPECT_EQ("via-proxy", HttpUploadFile(origin + "/u", path));
    std::string got = HttpDownloadFile(origin + "/d", program->path() + "\\", "d.txt");
    EXPECT_EQ("via-proxy", testsupport::ReadFile(got));
    auto requests = server.Requests();
    ASSERT_EQ(4u, requests.size());
    for (const auto& r : requests) EXPECT_EQ("5", r.socks) << r.RequestLine();
}

TEST_F(ProxyTest, NoProxyTypeGoesDirect) {
    server.SetAnswer(200, "direct");
    for (const char* type : {"", "0", "4", "x", "9"}) {  // "9" with the system proxy off
        SCOPED_TRACE(type);
        // The proxy settings lead to a closed port: had one of these types used them, the request
        // would have failed instead of returning direct.
        SetProxy(type, "127.0.0.1", std::to_string(ClosedPort()), "bob", "pw");
        EXPECT_EQ("direct", HttpGet(Url("/g?m=1"), false));
        EXPECT_EQ("GET /g?m=1 HTTP/1.1", LastRequest().RequestLine());
    }
}

TEST_F(ProxyTest, AnEmptyHttpProxyIsALoneColonAndFails) {
    SetProxy("1", "", "", "", "");
    // The transfer fails rather than falling back to a direct connection, which would have reached
    // the server.
    EXPECT_EQ("", HttpGet(Url("/g?m=1"), false));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ProxyTest, TheSystemProxyAddressKeepsItsOwnPort) {
    SystemProxy system(server.Address());
    server.SetAnswer(200, "via-proxy");
    SetProxy("9", "", "", "", "");
    // The address must come from the registry with its port, as SetProxy was given neither.
    ASSERT_EQ(server.Address(), AppContext::GetInstance().GetProxySettings().address);
    EXPECT_EQ("via-proxy", HttpGet(origin + "/g?m=1", false));
    EXPECT_EQ("GET " + origin + "/g?m=1 HTTP/1.1", LastRequest().RequestLine());
}

TEST_F(ProxyTest, TheSystemProxyWithoutPortTakesTheGivenPort) {
    // The registry gives only the host here; the port has to come from SetProxy.
    SystemProxy system("127.0.0.1");
    server.SetAnswer(200, "via-proxy");
    SetProxy("9", "", port, "", "");
    EXPECT_EQ("via-proxy", HttpGet(origin + "/g?m=1", false));
    EXPECT_EQ("GET " + origin + "/g?m=1 HTTP/1.1", LastRequest().RequestLine());
}

}  // namespace

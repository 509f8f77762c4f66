/*
 * Tests how the system proxy is read from the current user's Internet Settings in the registry and
 * how AppContext uses it for proxy type 9. The tests write the real ProxyEnable and ProxyServer
 * values, so the fixture records both beforehand and restores them after each test.
 * ReadSystemProxy is first checked directly against a table of values. The last test goes through
 * LoadConfiguration and SaveProxySettings, where the address comes from the registry instead of
 * the settings file or the caller.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/AppContext.h"
#include "tests/core/TempProgramFolder.h"

namespace {

const char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A registry value as it was before the test, put back afterwards.
struct SavedValue {
    const char* name;
    // Stays false when the value did not exist; restoring then means deleting it, not writing an
    // empty one.
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

class SystemProxyTest : public testing::Test {
protected:
    void SetUp() override {
        // Opens the key, or creates it if the user has none yet, with rights to read, write and
        // delete values.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        for (SavedValue& v : saved) {
            DWORD size = 0;
            // The first query passes no buffer and only learns type and size; the second one below
            // fills a buffer of exactly that size.
            if (RegQueryValueExA(key, v.name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
                v.present = true;
                v.data.resize(size);
                RegQueryValueExA(key, v.name, nullptr, &v.type, v.data.data(), &size);
            }
        }
    }
    // Runs after a failed test as well, so the user's settings are restored in that case too.
    void TearDown() override {
        for (SavedValue& v : saved) {
            if (v.present)
                RegSetValueExA(key, v.name, 0, v.type, v.data.data(), (DWORD)v.data.size());
            else
                RegDeleteValueA(key, v.name);
        }
        RegCloseKey(key);
    }
    void SetEnable(DWORD enable) {
        // The last argument is the size in bytes of a DWORD.
        ASSERT_EQ(RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, (const BYTE*)&enable, 4),
                  ERROR_SUCCESS);
    }
    void SetServer(const std::string& server) {
        // A REG_SZ value is stored with its terminating zero, hence one byte more than the text's
        // length.
        ASSERT_EQ(RegSetValueExA(key, "ProxyServer", 0, REG_SZ, (const BYTE*)server.c_str(),
                                 (DWORD)server.size() + 1),
                  ERROR_SUCCESS);
    }

    HKEY key = nullptr;
    SavedValue saved[2] = {{"ProxyEnable"}, {"ProxyServer"}};
};

TEST_F(SystemProxyTest, ReadsTheHttpProxyOfTheBrowserSettings) {
    // A server value is either one host:port for all protocols or a list of protocol=host:port
    // entries split by semicolons. From a list only the http entry counts, wherever it stands:
    // "ftp=f:21;http=h:80;socks=s:1080" gives "h:80". A list without one gives no proxy, and so
    // does ProxyEnable 0 whatever the server text.
    struct Case {
        const char* name;
        DWORD enable;
        const char* server;
        bool found;
        const char* address;
    } cases[] = {
        {"single_host_port", 1, "proxy.example:8080", true, "proxy.example:8080"},
        {"http_entry_first", 1, "http=10.1.1.1:3128;https=10.1.1.2:443", true, "10.1.1.1:3128"},
        {"http_entry_last", 1, "ftp=10.1.1.3:21;http=10.1.1.1:3128", true, "10.1.1.1:3128"},
        {"http_entry_middle", 1, "ftp=f:21;http=h:80;socks=s:1080", true, "h:80"},
        {"other_protocols_only", 1, "https=10.1.1.2:443;ftp=10.1.1.3:21", false, ""},
        {"switched_off", 0, "proxy.example:8080", false, ""},
        {"switched_off_http_entry", 0, "http=10.1.1.1:3128", false, ""},
    };
    for (const Case& c : cases) {
        SetEnable(c.enable);
        SetServer(c.server);
        // Starts with text that no row expects, so the rows without a proxy also prove that the
        // address is cleared.
        std::string address = "stale";
        EXPECT_EQ(ReadSystemProxy(address), c.found) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
    }
}

TEST_F(SystemProxyTest, MissingValuesMeanNoProxy) {
    // Without ProxyEnable the proxy counts as off, even though a usable server is present.
    RegDeleteValueA(key, "ProxyEnable");
    SetServer("proxy.example:8080");
    std::string address;
    EXPECT_FALSE(ReadSystemProxy(address));

    SetEnable(1);
    RegDeleteValueA(key, "ProxyServer");
    EXPECT_FALSE(ReadSystemProxy(address));
    EXPECT_EQ(address, "");
}

TEST_F(SystemProxyTest, OverlongServerValueMeansNoProxy) {
    SetEnable(1);
    // A value of 300 characters is refused as a whole; no shortened address may come back.
    SetServer(std::string(300, 'h'));
    std::string address;
    EXPECT_FALSE(ReadSystemProxy(address));
    EXPECT_EQ(address, "");
}

TEST_F(SystemProxyTest, SystemTypeTakesTheAddressFromTheRegistry) {
    TempProgramFolder folder;
    // The file names an address of its own, which must lose against the registry because the type
    // is 9.
    folder.WriteFile("Config\\user.ini",
                     "[proxy]\r\nproxyType=9\r\naddress=old.example:1\r\nport=1\r\n");
    SetEnable(1);
    SetServer("http=sys.example:3128;ftp=x:21");
    AppContext ctx;
    ctx.LoadConfiguration(folder.Path());
    EXPECT_EQ(ctx.GetProxySettings().address, "sys.example:3128");

    SetEnable(0);
    // A second context loads the same file while the proxy is off. It keeps type 9 but has an
    // empty address; it does not fall back to old.example:1 from the file.
    AppContext off;
    off.LoadConfiguration(folder.Path());
    EXPECT_EQ(off.GetProxySettings().proxyType, "9");
    EXPECT_EQ(off.GetProxySettings().address, "");

    // Saving type 9 stores the system address of that moment, not the one given.
    SetEnable(1);
    SetServer("sys2.example:8080");
    // The check covers both the settings in memory and the address written to user.ini.
    off.SaveProxySettings("9", "typed.example", "", "", "", "");
    EXPECT_EQ(off.GetProxySettings().address, "sys2.example:8080");
    EXPECT_EQ(off.ReadUserIni("proxy", "address"), "sys2.example:8080");
}

}  // namespace

// A host process for the two libraries: it binds them as the program does
// (sign-on first, notice last; released in the reverse order after main),
// runs the steps named on its command line and prints what it saw, one
// "name=value" line per result. "exit" ends the process as the program does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/AppContext.h"
#include "service/HttpTransport.h"
#include "service/NoticeLibrary.h"
#include "service/ProcessExit.h"
#include "service/SsoLibrary.h"

static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;

namespace {

void Print(const char* name, const std::string& value) {
    std::fwrite(name, 1, strlen(name), stdout);
    std::fputc('=', stdout);
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
}

void Print(const char* name, int value) { Print(name, std::to_string(value)); }

}  // namespace

int main(int argc, char** argv) {
    std::thread transfer;
    std::string transferAnswer = "<unset>";
    int i = 1;
    auto next = [&]() { return i < argc ? std::string(argv[i++]) : std::string(); };
    while (i < argc) {
        std::string step = next();
        if (step == "status") {
            Print("available", g_ssoAvailable ? 1 : 0);
            Print("ssoModule", g_ssoModule ? 1 : 0);
            Print("noticeLoaded", g_noticeLoaded ? 1 : 0);
            Print("noticeModule", g_noticeModule ? 1 : 0);
        } else if (step == "server") {
            SsoSetServerUrl(next());
        } else if (step == "proxy") {
            ProxySettings p;
            p.proxyType = next();
            p.address = next();
            p.port = next();
            SsoSetProxyServer(p);
            NoticeSetProxyServer(p);
        } else if (step == "loginqb") {
            int userType = atoi(next().c_str());
            std::string branch = next(), cust = next(), pwd = next();
            std::string out, err;
            Print("loginqb", SsoMorvekLoginQb(userType, branch, cust, pwd, out, err));
            Print("out", out);
            Print("err", err);
        } else if (step == "checkcache") {
            std::string err;
            Print("checkcache", SsoCheckCache(err) != 0 ? 1 : 0);
        } else if (step == "login") {
            std::string out, err;
            Print("login", SsoMorvekLogin(out, err));
            Print("out", out);
            Print("err", err);
        } else if (step == "tradeid") {
            std::string user, err, id;
            int rc = SsoGetCurrentUser(user, err);
            int cd = SsoGetCurrentUserCD(err);
            if (rc == 0) rc = SsoGetTradeId(user, cd, id, err);
            Print("tradeid", rc);
            Print("id", id);
        } else if (step == "transfer") {
            // A request left running on a worker; the second URL answers once
            // the server has it.
            std::string url = next(), seen = next();
            transfer =
                std::thread([url, &transferAnswer] { transferAnswer = HttpGet(url, false); });
            Print("seen", HttpGet(seen, false).empty() ? 0 : 1);
        } else if (step == "exit") {
            Print("curlCleaned", ReleaseProcessLibraries() ? 1 : 0);
            if (transfer.joinable()) transfer.join();
            Print("transfer", transferAnswer);
        } else if (step == "logout") {
            int userType = atoi(next().c_str());
            SsoMorvekLogout(userType, next());
        } else {
            Print("unknown", step);
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}

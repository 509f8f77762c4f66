// Times a history page and a quota count on a msg.db of 1,000,000 chat lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "store/MsgDbQueries.h"
#include "store/MsgDbSchema.h"
#include "store/SQLiteStatement.h"

namespace {

const int kRows = 1000000;
const int kContacts = 50;

// Ticks divided by ticks per second, times 1000. The zero point is arbitrary, so only differences
// between two calls mean anything.
double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Two years of lines, one every ~63 s, spread over kContacts account managers
// (about 830 lines per contact a month), every 100th sent offline.
bool Fill(sqlite3* db) {
    // One transaction around all rows; otherwise each insert would commit by itself and the fill
    // would take far longer.
    if (!DirectStatement(db, "BEGIN")) return false;
    auto stmt = PrepareStatement(
        db,
        "insert into TB_ClientManager_Msg ( ID,custId,msgFromId, msgFromName,msgToId, "
        "msgToName,msgType,time,msgBody,status) values(NULL,?,?,?,?,?,?,?,?,?)");
    if (!stmt) return false;
    const long long start = 1325376000LL;  // 2012-01-01 00:00:00 as seconds (local)
    for (int i = 0; i < kRows; ++i) {
        // The last line, i = 999999, lies 62,999,937 s after the start, at 2013-12-30 03:58:57.
        // The query dates in main depend on this.
        long long t = start + static_cast<long long>(i) * 63;
        time_t tt = static_cast<time_t>(t);
        // gmtime returns a shared buffer, so the result is copied. Using UTC adds no zone offset
        // to a start that already stands for local time.
        tm parts = *gmtime(&tt);
        char when[32];
        // The zero padding makes text order equal time order, which the date ranges on this TEXT
        // column need.
        snprintf(when, sizeof when, "%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                 parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        std::string contact = "mgr" + std::to_string(i % kContacts);
        // Index 0 is custId because ID is a literal NULL in the statement. SQLite accepts repeated
        // NULLs in a TEXT primary key, so the rows do not collide.
        stmt->BindText(contact, 0);
        stmt->BindText(i % 2 ? contact : "cust", 1);
        stmt->BindText(i % 2 ? "经理" : "客户", 2);
        stmt->BindText(i % 2 ? "cust" : contact, 3);
        stmt->BindText(i % 2 ? "客户" : "经理", 4);
        stmt->BindText("customservice_chat", 5);
        stmt->BindText(when, 6);
        stmt->BindText("这是一条用来测量的聊天记录, line " + std::to_string(i), 7);
        stmt->BindText(i % 100 ? "1" : "0", 8);
        if (!stmt->Execute()) return false;
    }
    stmt.reset();
    return DirectStatement(db, "COMMIT");
}

// Runs the call 200 times and sorts the times, so the median is entry 100, p95 entry 190 and the
// maximum entry 199.
template <class F>
void Time(const char* name, F f) {
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        double t0 = NowMs();
        f();
        ms.push_back(NowMs() - t0);
    }
    std::sort(ms.begin(), ms.end());
    printf("%-44s median %.3f ms  p95 %.3f ms  max %.3f ms\n", name, ms[ms.size() / 2],
           ms[ms.size() * 95 / 100], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = argc > 1 ? argv[1] : std::string(temp) + "vara_store_bench.db";
    // Must be asked before OpenMsgDb, which creates the file. An existing file is reused without
    // filling it again.
    const bool fresh = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    MsgDbHandle db;
    if (!OpenMsgDb(db, path)) {
        printf("cannot open %s\n", path.c_str());
        return 1;
    }
    if (fresh) {
        double t0 = NowMs();
        // Held while Fill works on the raw connection, and released at the end of this block,
        // before the timed queries begin.
        auto lock = db->Lock();
        if (!Fill(db->Raw())) {
            printf("fill failed\n");
            return 1;
        }
        printf("filled %d lines in %.1f s\n", kRows, (NowMs() - t0) / 1000);
    }

    // Adds up the results and is printed at the end, so the compiler cannot discard the timed
    // calls as unused.
    int sink = 0;
    // "Today" is the day of the newest line, as on a user's machine; the chat
    // window's default range is one month back to today.
    Time("page 1, one contact, one month", [&] {
        sink += QueryClientManagerMsg(db, "mgr7", 1, 6, "2013-11-30", "2013-12-30").total;
    });
    Time("last page, one contact, one month", [&] {
        // mgr7 has 20,000 lines in all, so page 100000 lies far beyond the end of its history.
        sink += QueryClientManagerMsg(db, "mgr7", 100000, 6, "2013-11-30", "2013-12-30").total;
    });
    Time("page 1, one contact, whole two years", [&] {
        sink += QueryClientManagerMsg(db, "mgr7", 1, 6, "2012-01-01", "2013-12-31").total;
    });
    Time("offline quota, one contact, today",
         [&] { sink += GetRemainingOfflineMsgCount(db, 3, 3, "mgr7", "2013-12-30"); });
    Time("rating quota, one contact, today",
         [&] { sink += GetRemainingAppraisalCount(db, 3, "mgr7", "2013-12-30"); });
    printf("(checksum %d)\n", sink);
    db->Close();
    return 0;
}

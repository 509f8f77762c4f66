// Mutated server answers through every answer parser's real call path, with
// the stand-in transport answering each request with the input. Seeds are the
// fake servers' own answers to the same calls. A crash or an escaped
// exception saves its input under fuzz-crashes\ (or %VARA_FUZZ_CRASHES%).
//
// ctest runs a short pass (VARA_FUZZ_INPUTS per parser, 2000 by default); a
// long pass by hand, 66,667 per parser (1,000,005 in all):
//   VARA_FUZZ_INPUTS=66667 python3 fakeserver/with_fakeserver.py -- wine answer_fuzz_test.exe
// VARA_FUZZ_SEED picks another sequence; VARA_FUZZ_REPLAY=file runs that one
// input through the parser named by --gtest_filter.
#include <sqlite3.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ostream>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/TextConv.h"
#include "service/BranchCalls.h"
#include "service/ChatCalls.h"
#include "service/ConsultCalls.h"
#include "service/ContactCalls.h"
#include "service/Escapes.h"
#include "service/FeedbackCalls.h"
#include "service/LeaveMessageCalls.h"
#include "service/NoticeCalls.h"
#include "service/TransferCalls.h"
#include "service/VisitorCalls.h"
#include "store/MsgDbSchema.h"
#include "tests/service-fuzz/StandinTransport.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "ui/FaceTokens.h"

namespace fuzz {
namespace {

// ---- saving the input of a crash -------------------------------------------------

// The input being run, and a thread of its own that writes it out, so that a
// crash on an exhausted stack can still save it.
struct CrashSaver {
    std::string parser;
    // Points at the transport's answer while the fuzz loop runs and is null once it ends, so no
    // input is copied just in case. SaveInput writes nothing when it is null.
    const std::string* input = nullptr;
    long long index = 0;
    // Both events are auto-reset and start unset: one SetEvent releases one wait, and the event is
    // then ready for the next use without a reset.
    HANDLE save = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE saved = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::string lastFile;
};
CrashSaver g_saver;

std::string CrashFolder() {
    std::string folder = testsupport::Env("VARA_FUZZ_CRASHES");
    return folder.empty() ? "fuzz-crashes" : folder;
}

// Builds the name from parser, reason and index, so input 17 of ChatPoll gives
// fuzz-crashes\ChatPoll-crash-17.bin. CreateDirectoryA fails harmlessly when the folder is there
// already, and it creates just the last level of a longer path. The name is returned even if there
// was no input to write.
std::string SaveInput(const std::string& why) {
    std::string folder = CrashFolder();
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::string file = folder + "\\" + g_saver.parser + "-" + why + "-" +
                       std::to_string(g_saver.index) + ".bin";
    if (g_saver.input) testsupport::WriteFile(file, *g_saver.input);
    return file;
}

// Reads g_saver without a lock, because a crashing test thread is blocked in OnCrash by then. The
// saved event has to come last: once it is set, OnCrash returns and the process may end before a
// later write is done.
DWORD WINAPI SaverThread(void*) {
    for (;;) {
        ::WaitForSingleObject(g_saver.save, INFINITE);
        g_saver.lastFile = SaveInput("crash");
        std::fprintf(stderr, "crash in %s, input %lld saved as %s\n", g_saver.parser.c_str(),
                     g_saver.index, g_saver.lastFile.c_str());
        ::SetEvent(g_saver.saved);
    }
}

// Runs on the crashing thread, so it does no more than signal and wait; building strings and
// writing the file happen on the saver thread's own stack. The wait ends after 10 seconds, so a
// stuck write cannot hang the run.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    ::SetEvent(g_saver.save);
    ::WaitForSingleObject(g_saver.saved, 10000);
    // Returned from a top-level filter, this lets the process terminate instead of resuming at the
    // faulting instruction.
    return EXCEPTION_EXECUTE_HANDLER;
}

// ---- mutations ------------------------------------------------------------------

const char* const kQuotes[] = {"\"", "'", "\\\"", "\"\"", "&quot;", "\\'"};
const char* const kBrackets[] = {"{", "}", "[", "]", "<", ">", "</", "/>", "<![CDATA[", "]]>",
                                 "<?xml", "{\"\":", ":", ","};
const char* const kEscapes[] = {"\\", "\\u", "\\uD800", "\\uDFFF\\uD800", "\\u0000", "%",
                                "%2", "%u", "%uD800", "&amp;", "&#", "&#x110000;", "&lt",
                                "\\x", "%25", "\\n", "\r\n", "\x00", "^", "&#0;"};
// Double-byte lead bytes, with the trail bytes that are ASCII specials.
const char* const kGbk[] = {"\x81\x5C", "\xB1\x5C", "\x95\x5C", "\x81\x7C", "\xA1\x22",
                            "\x81", "\xFE", "\xFF\xFE", "\xEF\xBB\xBF", "\xC0\x80", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xE4\xB8"};
// UTF-8 characters cut short, for the end of a text.
const char* const kBrokenUtf8Tails[] = {"", "\xC3", "\xE4", "\xE4\xB8", "\xF0\x9F\x98"};
const char* const kNumbers[] = {"99999999999999999999999999", "-1e400", "1e309", "2147483648",
                                "-2147483649", "4294967296", "-0", "1e-400", "NaN", "Infinity",
                                "0x7fffffff", "18446744073709551616", "1.7976931348623157e309",
                                "00000000000000000001", "-"};
// Pieces that open a level and leave it open; repeated, they nest as deep as the repeat count, or
// twice that where a piece opens two levels.
const char* const kNests[] = {"[", "{\"a\":", "<a>", "{\"results\":[", "<r><c>"};

// One generator drives every choice through Below, so a seed plus the same order of calls gives
// the same mutations again with the same standard library. An added, removed or reordered Below
// call, or a changed list length, shifts what follows and makes old seeds produce other inputs.
class Mutator {
public:
    explicit Mutator(unsigned seed) : rng(seed) {}

    std::string Mutate(std::string text, const std::vector<std::string>& seeds) {
        // One to three rounds, each working on the result of the one before, so a spliced span can
        // be cut or nested again.
        int rounds = 1 + Below(3);
        for (int r = 0; r < rounds; ++r) MutateOnce(text, seeds);
        // Applied after the last round, so text may grow past the limit in between: 99,999 copies
        // of the 12-byte "results" opener make 1,199,988 bytes, cut here to 1,048,576.
        if (text.size() > kMaxInput) text.resize(kMaxInput);
        return text;
    }

private:
    static const size_t kMaxInput = 1 << 20;

    // Gives 0 to n - 1. With n of 0 the upper bound would wrap round to the largest size_t, so 0
    // is returned instead; callers rely on that for empty text.
    size_t Below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; }
    template <size_t N>
    const char* Pick(const char* const (&list)[N]) { return list[Below(N)]; }
    // An insertion point from 0 to the length inclusive, so pieces can also land after the last
    // byte, and an empty text gives 0.
    size_t At(const std::string& text) { return Below(text.size() + 1); }
    // A few special bytes, sometimes many of them.
    void Put(std::string& text, const std::string& piece) {
        // Nine times in ten a single copy, otherwise 1 to 200 in a row. The whole run goes in at
        // one place.
        size_t times = Below(10) == 0 ? 1 + Below(200) : 1;
        std::string run;
        for (size_t i = 0; i < times; ++i) run += piece;
        text.insert(At(text), run);
    }

    void MutateOnce(std::string& text, const std::vector<std::string>& seeds) {
        // Twelve equally likely draws; bit flips own two of them. Case labels and this bound must
        // change together, or a new case is not reached.
        switch (Below(12)) {
            case 0:
            case 1:  // bit flips
                // Flips one bit in each of one to four randomly picked bytes. The empty check
                // matters because Below(0) is 0, which would index the string's terminator.
                for (size_t n = 1 + Below(4); n && !text.empty(); --n)
                    text[Below(text.size())] ^= (char)(1 << Below(8));
                break;
            case 2:  // truncation
                // The new length lies between 0 and the present one, so this can empty the text,
                // which later steps must cope with, or leave it as it was.
                text.resize(At(text));
                break;
            case 3: Put(text, Pick(kQuotes)); break;
            case 4: Put(text, Pick(kBrackets)); break;
            case 5: {
                std::string piece = Pick(kEscapes);
                // Without this, an empty piece would insert nothing. The length-and-fill
                // constructor is needed because a C string cannot carry a NUL.
                Put(text, piece.empty() ? std::string(1, '\0') : piece);
                break;
            }
            case 6: Put(text, Pick(kGbk)); break;
            case 7: {  // a number in place of one
                // Looks for the next digit from a random place on. That place may be inside a
                // number, in which case its leading digits stay and the rest is replaced.
                size_t digit = text.find_first_of("0123456789", At(text));
                std::string number = Pick(kNumbers);
                // The replaced run covers digits, dots and minus signs after the first digit
                // found: "id":1001, with NaN becomes "id":NaN, when the search starts before the
                // number. A minus in front of that digit stays. If the run reaches the end of the
                // text, the huge count from npos is clamped by replace. With no digit ahead, the
                // number is inserted instead.
                if (digit == std::string::npos) text.insert(At(text), number);
                else text.replace(digit, text.find_first_not_of("0123456789.-", digit) - digit,
                                  number);
                break;
            }
            case 8: {  // deep nesting
                std::string open = Pick(kNests);
                // A quarter of the runs are 10,000 to 99,999 levels deep, to exhaust the stack of
                // a recursive parser; the others are 10 to 1,009 levels.
                size_t depth = Below(4) == 0 ? 10000 + Below(90000) : 10 + Below(1000);
                std::string run;
                run.reserve(open.size() * depth);
                for (size_t i = 0; i < depth; ++i) run += open;
                text.insert(At(text), run);
                break;
            }
            case 9: {  // a very long string, inside a name or value, often of a telling length
                static const size_t kLengths[] = {255,   256,   4096,  8193,          32767,
                                                  32768, 33000, 40000, 65536 + 32768, 150000};
                // Half the draws take a listed length, the rest 1,000 to 40,999. The bound 10 is
                // the number of entries in kLengths and must follow it.
                size_t length = Below(2) ? kLengths[Below(10)] : 1000 + Below(40000);
                std::vector<size_t> quotes;
                // Collects the positions just after a quote or a ">", where a name, value or
                // element text may begin. The last can equal the text's length, hence the bounds
                // check before text[at] is read below.
                for (size_t i = 0; i < text.size(); ++i)
                    if (text[i] == '"' || text[i] == '>') quotes.push_back(i + 1);
                size_t at = quotes.empty() ? At(text) : quotes[Below(quotes.size())];
                // Its own character repeated keeps a name a name.
                std::string piece = Below(3) && at < text.size()
                                        ? text.substr(at, (unsigned char)text[at] >= 0x80 ? 2 : 1)
                                        : std::string(Below(2) ? "\xE4\xB8\xAD" : "A");
                std::string run;
                // The run is filled in whole pieces and can overshoot: length 255 with a two-byte
                // piece gives 256 bytes. The extra piece.size() in the reserve covers that.
                run.reserve(length + piece.size());
                while (run.size() < length) run += piece;
                text.insert(at, run);
                break;
            }
            case 10:  // a span of another seed spliced in
                if (!seeds.empty()) {
                    const std::string& other = seeds[Below(seeds.size())];
                    // The seed picked may be the one being mutated. The span can be empty, or run
                    // up to the end of the other seed, but not past it.
                    size_t from = Below(other.size());
                    text.insert(At(text), other.substr(from, Below(other.size() - from + 1)));
                }
                break;
            default: {  // a span removed or doubled
                // The length depends on the start, so from must be declared first. For an empty
                // text both are 0 and either branch changes nothing.
                size_t from = Below(text.size()), length = Below(text.size() - from + 1);
                if (Below(2)) text.erase(from, length);
                else text.insert(from, text.substr(from, length));
                break;
            }
        }
    }

    std::mt19937 rng;
};

// ---- the parsers ----------------------------------------------------------------

struct Context {
    UserProfile profile;
    MsgDbHandle db;
    CTokenParse faces;
    std::string iniFolder;  // a program folder of its own for the INI values
};

// One row of the table below. The seed step runs once per test with the transport passing requests
// on; run is then called for each input with the transport replaying it. An exception out of run
// is counted apart from a false result.
struct Parser {
    const char* name;
    // Sets the fake servers up and makes the real calls whose answers seed it.
    std::function<void(Context&, testsupport::FakeServer&)> seed;
    // One input through the real call path; false when an invariant broke.
    std::function<bool(Context&, const std::string&)> run;
};

// By character: a double-byte character's trail byte may be a backslash.
bool InsideFolder(const std::string& path, const std::string& folder) {
    // What follows the folder must be one plain file name: not empty, no slash, backslash or
    // colon, no "..". The prefix is compared as bytes, but the rest is widened first, so the 0x5C
    // trail byte of a double-byte character is not taken for a separator.
    if (path.compare(0, folder.size(), folder) != 0) return false;
    std::wstring rest = AnsiToWide(path.substr(folder.size()));
    return !rest.empty() && rest.find_first_of(L"\\/:") == std::wstring::npos &&
           rest.find(L"..") == std::wstring::npos;
}

// branch.ini holds only sections of plain names that read back whole: a
// profile function given a name it cannot take leaves others behind.
bool BranchIniSectionsArePlain() {
    std::string path = AppContext::GetInstance().GetConfigFolder() + "\\branch.ini";
    std::vector<char> names(1 << 20, '\0');
    DWORD n = ::GetPrivateProfileSectionNamesA(names.data(), (DWORD)names.size(), path.c_str());
    // The names come as NUL-terminated strings in a row. For sections HD and HN, n is 6 and pos
    // goes 0, 3, 6, which ends the loop. A missing or empty file gives n of 0 and passes.
    for (DWORD pos = 0; pos < n && names[pos];) {
        std::string name(&names[pos]);
        pos += (DWORD)name.size() + 1;
        if (name.size() > AppContext::kMaxIniText) return false;
        // The unsigned type matters: isalnum is undefined for the negative values a plain char
        // would give for bytes of 0x80 and up.
        for (unsigned char c : name)
            if (!std::isalnum(c)) return false;
    }
    return true;
}

// Every answer seen while seeding another parser is a seed of a text parser.
std::vector<std::string>& AllAnswers() {
    // Filled by the test body after each parser's seeding, so it holds what earlier tests of this
    // run left. That is why the text parsers stand after the answer parsers in the table; under a
    // filter naming one parser it starts empty.
    static std::vector<std::string> all;
    return all;
}

// Adds texts straight to the transport's seeds, beside those recorded from real requests, for
// parsers whose input is not a server answer.
void Keep(const std::vector<std::string>& texts) {
    Transport& t = TheTransport();
    t.seeds.insert(t.seeds.end(), texts.begin(), texts.end());
}

// A poll answer with a staff text full of escapes and faces, and every
// answer the other parsers were seeded with.
void SeedTexts(Context& c, testsupport::FakeServer& s) {
    // The message must be queued before the poll, whose recorded answer then carries it.
    s.QueueMessage(1, "1001", "价格是5%吗? a/b <c> & \"d\" 'e' 誠\\ [微笑]你好[撇嘴][");
    RecvChatMessages(c.db, 1, "访客");
    Keep(AllAnswers());
}

const Parser kParsers[] = {
    {"VisitorXml",
     [](Context& c, testsupport::FakeServer&) {
         LoginForAir("10001", "123456", "1", c.profile);
         DetectVisitor(c.profile.id);
     },
     [](Context&, const std::string&) {
         // Signs on into a throwaway profile, so a mangled answer does not overwrite the shared
         // one that other parsers take their ids from.
         UserProfile p;
         LoginForAir("10001", "123456", "1", p);
         InsertVisitor("访客");
         return true;
     }},
    {"ContactsJson",
     [](Context& c, testsupport::FakeServer& s) {
         s.SetPresence("1001", "busy");
         GetContactList(c.profile.branchId, c.profile.khjlId);
     },
     [](Context& c, const std::string&) {
         GetContactList(c.profile.branchId, c.profile.khjlId);
         return true;
     }},
    {"Presence",
     [](Context& c, testsupport::FakeServer& s) {
         bool ok = false;
         GetContactStatusList(c.profile.branchId, c.profile.khjlId, "", ok);
         s.SetPresence("1001", "offline");
         GetContactStatusList(c.profile.branchId, c.profile.khjlId, "1001", ok);
     },
     [](Context& c, const std::string&) {
         bool ok = false;
         GetContactStatusList(c.profile.branchId, c.profile.khjlId, "1001", ok);
         // Three different entries: a plain one, one of entryType 1, and one left as constructed
         // with no id set.
         ContactList list(3);
         list[0].id = "1001";
         list[1].id = "2001";
         list[1].entryType = 1;
         RefreshContactStatus(c.profile.branchId, c.profile.khjlId, list);
         return true;
     }},
    {"ChatPoll",
     [](Context& c, testsupport::FakeServer& s) {
         s.QueueMessage(1, "1001", "您好，价格是5%吗? a/b <c> & \"d\" 'e' 誠\\ [微笑]");
         s.QueueMessage(1, "1001", "第二条", "customservice_screen");
         RecvChatMessages(c.db, 1, "访客");
         s.QueueMessage(3, c.profile.khjlId, "经理的话 100%");
         RecvChatMessages(c.db, 3, "访客");
     },
     [](Context& c, const std::string&) {
         // Whatever an answer held, the next poll still asks.
         long long before = TheTransport().requests;
         RecvChatMessages(c.db, 1, "访客");
         RecvChatMessages(c.db, 3, "访客");
         SessionState& state = SessionState::GetInstance();
         while (state.PopRecvMessage()) {
         }
         // Exactly one request per poll is expected. A poll that stops asking, or asks twice,
         // after a strange answer breaks the invariant.
         return TheTransport().requests == before + 2;
     }},
    {"NoticesPaged",
     [](Context&, testsupport::FakeServer&) { GetHistoryNotices("10001", 1, 6, "", ""); },
     [](Context& c, const std::string&) {
         GetHistoryNotices("10001", 2, 6, "2012-01-01", "");
         (void)c;
         return true;
     }},
    {"LeaveMessagesPaged",
     [](Context&, testsupport::FakeServer&) { GetAllMsg("10001", 1, 6, "", ""); },
     [](Context&, const std::string&) {
         GetAllMsg("10001", 1, 6, "", "");
         return true;
     }},
    {"FeedbackPaged",
     [](Context& c, testsupport::FakeServer&) {
         GetFeedBackForKQ(c.db, c.profile.userId, 1, 6, "", "");
     },
     [](Context& c, const std::string&) {
         GetFeedBackForKQ(c.db, c.profile.userId, 1, 6, "", "");
         return true;
     }},
    {"ConsultPaged",
     [](Context& c, testsupport::FakeServer&) {
         GetExpertConsult(c.db, c.profile.userId, "3001", "", 1, 6, "", "");
         GetFxsLyAnswers(c.db, "1,2,3", "3001");
     },
     [](Context& c, const std::string&) {
         // Both calls receive the same input, so an answer seeded by one is also tried on the
         // other's parser.
         GetExpertConsult(c.db, c.profile.userId, "3001", "", 1, 6, "", "");
         GetFxsLyAnswers(c.db, "1,2,3", "3001");
         return true;
     }},
    {"BranchList",
     [](Context&, testsupport::FakeServer&) { GetBranchListForKQ("3100"); },
     [](Context&, const std::string&) {
         GetBranchListForKQ("3100");
         return true;
     }},
    {"LastBranch",
     [](Context&, testsupport::FakeServer&) {
         DownloadLastBranch();
         GetBranchVersion("20120101");
     },
     [](Context&, const std::string&) {
         DownloadLastBranch();
         // What the chooser reads back.
         for (const char* group : {"HD", "HN", "HZ", "HB", "DB", "XB", "XN", "MY"})
             ReadBranchGroup(group);
         AppContext::GetInstance().ReadBranchIni("VERSION", "version");
         if (BranchIniSectionsArePlain()) return true;
         // Judged afresh from the next input on.
         ::DeleteFileA((AppContext::GetInstance().GetConfigFolder() + "\\branch.ini").c_str());
         return false;
     }},
    {"Escapes",
     SeedTexts,
     [](Context&, const std::string& input) {
         // A received text is converted first, then decoded; what is sent is
         // encoded from the program's own text.
         std::string decoded = DecodeMessageText(Utf8ToAnsi(input));
         // Compares from the decoded text on, not from the input, as different inputs may decode
         // to the same text. Encoding and decoding that text once more must give it back
         // unchanged.
         return DecodeMessageText(EncodeMessageText(decoded)) == decoded;
     }},
    {"TextConversion",
     SeedTexts,
     [](Context&, const std::string& input) {
         std::string ansi = Utf8ToAnsi(input);
         AnsiToUtf8(ansi);
         WideToAnsi(AnsiToWide(input));
         WideToUtf8(Utf8ToWide(input));
         ConvertCodePageString(CP_UTF8, input, 936);
         ReplaceAll(input, "\\", "/");
         // The buffer form reads up to the first zero; as UTF-8 also with an
         // unfinished last character. It must give what the string form gives.
         const std::string text = input.c_str();
         for (const char* tail : kBrokenUtf8Tails)
             for (unsigned from : {65001u, 936u})
                 for (unsigned to : {936u, 65001u}) {
                     const std::string source = text + tail;
                     CodePageText t = ConvertCodePage(from, source.c_str(), to);
                     const bool same = ConvertCodePageString(from, source, to) == t.narrow;
                     FreeCodePageText(t);
                     if (!same) return false;
                 }
         return true;
     }},
    {"FaceTokens",
     [](Context& c, testsupport::FakeServer& s) {
         Keep({"[微笑]你好[撇嘴][", "[[[色]]]", "[/微笑]abc[再见"});
         SeedTexts(c, s);
     },
     [](Context& c, const std::string& input) {
         // As the rich edit looks for faces: at every "[" of the text. Only as
         // much of the rest as the longest token needs is handed over.
         size_t longest = 0;
         // Bounds the slice below, so the cost per "[" depends on the longest token and not on the
         // rest of the text, which matters for inputs made of thousands of brackets.
         for (const auto& e : c.faces.entries) longest = std::max(longest, e.first.size());
         for (const std::wstring& text : {Utf8ToWide(input), AnsiToWide(input)})
             for (size_t at = text.find(L'['); at != std::wstring::npos;
                  at = text.find(L'[', at + 1)) {
                 int match = c.faces.MatchFaceToken(text.substr(at, longest + 1));
                 // The high 16 bits of a match are taken as its length in characters. In a text of
                 // 8, a match of 4 at position 5 would end at 9 and fails.
                 if (match != CTokenParse::kNoMatch && at + (match >> 16) > text.size())
                     return false;
             }
         return true;
     }},
    {"PeerFileNames",
     [](Context&, testsupport::FakeServer&) {
         Keep({"120620103000001报告.doc", "120620103000002说明 1.txt", "20120620103000.jpg",
               "120620103000003..\\..\\evil.exe", "120620103000004誠.doc"});
     },
     [](Context&, const std::string& input) {
         Transport& t = TheTransport();
         AppContext& app = AppContext::GetInstance();
         t.downloads.clear();
         DownloadFile(input, TransferProgress());
         DownloadScreenshot(input);
         for (const std::string& path : t.downloads)
             if (!InsideFolder(path, app.GetFileRecvFolder()) &&
                 !InsideFolder(path, app.GetUserImageFolder()))
                 return false;
         return true;
     }},
    {"IniValues",
     [](Context& c, testsupport::FakeServer& s) {
         Keep({testsupport::ReadFile(s.DomainIniPath())});
         AppContext writer;
         writer.LoadConfiguration(c.iniFolder);
         writer.SaveProxySettings("1", "127.0.0.1", "8080", "用户", "s3cret;=[x]", "CORP");
         writer.WriteUserIni("UserInfo", "branchName", "上海浦东营业部");
         Keep({testsupport::ReadFile(c.iniFolder + "\\Config\\user.ini")});
     },
     [](Context& c, const std::string& input) {
         // The protected proxy password is the program's own writing, never a
         // server's; a mangled one crashes 64-bit Wine's CryptUnprotectData
         // (Windows refuses it), so it stays out of user.ini.
         std::string user, line;
         std::istringstream lines(input);
         // Filtering line by line drops a protected line but keeps the mangled lines around it.
         // The last line gains a newline if it had none.
         while (std::getline(lines, line))
             if (line.find("dpapi:") == std::string::npos) user += line + "\n";
         // Both files go to the separate INI folder, and a new AppContext reads them, so mangled
         // server addresses do not reach the singleton that the other parsers use.
         testsupport::WriteFile(c.iniFolder + "\\Config\\user.ini", user);
         testsupport::WriteFile(c.iniFolder + "\\Config\\domain.ini", input);
         AppContext reader;
         reader.LoadConfiguration(c.iniFolder);
         reader.GetProxySettings();
         reader.ReadUserIni("UserInfo", "branchName");
         reader.GetMsgPostUrl();
         return true;
     }},
};

// GoogleTest finds this overload by the parameter's namespace and prints the name; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const Parser& parser, std::ostream* out) { *out << parser.name; }

// ---- the passes -----------------------------------------------------------------

long long InputsPerParser() {
    std::string n = testsupport::Env("VARA_FUZZ_INPUTS");
    // The default makes 30,000 inputs over the 15 parsers. Text that is not a number reads as 0,
    // and the fuzz loop then runs no input.
    return n.empty() ? 2000 : std::atoll(n.c_str());
}

class AnswerFuzz : public ::testing::TestWithParam<Parser> {
protected:
    // Runs once before the first parser's test. The order matters: the saver thread exists before
    // the crash filter that waits for it, and domain.ini is copied into place before
    // LoadConfiguration reads it and the login uses its addresses.
    static void SetUpTestSuite() {
        ::CreateThread(nullptr, 0, SaverThread, nullptr, 0, nullptr);
        ::SetUnhandledExceptionFilter(OnCrash);
        ASSERT_TRUE(Server().ok()) << Server().LastError();
        folder_ = new testsupport::TempDir("vara_fuzz");
        std::string base = folder_->path();
        ::CreateDirectoryA((base + "\\Config").c_str(), nullptr);
        ::CopyFileA(Server().DomainIniPath().c_str(), (base + "\\Config\\domain.ini").c_str(),
                    FALSE);
        AppContext& app = AppContext::GetInstance();
        app.LoadConfiguration(base);
        ASSERT_TRUE(app.PrepareUserFolders("10001"));
        context_ = new Context;
        ASSERT_TRUE(OpenMsgDb(context_->db, base + "\\msg.db"));
        {
            // Rows are written for real; the disk need not wait for each.
            auto lock = context_->db->Lock();
            sqlite3_exec(context_->db->Raw(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        }
        context_->faces.BuildFaceTokenTable();
        context_->iniFolder = base + "\\ini";
        ::CreateDirectoryA(context_->iniFolder.c_str(), nullptr);
        ::CreateDirectoryA((context_->iniFolder + "\\Config").c_str(), nullptr);

        // Signed on as a visitor, so the fake servers answer as in a session.
        Transport& t = TheTransport();
        // The login needs a genuine answer to fill the profile. With seeding off the transport
        // would hand it the still empty answer string.
        t.seeding = true;
        ASSERT_TRUE(LoginForAir("10001", "123456", "1", context_->profile));
        SessionState::GetInstance().SetVisitorId(context_->profile.id);
        t.seeding = false;
    }
    static testsupport::FakeServer& Server() {
        static testsupport::FakeServer server;
        return server;
    }
    // Static because GoogleTest builds a new fixture object for each parameter, while folder,
    // database and profile are shared by all of them.
    static testsupport::TempDir* folder_;
    static Context* context_;
};
testsupport::TempDir* AnswerFuzz::folder_ = nullptr;
Context* AnswerFuzz::context_ = nullptr;

TEST_P(AnswerFuzz, MutatedAnswersNeitherCrashNorThrow) {
    const Parser& parser = GetParam();
    Context& c = *context_;
    Transport& t = TheTransport();
    g_saver.parser = parser.name;

    // Also drops the answer recorded during the sign-on in SetUpTestSuite.
    t.seeds.clear();
    t.seeding = true;
    parser.seed(c, Server());
    t.seeding = false;
    // A copy, so the list stays fixed while inputs are drawn from it by index.
    std::vector<std::string> seeds = t.seeds;
    // Has to come after the seeding call, because SeedTexts reads this list while it runs.
    AllAnswers().insert(AllAnswers().end(), seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << parser.name;

    std::string replay = testsupport::Env("VARA_FUZZ_REPLAY");
    long long inputs = replay.empty() ? InputsPerParser() : 1;
    std::string seedText = testsupport::Env("VARA_FUZZ_SEED");
    // The default of 15 gives 1,965 before the name's hash is added. The hash gives parsers
    // different sequences from one seed; unsigned arithmetic simply wraps.
    unsigned seed = (seedText.empty() ? 15u : (unsigned)std::atol(seedText.c_str())) * 131u +
                    (unsigned)std::hash<std::string>()(parser.name);
    Mutator mutator(seed);

    long long broken = 0, thrown = 0;
    // Reset after seeding, so the printed total covers the fuzzed calls alone.
    t.requests = 0;
    auto start = std::chrono::steady_clock::now();
    // With 40 seeds, inputs 0 to 39 are the seeds themselves, input 40 mutates seed 0 and input 85
    // mutates seed 5. A replay makes one pass with the file's bytes and leaves the mutator unused.
    for (long long i = 0; i < inputs; ++i) {
        // Each seed once as it is, then mutations of them.
        t.answer = !replay.empty() ? testsupport::ReadFile(replay)
                   : i < (long long)seeds.size()
                       ? seeds[i]
                       : mutator.Mutate(seeds[(size_t)i % seeds.size()], seeds);
        // Set before run is called, so a crash inside it saves this input under this index.
        g_saver.input = &t.answer;
        g_saver.index = i;
        try {
            if (!parser.run(c, t.answer)) {
                ++broken;
                ADD_FAILURE() << parser.name << ": input " << i << " broke an invariant, saved as "
                              << SaveInput("invariant");
            }
        } catch (const std::exception& e) {
            ++thrown;
            ADD_FAILURE() << parser.name << ": input " << i << " threw " << e.what()
                          << ", saved as " << SaveInput("exception");
        } catch (...) {
            ++thrown;
            ADD_FAILURE() << parser.name << ": input " << i << " threw, saved as "
                          << SaveInput("exception");
        }
        // Ten failures end this parser's pass, which limits the files saved for one recurring
        // fault.
        if (broken + thrown >= 10) break;
    }
    g_saver.input = nullptr;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ fuzz     ] %-20s %lld inputs from %zu seeds, %lld requests, %lld broken, "
                "%lld thrown, %.1f s\n",
                parser.name, inputs, seeds.size(), t.requests, broken, thrown, seconds);
}

INSTANTIATE_TEST_SUITE_P(Parsers, AnswerFuzz, ::testing::ValuesIn(kParsers),
                         [](const ::testing::TestParamInfo<Parser>& info) {
                             // Becomes the last part of the test's name, which --gtest_filter
                             // matches. GoogleTest wants these names unique and made of plain
                             // letters, digits and underscores, so a new table row must keep to
                             // that.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fuzz

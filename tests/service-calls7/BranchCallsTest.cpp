// The branch directory: version check, the download into branch.ini and the
// branches of a province.
#include <windows.h>

#include "CallsFixture.h"
#include "core/AppContext.h"
#include "service/BranchCalls.h"

namespace calls7 {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Covers the branch directory kept in branch.ini. A download fetches lastbranch.txt, writes each
// usable group as a section with the entries id0, id1 and so on as "id,label", closes it with an
// empty entry and writes the version last. The tests script the server's answer, run
// DownloadLastBranch and read the file back through ReadBranchGroup, IniValue and IniSections. An
// answer that cannot be used must leave the file byte for byte as it was. GetBranchVersion, which
// asks whether a newer list exists, is tested here too.
class BranchIniTest : public CallsTest {
protected:
    static void Write(const std::string& section, const std::string& key,
                      const std::string& value) {
        ASSERT_TRUE(AppContext::GetInstance().WriteBranchIni(section, key, value));
    }
    // A directory from an earlier download and a login.
    static void WriteEarlierFile() {
        // The order of these writes matters: later tests expect the sections as VERSION, MY, HD,
        // with new ones after them.
        Write("VERSION", "version", "old");
        Write("MY", "id0", "3101,上海浦东营业部");
        Write("HD", "id0", "3101,上海浦东营业部");
        // The empty entry is the end mark of the group.
        Write("HD", "id1", "");
    }
    static std::string FileBytes() { return testsupport::ReadFile(BranchIniPath()); }
};

TEST_F(BranchIniTest, ADownloadWritesEveryGroupWithItsEndMarkThenTheVersion) {
    // With the version written after the groups, a file whose writing broke off earlier does not
    // yet carry the new version.
    ASSERT_TRUE(DownloadLastBranch());

    testsupport::FakeRequest r = OnlyRequest("W", "/lastbranch.txt");
    EXPECT_EQ("", r.query);  // asked without the cache-buster
    // Sections are added at the end of the file as they are first written.
    EXPECT_EQ((std::vector<std::string>{"HB", "HD", "HN", "XN", "VERSION"}), IniSections());
    EXPECT_EQ("20120601", IniValue("VERSION", "version"));
    EXPECT_EQ("3101,上海浦东营业部", IniValue("HD", "id0"));
    EXPECT_EQ("3102,上海徐汇营业部", IniValue("HD", "id1"));
    EXPECT_EQ("3201,南京中山路营业部", IniValue("HD", "id2"));
    // Three branches take id0 to id2, so the end mark is id3. "<missing>" in the next check tells
    // an absent key from an empty one.
    EXPECT_EQ("", IniValue("HD", "id3"));
    EXPECT_EQ("<missing>", IniValue("HD", "id4"));
    EXPECT_EQ("", IniValue("HB", "id1"));
    EXPECT_EQ((Entries{{"1101", "北京朝阳营业部"}}), ReadBranchGroup("HB"));
    EXPECT_EQ(3u, ReadBranchGroup("HD").size());
}

TEST_F(BranchIniTest, AShorterListOverwritesUpToItsEndMarkAndKeepsOtherGroups) {
    // The first download puts three branches into HD, so that the shorter list has something to
    // overwrite.
    ASSERT_TRUE(DownloadLastBranch());
    ASSERT_NE(
        0, Server().AnswerNext(
               "W", "/lastbranch.txt", "",
               U8(R"({"version":"v2","branchList":{)"
                  R"("HD":[{"id":"3102","label":"徐汇,上海"}],"HB":[],"XN":null,)"
                  R"("DB":["x",{"id":101,"label":"沈阳"},{"label":"无号"},null,{"id":"9"}]}})")));
    ASSERT_TRUE(DownloadLastBranch());

    EXPECT_EQ("v2", IniValue("VERSION", "version"));
    // The label has a comma of its own: an entry is split at its first comma, and the rest belongs
    // to the label.
    EXPECT_EQ((Entries{{"3102", "徐汇,上海"}}), ReadBranchGroup("HD"));
    EXPECT_EQ("", IniValue("HD", "id1"));
    EXPECT_EQ("3201,南京中山路营业部", IniValue("HD", "id2"));  // stays, never read
    // An empty group still gets its end mark, at id0, which hides the entry of the first download.
    EXPECT_EQ("", IniValue("HB", "id0"));
    EXPECT_TRUE(ReadBranchGroup("HB").empty());
    EXPECT_TRUE(ReadBranchGroup("XN").empty());
    EXPECT_EQ((Entries{{"4404", "深圳福田营业部"}}), ReadBranchGroup("HN"));  // not in the list
    // Numbers are taken in decimal, a missing member is empty, a null ends the group.
    EXPECT_EQ((Entries{{"101", "沈阳"}, {"", "无号"}}), ReadBranchGroup("DB"));
    // The text "x" is skipped without using up a number, so 沈阳 is id0 and 无号 is id1. The null puts
    // the end mark at id2, and the branch 9 after it is not taken.
    EXPECT_EQ("", IniValue("DB", "id2"));
}

TEST_F(BranchIniTest, TheDocumentIsReadFromItsFirstBrace) {
    // Text in front of the brace is dropped, so a script assignment reads like the plain document.
    const char* docs[] = {
        R"({"version":"a","branchList":{"HD":[{"id":"1","label":"x"}]}})",
        R"(var list = {"version":"a","branchList":{"HD":[{"id":"1","label":"x"}]}})"};
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        // Both documents hold the same branch; without the deletion the second round could pass on
        // what the first one wrote.
        DeleteFileA(BranchIniPath().c_str());
        ASSERT_NE(0, Server().AnswerNext("W", "/lastbranch.txt", "", doc));
        EXPECT_TRUE(DownloadLastBranch());
        EXPECT_EQ((Entries{{"1", "x"}}), ReadBranchGroup("HD"));
    }
}

// How the fake server treats the request: it sends the given body, answers with status 500, or
// breaks the connection.
enum class Delivery { Answer, Fail, Drop };

// The answer is used for Delivery::Answer alone; the other two kinds leave it empty.
struct FailedDownload {
    const char* what;
    Delivery delivery;
    const char* answer;
};

// A usable document is an object with a version text and an object as its list. Line breaks are
// taken out of the version before it is checked, so "\r\n" counts as empty. The values v9 and 9 do
// not occur in the earlier file, so writing them would change its bytes.
const FailedDownload kFailedDownloads[] = {
    {"a server error", Delivery::Fail, ""},
    {"a dropped connection", Delivery::Drop, ""},
    {"an empty answer", Delivery::Answer, ""},
    {"an HTML page", Delivery::Answer, R"(<html>{"version":"v9","branchList":{}}</html>)"},
    {"no JSON", Delivery::Answer, R"({"version":"v9","branchList":{"HD":[)"},
    {"a root without a brace", Delivery::Answer, R"("v9")"},
    {"no version", Delivery::Answer, R"({"branchList":{"HD":[{"id":"9","label":"x"}]}})"},
    {"an empty version", Delivery::Answer, R"({"version":"","branchList":{"HD":[{"id":"9"}]}})"},
    {"a version of line breaks only", Delivery::Answer,
     R"({"version":"\r\n","branchList":{"HD":[{"id":"9"}]}})"},
    {"a version that is an object", Delivery::Answer, R"({"version":{},"branchList":{}})"},
    {"a list that is an array", Delivery::Answer,
     R"({"version":"v9","branchList":[{"HD":[{"id":"9","label":"x"}]}]})"},
    {"a list that is a text", Delivery::Answer, R"({"version":"v9","branchList":"HD"})"},
};

TEST_F(BranchIniTest, AFailedDownloadLeavesTheFileAsItWas) {
    WriteEarlierFile();
    const std::string before = FileBytes();
    // Without content the comparisons below would prove little, since a file that was never
    // written would also read as empty.
    ASSERT_FALSE(before.empty());
    for (const FailedDownload& c : kFailedDownloads) {
        SCOPED_TRACE(c.what);
        int rule = c.delivery == Delivery::Answer
                       ? Server().AnswerNext("W", "/lastbranch.txt", "", c.answer)
                   : c.delivery == Delivery::Fail
                       ? Server().FailNext("W", "/lastbranch.txt", "", 500, "")
                       : Server().DropNext("W", "/lastbranch.txt", "");
        ASSERT_NE(0, rule) << Server().LastError();
        EXPECT_FALSE(DownloadLastBranch());
        EXPECT_EQ(before, FileBytes());
        // Removes a rule that was not used up, so that it cannot answer the next case.
        ASSERT_TRUE(Server().ClearRules());
    }
}

TEST_F(BranchIniTest, AFileThatCannotBeWrittenIsAFailedDownload) {
    // A directory with the name of the file makes the writes fail, although the server delivers a
    // good list.
    ASSERT_TRUE(CreateDirectoryA(BranchIniPath().c_str(), nullptr));
    EXPECT_FALSE(DownloadLastBranch());
}

TEST_F(BranchIniTest, HostileNamesAndValuesStayInsideTheirOwnLines) {
    WriteEarlierFile();
    // The JSON escapes become real line breaks when parsed. Written as they are, they would open a
    // second [MY] section with an id0 of their own. Values lose their line breaks and stay on one
    // line; group names with such characters are skipped. MY and VERSION are refused in any case
    // of letters, because profile sections are found without regard to case.
    ASSERT_NE(0,
              Server().AnswerNext(
                  "W", "/lastbranch.txt", "",
                  U8(R"({"version":"v3\r\n[MY]\r\nid0=9,evil","branchList":{)"
                     R"("HD]\r\n[MY":[{"id":"9","label":"evil"}],"MY":[{"id":"9","label":"evil"}],)"
                     R"("my":[{"id":"9","label":"evil"}],"VERSION":[{"id":"9","label":"evil"}],)"
                     R"("Version":[],"a b":[],"x=y":[],"":[],"中文":[],"..\\x":[],"HD;":[],)"
                     R"("OK1":[{"id":"1\n","label":"good\r\n[MY]\r\nid0=9,evil"}]}})")));
    ASSERT_TRUE(DownloadLastBranch());

    EXPECT_EQ((std::vector<std::string>{"VERSION", "MY", "HD", "OK1"}), IniSections());
    EXPECT_EQ("3101,上海浦东营业部", IniValue("MY", "id0"));
    EXPECT_EQ("<missing>", IniValue("MY", "id1"));
    // Still the entry of the earlier file: "HD;" and the name with a line break in it are skipped,
    // not trimmed to HD.
    EXPECT_EQ((Entries{{"3101", "上海浦东营业部"}}), ReadBranchGroup("HD"));
    EXPECT_EQ((Entries{{"1", "good[MY]id0=9,evil"}}), ReadBranchGroup("OK1"));
    EXPECT_EQ("v3[MY]id0=9,evil", IniValue("VERSION", "version"));
}

// Wine's profile functions crash on section names of 33,000 or 40,000
// characters; what would not read back whole is skipped like a bad name.
TEST_F(BranchIniTest, OverLongNamesAndValuesAreSkipped) {
    WriteEarlierFile();
    // Exactly at the limit, and therefore accepted.
    const std::string longest(AppContext::kMaxIniText, 'G');
    const std::string label(AppContext::kMaxIniText - 2, 'L');  // "9," + label fits
    std::string doc = R"({"version":"v4","branchList":{)";
    // The last length is the first one over the limit, the counterpart of longest.
    const size_t kTooLong[] = {33000, 40000, 65536 + 32768, AppContext::kMaxIniText + 1};
    for (size_t n : kTooLong)
        doc += "\"" + std::string(n, 'G') + R"(":[{"id":"9","label":"x"}],)";
    doc += "\"" + longest + R"(":[{"id":"1","label":"y"}],)";
    // "2," + label + "L" is one character over the limit, while "9," + label just reaches it. The
    // skipped branch must not use up a number: if id1 were left unwritten, the end mark from the
    // earlier file would stay there and hide the branches after it.
    doc += R"("HD":[{"id":"1","label":"a"},{"id":"2","label":")" + label + "L" +
           R"("},{"id":"9","label":")" + label + R"("},{"id":"3","label":"b"}]}})";
    ASSERT_NE(0, Server().AnswerNext("W", "/lastbranch.txt", "", doc));
    ASSERT_TRUE(DownloadLastBranch());

    EXPECT_EQ((std::vector<std::string>{"VERSION", "MY", "HD", longest}), IniSections());
    EXPECT_EQ((Entries{{"1", "y"}}), ReadBranchGroup(longest));
    EXPECT_EQ((Entries{{"1", "a"}, {"9", label}, {"3", "b"}}), ReadBranchGroup("HD"));
    EXPECT_EQ("v4", IniValue("VERSION", "version"));

    // A version that would not read back whole is no usable list.
    const std::string before = FileBytes();
    // The shortest length that is too long, and 40000.
    for (size_t n : {AppContext::kMaxIniText + 1, kTooLong[1]}) {
        ASSERT_NE(0, Server().AnswerNext("W", "/lastbranch.txt", "",
                                         R"({"version":")" + std::string(n, '7') +
                                             R"(","branchList":{"HD":[]}})"));
        EXPECT_FALSE(DownloadLastBranch()) << n;
        EXPECT_EQ(before, FileBytes()) << n;
    }
    // A version at the limit is accepted, and an object without groups is still a usable list.
    ASSERT_NE(0, Server().AnswerNext("W", "/lastbranch.txt", "",
                                     R"({"version":")" + longest + R"(","branchList":{}})"));
    EXPECT_TRUE(DownloadLastBranch());
    EXPECT_EQ(longest, AppContext::GetInstance().ReadBranchIni("VERSION", "version"));
}

struct VersionCase {
    const char* answer;
    bool newer;
};

// The body has to be exactly "true". A trailing line break, a leading blank or capitals mean no,
// and so does a page that merely contains the word.
const VersionCase kVersionCases[] = {
    {"true", true},  {"true\r\n", false}, {"true\n", false}, {" true", false},
    {"TRUE", false}, {"false", false},    {"", false},       {"<html>true</html>", false},
    {"1", false},
};

TEST_F(BranchIniTest, OnlyTheAnswerTrueMeansANewerList) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.answer);
        ASSERT_NE(0, Server().AnswerNext("W", "/customServiceAction.do", "getBranchVersion",
                                         c.answer, 200, "text/plain"));
        EXPECT_EQ(c.newer, GetBranchVersion("20120101"));
        // Each round sets one rule and clears what may be left of it.
        ASSERT_TRUE(Server().ClearRules());
    }
    // A failed request counts as no newer list.
    ASSERT_NE(0, Server().FailNext("W", "/customServiceAction.do", "getBranchVersion", 500, ""));
    EXPECT_FALSE(GetBranchVersion("20120101")) << "a server error";
}

TEST_F(BranchIniTest, TheVersionIsAskedForEscaped) {
    // Any version other than the server's own gets a yes, so a text with a blank can serve to test
    // the escaping.
    EXPECT_TRUE(GetBranchVersion("2012 06"));
    EXPECT_FALSE(GetBranchVersion("20120601"));  // the server's own
    std::vector<testsupport::FakeRequest> log =
        Server().Log("W", "/customServiceAction.do", "getBranchVersion");
    // Stops the test if a request is missing, since log[0] is read next.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("method=getBranchVersion&version=2012%2006", WithoutCacheBuster(log[0].query))
        << log[0].query;
}

// Tests GetBranchListForKQ, which returns the branches of a province straight from the answer and
// does not go through branch.ini.
class BranchListTest : public CallsTest {};

TEST_F(BranchListTest, TheBranchesOfAProvince) {
    std::vector<Branch> branches = GetBranchListForKQ("3100");
    // The elements are accessed by index below, so a wrong size has to end the test here.
    ASSERT_EQ(2u, branches.size());
    EXPECT_EQ("101", branches[0].branchNo);
    EXPECT_EQ("3101", branches[0].branchId);
    EXPECT_EQ("上海浦东营业部", branches[0].branchName);
    EXPECT_EQ("3102", branches[1].branchId);
    testsupport::FakeRequest r = OnlyRequest("W", "/userFeedBackAction.do", "getBranchListForKQ");
    EXPECT_EQ("method=getBranchListForKQ&provinceId=3100", WithoutCacheBuster(r.query)) << r.query;
}

struct BranchListCase {
    const char* what;
    const char* answer;
    // A missing number leaves the part after the slash empty, as in "2/".
    std::vector<std::string> ids;  // branchId + "/" + branchNo
};

// The number 101 leaves branchNo empty here, whereas the download into branch.ini takes a numeric
// id as "101". As there, a null ends the list, so branch 2 after it is not returned. An answer of
// another shape gives an empty list, which a caller cannot tell from a province without branches.
const BranchListCase kBranchListCases[] = {
    {"a number is not taken as a text",
     R"({"results":[{"branchId":"1","branchNo":101,"branchName":"a"}]})",
     {"1/"}},
    {"a null element ends the list",
     R"({"results":[{"branchId":"1","branchNo":"n1"},null,{"branchId":"2"}]})",
     {"1/n1"}},
    {"elements that are not objects are skipped", R"({"results":["x",{"branchId":"2"}]})", {"2/"}},
    {"results null", R"({"results":null})", {}},
    {"results that are an object", R"({"results":{"branchId":"1"}})", {}},
    {"a root that is an array", R"([{"results":[{"branchId":"1"}]}])", {}},
    {"no JSON", R"({"results":[)", {}},
    {"an empty answer", "", {}},
};

TEST_F(BranchListTest, AnswersOfOtherShapesGiveWhatTheyHold) {
    for (const BranchListCase& c : kBranchListCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(
            0, Server().AnswerNext("W", "/userFeedBackAction.do", "getBranchListForKQ", c.answer));
        // Joined into plain texts, so that one comparison covers the number of branches, their
        // order and both fields.
        std::vector<std::string> ids;
        for (const Branch& b : GetBranchListForKQ("3100"))
            ids.push_back(b.branchId + "/" + b.branchNo);
        EXPECT_EQ(c.ids, ids);
        ASSERT_TRUE(Server().ClearRules());
    }
}

}  // namespace
}  // namespace calls7

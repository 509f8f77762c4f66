/*
 * Checks how a command line is split into fields and a start command into parameter and command,
 * mostly by tables of input and expected result. Args builds an expected value in which fields not
 * given are empty, and ExpectArgs compares field by field under a trace of the input line, so a
 * failure names its row.
 */
#include <gtest/gtest.h>

#include "shell/CommandLine.h"

namespace {

struct ParseCase {
    const char* line;
    CommandLineArgs expected;
};

void ExpectArgs(const CommandLineArgs& got, const CommandLineArgs& want, const char* line) {
    SCOPED_TRACE(line ? line : "(null)");
    EXPECT_EQ(got.StartKqParam, want.StartKqParam);
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.proxyType, want.proxyType);
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.acount, want.acount);
    EXPECT_EQ(got.pwd, want.pwd);
    EXPECT_EQ(got.domain, want.domain);
}

CommandLineArgs Args(const char* start, const char* visible, const char* type = "",
                     const char* address = "", const char* port = "", const char* acount = "",
                     const char* pwd = "", const char* domain = "") {
    // The values go in by position, so their order must match that of the members of
    // CommandLineArgs.
    return CommandLineArgs{start, visible, type, address, port, acount, pwd, domain};
}

}  // namespace

TEST(ParseCommandLine, Table) {
    // A repeated key takes its last non-empty value: "pwd=a pwd=b" gives b, but "pwd=a pwd=" keeps
    // a. Keys are case-sensitive, and unknown pieces are skipped without stopping the parse.
    const ParseCase cases[] = {
        {nullptr, Args("", "")},
        {"", Args("", "")},
        {"visible=0 StartKqParam=8001,ywzx", Args("8001,ywzx", "0")},
        {"proxyType=", Args("", "")},
        {"proxyType=1 address=10.0.0.1 port=8080", Args("", "", "1", "10.0.0.1", "8080")},
        // Two blanks: the second starts the next piece, which matches no key.
        {"port=80  pwd=secret", Args("", "", "", "", "80")},
        {"pwd=a pwd=b", Args("", "", "", "", "", "", "b")},
        {"pwd=a pwd=", Args("", "", "", "", "", "", "a")},
        {"Visible=0", Args("", "")},
        {"arg1=x visible=1", Args("", "1")},
        {"acount=u domain=d", Args("", "", "", "", "", "u", "", "d")},
        {"visible=0\tx", Args("", "0\tx")},  // tabs are ordinary characters
        {"garbage visible=0", Args("", "0")},
    };
    for (const ParseCase& c : cases) {
        CommandLineArgs got;
        ParseCommandLine(c.line, got);
        ExpectArgs(got, c.expected, c.line);
    }
}

TEST(ParseCommandLine, KeepsFieldsWhoseKeysAreAbsent) {
    // Only port changes, to 1; the start command, visible and proxyType set beforehand must
    // survive the parse.
    CommandLineArgs args = Args("p,zjm", "0", "9");
    ParseCommandLine("port=1", args);
    ExpectArgs(args, Args("p,zjm", "0", "9", "", "1"), "port=1");
}

TEST(SplitStartCommand, Table) {
    // The split is at the first comma, so "a,b,c" gives "a" and "b,c". The word null as parameter
    // becomes empty, and a leading comma does not split at all: ",tzzx" stays whole as the
    // command.
    struct Case {
        const char* text;
        const char* parameter;
        const char* command;
    } cases[] = {
        {"8001,ywzx", "8001", "ywzx"}, {"null,zjm", "", "zjm"}, {"forceLogout", "", "forceLogout"},
        {",tzzx", "", ",tzzx"},         {"a,b,c", "a", "b,c"},   {"", "", ""},
    };
    for (const Case& c : cases) {
        StartCommand got = SplitStartCommand(c.text);
        EXPECT_EQ(got.parameter, c.parameter) << c.text;
        EXPECT_EQ(got.command, c.command) << c.text;
    }
}

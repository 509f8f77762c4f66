#include <windows.h>

#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "tests/core/HexBytes.h"
#include "tests/core/TempProgramFolder.h"

namespace {

// GoogleTest builds a new fixture for each test, so no settings held by one context carry over to
// the next test.
class AppContextConfigTest : public testing::Test {
protected:
    TempProgramFolder folder;
    AppContext ctx;
};

TEST_F(AppContextConfigTest, IniValuesAreCutAt254Characters) {
    struct Case {
        size_t length, readAs;
    } cases[] = {{0, 0}, {1, 1}, {253, 253}, {254, 254}, {255, 254}, {300, 254}};
    std::string ini = "[domain]\r\n";
    // Each key carries the length of its value, so K254 must come back whole and K255 one
    // character short. K0 has nothing after its equals sign.
    for (const Case& c : cases)
        ini += "K" + std::to_string(c.length) + "=" + std::string(c.length, 'x') + "\r\n";
    folder.WriteFile("Config\\domain.ini", ini);
    ctx.LoadConfiguration(folder.Path());
    for (const Case& c : cases)
        EXPECT_EQ(ctx.ReadDomainIni("domain", "K" + std::to_string(c.length)),
                  std::string(c.readAs, 'x'))
            << c.length;
}

TEST_F(AppContextConfigTest, MissingFileSectionOrKeyReadsEmpty) {
    folder.WriteFile("Config\\user.ini", "[Skin]\r\nBkImage=3\r\n");
    ctx.LoadConfiguration(folder.Path());
    // The two hits show that the file itself is found, so the empty results after them stand for a
    // missing key, a missing section and missing files in turn.
    EXPECT_EQ(ctx.ReadUserIni("Skin", "BkImage"), "3");
    EXPECT_EQ(ctx.ReadUserIni("skin", "bkimage"), "3");  // matched without regard to case
    EXPECT_EQ(ctx.ReadUserIni("Skin", "BkColor"), "");
    EXPECT_EQ(ctx.ReadUserIni("UserFont", "bold"), "");
    EXPECT_EQ(ctx.ReadBranchIni("MY", "branchId"), "");
    EXPECT_EQ(ctx.ReadDomainIni("domain", "PARLINO_DOMAIN"), "");
}

TEST_F(AppContextConfigTest, WritesCreateFileSectionAndKey) {
    ctx.LoadConfiguration(folder.Path());
    std::string gbkName = Bytes("D6D0CEC4");  // 中文
    EXPECT_TRUE(ctx.WriteBranchIni("MY", "branchName", gbkName));
    EXPECT_TRUE(ctx.WriteUserIni("UserInfo", "custId", "12345"));
    // Writes the same key again; the read below must see the later value.
    EXPECT_TRUE(ctx.WriteUserIni("UserInfo", "custId", "67890"));
    // Compared as hex, so a mismatch prints readable bytes instead of GBK text.
    EXPECT_EQ(Hex(ctx.ReadBranchIni("MY", "branchName")), Hex(gbkName));
    EXPECT_EQ(ctx.ReadUserIni("UserInfo", "custId"), "67890");
}

// Wine's profile functions crash on names of tens of thousands of characters.
TEST_F(AppContextConfigTest, OverLongSectionsAndKeysAreNeitherWrittenNorRead) {
    ctx.LoadConfiguration(folder.Path());
    const std::string longest(AppContext::kMaxIniText, 's');
    // The first length is one past the limit. The limit itself is still accepted below, both as
    // section and as key.
    const size_t kTooLong[] = {AppContext::kMaxIniText + 1, 33000, 40000};
    for (size_t n : kTooLong) {
        const std::string name(n, 's');
        EXPECT_FALSE(ctx.WriteBranchIni(name, "id0", "1,x")) << n;
        EXPECT_FALSE(ctx.WriteUserIni("UserInfo", name, "1")) << n;
        EXPECT_EQ(ctx.ReadBranchIni(name, "id0"), "") << n;
        EXPECT_EQ(ctx.ReadUserIni("UserInfo", name), "") << n;
    }
    EXPECT_TRUE(ctx.WriteBranchIni(longest, longest, "1,x"));
    EXPECT_EQ(ctx.ReadBranchIni(longest, longest), "1,x");
    // This key went into the branch file only, so the user file has nothing for it.
    EXPECT_EQ(ctx.ReadUserIni("UserInfo", longest), "");
}

// A value longer than the read buffer would come back cut, and Wine's profile
// functions crash on values of 32,767 characters and more: neither is written.
// The proxy password is stored protected, about twice its length and more.
TEST_F(AppContextConfigTest, OnlyValuesThatReadBackWholeAreWritten) {
    ctx.LoadConfiguration(folder.Path());
    struct Case {
        size_t length;
        bool valueFits, passwordFits;
    } cases[] = {
        {254, true, true}, {255, false, true}, {1000, false, true},
        {17000, false, false}, {40000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string value(c.length, 'v');
        ASSERT_TRUE(ctx.WriteUserIni("UserInfo", "custId", "before"));
        EXPECT_EQ(ctx.WriteUserIni("UserInfo", "custId", value), c.valueFits);
        EXPECT_EQ(ctx.ReadUserIni("UserInfo", "custId"), c.valueFits ? value : "before");
        EXPECT_EQ(ctx.WriteBranchIni("MY", "id0", value), c.valueFits);

        ASSERT_TRUE(ctx.SaveProxySettings("1", "old.host", "80", "old", "old-pw", "OLD"));
        EXPECT_EQ(ctx.SaveProxySettings("3", "new.host", "1080", "new", value, "NEW"),
                  c.passwordFits);
        // Either all of it is taken, in the file and in memory, or none of it.
        AppContext later;
        later.LoadConfiguration(folder.Path());
        for (const ProxySettings& p : {ctx.GetProxySettings(), later.GetProxySettings()}) {
            EXPECT_EQ(p.proxyType, c.passwordFits ? "3" : "1");
            EXPECT_EQ(p.address, c.passwordFits ? "new.host" : "old.host");
            EXPECT_EQ(p.pwd, c.passwordFits ? value : "old-pw");
        }
    }
    // Any other proxy value that would not read back whole keeps the settings too.
    EXPECT_FALSE(ctx.SaveProxySettings("1", std::string(255, 'h'), "80", "", "", ""));
    EXPECT_FALSE(ctx.SaveProxySettings("1", "h", "80", "", "", std::string(17000, 'd')));
    EXPECT_EQ(ctx.GetProxySettings().address, "old.host");
}

// Windows creates a missing ini file on write but not the folder around it, so this holds only
// while loading does not create the folder either.
TEST_F(AppContextConfigTest, WriteIntoAMissingFolderFails) {
    ctx.LoadConfiguration(folder.Path() + "\\absent");
    EXPECT_FALSE(ctx.WriteUserIni("UserInfo", "custId", "1"));
}

// GetProxySettings has no separate sign for an absent section; it shows as six empty fields.
TEST_F(AppContextConfigTest, UserIniWithoutProxySectionMeansNoProxy) {
    folder.WriteFile("Config\\user.ini", "[UserInfo]\r\nisSave=1\r\n");
    ctx.LoadConfiguration(folder.Path());
    ProxySettings p = ctx.GetProxySettings();
    EXPECT_EQ(p.proxyType, "");
    EXPECT_EQ(p.address, "");
    EXPECT_EQ(p.port, "");
    EXPECT_EQ(p.acount, "");
    EXPECT_EQ(p.pwd, "");
    EXPECT_EQ(p.domain, "");
}

TEST_F(AppContextConfigTest, ProxySettingsAreSavedAndLoadedBack) {
    ctx.LoadConfiguration(folder.Path());
    ctx.SaveProxySettings("1", "10.0.0.1", "8080", "user", "s3cret", "CORP");
    // The saving context must show the new settings without a reload.
    ProxySettings now = ctx.GetProxySettings();
    EXPECT_EQ(now.proxyType, "1");
    EXPECT_EQ(now.address, "10.0.0.1");
    EXPECT_EQ(now.pwd, "s3cret");

    // A second context knows nothing of the save, so its values have to come from the file.
    AppContext later;
    later.LoadConfiguration(folder.Path());
    ProxySettings p = later.GetProxySettings();
    EXPECT_EQ(p.proxyType, "1");
    EXPECT_EQ(p.address, "10.0.0.1");
    EXPECT_EQ(p.port, "8080");
    EXPECT_EQ(p.acount, "user");
    EXPECT_EQ(p.pwd, "s3cret");
    EXPECT_EQ(p.domain, "CORP");
}

TEST_F(AppContextConfigTest, ProxyPasswordIsNeverStoredInTheClear) {
    ctx.LoadConfiguration(folder.Path());
    ctx.SaveProxySettings("3", "h", "1080", "u", "s3cret", "");
    // The plain ini read returns the stored form, whereas GetProxySettings would give the password
    // decoded.
    std::string stored = ctx.ReadUserIni("proxy", "pwd");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(stored.compare(0, 6, "dpapi:"), 0) << stored;
}

TEST_F(AppContextConfigTest, StoredPasswordForms) {
    const std::string longPassword(200, 'p');  // its protected form is far beyond 254 characters
    struct Case {
        const char* name;
        std::string stored;
        std::string readAs;
    } cases[] = {
        {"plain", "plainpw", "plainpw"},
        {"empty", "", ""},
        {"protected", ProtectSecret("s3cret"), "s3cret"},
        {"protected_long", ProtectSecret(longPassword), longPassword},
        {"protected_gbk", ProtectSecret(Bytes("C3DCC2EB")), Bytes("C3DCC2EB")},
        {"marker_with_garbage", "dpapi:not-hex", ""},
        {"marker_with_foreign_blob", "dpapi:0102030405060708", ""},
        {"marker_cut_short", ProtectSecret("s3cret").substr(0, 100), ""},
    };
    ASSERT_GT(cases[3].stored.size(), 254u);
    ctx.LoadConfiguration(folder.Path());
    for (const Case& c : cases) {
        // Written as found in the file: the program itself writes only what it protected.
        folder.WriteFile("Config\\user.ini", "[proxy]\r\npwd=" + c.stored + "\r\n");
        ctx.LoadConfiguration(folder.Path());
        EXPECT_EQ(ctx.GetProxySettings().pwd, c.readAs) << c.name;
        EXPECT_EQ(ctx.ReadUserIniSecret("proxy", "pwd"), c.readAs) << c.name;
    }
}

TEST_F(AppContextConfigTest, StartCommandIsTakenOnce) {
    EXPECT_EQ(ctx.TakeStartParam(), "");
    ctx.SetStartParam("ywzx,1001");
    // A second command set before the take replaces the first; commands are not queued.
    ctx.SetStartParam("khjl,2002");
    EXPECT_EQ(ctx.TakeStartParam(), "khjl,2002");
    EXPECT_EQ(ctx.TakeStartParam(), "");
    ctx.SetStartParam("zxly");
    // Setting an empty command withdraws the waiting one.
    ctx.SetStartParam("");
    EXPECT_EQ(ctx.TakeStartParam(), "");
}

TEST_F(AppContextConfigTest, FolderLayout) {
    ctx.LoadConfiguration(folder.Path());
    ASSERT_TRUE(ctx.PrepareUserFolders("310000123"));
    const std::string base = folder.Path();
    const std::string user = base + "\\User\\310000123";
    EXPECT_EQ(ctx.GetBaseFolder(), base);
    EXPECT_EQ(ctx.GetConfigFolder(), base + "\\Config");
    EXPECT_EQ(ctx.GetClientSkinFolder(), base + "\\ClientSkin");
    EXPECT_EQ(ctx.GetUserFolder(), user);
    EXPECT_EQ(ctx.GetCookieFilePath(), user + "\\cookie.txt");
    // The receive and image folders end in a backslash while the user folder does not, which
    // matters to code that appends a file name.
    EXPECT_EQ(ctx.GetFileRecvFolder(), user + "\\FileRecv\\");
    EXPECT_EQ(ctx.GetUserImageFolder(), user + "\\Image\\");
    EXPECT_EQ(ctx.GetScreenCaptureTempPath(), base + "\\ClientSkin\\TmpImage\\cap.screen.bmp");
    for (const char* sub : {"", "\\FileRecv", "\\Image", "\\TmpImage"})
        EXPECT_TRUE(FolderExists(user + sub)) << sub;

    std::string shot = ctx.MakeScreenshotPath();
    // Fourteen characters must follow the folder. Stopping here on a mismatch matters, because the
    // digit search below would also pass on an empty tail.
    ASSERT_EQ(shot.size(), ctx.GetUserImageFolder().size() + 14);
    EXPECT_EQ(shot.compare(0, ctx.GetUserImageFolder().size(), ctx.GetUserImageFolder()), 0);
    EXPECT_EQ(shot.find_first_not_of("0123456789", ctx.GetUserImageFolder().size()),
              std::string::npos);
}

TEST_F(AppContextConfigTest, UserFolderAcceptsOnlyAPlainName) {
    ctx.LoadConfiguration(folder.Path());
    // In GBK the second byte of a character can be 5C, the backslash, so 81 5C is one character
    // and accepted. Second bytes start at 40: in 81 2F the slash cannot belong to the lead byte,
    // so it counts as a separator and the name is refused. Reserved device names are refused with
    // an extension too, while COM10 is not one of them.
    struct Case {
        const char* name;
        std::string id;
        bool accepted;
    } cases[] = {
        {"digits", "310000123", true},
        {"letters_and_dash", "ab-12_x", true},
        {"gbk_name", Bytes("D5C5C8FD"), true},
        {"gbk_trail_backslash", Bytes("815C") + "1", true},  // 乗1: no separator in it
        {"inner_dot", "a.b", true},
        {"empty", "", false},
        {"dot", ".", false},
        {"dotdot", "..", false},
        {"contains_dotdot", "a..b", false},
        {"backslash", "a\\b", false},
        {"slash", "a/b", false},
        {"colon", "c:", false},
        {"drive_path", "C:\\Windows", false},
        {"parent_escape", "..\\..\\x", false},
        {"wildcard", "a*", false},
        {"control_char", "a\tb", false},
        {"trailing_dot", "abc.", false},
        {"trailing_blank", "abc ", false},
        {"device_con", "CON", false},
        {"device_nul_lower_ext", "nul.txt", false},
        {"device_com1", "COM1", false},
        {"device_lpt9", "lpt9", false},
        {"not_a_device", "COM10", true},
        {"lead_byte_at_end", "a" + Bytes("D5"), false},
        {"lead_byte_before_slash", Bytes("81") + "/x", false},
        {"lead_byte_before_colon", "a" + Bytes("D5") + ":b", false},
        {"lead_byte_before_control_char", Bytes("81") + "\tb", false},
        {"gbk_trail_7E", Bytes("817E"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainFolderName(c.id), c.accepted) << c.name;
        // With a new context for each row, a refused name must leave the folder name empty, and no
        // earlier row can supply it.
        AppContext fresh;
        fresh.LoadConfiguration(folder.Path());
        EXPECT_EQ(fresh.PrepareUserFolders(c.id), c.accepted) << c.name;
        EXPECT_EQ(fresh.GetUserFolderName(), c.accepted ? c.id : std::string()) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(FolderExists(fresh.GetUserFolder() + "\\Image")) << c.name;
        }
    }
    EXPECT_FALSE(FolderExists(folder.Path() + "\\x"));
}

TEST_F(AppContextConfigTest, NoticeIcons) {
    ctx.LoadConfiguration(folder.Path());
    const std::string skin = folder.Path() + "\\ClientSkin";
    EXPECT_EQ(ctx.GetNoticeIconPath(0), skin + "\\images\\quit.png");
    EXPECT_EQ(ctx.GetNoticeIconPath(1), skin + "\\images\\icon_safe.png");
    // Kind 2 lies directly in the skin folder, the others in its images subfolder; 1 and 3 share
    // one file.
    EXPECT_EQ(ctx.GetNoticeIconPath(2), skin + "\\icon_success.png");
    EXPECT_EQ(ctx.GetNoticeIconPath(3), skin + "\\images\\icon_safe.png");
    EXPECT_EQ(ctx.GetNoticeIconPath(4), "");
    EXPECT_EQ(ctx.GetNoticeIconPath(-1), "");
}

// Types 1 and 3 have icons for status 0 to 2 and an empty name for the other values tried. Type 2
// gives one icon whatever the status, 9 included, and types 0 and 4 give none.
TEST(ContactStatusIcon, ByEntryTypeAndPresence) {
    struct Case {
        int entryType, status;
        const char* icon;
    } cases[] = {
        {1, 0, "kf73164offline.png"}, {1, 1, "kf73164online.png"}, {1, 2, "kf73164busy.png"},
        {1, 3, ""},
        {3, 0, "user_offline.png"},   {3, 1, "user_Online.png"},   {3, 2, "user_busy.png"},
        {3, 7, ""},
        {2, 0, "feedbackIcon.png"},   {2, 1, "feedbackIcon.png"},  {2, 2, "feedbackIcon.png"},
        {2, 9, "feedbackIcon.png"},
        {0, 1, ""},                   {4, 1, ""},
    };
    for (const Case& c : cases) {
        Contact contact;
        contact.entryType = c.entryType;
        contact.onlineStatus = c.status;
        EXPECT_EQ(GetContactStatusIcon(contact), c.icon) << c.entryType << "/" << c.status;
    }
}

}  // namespace

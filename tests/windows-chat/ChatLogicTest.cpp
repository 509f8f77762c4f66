// The chat window's and the screen capture's rules that need no window.
#include <gtest/gtest.h>

#include "windows/ChatWinDialog.h"
#include "windows/ContactWindowRegistry.h"
#include "windows/ScreenCapture.h"

namespace {

// Sets just the three fields that keys and window kinds are made from; tests of the title add the
// name.
Contact MakeContact(const std::string& id, int category, int entry) {
    Contact c;
    c.id = id;
    c.userCategory = category;
    c.entryType = entry;
    return c;
}

}  // namespace

TEST(ContactWindowKeys, KeysAndWindowKinds) {
    using Kind = ContactWindowRegistry::WindowKind;
    // A key is the id, the category and the entry type. Category 1 with entry type 1 puts -1 in
    // place of the id, so 2001 and 2999 share one key. Entry type 2 means feedback in category 1
    // only: in category 2 it still gives the analysts' window.
    const struct {
        Contact contact;
        const char* key;
        Kind kind;
    } cases[] = {
        {MakeContact("4711", 1, 3), "4711_[1]_[3]", Kind::Chat},
        {MakeContact("2001", 1, 1), "-1_[1]_[1]", Kind::Chat},
        {MakeContact("2999", 1, 1), "-1_[1]_[1]", Kind::Chat},
        {MakeContact("4711", 1, 2), "4711_[1]_[2]", Kind::FeedBack},
        {MakeContact("3001", 2, 3), "3001_[2]_[3]", Kind::Analysts},
        {MakeContact("3001", 2, 2), "3001_[2]_[2]", Kind::Analysts},
        {MakeContact("4001", 3, 3), "4001_[3]_[3]", Kind::Chat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, ContactWindowRegistry::WindowKey(c.contact)) << c.key;
        EXPECT_EQ(c.kind, ContactWindowRegistry::KindFor(c.contact)) << c.key;
    }
}

TEST(ChatWindowTitle, GroupAndNameMakeTheTitle) {
    Contact staff = MakeContact("1001", 1, 3);
    staff.realName = "王五";
    EXPECT_EQ("与客服　王五　交谈中", ChatBaseTitle(staff));
    // For the hotline the contact's own name is passed over and a fixed one is shown.
    Contact hotline = MakeContact("2001", 1, 1);
    hotline.realName = "热线";
    EXPECT_EQ("与客服　73164客服　交谈中", ChatBaseTitle(hotline));
    Contact manager = MakeContact("4001", 3, 3);
    manager.realName = "赵六";
    EXPECT_EQ("与客户经理　赵六　交谈中", ChatBaseTitle(manager));
}

TEST(ChatFileRules, SizesExtensionsAndNames) {
    // The unit follows from the byte count, before rounding: 1048575 bytes are 1023.999 KB, shown
    // as 1024.00 KB, and one byte more starts the megabytes.
    const struct {
        long long bytes;
        const char* text;
    } sizes[] = {{0, "0 B"},          {1023, "1023 B"},       {1024, "1.00 KB"},
                 {1536, "1.50 KB"},   {1048575, "1024.00 KB"}, {1048576, "1.00 MB"},
                 {4194304, "4.00 MB"}};
    for (const auto& s : sizes) EXPECT_EQ(s.text, FormatFileSize(s.bytes)) << s.bytes;

    // The extension is what follows the last dot of the whole path, in lower case, and it is
    // refused only as a whole: js is, json is not.
    const struct {
        const char* path;
        const char* extension;
        bool refused;
    } files[] = {
        {"C:\\a\\Report.EXE", "exe", true},   {"C:\\a\\archive.tar.gz", "gz", false},
        {"C:\\a\\page.HTM", "htm", true},     {"C:\\a\\x.js", "js", true},
        {"C:\\a\\x.json", "json", false},     {"C:\\a\\noext", "", false},
        {"C:\\a.b\\noext", "b\\noext", false}, {"C:\\a\\x.Rb", "rb", true},
    };
    for (const auto& f : files) {
        EXPECT_EQ(f.extension, FileExtension(f.path)) << f.path;
        EXPECT_EQ(f.refused, IsRefusedExtension(FileExtension(f.path))) << f.path;
    }

    // A name longer than 15 characters loses its first 15, here 120620103000001; one of exactly 15
    // stays whole.
    EXPECT_EQ("报告.doc", ShownOfferName("120620103000001报告.doc"));
    EXPECT_EQ("0123456789", ShownOfferName("1234567890123450123456789"));
    EXPECT_EQ("123456789012345", ShownOfferName("123456789012345"));

    // The suffix goes in front of the extension. Without a dot, or with nothing before it, there
    // is no thumbnail path.
    EXPECT_EQ("C:\\img\\20120620_Thum.jpg", ThumbnailPath("C:\\img\\20120620.jpg"));
    EXPECT_EQ("", ThumbnailPath("C:\\img\\picture"));
    EXPECT_EQ("", ThumbnailPath(".jpg"));

    EXPECT_TRUE(IsProgramFile("C:\\recv\\setup.EXE"));
    EXPECT_TRUE(IsProgramFile("C:\\recv\\run.bat"));
    EXPECT_FALSE(IsProgramFile("C:\\recv\\report.doc"));
    // An ending in a folder's name does not count.
    EXPECT_FALSE(IsProgramFile("C:\\recv.exe\\report"));
}

TEST(ScreenCaptureRules, SavedSizes) {
    // A thumbnail fits into 300 by 200, keeps its proportions and is never enlarged. Fractions are
    // cut off, so 301x200 gives 200 * 300 / 301 = 199, but no side falls below 1: 700x1 becomes
    // 300x1. Without the thumbnail flag the size stays as it is.
    const struct {
        int w, h;
        bool thumbnail;
        LONG cx, cy;
    } cases[] = {
        {600, 300, true, 300, 150}, {200, 400, true, 100, 200},  {300, 200, true, 300, 200},
        {120, 80, true, 120, 80},   {600, 300, false, 600, 300}, {301, 200, true, 300, 199},
        {700, 1, true, 300, 1},     {1, 500, true, 1, 200},      {700, 1, false, 700, 1},
    };
    for (const auto& c : cases) {
        SIZE s = CaptureSaveSize(c.w, c.h, c.thumbnail);
        EXPECT_EQ(c.cx, s.cx) << c.w << "x" << c.h;
        EXPECT_EQ(c.cy, s.cy) << c.w << "x" << c.h;
    }
}

TEST(ScreenCaptureRules, SizeLabelPlacement) {
    const RECT screen = {0, 0, 1024, 768};
    // Above, the label's y is the top less 22 (200 gives 178); below, it is the bottom plus 2 (10
    // + 20 + 2 = 32). Inside, it is 2 in from the corner, and beside, 2 past the right edge (50 +
    // 60 + 2 = 112). On this screen x goes no further than 920 above or below.
    const struct {
        const char* name;
        int left, top, width, height;
        LONG x, y;
    } cases[] = {
        {"above", 100, 200, 300, 100, 100, 178},
        {"above, near the right edge", 950, 200, 60, 40, 920, 178},
        {"below a flat one near the top", 100, 10, 300, 20, 100, 32},
        {"below, near the right edge", 930, 10, 80, 20, 920, 32},
        {"inside a tall wide one", 100, 10, 300, 100, 102, 12},
        {"beside a tall narrow one on the left", 50, 10, 60, 100, 112, 12},
        {"before a tall narrow one further right", 400, 10, 60, 100, 308, 12},
    };
    for (const auto& c : cases) {
        POINT p = CaptureLabelPosition(c.left, c.top, c.width, c.height, screen);
        EXPECT_EQ(c.x, p.x) << c.name;
        EXPECT_EQ(c.y, p.y) << c.name;
    }
}

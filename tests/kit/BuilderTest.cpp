/*
 * Builds small layouts from XML text or files and checks what comes out: window attributes, fonts,
 * class defaults, classes supplied by a callback, rows built again from kept markup, and layouts
 * that give no root. Most tests hand the markup to a KitTestWindow, look controls up by name with
 * Find and read the parsed values back. The row test sets the static resource path before it loads
 * its file, since the layout is then named relative to that folder.
 */
#include <gtest/gtest.h>

#include "KitTestWindow.h"
#include "tests/support/TestSupport.h"

namespace {

class FriendListForTest : public CListUI {
public:
    // Lets a test tell that the object in the tree came from the callback and is not a stock list.
    std::string GetClass() const override { return "FriendListForTestUI"; }
};

TEST(Builder, WindowAttributesFontsAndDefaults) {
    // The window is asked for at 50 by 50 while the layout says 320 by 200, so the size check
    // below passes only if the size attribute is applied.
    KitTestWindow w(
        "<Window size=\"320,200\" caption=\"0,0,0,30\" sizebox=\"4,5,6,7\" roundcorner=\"5,6\" "
        "mininfo=\"200,100\">"
        "<Font name=\"宋体\" size=\"14\" bold=\"true\"/>"
        "<Font name=\"微软雅黑\" size=\"12\" default=\"true\"/>"
        "<Default name=\"Button\" value=\"textcolor=&quot;#FFFF0000&quot; height=&quot;22&quot;\"/>"
        "<VerticalLayout>"
        "<Button name=\"plain\" text=\"确定\"/>"
        "<Button name=\"own\" textcolor=\"#FF00FF00\" font=\"0\"/>"
        "</VerticalLayout></Window>",
        50, 50);
    SIZE init = w.pm.GetInitSize();
    EXPECT_EQ(320, init.cx);
    EXPECT_EQ(200, init.cy);
    RECT wr;
    ::GetWindowRect(w.GetHWND(), &wr);
    EXPECT_EQ(320, wr.right - wr.left) << "the window takes the layout's size";
    EXPECT_EQ(30, w.pm.GetCaptionRect().bottom);
    // Four-number attributes are read as left, top, right, bottom: 4,5,6,7 gives a left of 4 and a
    // bottom of 7.
    RECT box = w.pm.GetSizeBox();
    EXPECT_EQ(4, box.left);
    EXPECT_EQ(7, box.bottom);
    EXPECT_EQ(5, w.pm.GetRoundCorner().cx);
    EXPECT_EQ(6, w.pm.GetRoundCorner().cy);
    EXPECT_EQ(200, w.pm.GetMinInfo().cx);

    ASSERT_EQ(2, w.pm.GetFontCount());
    EXPECT_EQ("宋体", w.pm.GetFontInfo(0).face) << "layout texts become GBK";
    EXPECT_TRUE(w.pm.GetFontInfo(0).bold);
    EXPECT_EQ(14, w.pm.GetFontInfo(0).size);
    // Index -1 stands for the default font, here the second one because it carries default="true";
    // index 0 is the first Font element.
    EXPECT_EQ("微软雅黑", w.pm.GetFontInfo(-1).face);

    auto* plain = w.Find<CButtonUI>("plain");
    auto* own = w.Find<CButtonUI>("own");
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ("确定", plain->GetText());
    EXPECT_EQ(0xFFFF0000u, plain->GetTextColor()) << "class defaults apply";
    // The value of a Default element is itself a list of attributes, quoted with &quot;, and its
    // second entry has to take effect as well as its first.
    EXPECT_EQ(22, plain->GetFixedHeight());
    EXPECT_EQ(0xFF00FF00u, own->GetTextColor()) << "the element's own attribute wins";
    EXPECT_EQ(0, own->GetFont());
}

TEST(Builder, DefaultFontIsTheSubstitutedYaHei) {
    KitTestWindow w("<Label name=\"l\" text=\"x\"/>", 50, 50);
    HDC dc = ::GetDC(w.GetHWND());
    // The layout declares no font, so -1 gives the kit's own default. GetTextFaceW reports on the
    // font selected into the device context, hence the selection first.
    HGDIOBJ old = ::SelectObject(dc, w.pm.GetFont(-1));
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, old);
    ::ReleaseDC(w.GetHWND(), dc);
    EXPECT_EQ("微软雅黑", kit::ToAnsi(face));
}

TEST(Builder, CallbackMakesTheProgramsOwnClasses) {
    std::vector<std::string> asked;
    std::string layout =
        "<VerticalLayout><FriendList name=\"friends\"><ListLabelElement name=\"row\"/></FriendList>"
        "<Unknown name=\"nothing\"><Button name=\"lost\"/></Unknown>"
        "<Button name=\"kept\"/></VerticalLayout>";
    // The window's own callback is only in place once it is constructed, so
    // the layout is built again from there.
    class CallbackWindow : public KitTestWindow {
    public:
        CallbackWindow(const std::string& l, std::vector<std::string>* a)
            : KitTestWindow("<Control/>", 100, 100, false), asked(a) {
            // The base class has built only a bare Control; the root made here, with this object
            // as the callback, is attached in its place.
            CDialogBuilder b;
            pm.AttachDialog(b.Create(l, "", this, &pm));
        }
        // Notes the names in the order they are asked for. A null answer means that the element is
        // not built.
        CControlUI* CreateControl(const std::string& className) override {
            asked->push_back(className);
            if (className == "FriendList") return new FriendListForTest;
            return nullptr;
        }
        std::vector<std::string>* asked;
    };
    CallbackWindow cw(layout, &asked);
    // VerticalLayout, ListLabelElement and Button are absent because the kit makes them itself,
    // and each of the two unknown names is asked for once.
    EXPECT_EQ((std::vector<std::string>{"FriendList", "Unknown"}), asked)
        << "only names the kit does not know are asked";
    auto* friends = cw.Find<CListUI>("friends");
    ASSERT_NE(nullptr, friends);
    EXPECT_EQ("FriendListForTestUI", friends->GetClass());
    // The row nested in the markup was added to the callback's object just as to a stock list.
    EXPECT_EQ(1, friends->GetCount());
    EXPECT_EQ(nullptr, cw.Find("nothing"));
    EXPECT_EQ(nullptr, cw.Find("lost")) << "children of an unknown element are skipped";
    EXPECT_NE(nullptr, cw.Find("kept"));
}

TEST(Builder, KeptMarkupBuildsRowsAgain) {
    testsupport::TempDir dir("kitbuild");
    // The name is written as UTF-8 bytes; the nickname check below expects it converted to the
    // program's own text encoding.
    ASSERT_TRUE(testsupport::WriteFile(
        dir / "row.xml",
        "<ListContainerElement height=\"32\"><Label name=\"nickname\" text=\"\xE5\xBC\xA0\"/>"
        "<Button name=\"logo\"/></ListContainerElement>"));
    CPaintManagerUI::SetResourcePath(dir.path());
    KitTestWindow w("<List name=\"list\"/>", 200, 200);
    auto* list = w.Find<CListUI>("list");
    ASSERT_NE(nullptr, list);
    CDialogBuilder rows;
    // A new builder holds no markup. The first Create loads it, and only then can the overload
    // without a layout argument build anything.
    EXPECT_FALSE(rows.IsMarkupValid());
    CControlUI* first = rows.Create("row.xml", "", nullptr, &w.pm);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(rows.IsMarkupValid());
    // The file may go: later rows come from the kept markup.
    ::DeleteFileW(kit::ToWide(dir / "row.xml").c_str());
    CControlUI* second = rows.Create(nullptr, &w.pm);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ("ListContainerElementUI", second->GetClass());
    CControlUI* nick = w.pm.FindSubControlByName(second, "nickname");
    ASSERT_NE(nullptr, nick) << "a built row can be searched before it is added";
    EXPECT_EQ("张", nick->GetText());
    EXPECT_TRUE(list->Add(first));
    EXPECT_TRUE(list->Add(second));
    EXPECT_EQ(2, list->GetCount());
    // Both rows contain a control called nickname, so a search of the whole window is ambiguous;
    // FindSubControlByName stays inside the one row it is given.
    EXPECT_EQ(w.pm.FindSubControlByName(first, "nickname"), w.Find("nickname"))
        << "by name the first in the tree is found";
    EXPECT_EQ(32, second->GetFixedHeight());
}

TEST(Builder, MissingOrBrokenLayoutGivesNoRoot) {
    CPaintManagerUI::SetResourcePath("Z:\\no\\such\\folder");
    CDialogBuilder b;
    EXPECT_EQ(nullptr, b.Create("missing.xml"));
    EXPECT_FALSE(b.GetLastError().empty());
    // Text that begins with a tag is parsed as markup, not opened as a file. Here the Button is
    // not closed before its parent ends.
    EXPECT_EQ(nullptr, b.Create("<VerticalLayout><Button></VerticalLayout>"));
    EXPECT_EQ(nullptr, b.Create("<Window size=\"10,10\"><Font size=\"12\"/></Window>"))
        << "a window element without controls";
    // The window itself is still created when its layout cannot be loaded; lookups then find
    // nothing.
    KitTestWindow w("missing.xml", 50, 50);
    EXPECT_EQ(nullptr, w.pm.GetRoot());
    EXPECT_EQ(nullptr, w.Find("anything"));
    uitest::Pump();  // painting without a root must not fail
}

TEST(Builder, AttributesOfTheCommonControls) {
    KitTestWindow w(
        "<VerticalLayout>"
        "<Label name=\"l\" text=\"a\" textcolor=\"#FF123456\" align=\"right\" "
        "textpadding=\"1,2,3,4\" "
        "showhtml=\"true\" tooltip=\"tip\" userdata=\"ud\" bkcolor=\"#FF000000\" bordersize=\"1\" "
        "bordercolor=\"#FF00FF00\" enabled=\"false\" width=\"10\" minheight=\"3\" maxwidth=\"40\"/>"
        "<Option name=\"o\" group=\"g\" selected=\"true\"/>"
        "<Progress name=\"p\" min=\"10\" max=\"20\" value=\"15\"/>"
        "<Slider name=\"s\" max=\"255\" value=\"300\"/>"
        "<Edit name=\"e\" text=\"t\" password=\"true\" maxchar=\"8\"/>"
        "</VerticalLayout>",
        100, 300);
    auto* l = w.Find<CLabelUI>("l");
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(0xFF123456u, l->GetTextColor());
    // All three alignment flags are in the mask because DT_LEFT is 0: the comparison holds only
    // when DT_RIGHT is set and DT_CENTER is not.
    EXPECT_EQ((UINT)DT_RIGHT, l->GetTextStyle() & (DT_LEFT | DT_CENTER | DT_RIGHT));
    EXPECT_EQ(2, l->GetTextPadding().top);
    EXPECT_TRUE(l->IsShowHtml());
    EXPECT_EQ("tip", l->GetToolTip());
    EXPECT_EQ("ud", l->GetUserData());
    EXPECT_EQ(0xFF000000u, l->GetBkColor());
    EXPECT_EQ(1, l->GetBorderSize());
    EXPECT_FALSE(l->IsEnabled());
    // Disabling has to show in the state bits as well as through IsEnabled.
    EXPECT_NE(0u, l->GetState() & UISTATE_DISABLED);
    EXPECT_EQ(10, l->GetFixedWidth());
    EXPECT_EQ(3, l->GetMinHeight());
    EXPECT_EQ(40, l->GetMaxWidth());
    auto* o = w.Find<COptionUI>("o");
    ASSERT_NE(nullptr, o);
    EXPECT_TRUE(o->IsSelected());
    EXPECT_EQ("g", o->GetGroup());
    auto* p = w.Find<CProgressUI>("p");
    // The value is kept as given, 15, and not turned into the 50 percent it makes of the range 10
    // to 20.
    EXPECT_EQ(15, p->GetValue());
    // The layout asks for 300 against a maximum of 255.
    EXPECT_EQ(255, w.Find<CSliderUI>("s")->GetValue()) << "a value is held within min and max";
    auto* e = w.Find<CEditUI>("e");
    ASSERT_NE(nullptr, e);
    EXPECT_TRUE(e->IsPasswordMode());
    EXPECT_EQ("t", e->GetText());
    EXPECT_EQ(w.Count("selectchanged"), 0) << "the layout's selection notifies nobody";
}

}  // namespace

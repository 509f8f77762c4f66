/*
 * Hosts image rich edits in a real popup window, and lets tests drive and inspect them. A global
 * environment starts OLE and loads the configuration before the first test. Creating a host leads
 * to WM_CREATE, where the paint manager builds the layout and asks CreateControl for the rich edit
 * class; later messages go to the paint manager first and to the base window if it leaves them.
 * The free helpers work on a control's native side, and ObjectServerAbsent keeps the server's
 * module loaded from constructor to destructor.
 */
#include "RichEditHost.h"

#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "kit/UITest.h"
#include "tests/support/TestSupport.h"

namespace {

// OLE for the whole program, and the skin folder of the repo for the faces.
class OleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::OleInitialize(nullptr);
        AppContext::GetInstance().LoadConfiguration(testsupport::SourceDir());
    }
    void TearDown() override { ::OleUninitialize(); }
};

// The initializer runs before main, which is early enough for the test framework to pick the
// environment up. The framework owns the object and deletes it.
const auto* const oleEnvironment = ::testing::AddGlobalTestEnvironment(new OleEnvironment);

}  // namespace

// layout is set in the initializer list because WM_CREATE, handled while the window is being
// created, already reads it.
RichEditHost::RichEditHost(const std::string& text) : layout(text) {
    Create(nullptr, "rich edit test", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, 50, 50, 500, 360);
    // Lays the controls out at once, so that a test need not wait for the first paint.
    pm.UpdateLayout();
}

RichEditHost::~RichEditHost() {
    // Runs while pm is still alive, since members are destroyed after this body. The IsWindow
    // check covers a test that closed the window itself.
    if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
}

LRESULT RichEditHost::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        pm.Init(hwnd);
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(layout, "", this, &pm));
        pm.AddNotifier(this);
        return 0;
    }
    LRESULT r = 0;
    if (pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CControlUI* RichEditHost::CreateControl(const std::string& className) {
    // Null means that this callback does not make the class.
    return className == "ImageRichEdit" ? new CImageRichEditUI : nullptr;
}

CImageRichEditUI* RichEditHost::Edit(const std::string& name) {
    return dynamic_cast<CImageRichEditUI*>(pm.FindControl(name));
}

std::vector<long> ObjectPositions(CRichEditUI* edit) {
    std::vector<long> cps;
    IRichEditOle* ole = edit->GetRichEditOle();
    if (!ole) return cps;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
        REOBJECT reo = {};
        // GetObject checks the structure size, so it must be set before the call.
        reo.cbStruct = sizeof reo;
        // Without interfaces in the answer there is nothing to release for each object. A failure
        // ends the loop but still reaches the Release below.
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_NO_INTERFACES))) break;
        cps.push_back(reo.cp);
    }
    ole->Release();
    return cps;
}

bool TypeText(CRichEditUI* edit, const std::wstring& text) {
    // An upper limit, not the exact result: with 5 characters present and 3 typed, the length may
    // end at 8 or less.
    long expected = edit->GetTextLength() + (long)text.size();
    for (wchar_t c : text) ::PostMessageW(edit->GetNativeWindow(), WM_CHAR, c, 1);
    // Every character is taken once the queue is empty; a face conversion may
    // shorten the text meanwhile, so wait on the queue, then on the length.
    return uitest::PumpUntil([&] {
               MSG m;
               // PM_NOREMOVE leaves the characters in the queue, so this only looks whether any
               // are still waiting.
               return !::PeekMessageW(&m, edit->GetNativeWindow(), WM_CHAR, WM_CHAR, PM_NOREMOVE);
           }) &&
           edit->GetTextLength() <= expected;
}

std::string ObjectServerPath() { return testsupport::BinaryDir() + "\\bin\\VaraRichOle.dll"; }

ObjectServerAbsent::ObjectServerAbsent() {
    module = ::LoadLibraryA(ObjectServerPath().c_str());
    if (!module) return;
    auto unregister = (HRESULT(STDAPICALLTYPE*)())::GetProcAddress(module, "DllUnregisterServer");
    // Stays false when the module does not load, the export is missing or the call fails, so tests
    // should check ok() first.
    ok_ = unregister && SUCCEEDED(unregister());
}

ObjectServerAbsent::~ObjectServerAbsent() {
    if (!module) return;
    // Registers again whenever the module was loaded, even if unregistering had failed, so later
    // tests find the server.
    auto reg = (HRESULT(STDAPICALLTYPE*)())::GetProcAddress(module, "DllRegisterServer");
    if (reg) reg();
    ::FreeLibrary(module);
}

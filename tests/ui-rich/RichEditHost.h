#pragma once
// A kit window holding image rich edits ("ImageRichEdit" in its layout), the
// OLE set-up the control needs, and helpers to look at what it holds.
#include <string>
#include <vector>

#include "kit/UIlib.h"
#include "ui/ImageRichEdit.h"

class RichEditHost : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    explicit RichEditHost(const std::string& layout =
                              "<VerticalLayout><ImageRichEdit name=\"view\"/></VerticalLayout>");
    ~RichEditHost() override;
    const char* GetWindowClassName() const override { return "RichEditTestHost"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI&) override {}
    CControlUI* CreateControl(const std::string& className) override;

    CImageRichEditUI* Edit(const std::string& name = "view");

    CPaintManagerUI pm;
    std::string layout;
};

// Character positions of the embedded objects, in order.
std::vector<long> ObjectPositions(CRichEditUI* edit);
// Types the text into the control's window as keyboard characters and waits
// until the control has taken them all.
bool TypeText(CRichEditUI* edit, const std::wstring& text);

// Unregisters the stand-in object server for the life of the object.
class ObjectServerAbsent {
public:
    ObjectServerAbsent();
    ~ObjectServerAbsent();
    bool ok() const { return ok_; }

private:
    HMODULE module = nullptr;
    bool ok_ = false;
};

// The stand-in server's file in the build.
std::string ObjectServerPath();

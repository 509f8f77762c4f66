#pragma once
// The base of the windows with a send box: the user chooses the send key by
// the options "enterBtn", "ctrlEnterBtn" and "altSBtn", and only the chosen
// key sends.
#include "ui/WindowImplBase.h"

class CSendKeyWindow : public WindowImplBase {
public:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;

    virtual void SendContent() = 0;
    // Sends when the hot-key option of that name is selected.
    bool TrySendByHotKey(const char* name);
};

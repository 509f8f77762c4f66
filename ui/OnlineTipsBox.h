#pragma once
// The toast that rises in the bottom-right corner when a contact comes online,
// fades in, stays, fades out and closes by itself. Toasts stack in cells.
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

constexpr int kToastWidth = 220;
constexpr int kToastHeight = 125;
constexpr int kToastCellWidth = 221;
constexpr int kToastCellHeight = 126;
constexpr UINT kToastFadeTimer = 5000;

// The first free cell of a work area of this size: the rightmost column
// upwards from the bottom, then the next column to the left; 0,0 (or the left
// edge) when every cell is taken.
POINT FindFreeToastCell(int workWidth, int workHeight, const std::vector<POINT>& taken);

// One fade tick from `counter`: the new counter, the opacity to set (-1 to
// leave it) and whether the toast closes.
struct ToastFadeStep {
    int counter;
    int opacity;
    bool close;
};
ToastFadeStep NextToastFade(int counter);
// The counter after the mouse moved over the toast: a fade-out turns into the
// fade-in of the same opacity, a hold starts again.
int ToastCounterOnHover(int counter);

// "73164 客服" for the hotline entry, else the name after its role.
std::string OnlineToastText(int userCategory, int entryType, const std::string& realName);

class COnlineTipsBox : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    COnlineTipsBox(int userCategory, int entryType, std::string realName, std::string id, int x,
                   int y);

    const char* GetWindowClassName() const override { return "COnlineTipsBox"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "OnlineTipsBox.xml"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    int Receive(SkinChangedParam param) override;

    std::string skinImage;
    DWORD skinBkColor;
    int userCategory;
    int entryType;
    std::string realName;
    std::string id;
    int fadeCounter = 15;
    int x;
    int y;
};

// The open toasts in order of creation, and their lock.
extern std::list<COnlineTipsBox*> g_onlineToasts;
extern std::mutex g_onlineToastsLock;

void ShowOnlineTipsBox(HWND parent, int userCategory, int entryType, std::string realName,
                       std::string id);

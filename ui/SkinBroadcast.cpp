/*
 * Turns a broadcast skin into what a window shows: ReceiveSkinChange stores the new values in the
 * window's own fields, then passes them to ApplySkinBackground, which sets them on "bg".
 */
#include "ui/SkinBroadcast.h"

#include "kit/UIlib.h"

SkinObserver g_skinObserver;
std::string g_skinImage;
DWORD g_skinBkColor = 0;

std::string SkinImageAttribute(const std::string& image) {
    if (image.empty()) return "";
    return "file='" + image + "' corner='600,200,1,1'";
}

void ApplySkinBackground(CPaintManagerUI& manager, const std::string& skinImage,
                         DWORD skinBkColor) {
    CControlUI* bg = manager.FindControl("bg");
    if (!bg) return;
    // An empty attribute is set as well, so a colour skin replaces the previous image.
    bg->SetBkImage(SkinImageAttribute(skinImage));
    bg->SetBkColor(skinBkColor);
}

int ReceiveSkinChange(CPaintManagerUI& manager, const SkinChangedParam& param,
                      std::string& skinImage, DWORD& skinBkColor) {
    skinImage = param.bkImage;
    skinBkColor = param.bkColor;
    ApplySkinBackground(manager, skinImage, skinBkColor);
    return 1;
}

#pragma once
// Cuts a rectangle out of the screen as it was when the object was made: the
// window covers the screen, the user drags a selection and double-clicks to
// save it as a picture and a thumbnail; Esc takes a selection back or cancels.
#include <windows.h>

#include <string>

#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

class CScreenCapture : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    // Freezes the screen at once; the paths are reported into the two texts.
    CScreenCapture(std::string& pictureOut, std::string& thumbnailOut);
    ~CScreenCapture() override;

    const char* GetWindowClassName() const override { return "CScreenCapture"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "ScreenCapture.xml"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Notify(TNotifyUI&) override {}
    CControlUI* CreateControl(const std::string& className) override;
    void OnFinalMessage(HWND hwnd) override;

    void GrabDesktop(const std::string& path);
    void UpdateSelection();
    void ClearSelection();
    // False when nothing could be saved (an empty selection, a failed write).
    bool SaveSelection(const std::string& path, bool thumbnail);
    // Saves base.jpg and base_Thum.jpg; only when both are written are their
    // paths reported.
    void SaveAndReport(const std::string& base);

    int Left() const { return x1 < x2 ? x1 : x2; }
    int Top() const { return y1 < y2 ? y1 : y2; }
    int Width() const { return x2 > x1 ? x2 - x1 : x1 - x2; }
    int Height() const { return y2 > y1 ? y2 - y1 : y1 - y2; }

    CControlUI* screenTop = nullptr;
    CControlUI* screenLeft = nullptr;
    CControlUI* screenHeight = nullptr;
    CControlUI* screenWidth = nullptr;
    CControlUI* screenRight = nullptr;
    CControlUI* screenBottom = nullptr;
    CControlUI* screenLabel = nullptr;
    int captureState = 0;  // 0 nothing selected, 1 dragging, 2 selected
    RECT screenRect = {0, 0, 0, 0};
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string& pictureOut;
    std::string& thumbnailOut;
    HBITMAP desktopBitmap = nullptr;
};

// The size a picture of w x h is saved at: full size, or for a thumbnail
// within 300 x 200 keeping its proportions, at least 1 x 1; scale is the
// factor applied.
SIZE CaptureSaveSize(int w, int h, bool thumbnail, float* scale = nullptr);
// Where the size label of a selection goes (left, top of a 90 x 20 label).
POINT CaptureLabelPosition(int left, int top, int width, int height, const RECT& screen);
// `base`, or base_1, base_2 ... when a picture or thumbnail of that name
// exists already (two captures within the same second).
std::string UniqueCaptureBase(const std::string& base);
// The class id of the first GDI+ encoder for this MIME type and its index, -1 when none.
int FindImageEncoder(const wchar_t* mimeType, CLSID* clsid);

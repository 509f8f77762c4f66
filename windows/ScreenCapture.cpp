/*
 * Freezes the screen into a bitmap, lets the user drag a rectangle over it and writes that
 * rectangle as JPEG files. The constructor fills the bitmap, the skin's background control paints
 * from it, and the selection is later cut from it, so what changes on screen meanwhile never
 * shows. Mouse messages move captureState from 0 through 1 to 2 and set two opposite corners, from
 * which UpdateSelection lays out the controls. A double-click in state 2 saves the picture and
 * thumbnail and reports their paths. GDI+ must already be running when the object is made.
 */
#include "windows/ScreenCapture.h"

#include <gdiplus.h>

#include <cstdio>
#include <vector>

#include "core/AppContext.h"
#include "core/TextConv.h"

namespace {

// The layout's background: the screen as it was frozen.
class CFrozenScreenUI : public CVerticalLayoutUI {
public:
    // Keeps the address of the window's bitmap handle and reads it at each paint. The window owns
    // the bitmap, so this control never deletes it.
    explicit CFrozenScreenUI(HBITMAP* bitmap) : bitmap(bitmap) {}
    std::string GetClass() const override { return "FrozenScreenUI"; }
    void PaintBkImage(HDC hdc) override {
        if (!*bitmap) return;
        HDC source = ::CreateCompatibleDC(hdc);
        // A bitmap can be selected into only one device context at a time, so it is taken out
        // again below, before the context is deleted.
        HGDIOBJ old = ::SelectObject(source, *bitmap);
        const RECT& rc = GetPos();
        ::BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, source, rc.left,
                 rc.top, SRCCOPY);
        ::SelectObject(source, old);
        ::DeleteDC(source);
    }

private:
    HBITMAP* bitmap;
};

// False when no encoder handles the MIME type or the write fails.
bool SaveWithQuality(Gdiplus::Bitmap& picture, const std::string& path, const wchar_t* mime) {
    CLSID encoder;
    if (FindImageEncoder(mime, &encoder) < 0) return false;
    ULONG quality = 100;
    Gdiplus::EncoderParameters parameters;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    // GDI+ gets only a pointer to the value, so quality has to live until Save returns.
    parameters.Parameter[0].Value = &quality;
    const std::wstring wide = AnsiToWide(path);
    return picture.Save(wide.c_str(), &encoder, &parameters) == Gdiplus::Ok;
}

}  // namespace

int FindImageEncoder(const wchar_t* mimeType, CLSID* clsid) {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return -1;
    // The buffer is larger than count records, because the strings the records point to lie behind
    // them. It must therefore outlive the comparisons below.
    std::vector<BYTE> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return -1;
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType && wcscmp(encoders[i].MimeType, mimeType) == 0) {
            if (clsid) *clsid = encoders[i].Clsid;
            return (int)i;
        }
    }
    return -1;
}

// The side that exceeds its limit by the larger ratio decides the factor. For 1200 x 400 the
// ratios are 4 and 2, so the factor is 0.25 and the size 300 x 100; 400 x 800 becomes 100 x 200.
// Smaller pictures are never enlarged.
SIZE CaptureSaveSize(int w, int h, bool thumbnail, float* scale) {
    float factor = 1;
    if (thumbnail && (w > 300 || h > 200)) {
        if ((double)w / 300 > (double)h / 200) {
            factor = 300.0f / w;
            h = h * 300 / w;
            w = 300;
        } else {
            factor = 200.0f / h;
            w = w * 200 / h;
            h = 200;
        }
        // A thin strip would round to no pixel, and a picture of no size
        // cannot be saved: the whole capture would be lost.
        if (w < 1) w = 1;
        // A 1000 x 2 strip gives 2 * 300 / 1000 = 0 in integer arithmetic and is raised to 1 here.
        if (h < 1) h = 1;
    }
    if (scale) *scale = factor;
    return SIZE{w, h};
}

POINT CaptureLabelPosition(int left, int top, int width, int height, const RECT& screen) {
    // Close to the right screen edge the 90 wide label is aligned with the selection's right side.
    // On a 1920 wide screen, left 1850 and width 60 give x = 1820, so the label ends at 1910.
    const int besideX = screen.right - left <= 100 ? left + width - 90 : left;
    if (top > 30) return POINT{besideX, top - 22};
    if (height < 30) return POINT{besideX, top + height + 2};
    // A tall selection near the top leaves no room above, so the label goes inside if the width
    // allows, else to the right of it, or to the left once 92 pixels fit there reasonably (left
    // above 70).
    const int x = width > 100 ? left + 2 : left <= 70 ? left + width + 2 : left - 92;
    return POINT{x, top + 2};
}

// Both strings are held by reference and written on a successful save, so they must outlive this
// window. The grab happens before the window is created, which keeps the window itself out of the
// picture.
CScreenCapture::CScreenCapture(std::string& picture, std::string& thumbnail)
    : pictureOut(picture), thumbnailOut(thumbnail) {
    GrabDesktop(AppContext::GetInstance().GetScreenCaptureTempPath());
}

CScreenCapture::~CScreenCapture() {
    if (desktopBitmap) ::DeleteObject(desktopBitmap);
}

CControlUI* CScreenCapture::CreateControl(const std::string& className) {
    return className == "FrozenScreen" ? new CFrozenScreenUI(&desktopBitmap) : nullptr;
}

std::string CScreenCapture::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

// The object deletes itself here, so it must come from new, and nothing may use it after its
// window is gone.
void CScreenCapture::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

// The qualified call goes straight to the CWindowWnd version, past the HandleMessage override of
// this class.
LRESULT CScreenCapture::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    handled = true;
    return 0;
}

void CScreenCapture::GrabDesktop(const std::string& path) {
    HDC screen = ::GetDC(nullptr);
    const int width = ::GetDeviceCaps(screen, HORZRES);
    const int height = ::GetDeviceCaps(screen, VERTRES);
    desktopBitmap = ::CreateCompatibleBitmap(screen, width, height);
    HDC memory = ::CreateCompatibleDC(screen);
    // The bitmap must be out of the memory context before GDI+ wraps it further down.
    HGDIOBJ old = ::SelectObject(memory, desktopBitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    Gdiplus::Bitmap frozen(desktopBitmap, nullptr);
    Gdiplus::Bitmap copy(width, height, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object, and with it any pending drawing, before the
        // copy is saved.
        Gdiplus::Graphics graphics(&copy);
        graphics.DrawImage(&frozen, 0, 0, width, height);
    }
    // Selections are cut from desktopBitmap, not from this file, so they do not depend on this
    // write.
    SaveWithQuality(copy, path, L"image/bmp");
}

LRESULT CScreenCapture::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const int x = LOWORD(lParam);
    const int y = HIWORD(lParam);
    switch (uMsg) {
        case WM_LBUTTONDOWN:
            // In state 2 a new press is ignored, so the first click of the saving double-click
            // leaves the selection as it is.
            if (captureState == 0) {
                x1 = x2 = x;
                y1 = y2 = y;
                UpdateSelection();
                captureState = 1;
            }
            break;
        case WM_MOUSEMOVE:
            if (captureState == 1) {
                x2 = x;
                y2 = y;
                UpdateSelection();
            }
            break;
        case WM_LBUTTONUP:
            if (captureState == 1) {
                // The state is set first because ClearSelection puts it back to 0; the other way
                // round an empty selection would count as finished.
                captureState = 2;
                // A click without a drag selects nothing: start again.
                if (Width() == 0 || Height() == 0) ClearSelection();
            }
            break;
        case WM_LBUTTONDBLCLK:
            if (captureState == 2) {
                // The window closes whether or not saving worked; after a failure the caller's
                // strings are unchanged.
                SaveAndReport(UniqueCaptureBase(AppContext::GetInstance().MakeScreenshotPath()));
                Close(1);
            }
            break;
        default:
            break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CScreenCapture::InitWindow() {
    ::GetWindowRect(::GetDesktopWindow(), &screenRect);
    ResizeClient(screenRect.right, screenRect.bottom);
    SetIcon(133);
    // Any of these may be missing from the skin; UpdateSelection tests each before use.
    screenTop = paintManager.FindControl("screen_Top");
    screenLeft = paintManager.FindControl("screen_Left");
    screenHeight = paintManager.FindControl("screen_Height");
    screenWidth = paintManager.FindControl("screen_Width");
    screenRight = paintManager.FindControl("screen_Right");
    screenBottom = paintManager.FindControl("screen_Bottom");
    screenLabel = paintManager.FindControl("screenLabel");
}

LRESULT CScreenCapture::ResponseDefaultKeyEvent(WPARAM key) {
    if (key == VK_RETURN) return 0;
    if (key != VK_ESCAPE) return 0;
    if (captureState == 0) {
        Close(1);
        return 1;
    }
    // Esc during a drag also ends it: with the state back at 0, the later button release does
    // nothing.
    ClearSelection();
    return 1;
}

void CScreenCapture::ClearSelection() {
    x1 = y1 = x2 = y2 = 0;
    UpdateSelection();
    captureState = 0;
}

void CScreenCapture::SaveAndReport(const std::string& base) {
    const std::string picture = base + ".jpg", thumbnail = base + "_Thum.jpg";
    // The thumbnail is tried only after the picture was written, and both names are deleted if
    // either fails.
    if (SaveSelection(picture, false) && SaveSelection(thumbnail, true)) {
        pictureOut = picture;
        thumbnailOut = thumbnail;
        return;
    }
    // Half a screenshot is none: the chat window gets no path.
    ::DeleteFileA(picture.c_str());
    ::DeleteFileA(thumbnail.c_str());
}

void CScreenCapture::UpdateSelection() {
    // The corners may come in any order: a drag from (500,400) to (200,100) gives left 200, top
    // 100 and 300 x 300.
    const int left = Left(), top = Top(), width = Width(), height = Height();
    if (screenTop) {
        screenTop->SetFixedHeight(top);
        screenTop->SetVisible(top != 0);
    }
    if (screenLeft) {
        screenLeft->SetFixedWidth(left);
        screenLeft->SetVisible(left != 0);
    }
    if (screenHeight) screenHeight->SetFixedHeight(height);
    if (screenWidth) screenWidth->SetFixedWidth(width);
    if (screenBottom) screenBottom->SetVisible(top + height < screenRect.bottom);
    if (screenRight) screenRight->SetVisible(left + width < screenRect.right);
    if (width == 0 || height == 0) {
        if (screenWidth) screenWidth->SetVisible(false);
        if (screenLabel) screenLabel->SetVisible(false);
        return;
    }
    if (screenWidth) screenWidth->SetVisible(true);
    if (!screenLabel) return;
    screenLabel->SetVisible(true);
    const POINT at = CaptureLabelPosition(left, top, width, height, screenRect);
    screenLabel->SetFloatPos(RECT{at.x, at.y, at.x + 90, at.y + 20});
    char text[48];
    std::snprintf(text, sizeof text, "%d × %d", width, height);
    screenLabel->SetText(text);
}

bool CScreenCapture::SaveSelection(const std::string& path, bool thumbnail) {
    float scale = 1;
    const SIZE size = CaptureSaveSize(Width(), Height(), thumbnail, &scale);
    // An empty selection keeps its zero size in the full picture and stops here.
    if (size.cx <= 0 || size.cy <= 0 || !desktopBitmap) return false;
    Gdiplus::Bitmap picture(size.cx, size.cy, PixelFormat32bppARGB);
    Gdiplus::Bitmap frozen(desktopBitmap, nullptr);
    {
        Gdiplus::Graphics graphics(&picture);
        graphics.TranslateTransform((Gdiplus::REAL)-Left(), (Gdiplus::REAL)-Top());
        // Appending makes the scaling follow the shift. With the selection at (200,100) and scale
        // 0.25, screen point (600,300) lands on (100,50); scaling first would leave the offset
        // unscaled.
        if (thumbnail) graphics.ScaleTransform(scale, scale, Gdiplus::MatrixOrderAppend);
        graphics.DrawImage(&frozen, 0, 0, (INT)screenRect.right, (INT)screenRect.bottom);
    }
    return SaveWithQuality(picture, path, L"image/jpeg");
}

std::string UniqueCaptureBase(const std::string& base) {
    // Either file alone makes a name taken: with shot.jpg and shot_1_Thum.jpg present, the result
    // is shot_2. Nothing is created, so the name is not reserved.
    auto taken = [](const std::string& name) {
        return ::GetFileAttributesA((name + ".jpg").c_str()) != INVALID_FILE_ATTRIBUTES ||
               ::GetFileAttributesA((name + "_Thum.jpg").c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    std::string name = base;
    for (int n = 1; taken(name); ++n) name = base + "_" + std::to_string(n);
    return name;
}

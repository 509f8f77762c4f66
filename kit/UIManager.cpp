#include "kit/UIManager.h"

#include <commctrl.h>
#include <objidl.h>
#include <wincodec.h>

#include <algorithm>
#include <memory>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "kit/UIContainer.h"
#include "kit/UIControl.h"
#include "kit/UIEdit.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"

namespace {

// These messages are posted, not sent, so MessageHandler sees them only after the code that asked
// for them has returned to a message loop.
const UINT WM_KIT_NOTIFY = WM_APP + 0x3A1;
const UINT WM_KIT_LAYOUT = WM_APP + 0x3A2;
const UINT WM_KIT_WINDOWINIT = WM_APP + 0x3A3;

HINSTANCE g_instance = nullptr;
std::string g_resourcePath;
// Not owned: Init adds a manager once, its destructor takes it out, and FromWindow searches here.
std::vector<CPaintManagerUI*> g_managers;
// Owns the images under their full path plus any mask suffix. Pointers handed out by GetImage stay
// good until Term.
std::map<std::string, TImageInfo*> g_images;
ULONG_PTR g_gdiplusToken = 0;

void EnsureGdiplus() {
    // A nonzero token means GDI+ is running. Term sets it back to 0, so a later decode starts it
    // again.
    if (g_gdiplusToken) return;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
}

bool IsAbsolutePath(const std::string& p) {
    // Both "C:\skin\a.png" and "\skin\a.png" count as absolute; "skin\a.png" does not and gets the
    // resource path in front.
    return (p.size() > 1 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

std::string ReadWholeFile(const std::string& path) {
    std::wstring w = kit::ToWide(path);
    HANDLE f = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file, an empty one and a failed read all give an empty string, which DecodeImage
    // treats as no image.
    if (f == INVALID_HANDLE_VALUE) return std::string();
    std::string data;
    DWORD size = ::GetFileSize(f, nullptr);
    if (size != INVALID_FILE_SIZE && size > 0) {
        data.resize(size);
        DWORD got = 0;
        if (!::ReadFile(f, &data[0], size, &got, nullptr)) got = 0;
        // Cut to what was really read, so a short read leaves no zero bytes at the end.
        data.resize(got);
    }
    ::CloseHandle(f);
    return data;
}

// The imaging component's factory and the classes of the decoders the skin's
// files need, made at the first image and kept: under Wine a GDI+ bitmap costs
// ~10 ms before its first pixel (it looks its decoder up in the registry each
// time, and converts pixel by pixel; 65 ms for the 1000 x 700 skin), the
// imaging component ~0.3 ms (1-2 ms when it has to find the decoder). The GUI
// thread keeps one set; a thread decoding ahead of it makes its own.
struct KnownFormat {
    const char* signature;
    size_t length;
    const CLSID* clsid;
};
const KnownFormat kKnownFormats[] = {
    {"\x89PNG\r\n\x1a\n", 8, &CLSID_WICPngDecoder},
    {"GIF8", 4, &CLSID_WICGifDecoder},
    {"BM", 2, &CLSID_WICBmpDecoder},
    {"\xFF\xD8\xFF", 3, &CLSID_WICJpegDecoder},
};
constexpr size_t kKnownFormatCount = sizeof kKnownFormats / sizeof kKnownFormats[0];

// Holds COM pointers for one thread's decoding. Release must run while COM is still up on that
// thread; afterwards the session can be used again, because `tried` is cleared too.
struct WicSession {
    IWICImagingFactory* factory = nullptr;
    bool tried = false;
    IClassFactory* made[kKnownFormatCount] = {};

    IWICImagingFactory* Factory() {
        // A failure is remembered, so a machine without the component is asked only once. A
        // missing COM start is the exception and is tried again at the next image.
        if (!tried) {
            HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, (void**)&factory);
            // Without COM on this thread GDI+ decodes, until COM is there.
            tried = hr != CO_E_NOTINITIALIZED;
            if (FAILED(hr)) factory = nullptr;
        }
        return factory;
    }

    // A decoder for the bytes from a kept class, or null (the factory then looks).
    IWICBitmapDecoder* DecoderFor(const std::string& bytes) {
        for (size_t i = 0; i < kKnownFormatCount; ++i) {
            const KnownFormat& f = kKnownFormats[i];
            // Compares only the leading bytes. Data shorter than the signature cannot match, as
            // compare also looks at the length.
            if (bytes.compare(0, f.length, f.signature, f.length) != 0) continue;
            // The class object is fetched at the first file of its format and kept for the later
            // ones. If it cannot be had, the result is null and the next file of that format tries
            // again.
            if (!made[i] && FAILED(::CoGetClassObject(*f.clsid, CLSCTX_INPROC_SERVER, nullptr,
                                                      IID_IClassFactory, (void**)&made[i])))
                made[i] = nullptr;
            IWICBitmapDecoder* decoder = nullptr;
            if (made[i] &&
                FAILED(made[i]->CreateInstance(nullptr, IID_IWICBitmapDecoder, (void**)&decoder)))
                decoder = nullptr;
            return decoder;
        }
        return nullptr;
    }

    void Release() {
        for (IClassFactory*& c : made) {
            if (c) c->Release();
            c = nullptr;
        }
        if (factory) factory->Release();
        factory = nullptr;
        tried = false;
    }
};

WicSession g_wic;

// Releases its pointer when the scope ends, which lets DecodeWithWic return early at any step.
// operator& gives the address of the inner pointer for calls that fill it in, so it must still be
// null then, or the old reference would be lost.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// The first frame as top-down premultiplied BGRA into a new DIB; null when the
// imaging component cannot read the bytes.
HBITMAP DecodeWithWic(WicSession& wic, const std::string& bytes, int& w, int& h, void*& bits) {
    IWICImagingFactory* factory = wic.Factory();
    if (!factory || bytes.size() > 0x7FFFFFFF) return nullptr;
    Com<IWICStream> stream;
    // The stream reads straight from `bytes` without copying, so the string has to outlive the
    // stream and the decoder built on it.
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), (DWORD)bytes.size())))
        return nullptr;
    Com<IWICBitmapDecoder> decoder;
    // The returned reference is handed to the wrapper directly. When a kept class gave a decoder
    // but it cannot start on this stream, the function gives up instead of asking the factory.
    decoder.p = wic.DecoderFor(bytes);
    if (decoder.p && FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)))
        return nullptr;
    if (!decoder.p && FAILED(factory->CreateDecoderFromStream(
                          stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
        return nullptr;
    Com<IWICBitmapFrameDecode> frame;
    UINT fw = 0, fh = 0;
    WICPixelFormatGUID format = {};
    // Past 16 M pixels (64 MB) GDI+ may try.
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&fw, &fh)) || !fw || !fh ||
        (unsigned long long)fw * fh > 0x1000000 || FAILED(frame->GetPixelFormat(&format)))
        return nullptr;
    // Opaque pixels are widened here: Wine's converter takes 5-7 ms for the
    // 1000 x 700 skin, this loop ~1 ms.
    const bool bgr24 = IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) != 0;
    const bool bgr32 = IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) != 0;
    Com<IWICFormatConverter> converter;
    // Other formats, including those with transparency, go through the converter, whose output is
    // already premultiplied and needs no pass of its own.
    if (!bgr24 && !bgr32 &&
        (FAILED(factory->CreateFormatConverter(&converter)) ||
         FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA,
                                      WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))))
        return nullptr;
    HBITMAP dib = render::CreateDib32(nullptr, (int)fw, (int)fh, &bits);
    if (!dib) return nullptr;
    BYTE* out = static_cast<BYTE*>(bits);
    const size_t pixels = (size_t)fw * fh;
    bool copied;
    if (bgr24) {
        // Rows are requested with a stride of exactly fw * 3, so pixels lie without gaps: pixel 2
        // sits at bytes 6 to 8 and goes to bytes 8 to 11 of the DIB, with alpha 255 at byte 11.
        std::vector<BYTE> packed(pixels * 3);
        copied = SUCCEEDED(frame->CopyPixels(nullptr, fw * 3, (UINT)packed.size(), packed.data()));
        for (size_t i = 0; copied && i < pixels; ++i) {
            out[i * 4] = packed[i * 3];
            out[i * 4 + 1] = packed[i * 3 + 1];
            out[i * 4 + 2] = packed[i * 3 + 2];
            out[i * 4 + 3] = 255;
        }
    } else if (bgr32) {
        // The fourth byte of these pixels means nothing.
        copied = SUCCEEDED(frame->CopyPixels(nullptr, fw * 4, (UINT)(pixels * 4), out));
        for (size_t i = 0; copied && i < pixels; ++i) out[i * 4 + 3] = 255;
    } else {
        copied = SUCCEEDED(converter->CopyPixels(nullptr, fw * 4, (UINT)(pixels * 4), out));
    }
    if (!copied) {
        ::DeleteObject(dib);
        return nullptr;
    }
    // The size is written only on success, so a failed attempt leaves the caller's zeros for the
    // next decoder.
    w = (int)fw;
    h = (int)fh;
    return dib;
}

HBITMAP DecodeWithGdiplus(const std::string& bytes, int& w, int& h, void*& bits) {
    EnsureGdiplus();
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!mem) return nullptr;
    memcpy(::GlobalLock(mem), bytes.data(), bytes.size());
    ::GlobalUnlock(mem);
    IStream* stream = nullptr;
    // TRUE makes the stream own the memory: after success the final Release frees it, and only the
    // failure path frees it by hand.
    if (::CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
        ::GlobalFree(mem);
        return nullptr;
    }
    HBITMAP dib = nullptr;
    {
        // The bitmap reads from the stream, so its scope closes before the stream is released
        // below.
        Gdiplus::Bitmap bmp(stream);
        if (bmp.GetLastStatus() == Gdiplus::Ok && bmp.GetWidth() > 0 && bmp.GetHeight() > 0) {
            w = (int)bmp.GetWidth();
            h = (int)bmp.GetHeight();
            dib = render::CreateDib32(nullptr, w, h, &bits);
            Gdiplus::BitmapData data;
            Gdiplus::Rect all(0, 0, w, h);
            if (dib && bmp.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB,
                                    &data) == Gdiplus::Ok) {
                // Copied row by row, because the stride of the locked data need not equal w * 4.
                // The locked format is premultiplied, like the output of the other decoder.
                for (int y = 0; y < h; ++y)
                    memcpy(static_cast<BYTE*>(bits) + y * w * 4,
                           static_cast<const BYTE*>(data.Scan0) + y * data.Stride, w * 4);
                bmp.UnlockBits(&data);
            } else if (dib) {
                ::DeleteObject(dib);
                dib = nullptr;
            }
        }
    }
    stream->Release();
    return dib;
}

// Decodes an image file into a top-down premultiplied 32-bit DIB.
TImageInfo* DecodeImage(const std::string& path, DWORD mask, kit::ImageDecoder how,
                        WicSession& wic = g_wic) {
    // Without a fixed choice the imaging component goes first and GDI+ takes what it could not
    // read. The caller owns the result; null means that the file was unreadable or that no
    // permitted decoder managed it.
    std::string bytes = ReadWholeFile(path);
    if (bytes.empty()) return nullptr;
    int w = 0, h = 0;
    void* bits = nullptr;
    HBITMAP dib =
        how == kit::ImageDecoder::Gdiplus ? nullptr : DecodeWithWic(wic, bytes, w, h, bits);
    if (!dib && how != kit::ImageDecoder::Wic) dib = DecodeWithGdiplus(bytes, w, h, bits);
    if (!dib) return nullptr;
    bool alpha = false;
    BYTE* p = static_cast<BYTE*>(bits);
    for (int i = 0; i < w * h; ++i, p += 4) {
        // The mask is red, green, blue from the high byte down, while pixels are stored blue
        // first. With mask FF00FF an opaque pixel of bytes FF 00 FF becomes four zeros and marks
        // the image as having alpha. Mask 0 means no masking, and pixels that are partly
        // transparent are left alone.
        if (mask && p[3] == 255 &&
            RGB(p[2], p[1], p[0]) == RGB((mask >> 16) & 0xFF, (mask >> 8) & 0xFF, mask & 0xFF))
            p[0] = p[1] = p[2] = p[3] = 0;
        if (p[3] != 255) alpha = true;
    }
    auto* info = new TImageInfo;
    info->bitmap = dib;
    info->width = w;
    info->height = h;
    info->alpha = alpha;
    return info;
}

void FreeImage(TImageInfo* info) {
    if (!info) return;
    ::DeleteObject(info->bitmap);
    delete info;
}

// Images decoded one after another on a thread of their own while the GUI
// thread goes on (PrefetchImages); only the GUI thread starts, waits for and
// frees them.
class PrefetchedImages {
public:
    explicit PrefetchedImages(std::vector<std::string> paths)
        : paths(std::move(paths)), results(this->paths.size(), nullptr) {
        thread = ::CreateThread(nullptr, 0, &PrefetchedImages::Run, this, 0, nullptr);
    }
    PrefetchedImages(const PrefetchedImages&) = delete;
    PrefetchedImages& operator=(const PrefetchedImages&) = delete;
    ~PrefetchedImages() {
        Wait();
        for (TImageInfo* info : results) FreeImage(info);
    }

    bool Started() const { return thread != nullptr; }

    // Waits for the thread; the image of that path (the caller's from now
    // on), or null.
    TImageInfo* Take(const std::string& path) {
        Wait();
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path) std::swap(results[i], taken);
        TImageInfo* image = taken;
        taken = nullptr;
        return image;
    }

private:
    void Wait() {
        if (!thread) return;
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
        thread = nullptr;
    }

    static DWORD WINAPI Run(void* self) {
        auto* job = static_cast<PrefetchedImages*>(self);
        HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        WicSession wic;
        // Only the imaging component here: what it cannot read the GUI thread
        // decodes again, GDI+ included.
        for (size_t i = 0; i < job->paths.size(); ++i)
            job->results[i] = DecodeImage(job->paths[i], 0, kit::ImageDecoder::Wic, wic);
        wic.Release();
        if (SUCCEEDED(com)) ::CoUninitialize();
        return 0;
    }

    std::vector<std::string> paths;
    std::vector<TImageInfo*> results;
    TImageInfo* taken = nullptr;
    HANDLE thread = nullptr;
};

std::map<std::string, std::shared_ptr<PrefetchedImages>> g_prefetching;

// Searches depth first and returns the first match in item order. A hidden or disabled control
// hides its whole subtree from the search. `key` must be upper case, as only the control's letter
// is converted here.
CControlUI* FindShortcut(CControlUI* c, char key) {
    if (!c || !c->IsOwnVisible() || !c->IsEnabled()) return nullptr;
    if (c->GetShortcut() && toupper((unsigned char)c->GetShortcut()) == key) return c;
    if (auto* cont = dynamic_cast<IContainerUI*>(c))
        for (int i = 0; i < cont->GetCount(); ++i)
            if (CControlUI* f = FindShortcut(cont->GetItemAt(i), key)) return f;
    return nullptr;
}

// Sets each native host to the position it already has, so that its real child window follows the
// layout.
void SyncNatives(CControlUI* c) {
    if (!c) return;
    if (auto* host = dynamic_cast<CNativeHostUI*>(c)) {
        host->SetPos(host->GetPos());
        return;
    }
    if (auto* cont = dynamic_cast<IContainerUI*>(c))
        for (int i = 0; i < cont->GetCount(); ++i) SyncNatives(cont->GetItemAt(i));
}

}  // namespace

// One back buffer for every window that a thread paints (they paint one at a
// time), as large as the largest of them, instead of one kept by each window
// at its size (~1.4 MB a chat window). Each paint fills what it shows anew.
struct BackBuffer {
    HBITMAP bitmap = nullptr;
    SIZE size = {0, 0};
    ~BackBuffer() {
        if (bitmap) ::DeleteObject(bitmap);
    }
};
static thread_local BackBuffer t_backBuffer;

static HBITMAP BackBufferFor(HDC dc, int w, int h) {
    BackBuffer& b = t_backBuffer;
    if (!b.bitmap || b.size.cx < w || b.size.cy < h) {
        SIZE size = {std::max<LONG>(w, b.size.cx), std::max<LONG>(h, b.size.cy)};
        if (b.bitmap) ::DeleteObject(b.bitmap);
        void* bits = nullptr;
        b.bitmap = render::CreateDib32(dc, size.cx, size.cy, &bits);
        b.size = b.bitmap ? size : SIZE{0, 0};
    }
    return b.bitmap;
}

// A window gone may have been the largest: the next paint makes the buffer
// at the size of the windows left.
static void DropBackBuffer() {
    BackBuffer& b = t_backBuffer;
    if (b.bitmap) ::DeleteObject(b.bitmap);
    b = BackBuffer{};
}

// Tells code that called out whether the manager still exists afterwards.
static std::map<const CPaintManagerUI*, std::shared_ptr<bool>> g_alive;

// Callers take the flag on entry, while the manager exists, and test their own copy after calling
// out. The copy outlives the manager; the destructor sets it to false and drops the map entry, so
// a new manager at the same address gets a fresh flag.
static std::shared_ptr<bool> AliveFlag(const CPaintManagerUI* m) {
    auto it = g_alive.find(m);
    if (it != g_alive.end()) return it->second;
    auto f = std::make_shared<bool>(true);
    g_alive[m] = f;
    return f;
}

CPaintManagerUI::CPaintManagerUI() {
    defaultFont.face = "微软雅黑";
    defaultFont.size = 12;
    AliveFlag(this);
}

CPaintManagerUI::~CPaintManagerUI() {
    RemoveAllTimers();
    CControlUI* r = root;
    root = nullptr;
    delete r;
    focus = hot = clicked = nullptr;
    for (TFontInfo& f : fonts)
        if (f.font) ::DeleteObject(f.font);
    if (defaultFont.font) ::DeleteObject(defaultFont.font);
    if (toolTipWindow) ::DestroyWindow(toolTipWindow);
    if (paintDC && paintWindow) ::ReleaseDC(paintWindow, paintDC);
    DropBackBuffer();
    g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
    auto it = g_alive.find(this);
    if (it != g_alive.end()) {
        *it->second = false;
        g_alive.erase(it);
    }
}

void CPaintManagerUI::Init(HWND window) {
    // A second call moves the manager to another window: the old device context is given back
    // first, and the registration stays single.
    if (paintDC && paintWindow) ::ReleaseDC(paintWindow, paintDC);
    paintWindow = window;
    paintDC = window ? ::GetDC(window) : nullptr;
    if (std::find(g_managers.begin(), g_managers.end(), this) == g_managers.end())
        g_managers.push_back(this);
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND window) {
    // The extra test on `window` keeps a manager without a window from matching a null handle.
    for (CPaintManagerUI* m : g_managers)
        if (m->paintWindow == window && window) return m;
    return nullptr;
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() {
    return g_instance ? g_instance : ::GetModuleHandleW(nullptr);
}

std::string CPaintManagerUI::GetInstancePath() {
    wchar_t buf[MAX_PATH] = {};
    ::GetModuleFileNameW(GetInstance(), buf, MAX_PATH);
    std::wstring p = buf;
    size_t slash = p.find_last_of(L"\\/");
    // The separator is kept, so "C:\app\tool.exe" gives "C:\app\" and a file name can be appended
    // directly.
    if (slash != std::wstring::npos) p.resize(slash + 1);
    return kit::ToAnsi(p);
}

void CPaintManagerUI::SetResourcePath(const std::string& path) {
    g_resourcePath = path;
    // ResolvePath simply joins path and file name, so a separator is guaranteed here. An empty
    // path stays empty and leaves names relative to the current directory.
    if (!g_resourcePath.empty() && g_resourcePath.back() != '\\' && g_resourcePath.back() != '/')
        g_resourcePath += '\\';
}

const std::string& CPaintManagerUI::GetResourcePath() { return g_resourcePath; }

void CPaintManagerUI::MessageLoop() {
    MSG msg;
    // Stops at WM_QUIT, where GetMessageW gives 0, and also on its error value -1, which a plain
    // test for nonzero would loop on.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

bool CPaintManagerUI::PumpPendingMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is posted again because this pump may run inside another loop, which
        // must see it to end as well. False tells the caller to stop waiting.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage((int)msg.wParam);
            return false;
        }
        if (!TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

bool CPaintManagerUI::TranslateMessage(const MSG* msg) {
    // The message goes to the managers of its window and of the windows that
    // contain it, innermost first.
    for (HWND h = msg->hwnd; h;) {
        if (CPaintManagerUI* m = FromWindow(h)) {
            LRESULT result = 0;
            if (m->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result)) return true;
        }
        // GetParent gives the owner for a popup, so the climb ends at the first window that is not
        // a child; otherwise keys typed in a dialog would reach its owner's manager.
        if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return false;
}

void CPaintManagerUI::Term() {
    for (auto& e : g_images) FreeImage(e.second);
    g_images.clear();
    // Cleared before COM pointers and GDI+ go. Images still waiting in a job are freed by its
    // destructor, not moved into the cache.
    g_prefetching.clear();  // waits for any still decoding
    g_wic.Release();
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

bool CPaintManagerUI::AttachDialog(CControlUI* control) {
    if (!control) return false;
    // Takes ownership of the tree. The old root is reaped while `root` still points to it, as that
    // is how ReapObjects knows to drop everything at once. Attaching the same tree again deletes
    // nothing and only initialises it anew.
    if (root && root != control) {
        ReapObjects(root);
        delete root;
    }
    root = control;
    focus = hot = clicked = nullptr;
    InitControls(root, nullptr);
    NeedUpdate();
    // Posted so that the caller can finish its setup before the layout runs and "windowinit" is
    // sent.
    if (paintWindow) ::PostMessageW(paintWindow, WM_KIT_WINDOWINIT, 0, 0);
    return true;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (control) control->SetManager(this, parent, true);
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) return;
    // For the root everything that points into the tree is dropped wholesale. For another control
    // only references to that very control are removed; its children are not visited here.
    if (control == root) {
        RemoveAllTimers();
        asyncNotifies.clear();
        optionGroups.clear();
        focus = hot = clicked = toolTipControl = nullptr;
        return;
    }
    ClearReferences(control);
}

void CPaintManagerUI::ClearReferences(CControlUI* control) {
    if (focus == control) focus = nullptr;
    if (hot == control) hot = nullptr;
    if (clicked == control) {
        // Cleared before the capture is released: Windows reports the lost capture at once, and
        // WM_CAPTURECHANGED would otherwise send a button-up to a control that is going away.
        clicked = nullptr;
        ReleaseCapture();
    }
    if (toolTipControl == control) toolTipControl = nullptr;
    KillTimer(control);
    for (auto& g : optionGroups) {
        auto& v = g.second;
        v.erase(std::remove(v.begin(), v.end(), control), v.end());
    }
    // Queued notifications are removed too, since each holds a bare pointer to its sender and
    // would be delivered after the control is gone.
    asyncNotifies.erase(
        std::remove_if(asyncNotifies.begin(), asyncNotifies.end(),
                       [control](const TNotifyUI& n) { return n.sender == control; }),
        asyncNotifies.end());
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    initSize = {cx, cy};
    // Before the layout is attached the window takes the layout's size.
    if (!root && paintWindow) {
        RECT wr;
        ::GetWindowRect(paintWindow, &wr);
        if (wr.right - wr.left != cx || wr.bottom - wr.top != cy)
            ::SetWindowPos(paintWindow, nullptr, 0, 0, cx, cy,
                           SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CPaintManagerUI::SetTransparent(int value) {
    // Held within 0 to 255, as the value is narrowed to a byte below: 300 would otherwise turn
    // into 44. The opacity is kept even when there is no window to apply it to.
    if (value < 0) value = 0;
    if (value > 255) value = 255;
    opacity = value;
    if (!paintWindow) return;
    LONG ex = ::GetWindowLongW(paintWindow, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongW(paintWindow, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(paintWindow, 0, (BYTE)value, LWA_ALPHA);
}

namespace {
HFONT MakeFont(TFontInfo& f, HDC dc) {
    LOGFONTW lf = {};
    std::wstring face = kit::ToWide(f.face);
    // At most LF_FACESIZE - 1 characters are copied, and the structure starts zeroed, so a long
    // name is cut but still terminated.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    // A negative height asks for the character height without internal leading, so size 12 becomes
    // -12 pixels.
    lf.lfHeight = -f.size;
    lf.lfWeight = f.bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = f.underline;
    lf.lfItalic = f.italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    f.font = ::CreateFontIndirectW(&lf);
    // Metrics can be read only while the font is selected into a device context. Without one from
    // the window the screen's is borrowed and given back.
    HDC screen = dc ? dc : ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, f.font);
    ::GetTextMetricsW(screen, &f.metrics);
    ::SelectObject(screen, old);
    if (!dc) ::ReleaseDC(nullptr, screen);
    return f.font;
}
}  // namespace

int CPaintManagerUI::AddFont(const std::string& face, int size, bool bold, bool underline,
                             bool italic) {
    TFontInfo f;
    f.face = face;
    f.size = size;
    f.bold = bold;
    f.underline = underline;
    f.italic = italic;
    // The font is made before the record is copied into the list, so the stored copy carries the
    // handle and metrics. Returned indexes stay valid, since fonts are only ever appended.
    MakeFont(f, paintDC);
    fonts.push_back(f);
    return (int)fonts.size() - 1;
}

void CPaintManagerUI::SetDefaultFont(const std::string& face, int size, bool bold, bool underline,
                                     bool italic) {
    if (defaultFont.font) ::DeleteObject(defaultFont.font);
    defaultFont = TFontInfo();
    defaultFont.face = face;
    defaultFont.size = size;
    defaultFont.bold = bold;
    defaultFont.underline = underline;
    defaultFont.italic = italic;
    MakeFont(defaultFont, paintDC);
}

const TFontInfo& CPaintManagerUI::GetFontInfo(int index) const {
    // Any index outside the list, such as the usual -1, means the default font, which is created
    // at first use. The reference points into the vector, so a later AddFont may invalidate it; do
    // not keep it.
    if (index >= 0 && index < (int)fonts.size()) return fonts[index];
    if (!defaultFont.font) MakeFont(const_cast<TFontInfo&>(defaultFont), paintDC);
    return defaultFont;
}

HFONT CPaintManagerUI::GetFont(int index) const { return GetFontInfo(index).font; }

std::string CPaintManagerUI::ResolvePath(const std::string& file) {
    if (file.empty() || IsAbsolutePath(file)) return file;
    return g_resourcePath + file;
}

TImageInfo* kit::DecodeImageFile(const std::string& path, DWORD mask, ImageDecoder how) {
    return DecodeImage(path, mask, how);
}

const TImageInfo* CPaintManagerUI::GetImage(const std::string& key) {
    std::string file = key;
    DWORD mask = 0;
    size_t bar = key.find('|');
    if (bar != std::string::npos) {
        file = key.substr(0, bar);
        mask = strtoul(key.c_str() + bar + 1, nullptr, 16);
    }
    std::string path = ResolvePath(file);
    std::string cacheKey = path + (mask ? key.substr(bar) : std::string());
    auto it = g_images.find(cacheKey);
    if (it != g_images.end()) return it->second;
    TImageInfo* info = nullptr;
    auto ahead = g_prefetching.find(cacheKey);
    if (ahead != g_prefetching.end()) {
        info = ahead->second->Take(cacheKey);
        g_prefetching.erase(ahead);
    }
    if (!info) info = DecodeImage(path, mask, kit::ImageDecoder::Any);
    // A file that cannot be read is not cached: it may appear later.
    if (info) g_images[cacheKey] = info;
    return info;
}

void CPaintManagerUI::PrefetchImage(const std::string& file) { PrefetchImages({file}); }

void CPaintManagerUI::PrefetchImages(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        std::string path = ResolvePath(file);
        if (path.empty() || g_images.count(path) || g_prefetching.count(path) ||
            std::find(paths.begin(), paths.end(), path) != paths.end())
            continue;
        paths.push_back(path);
    }
    if (paths.empty()) return;
    auto job = std::make_shared<PrefetchedImages>(paths);
    if (!job->Started()) return;
    for (const std::string& path : paths) g_prefetching.emplace(path, job);
}

void CPaintManagerUI::AddDefaultAttributeList(const std::string& controlClass,
                                              const std::string& list) {
    defaultAttributes[controlClass] = list;
}

std::string CPaintManagerUI::GetDefaultAttributeList(const std::string& controlClass) const {
    auto it = defaultAttributes.find(controlClass);
    return it == defaultAttributes.end() ? std::string() : it->second;
}

CControlUI* CPaintManagerUI::FindControl(const std::string& name) const {
    return root && !name.empty() ? root->FindByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return root ? root->FindControlAt(pt, true) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent,
                                                  const std::string& name) const {
    return parent && !name.empty() ? parent->FindByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
    return parent ? parent->FindControlAt(pt, true) : nullptr;
}

void CPaintManagerUI::AddOptionGroup(const std::string& group, CControlUI* control) {
    auto& v = optionGroups[group];
    // A control is listed once however often it is added, so callers may repeat the call.
    if (std::find(v.begin(), v.end(), control) == v.end()) v.push_back(control);
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const std::string& group) const {
    auto it = optionGroups.find(group);
    // Null means that the group was never added. A group whose members have all been removed
    // remains as an empty list, so callers must expect both.
    return it == optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const std::string& group, CControlUI* control) {
    auto it = optionGroups.find(group);
    if (it == optionGroups.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), control), v.end());
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control == focus) return;
    std::shared_ptr<bool> alive = AliveFlag(this);
    // Bring the keyboard back to the window before a drawn control takes focus, or keys would
    // still go to a native child. Native hosts are left out, as their own window holds the
    // keyboard.
    if (control && !dynamic_cast<CNativeHostUI*>(control) && paintWindow &&
        ::GetFocus() != paintWindow && ::IsWindowVisible(paintWindow))
        ::SetFocus(paintWindow);
    // Moving the window focus sends messages synchronously, so handlers may already have destroyed
    // this manager.
    if (!*alive) return;
    SetFocusFromNative(control);
}

void CPaintManagerUI::SetFocusFromNative(CControlUI* control) {
    if (control == focus) return;
    std::shared_ptr<bool> alive = AliveFlag(this);
    if (focus) {
        CControlUI* old = focus;
        // Cleared before the old control hears of it, so code called from its handlers sees no
        // focused control and does not report the loss twice.
        focus = nullptr;
        SendEvent(old, UIEVENT_KILLFOCUS, mousePos);
        if (!*alive) return;
        SendNotify(old, "killfocus");
        if (!*alive) return;
    }
    // A hidden or disabled control is refused after the old one has lost focus, so the window is
    // then left with no focused control.
    if (control && control->IsVisible() && control->IsEnabled()) {
        focus = control;
        SendEvent(control, UIEVENT_SETFOCUS, mousePos);
        if (!*alive) return;
        SendNotify(control, "setfocus");
    }
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
    if (!control || !paintWindow) return false;
    // An existing pair of control and id is rearmed with the new interval under its old native id.
    // A new pair gets a native id of its own, because different controls may use the same timerId
    // in one window.
    for (TimerInfo& t : timers)
        if (t.control == control && t.id == timerId) {
            ::SetTimer(paintWindow, t.nativeId, elapse, nullptr);
            return true;
        }
    TimerInfo t = {control, timerId, nextTimerId++};
    if (!::SetTimer(paintWindow, t.nativeId, elapse, nullptr)) return false;
    timers.push_back(t);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->control == control && it->id == timerId) {
            if (paintWindow) ::KillTimer(paintWindow, it->nativeId);
            timers.erase(it);
            return true;
        }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    // Stops all timers of the control, whatever their ids. erase returns the next position, so the
    // iterator moves on by itself only when nothing was removed.
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->control == control) {
            if (paintWindow) ::KillTimer(paintWindow, it->nativeId);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (TimerInfo& t : timers)
        if (paintWindow) ::KillTimer(paintWindow, t.nativeId);
    timers.clear();
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT timerId) const {
    for (const TimerInfo& t : timers)
        if (t.control == control && t.id == timerId) return true;
    return false;
}

void CPaintManagerUI::SetCapture() {
    if (paintWindow) ::SetCapture(paintWindow);
    captured = true;
}

void CPaintManagerUI::ReleaseCapture() {
    // The system capture is given up only if this window still holds it, so another window's
    // capture is not taken away.
    if (captured && ::GetCapture() == paintWindow) ::ReleaseCapture();
    captured = false;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (!notifier || std::find(notifiers.begin(), notifiers.end(), notifier) != notifiers.end())
        return false;
    notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(notifiers.begin(), notifiers.end(), notifier);
    if (it == notifiers.end()) return false;
    notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    // A notification about a control of another window goes to that window.
    if (msg.sender && msg.sender->GetManager() && msg.sender->GetManager() != this) {
        msg.sender->GetManager()->SendNotify(msg, async);
        return;
    }
    msg.timestamp = ::GetTickCount();
    msg.mouse = mousePos;
    if (async) {
        // The message is queued as a copy; one posted wake-up may deliver several, and the later
        // wake-ups then find the queue empty.
        asyncNotifies.push_back(msg);
        if (paintWindow) ::PostMessageW(paintWindow, WM_KIT_NOTIFY, 0, 0);
        return;
    }
    DeliverNotify(msg);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::string& type, WPARAM wParam,
                                 LPARAM lParam, bool async) {
    TNotifyUI msg;
    msg.type = type;
    msg.sender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& msg) {
    std::shared_ptr<bool> alive = AliveFlag(this);
    // Runs over a copy, because a handler may add or remove notifiers. One removed meanwhile is
    // skipped by the check against the live list, and one added meanwhile first hears the next
    // message. The filter loops work the same way.
    std::vector<INotifyUI*> copy = notifiers;
    for (INotifyUI* n : copy) {
        if (std::find(notifiers.begin(), notifiers.end(), n) == notifiers.end()) continue;
        n->Notify(msg);
        if (!*alive) return;
    }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(preFilters.begin(), preFilters.end(), filter) != preFilters.end())
        return false;
    preFilters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(preFilters.begin(), preFilters.end(), filter);
    if (it == preFilters.end()) return false;
    preFilters.erase(it);
    return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(filters.begin(), filters.end(), filter) != filters.end()) return false;
    filters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(filters.begin(), filters.end(), filter);
    if (it == filters.end()) return false;
    filters.erase(it);
    return true;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    std::shared_ptr<bool> alive = AliveFlag(this);
    std::vector<IMessageFilterUI*> copy = preFilters;
    for (IMessageFilterUI* f : copy) {
        if (std::find(preFilters.begin(), preFilters.end(), f) == preFilters.end()) continue;
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        // Reported as handled when the manager is gone, so that callers stop and touch nothing
        // more of it.
        if (!*alive) return true;
        if (handled) {
            result = r;
            return true;
        }
    }
    if (uMsg == WM_SYSCHAR && HandleShortcut((char)toupper((int)(wParam & 0xFF)))) {
        result = 0;
        return true;
    }
    return false;
}

bool CPaintManagerUI::HandleShortcut(char key) {
    // `key` is expected in upper case, which both WM_SYSCHAR paths see to. The result is true once
    // a control was found, whatever its Activate returns.
    if (!root || !key) return false;
    CControlUI* c = FindShortcut(root, key);
    if (!c) return false;
    c->Activate();
    return true;
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam,
                                LPARAM lParam, WORD keyState) {
    if (!control) return;
    TEventUI e;
    e.type = type;
    e.sender = control;
    e.timestamp = ::GetTickCount();
    e.mouse = pt;
    e.wParam = wParam;
    e.lParam = lParam;
    e.keyState = keyState;
    control->Event(e);
}

void CPaintManagerUI::Invalidate() {
    if (layingOut) {
        invalidatedInLayout = true;
        return;
    }
    if (paintWindow) ::InvalidateRect(paintWindow, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (layingOut) {
        invalidatedInLayout = true;
        return;
    }
    if (paintWindow) ::InvalidateRect(paintWindow, &rc, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
    // Only the first request posts a message; the following ones merely find the flag set, so many
    // changes end in one layout pass.
    if (!updateNeeded && paintWindow) ::PostMessageW(paintWindow, WM_KIT_LAYOUT, 0, 0);
    updateNeeded = true;
    Invalidate();
}

void CPaintManagerUI::UpdateLayout() {
    updateNeeded = false;
    if (!root || !paintWindow) return;
    // Every control placed asks for its old and new rectangles to be painted,
    // each a round trip to the window server under Wine (~2 ms for a window);
    // a pass only follows a change that asked for the whole window anyway, so
    // the whole window is asked for once, at the end.
    const bool outer = !layingOut;
    layingOut = true;
    RECT rc;
    ::GetClientRect(paintWindow, &rc);
    root->SetPos(rc);
    // A layout may ask for another pass (scroll bars); one more settles it.
    if (updateNeeded) {
        updateNeeded = false;
        root->SetPos(rc);
        updateNeeded = false;
    }
    SyncNatives(root);
    if (!outer) return;
    layingOut = false;
    if (invalidatedInLayout) {
        invalidatedInLayout = false;
        Invalidate();
    }
}

void CPaintManagerUI::PaintWindow() {
    ++paintCount;
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(paintWindow, &ps);
    RECT client;
    ::GetClientRect(paintWindow, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    HBITMAP backBuffer = w > 0 && h > 0 ? BackBufferFor(dc, w, h) : nullptr;
    if (backBuffer) {
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, backBuffer);
        // White under what the layout leaves unpainted, unless the root's own
        // opaque background covers it anyway: one pass over the buffer less.
        RECT covered = {};
        const bool rootFills = root && root->IsVisible() && (root->GetBkColor() >> 24) == 0xFF &&
                               dynamic_cast<CContainerUI*>(root) &&
                               ::IntersectRect(&covered, &ps.rcPaint, &root->GetPos()) &&
                               ::EqualRect(&covered, &ps.rcPaint);
        if (!rootFills) ::FillRect(mem, &ps.rcPaint, (HBRUSH)::GetStockObject(WHITE_BRUSH));
        if (root) root->DoPaint(mem, ps.rcPaint);
        ::BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    ::EndPaint(paintWindow, &ps);
}

void CPaintManagerUI::UpdateToolTip(CControlUI* control, POINT pt) {
    (void)pt;
    if (!paintWindow) return;
    std::string tip = control ? control->GetToolTip() : std::string();
    // A tip changed or moved (a scrolled list) under the mouse is taken at
    // the next move.
    RECT rc = control ? control->GetPos() : RECT{};
    // Nothing is sent to the tooltip window while control, text and position stay the same, as
    // this runs on mouse moves.
    if (control == toolTipControl && tip == toolTipText && ::EqualRect(&rc, &toolTipRect)) return;
    toolTipControl = control;
    toolTipText = tip;
    toolTipRect = rc;
    if (!toolTipWindow) {
        // The tooltip window is created only when the first non-empty text turns up.
        if (tip.empty()) return;
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
        toolTipWindow = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, paintWindow,
                                          nullptr, GetInstance(), nullptr);
        if (!toolTipWindow) return;
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = paintWindow;
        // One tool with id 1 serves the whole window; its rectangle and text are changed for the
        // control under the mouse, and an empty text switches the tip off.
        ti.uId = 1;
        ::GetClientRect(paintWindow, &ti.rect);
        ti.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(toolTipWindow, TTM_ADDTOOLW, 0, (LPARAM)&ti);
        ::SendMessageW(toolTipWindow, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    std::wstring w = kit::ToWide(tip);
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = paintWindow;
    ti.uId = 1;
    ti.rect = rc;
    ti.lpszText = const_cast<wchar_t*>(w.c_str());
    ::SendMessageW(toolTipWindow, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti);
    ::SendMessageW(toolTipWindow, TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
    ::SendMessageW(toolTipWindow, TTM_ACTIVATE, !tip.empty(), 0);
}

void CPaintManagerUI::DispatchMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<bool> alive = AliveFlag(this);
    // The casts to short keep the sign: with the mouse captured, coordinates left of or above the
    // window are negative, and -5 would otherwise arrive as 65531.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    mousePos = pt;
    WORD keys = (WORD)GET_KEYSTATE_WPARAM(wParam);
    switch (uMsg) {
        case WM_MOUSEMOVE: {
            // Windows sends WM_MOUSELEAVE only on request and once per request, so it is asked for
            // again after each leave.
            if (!mouseTracking) {
                TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, paintWindow, 0};
                ::TrackMouseEvent(&tme);
                mouseTracking = true;
            }
            // While a button is held, moves go to the pressed control wherever the mouse is, and
            // hover stays as it was until the release.
            if (clicked) {
                SendEvent(clicked, UIEVENT_MOUSEMOVE, pt, 0, lParam, keys);
                return;
            }
            CControlUI* c = FindControl(pt);
            if (c && !c->IsEnabled()) c = nullptr;
            if (c != hot) {
                CControlUI* old = hot;
                // `hot` is changed before the events go out. Handlers may clear it again through
                // ClearReferences, which is why it is tested anew before each later use.
                hot = c;
                if (old) SendEvent(old, UIEVENT_MOUSELEAVE, pt, 0, lParam, keys);
                if (!*alive) return;
                if (hot) SendEvent(hot, UIEVENT_MOUSEENTER, pt, 0, lParam, keys);
                if (!*alive) return;
            }
            UpdateToolTip(hot, pt);
            if (hot) SendEvent(hot, UIEVENT_MOUSEMOVE, pt, 0, lParam, keys);
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            CControlUI* c = FindControl(pt);
            if (!c || !c->IsEnabled()) return;
            // Set before the focus moves, so that ClearReferences can reset it if a focus handler
            // removes the control; the comparison below relies on that.
            clicked = c;
            SetCapture();
            c->SetFocus();
            if (!*alive) return;
            if (clicked != c) return;  // the focus change removed it
            SendEvent(c, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, 0,
                      lParam, keys);
            return;
        }
        case WM_LBUTTONUP: {
            CControlUI* c = clicked;
            // Cleared before the capture is released, because WM_CAPTURECHANGED arrives during
            // that call and would send a second button-up.
            clicked = nullptr;
            ReleaseCapture();
            if (c) SendEvent(c, UIEVENT_BUTTONUP, pt, 0, lParam, keys);
            return;
        }
        case WM_RBUTTONDOWN: {
            CControlUI* c = FindControl(pt);
            if (!c || !c->IsEnabled()) return;
            c->SetFocus();
            if (!*alive) return;
            SendEvent(c, UIEVENT_RBUTTONDOWN, pt, 0, lParam, keys);
            return;
        }
        default:
            return;
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The result tells whether the message is finished. Many cases act and still return false, so
    // that the window's further handling also sees the message.
    if (!paintWindow) return false;
    std::shared_ptr<bool> alive = AliveFlag(this);
    {
        std::vector<IMessageFilterUI*> copy = filters;
        for (IMessageFilterUI* f : copy) {
            if (std::find(filters.begin(), filters.end(), f) == filters.end()) continue;
            bool handled = false;
            LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
            if (!*alive) return true;
            if (handled) {
                result = r;
                return true;
            }
        }
    }
    switch (uMsg) {
        case WM_KIT_NOTIFY: {
            while (!asyncNotifies.empty()) {
                // Taken off the queue before delivery, so a handler that pumps messages does not
                // get the same notification again.
                TNotifyUI msg = asyncNotifies.front();
                asyncNotifies.pop_front();
                DeliverNotify(msg);
                if (!*alive) return true;
            }
            result = 0;
            return true;
        }
        case WM_KIT_LAYOUT:
            if (updateNeeded) UpdateLayout();
            result = 0;
            return true;
        case WM_KIT_WINDOWINIT:
            if (updateNeeded) UpdateLayout();
            if (root) SendNotify(root, "windowinit");
            result = 0;
            return true;
        case WM_ERASEBKGND:
            // The paint covers the damaged area itself, so erasing first would only cause flicker.
            result = 1;
            return true;
        case WM_PAINT:
            // A paint may come before the posted layout message; laying out here keeps it from
            // drawing old positions.
            if (updateNeeded) UpdateLayout();
            PaintWindow();
            result = 0;
            return true;
        case WM_SIZE:
            // A minimised window has no useful client size, so the layout stays as it was until it
            // is restored.
            if (root && wParam != SIZE_MINIMIZED) {
                UpdateLayout();
                Invalidate();
            }
            return false;
        case WM_TIMER:
            for (const TimerInfo& t : timers)
                if (t.nativeId == (UINT)wParam) {
                    // Copied because the handler may kill timers and so change the vector under
                    // the loop, which is left right after the event.
                    TimerInfo copy = t;
                    SendEvent(copy.control, UIEVENT_TIMER, mousePos, copy.id);
                    result = 0;
                    return true;
                }
            return false;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
            DispatchMouse(uMsg, wParam, lParam);
            return false;
        case WM_MOUSELEAVE:
            mouseTracking = false;
            // A pressed control keeps its hover, since it still receives the moves until the
            // release.
            if (hot && !clicked) {
                CControlUI* old = hot;
                hot = nullptr;
                SendEvent(old, UIEVENT_MOUSELEAVE, mousePos);
            }
            return false;
        case WM_CAPTURECHANGED:
            // lParam names the window that gains the capture. If the press is cut short, the
            // control still gets its button-up, at (-1, -1), a point outside the client area, so
            // that it does not stay pressed.
            if ((HWND)lParam != paintWindow && clicked) {
                CControlUI* c = clicked;
                clicked = nullptr;
                captured = false;
                SendEvent(c, UIEVENT_BUTTONUP, {-1, -1});
            }
            return false;
        case WM_CONTEXTMENU: {
            POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            ::ScreenToClient(paintWindow, &pt);
            CControlUI* c = FindControl(pt);
            if (!c) return false;
            SendEvent(c, UIEVENT_CONTEXTMENU, pt, (WPARAM)pt.x, (LPARAM)pt.y);
            return false;
        }
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike the other mouse messages, and the
            // control under the mouse gets them, not the focused one.
            POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            ::ScreenToClient(paintWindow, &pt);
            mousePos = pt;
            CControlUI* c = FindControl(pt);
            if (!c) return false;
            int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            // Only the direction of the turn is passed on: a delta of 120 and one of 240 both
            // become a single SB_LINEUP.
            SendEvent(c, UIEVENT_SCROLLWHEEL, pt, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0,
                      GET_KEYSTATE_WPARAM(wParam));
            result = 0;
            return true;
        }
        case WM_KEYDOWN:
            if (focus) SendEvent(focus, UIEVENT_KEYDOWN, mousePos, wParam, lParam);
            return false;
        case WM_CHAR:
            if (focus) SendEvent(focus, UIEVENT_CHAR, mousePos, wParam, lParam);
            return false;
        case WM_SYSCHAR:
            // PreMessageHandler covers loops that call TranslateMessage; this case covers a
            // message that was dispatched by some other loop.
            if (HandleShortcut((char)toupper((int)(wParam & 0xFF)))) {
                result = 0;
                return true;
            }
            return false;
        case WM_SETCURSOR: {
            // Outside the client area, such as over the borders, the system keeps choosing the
            // cursor.
            if (LOWORD(lParam) != HTCLIENT) return false;
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(paintWindow, &pt);
            CControlUI* c = FindControl(pt);
            if (!c) return false;
            SendEvent(c, UIEVENT_SETCURSOR, pt, wParam, lParam);
            result = TRUE;
            return true;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            // lParam is the native child asking for its colours. Without a host or a brush the
            // message goes on to the default colours.
            CNativeHostUI* host = CNativeHostUI::FromNative((HWND)lParam);
            if (!host) return false;
            HBRUSH brush = host->OnCtlColor((HDC)wParam);
            if (!brush) return false;
            result = (LRESULT)brush;
            return true;
        }
        case WM_COMMAND: {
            // lParam is zero for menu and accelerator commands, which belong to the window; only
            // messages from native controls go to their host.
            if (!lParam) return false;
            CNativeHostUI* host = CNativeHostUI::FromNative((HWND)lParam);
            if (!host) return false;
            host->OnNativeCommand(HIWORD(wParam));
            result = 0;
            return true;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header) return false;
            CNativeHostUI* host = CNativeHostUI::FromNative(header->hwndFrom);
            if (!host) return false;
            result = host->OnNativeNotify(header);
            return true;
        }
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // A limit of zero means not set and leaves the system's value alone, so each side can
            // be limited separately.
            if (minInfo.cx > 0) info->ptMinTrackSize.x = minInfo.cx;
            if (minInfo.cy > 0) info->ptMinTrackSize.y = minInfo.cy;
            if (maxInfo.cx > 0) info->ptMaxTrackSize.x = maxInfo.cx;
            if (maxInfo.cy > 0) info->ptMaxTrackSize.y = maxInfo.cy;
            return false;
        }
        case WM_DESTROY:
            // Timers need a living window to be stopped, so they go now and do not wait for the
            // destructor.
            RemoveAllTimers();
            return false;
        default:
            return false;
    }
}

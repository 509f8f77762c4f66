/*
 * Lets an image file act as an embedded OLE object that a container can measure, draw, copy and
 * animate. LoadImageFile sets the path, the image and the current frame; drawing to the screen and
 * making clipboard data both go through DrawTo, so they show the same frame. A thread timer moves
 * the frame on, then tells the view sink and invalidates the place last drawn, which brings the
 * container back to Draw. Reference counting is left to the derived class, while this one holds
 * the client site, the advise holder and the view sink and releases them at its end.
 */
#include "OleImageObject.h"

#include <shlobj.h>

#include <map>

namespace richole {

namespace {

// Used while no image is loaded, so that the object still takes up a visible spot.
const SIZE kPlaceholderSize = {24, 24};

// Frame timers are thread timers of the GUI thread; their ids lead back to the object.
std::map<UINT_PTR, OleImageObject*>& Timers() {
    static std::map<UINT_PTR, OleImageObject*> timers;
    return timers;
}

// Falls back to 96 and so does not return zero, by which PixelsToHimetric would have to divide.
int ScreenDpi(int index) {
    HDC dc = ::GetDC(nullptr);
    int dpi = dc ? ::GetDeviceCaps(dc, index) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// HIMETRIC counts hundredths of a millimetre, 2540 to the inch: 24 pixels at 96 dpi give 635.
LONG PixelsToHimetric(LONG px, int dpi) { return MulDiv(px, 2540, dpi); }

}  // namespace

// Counts this object for the module; the destructor takes the count back.
OleImageObject::OleImageObject(const CLSID& classId) : clsid(classId) { ModuleAddRef(); }

OleImageObject::~OleImageObject() {
    // The timer map holds a plain pointer to this object, so its entry must go before the object
    // does.
    StopAnimation();
    if (site) site->Release();
    if (adviseHolder) adviseHolder->Release();
    if (viewSink) viewSink->Release();
    ModuleRelease();
}

// Sets the pointer without adding a reference; the caller does that. The casts matter because each
// interface has its own vtable pointer in the object.
bool OleImageObject::QueryOleInterface(REFIID riid, void** out) {
    if (riid == IID_IOleObject)
        *out = static_cast<IOleObject*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2)
        *out = static_cast<IViewObject2*>(this);
    else if (riid == IID_IDataObject)
        *out = static_cast<IDataObject*>(this);
    else
        return false;
    return true;
}

// Succeeds for any path that is not empty. If the file cannot be decoded the image stays empty and
// the placeholder is drawn. The animation is not started here.
HRESULT OleImageObject::LoadImageFile(BSTR file) {
    if (!file || !*file) return E_INVALIDARG;
    // Must come before the load: a running timer relies on the old image's frame count.
    StopAnimation();
    path.assign(file, ::SysStringLen(file));
    image.Load(path);
    frame = 0;
    return S_OK;
}

SIZE OleImageObject::PixelSize() const {
    if (image.Empty()) return kPlaceholderSize;
    return SIZE{image.Width(), image.Height()};
}

// ---- animation ----

void OleImageObject::StartAnimation() {
    // A timer exists only for two or more frames, and never a second one for the same object.
    if (timer || image.Count() < 2) return;
    // Without a window SetTimer picks the id itself, and that id is the key in the map.
    timer = ::SetTimer(nullptr, 0, image.Delay(frame), &OleImageObject::OnFrameTimer);
    if (timer) Timers()[timer] = this;
}

void OleImageObject::StopAnimation() {
    if (!timer) return;
    ::KillTimer(nullptr, timer);
    Timers().erase(timer);
    timer = 0;
}

void CALLBACK OleImageObject::OnFrameTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // A tick already in the queue can still arrive after KillTimer; its id is no longer in the map
    // and it is ignored.
    auto it = Timers().find(id);
    if (it != Timers().end()) it->second->NextFrame();
}

void OleImageObject::NextFrame() {
    // Three frames run 0, 1, 2, 0. The count is not zero here, since a timer needs at least two
    // frames.
    frame = (frame + 1) % image.Count();
    // Each frame has its own delay, so the timer is set anew with that of the new frame.
    StopAnimation();
    StartAnimation();
    if (viewSink) viewSink->OnViewChange(DVASPECT_CONTENT, -1);
    // Wine's rich edit gives no view sink: repaint where we were drawn.
    if (drawnWindow && ::IsWindow(drawnWindow)) ::InvalidateRect(drawnWindow, &drawnRect, FALSE);
}

// ---- drawing ----

void OleImageObject::DrawTo(HDC hdc, const RECT& rc) const {
    // With -1 nothing is filled, and transparent pixels show what the DC already holds.
    if (backColor != -1) {
        HBRUSH b = ::CreateSolidBrush((COLORREF)backColor);
        ::FillRect(hdc, &rc, b);
        ::DeleteObject(b);
    }
    if (!image.Empty()) {
        image.Draw(hdc, rc, frame);
        return;
    }
    HBRUSH frameBrush = ::CreateSolidBrush(RGB(192, 192, 192));
    ::FrameRect(hdc, &rc, frameBrush);
    ::DeleteObject(frameBrush);
}

// Clipboard bitmaps are handed out without transparency, so the image is drawn over white. The
// caller owns the result; null means that GDI gave no bitmap or no DC.
HBITMAP OleImageObject::MakeOpaqueBitmap() const {
    SIZE sz = PixelSize();
    HDC screen = ::GetDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, sz.cx, sz.cy);
    HDC mem = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!bmp || !mem) {
        if (bmp) ::DeleteObject(bmp);
        if (mem) ::DeleteDC(mem);
        return nullptr;
    }
    HGDIOBJ old = ::SelectObject(mem, bmp);
    RECT rc = {0, 0, sz.cx, sz.cy};
    ::FillRect(mem, &rc, (HBRUSH)::GetStockObject(WHITE_BRUSH));
    DrawTo(mem, rc);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return bmp;
}

HRESULT OleImageObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdc,
                             LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                             ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!hdc || !bounds) return E_INVALIDARG;
    RECT rc = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    if (rc.right <= rc.left || rc.bottom <= rc.top) return E_INVALIDARG;
    DrawTo(hdc, rc);
    // Memory DCs and metafiles have other object types, so drawing into them leaves the remembered
    // window alone.
    if (::GetObjectType(hdc) == OBJ_DC) {
        drawnWindow = ::WindowFromDC(hdc);
        // The bounds are in logical units but InvalidateRect wants client pixels. With the
        // viewport origin at 10,20 the corner 0,0 becomes 10,20.
        POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
        ::LPtoDP(hdc, corners, 2);
        drawnRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    return S_OK;
}

HRESULT OleImageObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** set) {
    // S_FALSE with a null set means that the object needs no palette of its own.
    if (set) *set = nullptr;
    return S_FALSE;
}

// Holds one sink at a time; a null sink ends the notices.
HRESULT OleImageObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    if (viewSink) viewSink->Release();
    viewSink = sink;
    if (viewSink) viewSink->AddRef();
    viewAspects = aspects;
    viewFlags = flags;
    return S_OK;
}

HRESULT OleImageObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects;
    if (flags) *flags = viewFlags;
    if (sink) {
        *sink = viewSink;
        if (viewSink) viewSink->AddRef();
    }
    return S_OK;
}

HRESULT OleImageObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    // Both interfaces ask for the size, and this keeps their answers the same.
    return GetExtent(aspect, size);
}

// ---- embedding ----

HRESULT OleImageObject::SetClientSite(IOleClientSite* newSite) {
    if (site) site->Release();
    site = newSite;
    if (site) site->AddRef();
    return S_OK;
}

HRESULT OleImageObject::GetClientSite(IOleClientSite** out) {
    if (!out) return E_POINTER;
    *out = site;
    if (site) site->AddRef();
    return S_OK;
}

HRESULT OleImageObject::Close(DWORD) {
    // A closed object must not go on ticking; StartAnimation can start it again later.
    StopAnimation();
    if (adviseHolder) adviseHolder->SendOnClose();
    return S_OK;
}

HRESULT OleImageObject::GetMoniker(DWORD, DWORD, IMoniker** m) {
    if (m) *m = nullptr;
    return E_NOTIMPL;
}

HRESULT OleImageObject::GetClipboardData(DWORD, IDataObject** d) {
    if (d) *d = nullptr;
    return E_NOTIMPL;
}

HRESULT OleImageObject::EnumVerbs(IEnumOLEVERB** e) {
    if (e) *e = nullptr;
    return OLEOBJ_E_NOVERBS;
}

HRESULT OleImageObject::GetUserClassID(CLSID* id) {
    if (!id) return E_POINTER;
    *id = clsid;
    return S_OK;
}

HRESULT OleImageObject::GetUserType(DWORD form, LPOLESTR* type) {
    return OleRegGetUserType(clsid, form, type);
}

// The size is in HIMETRIC, as in GetExtent. It changes what GetExtent reports, while Draw follows
// the bounds it is given.
HRESULT OleImageObject::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    extent = *size;
    return S_OK;
}

HRESULT OleImageObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // A size set by the container wins. Without one, an image of 96 by 48 pixels at 96 dpi reports
    // 2540 by 1270.
    if (extent.cx > 0 && extent.cy > 0) {
        *size = extent;
        return S_OK;
    }
    SIZE px = PixelSize();
    size->cx = PixelsToHimetric(px.cx, ScreenDpi(LOGPIXELSX));
    size->cy = PixelsToHimetric(px.cy, ScreenDpi(LOGPIXELSY));
    return S_OK;
}

HRESULT OleImageObject::Advise(IAdviseSink* sink, DWORD* connection) {
    // The holder is made on the first call, so an object nobody watches does without it.
    if (!adviseHolder && FAILED(CreateOleAdviseHolder(&adviseHolder))) return E_OUTOFMEMORY;
    return adviseHolder->Advise(sink, connection);
}

HRESULT OleImageObject::Unadvise(DWORD connection) {
    return adviseHolder ? adviseHolder->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT OleImageObject::EnumAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    // Success with a null enumerator means that there are no connections.
    return adviseHolder ? adviseHolder->EnumAdvise(e) : S_OK;
}

HRESULT OleImageObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE;
    return S_OK;
}

// ---- data ----

HRESULT OleImageObject::QueryGetData(FORMATETC* f) {
    if (!f) return E_POINTER;
    if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (f->cfFormat == CF_BITMAP) return (f->tymed & TYMED_GDI) ? S_OK : DV_E_TYMED;
    if (f->cfFormat == CF_ENHMETAFILE) return (f->tymed & TYMED_ENHMF) ? S_OK : DV_E_TYMED;
    return DV_E_FORMATETC;
}

HRESULT OleImageObject::GetData(FORMATETC* f, STGMEDIUM* medium) {
    if (!medium) return E_POINTER;
    HRESULT hr = QueryGetData(f);
    if (hr != S_OK) return hr;
    // Null leaves it to the receiver to free the handle itself, as ReleaseStgMedium does.
    medium->pUnkForRelease = nullptr;
    HBITMAP bmp = MakeOpaqueBitmap();
    if (!bmp) return E_OUTOFMEMORY;
    if (f->cfFormat == CF_BITMAP) {
        medium->tymed = TYMED_GDI;
        // The bitmap now belongs to the receiver and is not deleted here, unlike on the metafile
        // path.
        medium->hBitmap = bmp;
        return S_OK;
    }
    SIZE px = PixelSize();
    HDC screen = ::GetDC(nullptr);
    // CreateEnhMetaFileW takes its frame in HIMETRIC, not in pixels.
    RECT frameRect = {0, 0, PixelsToHimetric(px.cx, ScreenDpi(LOGPIXELSX)),
                      PixelsToHimetric(px.cy, ScreenDpi(LOGPIXELSY))};
    HDC meta = ::CreateEnhMetaFileW(screen, nullptr, &frameRect, nullptr);
    ::ReleaseDC(nullptr, screen);
    if (!meta) {
        ::DeleteObject(bmp);
        return E_OUTOFMEMORY;
    }
    HDC mem = ::CreateCompatibleDC(meta);
    // BitBlt records the pixels in the metafile, so the bitmap can go before the metafile is
    // closed. It must first be selected out of the DC, as GDI does not delete a selected bitmap.
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(meta, 0, 0, px.cx, px.cy, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(bmp);
    HENHMETAFILE emf = ::CloseEnhMetaFile(meta);
    if (!emf) return E_OUTOFMEMORY;
    medium->tymed = TYMED_ENHMF;
    medium->hEnhMetaFile = emf;
    return S_OK;
}

HRESULT OleImageObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
    if (!in || !out) return E_POINTER;
    *out = *in;
    // The target device makes no difference to the data, so it is cleared and the format reported
    // as equivalent.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT OleImageObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    // Data is only given out, so there are no formats to list for setting it.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC formats[2] = {{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI},
                            {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}};
    return SHCreateStdEnumFmtEtc(2, formats, e);
}

}  // namespace richole

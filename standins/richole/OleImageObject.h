#pragma once
// What the picture and face objects share: embedding in a rich edit
// (IOleObject), drawing (IViewObject2) and the image as data (IDataObject,
// CF_BITMAP and CF_ENHMETAFILE, which Wine's rich edit asks for when it sizes
// an object or when drawing through the view fails). The reference count and
// QueryInterface belong to the concrete objects.
#include <ole2.h>
#include <windows.h>

#include <string>

#include "ImageFrames.h"

namespace richole {

// Live objects and server locks, for DllCanUnloadNow.
void ModuleAddRef();
void ModuleRelease();

class OleImageObject : public IOleObject, public IViewObject2, public IDataObject {
public:
    explicit OleImageObject(const CLSID& classId);
    virtual ~OleImageObject();
    OleImageObject(const OleImageObject&) = delete;
    OleImageObject& operator=(const OleImageObject&) = delete;

    // Answers IOleObject, IViewObject(2) and IDataObject; false for others.
    bool QueryOleInterface(REFIID riid, void** out);

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** m) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** d) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** e) override;
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** e) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IViewObject2
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectInfo,
                                   DVTARGETDEVICE* target, HDC targetDc, HDC hdc, LPCRECTL bounds,
                                   LPCRECTL windowBounds,
                                   BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR),
                                   ULONG_PTR proceedArg) override;
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                          LOGPALETTE** set) override;
    HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target,
                                        LPSIZEL size) override;

    // IDataObject
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

protected:
    // Keeps the path even when the file is not an image: the object then
    // shows an empty frame but still answers its path.
    HRESULT LoadImageFile(BSTR file);
    // Frames of an animated image follow one another while the object lives.
    void StartAnimation();
    void StopAnimation();
    // The object's natural size in pixels (a placeholder size without image).
    SIZE PixelSize() const;

    CLSID clsid;
    std::wstring path;
    ImageFrames image;
    size_t frame = 0;
    LONG backColor = -1;

private:
    static void CALLBACK OnFrameTimer(HWND, UINT, UINT_PTR id, DWORD);
    void NextFrame();
    void DrawTo(HDC hdc, const RECT& rc) const;
    // The image over white as a screen-compatible bitmap (caller deletes).
    HBITMAP MakeOpaqueBitmap() const;

    IOleClientSite* site = nullptr;
    IOleAdviseHolder* adviseHolder = nullptr;
    IAdviseSink* viewSink = nullptr;
    DWORD viewAspects = 0;
    DWORD viewFlags = 0;
    SIZEL extent = {0, 0};  // HIMETRIC; 0 until the container sets one
    UINT_PTR timer = 0;
    HWND drawnWindow = nullptr;  // where the object was drawn last, for repaints
    RECT drawnRect = {0, 0, 0, 0};
};

}  // namespace richole

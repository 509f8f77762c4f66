#pragma once
// The two objects this server makes for rich edits, and their interfaces.
// Both interfaces derive from IDispatch; the host calls them by vtable slot,
// so the order of the methods below is fixed.
#include <ole2.h>
#include <windows.h>

namespace richole {

// Picture object: a still image shown at its own size, answering its path back.
extern const CLSID kPictureClsid;
extern const IID kPictureIid;
// Face object: a small (possibly animated) image carrying a token text.
extern const CLSID kFaceClsid;
extern const IID kFaceIid;

struct IPictureObject : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) = 0;       // slot 7
    virtual HRESULT STDMETHODCALLTYPE OnInserted(LONG* unused) = 0;  // slot 8
    virtual HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* path) = 0;   // slot 9
};

struct IFaceObject : public IDispatch {
    // -1: play the animation without end; 0: stay on the first frame.
    virtual HRESULT STDMETHODCALLTYPE Play(LONG loops) = 0;  // slot 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetToken(BSTR token) = 0;   // slot 9
    virtual HRESULT STDMETHODCALLTYPE GetToken(BSTR* token) = 0;  // slot 10
    virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) = 0;    // slot 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;
    // A COLORREF filled behind the image; -1 leaves the background as it is.
    virtual HRESULT STDMETHODCALLTYPE SetBackColor(LONG color) = 0;  // slot 19
};

}  // namespace richole

// The picture and the face object: the image of OleImageObject plus the
// interface the host calls, IDispatch answered minimally (no type library).
#include "ImageObjects.h"

#include <new>

#include "OleImageObject.h"
#include "RichOleInterfaces.h"

namespace richole {

namespace {

// Joins the image base to one host interface and gives both a single reference count and a single
// QueryInterface. It answers IUnknown and IDispatch, so a derived class adds only the host's own
// methods.
template <class Iface>
class DispatchObject : public OleImageObject, public Iface {
public:
    DispatchObject(const CLSID& classId, const IID& ownIid)
        : OleImageObject(classId), iid(ownIid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown gets the same pointer each time, because COM compares these pointers to tell
        // whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid)
            *out = static_cast<Iface*>(this);
        else if (!QueryOleInterface(riid, out))
            return E_NOINTERFACE;
        // Counts for both branches; QueryOleInterface only sets the pointer.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)::InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs is gone after the delete.
        LONG n = ::InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return (ULONG)n;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    // No name is known and no id can be invoked, so callers reach the methods through the vtable
    // alone.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    // Protected, so that an object ends through Release and not by a delete from outside.
    ~DispatchObject() override = default;

    // The caller frees the string with SysFreeString. An empty value gives an empty string, not
    // null, so null can stand for lack of memory.
    HRESULT CopyOut(const std::wstring& value, BSTR* out) const {
        if (!out) return E_POINTER;
        *out = ::SysAllocStringLen(value.data(), (UINT)value.size());
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    IID iid;
    // Starts at 0; Make takes the first reference.
    LONG refs = 0;
};

// GetFilePath gives back the path of the last LoadFile, also when the file could not be decoded.
class PictureObject : public DispatchObject<IPictureObject> {
public:
    PictureObject() : DispatchObject(kPictureClsid, kPictureIid) {}
    HRESULT STDMETHODCALLTYPE LoadFile(BSTR file) override { return LoadImageFile(file); }
    HRESULT STDMETHODCALLTYPE OnInserted(LONG* unused) override {
        if (unused) *unused = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* out) override { return CopyOut(path, out); }
};

// An image that can be animated and carries a text token, which is stored and handed back without
// being read.
class FaceObject : public DispatchObject<IFaceObject> {
public:
    FaceObject() : DispatchObject(kFaceClsid, kFaceIid) {}
    HRESULT STDMETHODCALLTYPE Play(LONG loops) override {
        // Zero stops and goes back to the first frame. Any other value starts the animation, which
        // then repeats until stopped; the number itself is not counted down.
        if (loops == 0) {
            StopAnimation();
            frame = 0;
        } else {
            StartAnimation();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetToken(BSTR value) override {
        // A null BSTR is a valid empty string, so it is stored as one.
        token.assign(value ? value : L"", value ? ::SysStringLen(value) : 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetToken(BSTR* out) override { return CopyOut(token, out); }
    HRESULT STDMETHODCALLTYPE LoadFile(BSTR file) override { return LoadImageFile(file); }
    HRESULT STDMETHODCALLTYPE SetBackColor(LONG color) override {
        // A colour of -1 means that no background is painted.
        backColor = color;
        return S_OK;
    }
    // These fill places in the interface's vtable, which callers reach by position, so they must
    // stay although they do nothing.
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }

private:
    std::wstring token;
};

template <class T>
HRESULT Make(REFIID riid, void** out) {
    T* object = new (std::nothrow) T;
    if (!object) return E_OUTOFMEMORY;
    // This reference keeps the object alive during the query. On success the count goes 0, 1, 2, 1
    // and the caller holds the last one; for an unknown riid it goes 0, 1, 0 and the object
    // deletes itself.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

}  // namespace

HRESULT CreatePictureObject(REFIID riid, void** out) { return Make<PictureObject>(riid, out); }
HRESULT CreateFaceObject(REFIID riid, void** out) { return Make<FaceObject>(riid, out); }

}  // namespace richole

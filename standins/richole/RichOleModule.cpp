// The in-process server: class factories for the two objects, self
// registration under HKEY_CLASSES_ROOT\CLSID (apartment threaded) and the
// unload check.
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <string>

#include "ImageObjects.h"
#include "OleImageObject.h"
#include "RichOleInterfaces.h"

namespace richole {

// Hands COM the two object classes of this DLL: DllGetClassObject matches the class id to one of
// two static factories, and that factory's CreateInstance passes the request to the creator
// function it was built with. Factory references, server locks and other callers of ModuleAddRef
// share one counter, moduleRefs, and DllCanUnloadNow agrees to unloading only while it is zero.
// Registration walks kClasses, so a new class needs an entry there as well as a factory and a
// branch in DllGetClassObject.
const CLSID kPictureClsid = {
    0x06ADA938, 0x0FB0, 0x4BC0, {0xB1, 0x9B, 0x0A, 0x38, 0xAB, 0x17, 0xF1, 0x82}};
const IID kPictureIid = {
    0x0C1CF2DF, 0x05A3, 0x4FEF, {0x8C, 0xD4, 0xF5, 0xCF, 0xC4, 0x35, 0x5A, 0x16}};
const CLSID kFaceClsid = {
    0xD4B02AAF, 0x6E53, 0x41E3, {0xB4, 0x11, 0x9C, 0x9F, 0x90, 0xBC, 0xF2, 0x37}};
const IID kFaceIid = {0x9E6035ED, 0xC26F, 0x4798, {0xAA, 0xCA, 0x22, 0xD7, 0x93, 0xD6, 0xFE, 0xD1}};

namespace {

HMODULE selfModule = nullptr;
LONG moduleRefs = 0;

using Creator = HRESULT (*)(REFIID, void**);

class ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(Creator c) : create(c) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Static objects: their references only keep the module loaded.
    ULONG STDMETHODCALLTYPE AddRef() override {
        ModuleAddRef();
        // Fixed answers, 2 here and 1 in Release: a factory keeps no count of its own, and Release
        // must not report 0 because the static object lives on.
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ModuleRelease();
        return 1;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }

private:
    Creator create;
};

ClassFactory pictureFactory(&CreatePictureObject);
ClassFactory faceFactory(&CreateFaceObject);

struct ClassEntry {
    const CLSID* clsid;
    const wchar_t* name;
};
const ClassEntry kClasses[] = {{&kPictureClsid, L"Rich edit picture object"},
                               {&kFaceClsid, L"Rich edit face object"}};

std::wstring ClassKey(const CLSID& clsid) {
    // The braced GUID text takes 38 characters plus the terminator. With too small a buffer
    // StringFromGUID2 returns 0 and the key would lack its id.
    wchar_t text[40] = {};
    ::StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: Apartment, 9 characters, is stored as 10 *
    // 2 = 20 bytes. A null name sets the key's default value.
    LONG r = ::RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

}  // namespace

void ModuleAddRef() { ::InterlockedIncrement(&moduleRefs); }
void ModuleRelease() { ::InterlockedDecrement(&moduleRefs); }

}  // namespace richole

using namespace richole;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for DllRegisterServer: GetModuleFileNameW with a null module would give the path of
        // the host executable instead of this DLL.
        selfModule = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid == kPictureClsid) return pictureFactory.QueryInterface(riid, out);
    if (clsid == kFaceClsid) return faceFactory.QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return moduleRefs == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    wchar_t file[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(selfModule, file, MAX_PATH);
    // A path too long for the buffer comes back cut, with n equal to MAX_PATH, and must not be
    // registered.
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    for (const ClassEntry& c : kClasses) {
        std::wstring key = ClassKey(*c.clsid);
        if (!SetValue(key, nullptr, c.name) ||
            !SetValue(key + L"\\InprocServer32", nullptr, file) ||
            !SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const ClassEntry& c : kClasses) {
        LONG r = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*c.clsid).c_str());
        // A key that is already gone counts as removed, so unregistering twice succeeds. Another
        // failure is remembered while the loop goes on to the next class.
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) result = SELFREG_E_CLASS;
    }
    return result;
}

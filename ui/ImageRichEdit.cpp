#include "ui/ImageRichEdit.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>

#include "core/TextConv.h"

// The outside COM server's interfaces, called by vtable slot (after the seven
// of IUnknown and IDispatch). They are implemented only outside this program:
// declared in an unnamed namespace, the compiler would take every call on
// them for a call of a pure virtual function.
namespace oleobjects {

struct IPictureOle : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInserted(LONG* unused) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* path) = 0;
};

struct IFaceOle : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Play(LONG loops) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot8() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetToken(BSTR token) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetToken(BSTR* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot18() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackColor(LONG color) = 0;
};

}  // namespace oleobjects

using oleobjects::IFaceOle;
using oleobjects::IPictureOle;

namespace {

// The outside COM server's objects.
const CLSID kPictureClsid = {
    0x06ADA938, 0x0FB0, 0x4BC0, {0xB1, 0x9B, 0x0A, 0x38, 0xAB, 0x17, 0xF1, 0x82}};
const IID kPictureIid = {
    0x0C1CF2DF, 0x05A3, 0x4FEF, {0x8C, 0xD4, 0xF5, 0xCF, 0xC4, 0x35, 0x5A, 0x16}};
const CLSID kFaceClsid = {
    0xD4B02AAF, 0x6E53, 0x41E3, {0xB4, 0x11, 0x9C, 0x9F, 0x90, 0xBC, 0xF2, 0x37}};
const IID kFaceIid = {0x9E6035ED, 0xC26F, 0x4798, {0xAA, 0xCA, 0x22, 0xD7, 0x93, 0xD6, 0xFE, 0xD1}};
const IID kRichEditOleCallbackIid = {0x00020D03, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

const DWORD kStorageMode = STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE;  // 0x1012
const DWORD kEventMask = ENM_CHANGE | ENM_SCROLL | ENM_SELCHANGE | ENM_DROPFILES | ENM_LINK;

template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A BSTR owned for the length of a call.
class Bstr {
public:
    explicit Bstr(const std::wstring& text)
        : value(::SysAllocStringLen(text.data(), (UINT)text.size())) {}
    Bstr() = default;
    ~Bstr() { ::SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value; }
    BSTR* out() {
        ::SysFreeString(value);
        value = nullptr;
        return &value;
    }
    std::string Ansi() const {
        return value ? WideToAnsi(std::wstring(value, ::SysStringLen(value))) : std::string();
    }

private:
    BSTR value = nullptr;
};

// An in-memory storage of the mode the rich edit wants for its objects.
HRESULT NewStorage(IStorage** storage) {
    *storage = nullptr;
    ILockBytes* bytes = nullptr;
    HRESULT hr = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (FAILED(hr)) return hr;
    hr = ::StgCreateDocfileOnILockBytes(bytes, kStorageMode, 0, storage);
    // The storage keeps its own reference to the byte array.
    bytes->Release();
    return hr;
}

LONG PixelsToTwips(CRichEditUI* edit, int pixels) {
    HDC dc = edit->GetManager() ? edit->GetManager()->GetPaintDC() : nullptr;
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dpi <= 0) dpi = 96;
    return pixels * 1440 / dpi;
}

// Selects [from, to) and gives it the format.
void FormatRange(CRichEditUI* edit, long from, long to, CHARFORMAT2W& cf) {
    edit->SetSel(from, to);
    edit->SetSelectionCharFormat(cf);
}

// Effects of the appended texts; the link effect is always set or cleared,
// or text appended after a link would become part of it.
CHARFORMAT2W AppendFormat(CRichEditUI* edit, int size, const std::string& faceName, bool bold,
                          bool italic, bool underline, bool link, COLORREF color) {
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
    cf.crTextColor = color;
    if (bold) cf.dwEffects |= CFE_BOLD;
    if (italic) cf.dwEffects |= CFE_ITALIC;
    if (underline) cf.dwEffects |= CFE_UNDERLINE;
    if (link) cf.dwEffects |= CFE_LINK;
    if (size != 0) {
        cf.dwMask |= CFM_SIZE;
        cf.yHeight = PixelsToTwips(edit, size);
    }
    if (!faceName.empty()) {
        cf.dwMask |= CFM_FACE;
        std::wstring face = AnsiToWide(faceName);
        wcsncpy(cf.szFaceName, face.c_str(), LF_FACESIZE - 1);
    }
    return cf;
}

void ShellOpen(const std::string& target) {
    ::ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LinkOpener g_linkOpener = &ShellOpen;

// A link's own text comes from outside (a peer, a server, URL detection):
// only web addresses open, never a file, share or script. The detection
// also takes "www." for an address: that one opens as http.
void OpenOwnText(CRichEditUI* edit, long from, long to) {
    std::string text = WideToAnsi(edit->GetTextRange(from, to));
    if (text.size() > 4 && _strnicmp(text.c_str(), "www.", 4) == 0) text = "http://" + text;
    if (IsWebAddress(text)) g_linkOpener(text);
}

// Height of the line whose top is `top` and that holds character cp.
int LineHeight(const CRichEditUI* edit, long cp, LONG top) {
    long line = (long)edit->SendRichMessage(EM_EXLINEFROMCHAR, 0, cp);
    long next = (long)edit->SendRichMessage(EM_LINEINDEX, line + 1, 0);
    if (next > cp) {
        POINTL below = {};
        edit->SendRichMessage(EM_POSFROMCHAR, (WPARAM)&below, next);
        if (below.y > top) return below.y - top;
    }
    // The last line: the default text's height with its leading.
    CHARFORMAT2W cf = {};
    edit->GetDefaultCharFormat(cf);
    HDC dc = ::GetDC(edit->GetNativeWindow());
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(edit->GetNativeWindow(), dc);
    return (int)(cf.yHeight * dpi / 1440) * 5 / 4 + 1;
}

// The object's size given with it: without one, Wine's rich edit asks the
// object for its picture to measure it at every layout of its line.
SIZEL ObjectExtent(IOleObject* object) {
    SIZEL extent = {};
    if (FAILED(object->GetExtent(DVASPECT_CONTENT, &extent)) || extent.cx <= 0 || extent.cy <= 0)
        return SIZEL{};
    return extent;
}

enum class ObjectKind { Other, Face, Picture };

// One embedded object: where it is and what it says (token or path).
struct EmbeddedObject {
    long cp = 0;
    ObjectKind kind = ObjectKind::Other;
    std::string text;
};

// The objects in text order; false when one could not be read (those before it are kept).
bool ReadObjects(IRichEditOle* ole, std::vector<EmbeddedObject>& out) {
    LONG count = ole->GetObjectCount();
    for (LONG i = 0; i < count; ++i) {
        REOBJECT reo = {};
        reo.cbStruct = sizeof reo;
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_ALL_INTERFACES))) return false;
        EmbeddedObject o;
        o.cp = reo.cp;
        if (reo.poleobj) {
            IFaceOle* face = nullptr;
            IPictureOle* picture = nullptr;
            Bstr value;
            if (SUCCEEDED(reo.poleobj->QueryInterface(kFaceIid, (void**)&face)) && face) {
                o.kind = ObjectKind::Face;
                if (SUCCEEDED(face->GetToken(value.out()))) o.text = value.Ansi();
            } else if (SUCCEEDED(reo.poleobj->QueryInterface(kPictureIid, (void**)&picture)) &&
                       picture) {
                o.kind = ObjectKind::Picture;
                if (SUCCEEDED(picture->GetFilePath(value.out()))) o.text = value.Ansi();
            }
            SafeRelease(face);
            SafeRelease(picture);
        }
        SafeRelease(reo.poleobj);
        SafeRelease(reo.pstg);
        SafeRelease(reo.polesite);
        out.push_back(o);
    }
    return true;
}

// A copied text with its faces as their tokens, as plain text.
class TokenTextData : public IDataObject {
public:
    explicit TokenTextData(std::wstring text) : text(std::move(text)) {}
    virtual ~TokenTextData() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDataObject) return E_NOINTERFACE;
        *out = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)::InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&refs);
        if (left == 0) delete this;
        return (ULONG)left;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!medium) return E_POINTER;
        const HRESULT hr = QueryGetData(format);
        if (hr != S_OK) return hr;
        std::string bytes;
        if (format->cfFormat == CF_UNICODETEXT)
            bytes.assign((const char*)text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        else
            bytes = WideToAnsi(text) + '\0';
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        void* at = memory ? ::GlobalLock(memory) : nullptr;
        if (!at) {
            if (memory) ::GlobalFree(memory);
            return E_OUTOFMEMORY;
        }
        memcpy(at, bytes.data(), bytes.size());
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat != CF_UNICODETEXT && format->cfFormat != CF_TEXT)
            return DV_E_FORMATETC;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC formats[] = {{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                               {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return ::SHCreateStdEnumFmtEtc(2, formats, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    LONG refs = 1;
    std::wstring text;
};

}  // namespace

// ---- OLE callback ----

HRESULT CRichEditOleCallback::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == kRichEditOleCallbackIid) {
        *out = static_cast<IRichEditOleCallback*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CRichEditOleCallback::AddRef() { return ++refCount; }

ULONG CRichEditOleCallback::Release() { return --refCount; }

HRESULT CRichEditOleCallback::GetNewStorage(LPSTORAGE* storage) {
    if (!storage) return E_INVALIDARG;
    return NewStorage(storage);
}

HRESULT CRichEditOleCallback::GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*,
                                                LPOLEINPLACEFRAMEINFO) {
    return E_NOTIMPL;
}

HRESULT CRichEditOleCallback::ShowContainerUI(BOOL) { return E_NOTIMPL; }

HRESULT CRichEditOleCallback::QueryInsertObject(LPCLSID, LPSTORAGE, LONG) { return S_OK; }

HRESULT CRichEditOleCallback::DeleteObject(LPOLEOBJECT) { return E_NOTIMPL; }

HRESULT CRichEditOleCallback::QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) {
    return E_NOTIMPL;
}

HRESULT CRichEditOleCallback::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT CRichEditOleCallback::GetClipboardData(CHARRANGE* range, DWORD operation,
                                               LPDATAOBJECT* out) {
    // The rich edit's own copy turns a face into a picture that has lost its
    // token: pasted into a send box, it would show and not be sent.
    if (!owner || !range || !out || (operation != RECO_COPY && operation != RECO_CUT))
        return E_NOTIMPL;
    std::wstring text;
    int faces = 0;
    if (!owner->GetTextWithTokens(range->cpMin, range->cpMax, text, &faces) || faces == 0)
        return E_NOTIMPL;
    *out = new TokenTextData(std::move(text));
    return S_OK;
}

HRESULT CRichEditOleCallback::GetDragDropEffect(BOOL drag, DWORD keyState, LPDWORD effect) {
    if (drag || !effect) return S_OK;
    DWORD wanted = DROPEFFECT_MOVE;
    if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
        wanted = DROPEFFECT_LINK;
    else if (keyState & MK_CONTROL)
        wanted = DROPEFFECT_COPY;
    if (*effect & wanted) *effect = wanted;
    return S_OK;
}

HRESULT CRichEditOleCallback::GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) { return S_OK; }

// ---- text functions ----

std::string ShownMessageText(const std::string& text) {
    // Short texts, nearly all of them, go as they are.
    if (text.size() <= kMaxShownLineChars) return text;
    std::wstring wide = AnsiToWide(text);
    const bool cut = wide.size() > kMaxShownMessageChars;
    if (cut) wide.resize(kMaxShownMessageChars);
    std::wstring out;
    out.reserve(wide.size() + wide.size() / kMaxShownLineChars + 64);
    size_t lineStart = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (c == L'\r' || c == L'\n') {
            out += c;
            lineStart = out.size();
            continue;
        }
        if (out.size() - lineStart >= kMaxShownLineChars) {
            // Broken after the last blank of the line when it has one, else
            // here, but never inside what may be a face token.
            size_t at = out.find_last_of(L' ');
            at = at != std::wstring::npos && at > lineStart ? at + 1 : out.size();
            const size_t open = out.find_last_of(L'[');
            const size_t close = out.find_last_of(L']');
            if (open != std::wstring::npos && open > lineStart && open < at &&
                (close == std::wstring::npos || close < open) && at - open < 16)
                at = open;
            out.insert(at, 1, L'\n');
            lineStart = at + 1;
        }
        out += c;
    }
    if (cut) out += L"\n……(消息过长，此处只显示前10000个字，全文请查看消息记录)";
    return WideToAnsi(out);
}

namespace {

struct StreamSource {
    const std::string* data;
    size_t at;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    StreamSource* source = reinterpret_cast<StreamSource*>(cookie);
    const size_t n = std::min((size_t)wanted, source->data->size() - source->at);
    memcpy(buffer, source->data->data() + source->at, n);
    source->at += n;
    *given = (LONG)n;
    return 0;
}

void AppendRtfNumber(std::string& out, const char* word, long value) {
    out += word;
    out += std::to_string(value);
}

// Text as RTF: paragraph breaks as \par, the rest ASCII or \u escapes, so
// that no code page is involved. The characters the rich edit will hold.
long AppendRtfText(std::string& out, const std::wstring& text) {
    long count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\0') break;
        ++count;
        if (c == L'\r' || c == L'\n') {
            // CR LF is one paragraph break, as for an inserted text.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            out += "\\par ";
        } else if (c == L'\t') {
            out += "\\tab ";
        } else if (c == L'\\' || c == L'{' || c == L'}') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x20 && c < 0x80) {
            out += (char)c;
        } else {
            AppendRtfNumber(out, "\\u", (short)c);
            out += '?';
        }
    }
    return count;
}

// Text typed after a link does not continue it: it takes the default face and size.
void TakeDefaultFace(CRichEditUI* edit, CHARFORMAT2W& cf) {
    CHARFORMAT2W plain = {};
    edit->GetDefaultCharFormat(plain);
    cf.dwMask |= CFM_FACE | CFM_SIZE | CFM_CHARSET;
    wcsncpy(cf.szFaceName, plain.szFaceName, LF_FACESIZE - 1);
    cf.yHeight = plain.yHeight;
    cf.bCharSet = plain.bCharSet;
}

bool IsLinkAtEnd(CRichEditUI* edit) {
    CHARFORMAT2W before = {};
    edit->GetSelectionCharFormat(before);
    return (before.dwEffects & CFE_LINK) != 0;
}

// The word of `text` from `from` to `to` starts with a scheme (letters,
// then ':') other than http and https.
bool OtherScheme(const std::wstring& text, size_t from, size_t to) {
    size_t colon = from;
    while (colon < to && iswalpha(text[colon]) && text[colon] < 0x80) ++colon;
    if (colon == from || colon == to || text[colon] != L':') return false;
    const std::wstring scheme = text.substr(from, colon - from);
    return _wcsicmp(scheme.c_str(), L"http") != 0 && _wcsicmp(scheme.c_str(), L"https") != 0;
}

// Calls fn(from, to) for each word of `text` that starts with such a scheme,
// until it returns true; true when it did.
template <typename Fn>
bool ForEachOtherScheme(const std::wstring& text, Fn&& fn) {
    for (size_t from = 0; from < text.size();) {
        size_t to = from;
        while (to < text.size() && !iswspace(text[to])) ++to;
        if (OtherScheme(text, from, to) && fn(from, to)) return true;
        from = to + 1;
    }
    return false;
}

// Reading the view's text from an offset walks it from its first paragraph:
// the text just added is asked first.
bool HasOtherScheme(const std::wstring& text) {
    return ForEachOtherScheme(text, [](size_t, size_t) { return true; });
}

// The detection marks "mailto:", "ftp:", "file:" and the like as well, which
// a click never opens: from `start` to the end, a word that starts with such
// a scheme loses the link effect, so it does not look like one.
void UnlinkOtherSchemes(CRichEditUI* edit, long start) {
    const std::wstring text = edit->GetTextRange(start, edit->GetTextLength());
    ForEachOtherScheme(text, [&](size_t from, size_t to) {
        edit->SetSel(start + (long)from, start + (long)from + 1);
        CHARFORMAT2W cf = {};
        edit->GetSelectionCharFormat(cf);
        if (cf.dwEffects & CFE_LINK) {
            CHARFORMAT2W plain = {};
            plain.cbSize = sizeof plain;
            plain.dwMask = CFM_LINK;
            FormatRange(edit, start + (long)from, start + (long)to, plain);
        }
        return false;
    });
    edit->SetSelNone();
}

// For the length of an append: the view's URL detection off (it is turned
// on for a peer's text only) and its notifications of changes and of the
// selection, which nobody needs of what the program adds; then both as they were.
class AppendPause {
public:
    explicit AppendPause(CRichEditUI* edit)
        : edit(edit),
          detecting(edit->SendRichMessage(EM_GETAUTOURLDETECT) != 0),
          events(edit->GetEventMask()) {
        if (detecting) edit->SetAutoURLDetect(false);
        if (events) edit->SetEventMask(0);
    }
    ~AppendPause() {
        if (detecting) edit->SetAutoURLDetect(true);
        if (events) edit->SetEventMask(events);
    }
    bool Detecting() const { return detecting; }
    AppendPause(const AppendPause&) = delete;
    AppendPause& operator=(const AppendPause&) = delete;

private:
    CRichEditUI* edit;
    bool detecting;
    DWORD events;
};

// Text at the end in the format: the caret put at the end and the format
// given to what is typed next, both found without a walk. A URL detection
// that is on looks only at the paragraph of the caret and the one before
// it: `lineByLine` lets it see each line.
void AppendAtEnd(CRichEditUI* edit, const std::wstring& text, const CHARFORMAT2W& format,
                 bool lineByLine) {
    if (text.empty()) return;
    CHARFORMAT2W cf = format;
    edit->SetSelNone();
    edit->SetSelectionCharFormat(cf);
    // Every address the detection knows has a ':' or a '.'.
    if (lineByLine && text.find_first_of(L":.") == std::wstring::npos) lineByLine = false;
    if (!lineByLine) {
        edit->ReplaceSelW(text);
        return;
    }
    for (size_t from = 0; from < text.size();) {
        size_t to = text.find_first_of(L"\r\n", from);
        to = to == std::wstring::npos ? text.size() : to + 1;
        if (to < text.size() && text[to - 1] == L'\r' && text[to] == L'\n') ++to;
        // A line break clears the format of what is typed next.
        if (from > 0) edit->SetSelectionCharFormat(cf);
        edit->ReplaceSelW(text.substr(from, to - from));
        from = to;
    }
}

// What the two ways have cost lately under Wine, in milliseconds. A stream
// costs about 1 ms and its walk from the first paragraph to the end, which
// grows with the text; a piece added by itself costs about 0.7 ms while the
// process heap is whole, but many times that once it is cut up (each layout
// allocates a great deal), so the figures follow what was measured.
struct AppendCosts {
    double perPiece = 0.7;
    double perHundredThousandChars = 1.3;
};
thread_local AppendCosts g_costs;

double NowMs() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// A walk of the rich edit from its first paragraph to the end, as the
// streams have lately cost. The text's length measures it: the rich edit
// knows it at once, while counting its lines is a walk of its own.
double WalkMs(double hundredThousandChars) {
    return g_costs.perHundredThousandChars * hundredThousandChars;
}

}  // namespace

RichTextAppend& RichTextAppend::Add(const std::string& text, COLORREF color, bool bold, Text kind) {
    pieces.push_back(Piece{AnsiToWide(text), color, bold, kind});
    return *this;
}

long RichTextAppend::Append(Way way) {
    if (!edit) return 0;
    const long start = edit->GetTextLength();
    if (!edit->GetNativeWindow()) return start;
    size = start / 100000.0;
    edit->DeferRedraw();
    AppendPause pause(edit);
    detecting = pause.Detecting();
    edit->SetSelNone();
    afterLink = IsLinkAtEnd(edit);
    // A peer's face tokens become pieces of their own.
    if (auto* image = dynamic_cast<CImageRichEditUI*>(edit)) {
        std::vector<Piece> split;
        for (Piece& p : pieces) {
            if (p.kind != Text::PeerWithFaces) {
                split.push_back(std::move(p));
                continue;
            }
            size_t done = 0;
            for (auto& token : image->FindFaceTokens(p.text)) {
                split.push_back(
                    Piece{p.text.substr(done, token.at - done), p.color, p.bold, Text::Peer, {}});
                split.push_back(Piece{p.text.substr(token.at, token.length), p.color, p.bold,
                                      Text::Peer, std::move(token.path)});
                done = token.at + token.length;
            }
            split.push_back(Piece{p.text.substr(done), p.color, p.bold, Text::Peer, {}});
        }
        pieces.swap(split);
    }
    // Chosen puts every face in at the end, in order: put over its token after
    // a stream, a face is found by offset and its token deleted, walks of the
    // whole text that the stream's own cost does not show.
    if (way == Way::StreamThenFaces && StreamThenFaces()) return start;
    if (way == Way::StreamThenFaces) way = Way::Stream;
    // The text between two faces goes in as one run.
    const Piece* run = pieces.data();
    const Piece* end = run + pieces.size();
    for (const Piece* p = run; p != end; ++p) {
        if (p->face.empty()) continue;
        AppendRun(run, p, way);
        run = p + 1;
        // The face takes the format its token would have had.
        CHARFORMAT2W cf = PieceFormat(*p);
        edit->SetSelNone();
        edit->SetSelectionCharFormat(cf);
        if (!static_cast<CImageRichEditUI*>(edit)->PutFace(-1, -1, p->face, WideToAnsi(p->text)))
            AppendAtEnd(edit, p->text, cf, false);  // a face that cannot be made stays its token
    }
    AppendRun(run, end, way);
    return start;
}

bool RichTextAppend::StreamThenFaces() {
    const long start = edit->GetTextLength();
    std::vector<long> offsets;
    if (!StreamRun(pieces.data(), pieces.data() + pieces.size(), &offsets)) return false;
    // The last first: a face takes the place of its token and moves what follows.
    auto* image = static_cast<CImageRichEditUI*>(edit);
    for (size_t i = pieces.size(); i-- > 0;)
        if (!pieces[i].face.empty())
            image->PutFace(start + offsets[i], start + offsets[i + 1], pieces[i].face,
                           WideToAnsi(pieces[i].text));
    edit->SetSelNone();
    return true;
}

void RichTextAppend::AppendRun(const Piece* first, const Piece* last, Way way) {
    size_t count = 0;
    for (const Piece* p = first; p != last; ++p) count += !p->text.empty();
    if (count == 0) return;
    const bool chosen = way == Way::Chosen;
    if (chosen)
        way = 1.0 + WalkMs(size) < g_costs.perPiece * (double)count ? Way::Stream : Way::OneByOne;
    const double t0 = NowMs();
    if (way != Way::Stream || !StreamRun(first, last)) {
        way = Way::OneByOne;
        for (const Piece* p = first; p != last; ++p) AppendOne(*p);
    }
    if (!chosen) return;
    const double ms = NowMs() - t0;
    if (way == Way::OneByOne)
        g_costs.perPiece = 0.8 * g_costs.perPiece + 0.2 * ms / (double)count;
    else if (size >= 0.3)
        g_costs.perHundredThousandChars =
            0.8 * g_costs.perHundredThousandChars + 0.2 * std::max(0.0, ms - 1.0) / size;
}

CHARFORMAT2W RichTextAppend::PieceFormat(const Piece& piece) {
    CHARFORMAT2W cf =
        AppendFormat(edit, 0, std::string(), piece.bold, false, false, false, piece.color);
    if (afterLink) TakeDefaultFace(edit, cf);
    afterLink = false;
    return cf;
}

void RichTextAppend::AppendOne(const Piece& piece) {
    if (piece.text.empty()) return;
    const CHARFORMAT2W cf = PieceFormat(piece);
    const bool detect = detecting && piece.kind != Text::Own;
    const long start = detect && HasOtherScheme(piece.text) ? edit->GetTextLength() : -1;
    if (detect) edit->SetAutoURLDetect(true);
    AppendAtEnd(edit, piece.text, cf, detect);
    if (detect) edit->SetAutoURLDetect(false);
    if (start >= 0) UnlinkOtherSchemes(edit, start);
}

bool RichTextAppend::StreamRun(const Piece* first, const Piece* last, std::vector<long>* offsets) {
    const long start = edit->GetTextLength();
    edit->SetSelNone();
    // The stream's text starts from the format of what is typed here; it
    // names no font: the reader would make a new format of every font change
    // (it keeps what lies after the end of the name), and finds a format
    // among all the kept ones by comparing them one by one.
    if (afterLink) {
        CHARFORMAT2W plain = {};
        plain.dwMask = CFM_LINK;
        TakeDefaultFace(edit, plain);
        edit->SetSelectionCharFormat(plain);
    }
    std::string rtf = "{\\rtf1\\ansi\\uc1{\\colortbl ;";
    for (const Piece* p = first; p != last; ++p) {
        AppendRtfNumber(rtf, "\\red", GetRValue(p->color));
        AppendRtfNumber(rtf, "\\green", GetGValue(p->color));
        AppendRtfNumber(rtf, "\\blue", GetBValue(p->color));
        rtf += ';';
    }
    rtf += '}';
    long length = 0;
    for (const Piece* p = first; p != last; ++p) {
        if (offsets) offsets->push_back(length);
        AppendRtfNumber(rtf, "\\cf", (long)(p - first) + 1);
        rtf += p->bold ? "\\b" : "\\b0";
        rtf += "\\i0\\ulnone ";
        length += AppendRtfText(rtf, p->text);
    }
    if (offsets) offsets->push_back(length);
    rtf += '}';
    StreamSource source{&rtf, 0};
    EDITSTREAM stream = {(DWORD_PTR)&source, 0, &ReadStream};
    // Its range only: the stream looks for web addresses in what it adds.
    if (detecting) edit->SetAutoURLDetect(true);
    edit->SendRichMessage(EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&stream);
    if (detecting) edit->SetAutoURLDetect(false);
    if (detecting && std::any_of(first, last, [](const Piece& p) { return p.kind != Text::Own; })) {
        // The detection saw the whole stream; a word may run across pieces.
        std::wstring added;
        for (const Piece* p = first; p != last; ++p) added += p->text;
        if (HasOtherScheme(added)) UnlinkOtherSchemes(edit, start);
    }
    const long added = edit->GetTextLength() - start;
    if (added == 0) return false;
    afterLink = false;
    const std::wstring& tail = (last - 1)->text;
    if (added == length - 1 && !tail.empty() && (tail.back() == L'\n' || tail.back() == L'\r')) {
        // The stream's last paragraph break was taken as the end of the stream.
        edit->SetSelNone();
        edit->ReplaceSelW(L"\r");
    }
    return true;
}

void AppendRichText(CRichEditUI* edit, const std::string& text, COLORREF color, bool bold) {
    RichTextAppend(edit).Add(text, color, bold).Append();
}

int InsertRichText(CRichEditUI* edit, const std::string& text, long position, COLORREF color,
                   bool bold) {
    if (!edit) return 0;
    edit->DeferRedraw();
    long before = edit->GetTextLength();
    edit->SetSel(position, position);
    edit->ReplaceSel(text);
    int inserted = (int)(edit->GetTextLength() - before);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_BOLD;
    cf.crTextColor = color;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    FormatRange(edit, position, position + inserted, cf);
    edit->SetSel(position + inserted, position + inserted);
    return inserted;
}

void AppendStyledText(CRichEditUI* edit, const std::string& text, int size,
                      const std::string& faceName, bool bold, bool italic, bool underline,
                      bool link, COLORREF color, bool faces) {
    if (!edit || !edit->GetNativeWindow()) return;
    edit->DeferRedraw();
    AppendPause pause(edit);
    CHARFORMAT2W cf = AppendFormat(edit, size, faceName, bold, italic, underline, link, color);
    auto* image = faces ? dynamic_cast<CImageRichEditUI*>(edit) : nullptr;
    if (image)
        image->AppendWithFaces(AnsiToWide(text), cf);
    else
        AppendAtEnd(edit, AnsiToWide(text), cf, false);
}

void FormatWholeRichText(CRichEditUI* edit, const std::string& faceName, int size, bool bold,
                         bool italic, bool underline, COLORREF color) {
    if (!edit) return;
    long s = 0, e = 0;
    edit->GetSel(s, e);
    CHARFORMAT2W cf = AppendFormat(edit, size, faceName, bold, italic, underline, false, color);
    cf.dwMask &= ~CFM_LINK;
    FormatRange(edit, 0, -1, cf);
    edit->SetSel(s, e);
}

// ---- control ----

LinkOpener SetLinkOpener(LinkOpener opener) {
    LinkOpener previous = g_linkOpener;
    g_linkOpener = opener ? opener : &ShellOpen;
    return previous;
}

CImageRichEditUI::CImageRichEditUI() { oleCallback.owner = this; }

CImageRichEditUI::~CImageRichEditUI() {
    // The rich edit goes with the native window; it must not call back into
    // a callback whose control is gone.
    SendRichMessage(EM_SETOLECALLBACK, 0, 0);
}

ObjectSource::~ObjectSource() {
    SafeRelease(storage);
    SafeRelease(faceFactory);
}

IStorage* ObjectSource::Storage() {
    if (!storage) NewStorage(&storage);
    if (storage) storage->AddRef();
    return storage;
}

void CImageRichEditUI::SetText(const std::string& value) {
    CRichEditUI::SetText(value);
    links.clear();
    linkEnds.clear();
}

void CImageRichEditUI::DoInit() {
    CRichEditUI::DoInit();
    tokenParser.BuildFaceTokenTable();
    SetEventMask(kEventMask);
    SendRichMessage(EM_SETOLECALLBACK, 0,
                    (LPARAM) static_cast<IRichEditOleCallback*>(&oleCallback));
}

void CImageRichEditUI::OnTextHostNotify(int code, void* data) {
    if (code == EN_CHANGE) {
        if (autoConvertFaces) ConvertFaceTokens(-1);
    } else if (code == EN_LINK && data) {
        const ENLINK* link = static_cast<const ENLINK*>(data);
        if (link->msg == WM_LBUTTONDOWN) OpenLink(*link);
    }
}

void CImageRichEditUI::OpenLink(const ENLINK& link) {
    // Appended links were opened by the click itself (BeforeNativeMessage).
    if (LinkHolding(link.chrg.cpMin) >= 0) return;
    OpenOwnText(this, link.chrg.cpMin, link.chrg.cpMax);
}

void CImageRichEditUI::BeforeNativeMessage(UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_LBUTTONDOWN || links.empty()) return;
    long start = LinkHolding(CharAt(POINT{(short)LOWORD(lp), (short)HIWORD(lp)}));
    if (start < 0) return;
    // A recorded target is a local file, folder or picture the program chose.
    const std::string& target = links[(int)start];
    if (target.empty()) OpenOwnText(this, start, linkEnds[(int)start]);
    else g_linkOpener(target);
}

long CImageRichEditUI::CharAt(POINT pt) const {
    POINTL at = {pt.x, pt.y};
    long nearest = (long)SendRichMessage(EM_CHARFROMPOS, 0, (LPARAM)&at);
    const long length = GetTextLength();
    // The nearest character boundary: the point lies in the character before
    // or after it.
    for (long cp = nearest - 1; cp <= nearest; ++cp) {
        if (cp < 0 || cp >= length) continue;
        POINTL from = {}, to = {};
        SendRichMessage(EM_POSFROMCHAR, (WPARAM)&from, cp);
        SendRichMessage(EM_POSFROMCHAR, (WPARAM)&to, cp + 1);
        if (to.y != from.y || pt.x < from.x || pt.x >= to.x || pt.y < from.y) continue;
        if (pt.y < from.y + LineHeight(this, cp, from.y)) return cp;
    }
    return -1;
}

long CImageRichEditUI::LinkHolding(long cp) const {
    if (cp < 0) return -1;
    auto it = linkEnds.upper_bound((int)cp);
    if (it == linkEnds.begin()) return -1;
    --it;
    return cp < it->second ? it->first : -1;
}

void CImageRichEditUI::AppendLink(const std::string& displayText, const std::string& target,
                                  bool bold) {
    if (!GetNativeWindow()) return;
    DeferRedraw();
    // Detection would take the effect off a link that is no web address.
    AppendPause pause(this);
    const long start = GetTextLength();
    CHARFORMAT2W cf = AppendFormat(this, 0, std::string(), bold, false, false, true, 0);
    AppendAtEnd(this, AnsiToWide(displayText), cf, false);
    links.emplace((int)start, target);
    linkEnds.emplace((int)start, (int)GetTextLength());
}

void CImageRichEditUI::InsertImage(const std::string& path) {
    std::wstring widePath = AnsiToWide(path);
    IRichEditOle* ole = GetRichEditOle();
    if (!ole) return;
    IStorage* storage = nullptr;
    IOleClientSite* site = nullptr;
    IUnknown* unknown = nullptr;
    IPictureOle* picture = nullptr;
    IOleObject* object = nullptr;
    Bstr file(widePath);
    CLSID clsid;
    do {
        if (!(storage = objects.Storage())) break;
        if (FAILED(ole->GetClientSite(&site))) break;
        if (FAILED(::CoCreateInstance(kPictureClsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                      (void**)&unknown)))
            break;
        if (FAILED(::OleRun(unknown))) break;
        if (FAILED(unknown->QueryInterface(kPictureIid, (void**)&picture))) break;
        if (FAILED(picture->LoadFile(file.get()))) break;
        if (FAILED(unknown->QueryInterface(IID_IOleObject, (void**)&object))) break;
        ::OleSetContainedObject(object, TRUE);
        if (FAILED(object->GetUserClassID(&clsid))) break;
        REOBJECT reo = {};
        reo.cbStruct = sizeof reo;
        reo.cp = REO_CP_SELECTION;
        reo.clsid = clsid;
        reo.poleobj = object;
        reo.pstg = storage;
        reo.polesite = site;
        reo.dvaspect = DVASPECT_CONTENT;
        reo.dwFlags = REO_RESIZABLE | REO_BELOWBASELINE;
        reo.sizel = ObjectExtent(object);
        if (FAILED(ole->InsertObject(&reo))) break;
        ScrollCaret();
        LONG unused = 0;
        picture->OnInserted(&unused);
    } while (false);
    SafeRelease(object);
    SafeRelease(picture);
    SafeRelease(unknown);
    SafeRelease(site);
    SafeRelease(storage);
    ole->Release();
}

bool CImageRichEditUI::InsertFace(const std::string& path, const std::string& token) {
    if (path.empty()) return false;
    IRichEditOle* ole = GetRichEditOle();
    if (!ole) return false;
    const bool inserted = objects.InsertFace(ole, path, token);
    ole->Release();
    return inserted;
}

bool ObjectSource::InsertFace(IRichEditOle* ole, const std::string& path,
                              const std::string& token) {
    if (path.empty() || !ole) return false;
    IFaceOle* face = nullptr;
    IOleObject* object = nullptr;
    IStorage* shared = nullptr;
    IOleClientSite* site = nullptr;
    bool inserted = false;
    do {
        if (!faceFactory &&
            FAILED(::CoGetClassObject(kFaceClsid, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                      nullptr, IID_IClassFactory, (void**)&faceFactory))) {
            faceFactory = nullptr;
            break;
        }
        if (FAILED(faceFactory->CreateInstance(nullptr, kFaceIid, (void**)&face)) || !face) break;
        HRESULT hr = face->SetBackColor(-1);
        if (!token.empty()) {
            Bstr text(AnsiToWide(token));
            face->SetToken(text.get());
        }
        if (FAILED(hr)) break;
        Bstr file(AnsiToWide(path));
        if (FAILED(face->LoadFile(file.get()))) break;
        if (FAILED(face->QueryInterface(IID_IOleObject, (void**)&object))) break;
        CLSID clsid;
        if (FAILED(object->GetUserClassID(&clsid))) break;
        if (!(shared = Storage())) break;
        if (FAILED(ole->GetClientSite(&site))) break;
        if (FAILED(object->SetClientSite(site))) break;
        REOBJECT reo = {};
        reo.cbStruct = sizeof reo;
        reo.cp = REO_CP_SELECTION;
        reo.clsid = clsid;
        reo.poleobj = object;
        reo.pstg = shared;
        reo.polesite = site;
        reo.dvaspect = DVASPECT_CONTENT;
        reo.dwFlags = REO_BELOWBASELINE;
        reo.sizel = ObjectExtent(object);
        if (FAILED(ole->InsertObject(&reo))) break;
        ::OleSetContainedObject(object, TRUE);
        if (FAILED(face->Play(-1))) break;
        inserted = true;
    } while (false);
    SafeRelease(site);
    SafeRelease(shared);
    SafeRelease(object);
    SafeRelease(face);
    return inserted;
}

void CImageRichEditUI::ConvertFaceTokens(long start, long end) {
    if (converting || !GetNativeWindow()) return;
    long from = start;
    long to = end >= 0 && start >= 0 ? end : GetTextLength();
    long s = 0, e = 0;
    GetSel(s, e);
    if (start < 0) {
        if (s != e) return;
        IRichEditOle* ole = GetRichEditOle();
        if (!ole) return;
        from = 0;
        for (LONG i = ole->GetObjectCount() - 1; i >= 0; --i) {
            REOBJECT reo = {};
            reo.cbStruct = sizeof reo;
            if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_NO_INTERFACES))) {
                ole->Release();
                return;
            }
            if (reo.cp >= s) {
                to = reo.cp;
            } else {
                from = reo.cp + 1;
                break;
            }
        }
        ole->Release();
    }
    const std::wstring text = GetTextRange(from, to);
    const std::vector<FaceToken> faces = FindFaceTokens(text);
    if (faces.empty()) return;
    converting = true;
    long shift = 0;
    for (const FaceToken& face : faces) {
        const long length = (long)face.length;
        const long at = from + (long)face.at + shift;
        if (!PutFace(at, at + length, face.path, WideToAnsi(text.substr(face.at, face.length))))
            continue;  // the token stays text
        shift += 1 - length;
        // The selection stays where it was in the text: a pasted text's
        // faces must not take the caret back to the last of them.
        for (long* cp : {&s, &e}) {
            if (*cp >= at + length)
                *cp += 1 - length;
            else if (*cp > at)
                *cp = at + 1;
        }
    }
    SetSel(s, e);
    converting = false;
}

std::vector<CImageRichEditUI::FaceToken> CImageRichEditUI::FindFaceTokens(
    const std::wstring& text) const {
    std::vector<FaceToken> found;
    // A match looks no further than the longest token: a text full of '['
    // must not be copied once for each of them.
    size_t longest = 0;
    for (const auto& entry : tokenParser.entries) longest = std::max(longest, entry.first.size());
    for (size_t at = text.find(L'['); at != std::wstring::npos; at = text.find(L'[', at + 1)) {
        const int match = tokenParser.MatchFaceToken(text.substr(at, longest));
        if (match == CTokenParse::kNoMatch) continue;
        std::string path = GetFaceImagePath(match & 0xFFFF);
        if (path.empty()) continue;
        found.push_back(FaceToken{at, (size_t)(match >> 16), std::move(path)});
        at += (match >> 16) - 1;
    }
    return found;
}

bool CImageRichEditUI::PutFace(long from, long to, const std::string& path,
                               const std::string& token) {
    SetSel(from, to);
    // A face put in here must not start a conversion of its own.
    const bool was = converting;
    converting = true;
    const bool inserted = InsertFace(path, token);
    converting = was;
    return inserted;
}

void CImageRichEditUI::AppendWithFaces(const std::wstring& text, const CHARFORMAT2W& cf) {
    if (!GetNativeWindow()) return;
    size_t done = 0;
    for (const FaceToken& token : FindFaceTokens(text)) {
        AppendAtEnd(this, text.substr(done, token.at - done), cf, false);
        const std::wstring tokenText = text.substr(token.at, token.length);
        // A face that cannot be made stays its token.
        if (!PutFace(-1, -1, token.path, WideToAnsi(tokenText)))
            AppendAtEnd(this, tokenText, cf, false);
        done = token.at + token.length;
    }
    AppendAtEnd(this, text.substr(done), cf, false);
}

std::string CImageRichEditUI::GetTextWithTokens() {
    std::wstring out;
    GetTextWithTokens(0, -1, out);
    return WideToAnsi(out);
}

bool CImageRichEditUI::GetTextWithTokens(long from, long to, std::wstring& out, int* faces) {
    out.clear();
    if (faces) *faces = 0;
    IRichEditOle* ole = GetRichEditOle();
    if (!ole) return false;
    std::vector<EmbeddedObject> objects;
    bool complete = ReadObjects(ole, objects);
    ole->Release();
    if (to < 0) to = GetTextLength();
    long next = from;
    for (const EmbeddedObject& o : objects) {
        if (o.cp < from) continue;
        if (o.cp >= to) {
            complete = true;
            break;
        }
        out += GetTextRange(next, o.cp);
        if (o.kind == ObjectKind::Face && !o.text.empty()) {
            out += AnsiToWide(o.text);
            if (faces) ++*faces;
        }
        next = o.cp + 1;
    }
    if (complete) out += GetTextRange(next, to);
    return complete;
}

std::vector<ContentPart> CImageRichEditUI::GetContentParts() {
    std::vector<ContentPart> parts;
    IRichEditOle* ole = GetRichEditOle();
    if (!ole) return parts;
    std::vector<EmbeddedObject> objects;
    bool complete = ReadObjects(ole, objects);
    ole->Release();
    std::wstring current;
    long next = 0;
    for (const EmbeddedObject& o : objects) {
        current += GetTextRange(next, o.cp);
        next = o.cp + 1;
        if (o.kind == ObjectKind::Face) {
            current += AnsiToWide(o.text);
        } else if (o.kind == ObjectKind::Picture) {
            if (!current.empty()) parts.push_back({"1", WideToAnsi(current)});
            parts.push_back({"2", o.text});
            current.clear();
        }
    }
    if (!complete) return parts;
    current += GetTextRange(next, -1);
    parts.push_back({"1", WideToAnsi(current)});
    return parts;
}

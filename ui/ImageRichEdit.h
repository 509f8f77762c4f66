#pragma once
// The rich edit of the service windows: formatted text, links with targets,
// and two kinds of embedded objects made by an outside COM server: pictures
// (screenshots, received images) and faces, which travel in text as tokens.
#include <map>
#include <string>
#include <vector>

#include "kit/UIlib.h"
#include "ui/FaceTokens.h"

// The rich edit's OLE callback: storage for new objects, the drop effect.
// It lives inside its control, so Release never frees it.
class CRichEditOleCallback : public IRichEditOleCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* storage) override;
    HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*,
                                                LPOLEINPLACEFRAMEINFO) override;
    HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL) override;
    HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override;
    HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT) override;
    HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL,
                                              HGLOBAL) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
    HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT*) override;
    HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL drag, DWORD keyState, LPDWORD effect) override;
    HRESULT STDMETHODCALLTYPE GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override;

    ULONG refCount = 0;
};

// One piece of a rich edit's content, in order.
struct ContentPart {
    std::string kind;     // "1" text (faces as their tokens), "2" picture
    std::string content;  // the text, or the picture's file path
};

// What a message text adds to a conversation view: at most
// kMaxShownMessageChars characters, then a note that the rest is in the
// history; lines longer than kMaxShownLineChars are broken, since the rich
// edit lays out a long line in time that grows with its square.
const size_t kMaxShownMessageChars = 10000;
const size_t kMaxShownLineChars = 500;
std::string ShownMessageText(const std::string& text);

// Pieces of coloured text appended to the end of a rich edit as one RTF
// stream: the rich edit then lays out, notifies and walks its text once for
// them all instead of once for each piece and each format (about a
// millisecond each under Wine). Each piece takes the face and size of the
// text before it and has no link effect, as AppendRichText.
class RichTextAppend {
public:
    explicit RichTextAppend(CRichEditUI* edit) : edit(edit) {}
    RichTextAppend& Add(const std::string& text, COLORREF color, bool bold);
    // Where piece `index` starts, counted from the start of the append.
    long PieceOffset(size_t index) const;
    size_t PieceCount() const { return pieces.size(); }
    // Appends the pieces; the position of the first one. The caret ends after them.
    long Append();

private:
    struct Piece {
        std::wstring text;
        std::string rtf;  // the text escaped for the stream
        COLORREF color;
        bool bold;
        long offset;
    };
    void AppendOneByOne();

    CRichEditUI* edit;
    std::vector<Piece> pieces;
    long length = 0;
};

// Sizes are pixels of the owning window's paint DC; colours are COLORREF.
void AppendRichText(CRichEditUI* edit, const std::string& text, COLORREF color, bool bold);
// The number of characters inserted.
int InsertRichText(CRichEditUI* edit, const std::string& text, long position, COLORREF color,
                   bool bold);
void AppendStyledText(CRichEditUI* edit, const std::string& text, int size,
                      const std::string& faceName, bool bold, bool italic, bool underline,
                      bool link, COLORREF color);
void FormatWholeRichText(CRichEditUI* edit, const std::string& faceName, int size, bool bold,
                         bool italic, bool underline, COLORREF color);

// Hands a link's target to the shell ("open", shown normally). Tests put an
// observer in its place; the previous opener is returned.
using LinkOpener = void (*)(const std::string& target);
LinkOpener SetLinkOpener(LinkOpener opener);

class CImageRichEditUI : public CRichEditUI {
public:
    CImageRichEditUI();
    ~CImageRichEditUI() override;
    std::string GetClass() const override { return "ImageRichEditUI"; }

    void SetText(const std::string& value) override;
    void DoInit() override;
    bool OnTextHostViewChange() override { return true; }
    void OnTextHostNotify(int code, void* data) override;

    void AppendLink(const std::string& displayText, const std::string& target, bool bold);
    // A picture at the selection; failures leave the content as it was.
    void InsertImage(const std::string& path);
    // A face at the selection; false when the object could not be made or inserted.
    bool InsertFace(const std::string& path, const std::string& token);
    // Face tokens from `start` to `end` (< 0: the end) become faces; start < 0:
    // the text around the caret between its neighbouring objects (none with a
    // selection).
    void ConvertFaceTokens(long start, long end = -1);
    // The content as plain text with faces as their tokens; pictures left out.
    std::string GetTextWithTokens();
    std::vector<ContentPart> GetContentParts();

    bool IsAutoConvertFaces() const { return autoConvertFaces; }
    void SetAutoConvertFaces(bool value) { autoConvertFaces = value; }
    CRichEditOleCallback* GetOleCallback() { return &oleCallback; }
    const CTokenParse& GetTokenParser() const { return tokenParser; }
    const std::map<int, std::string>& GetLinks() const { return links; }

protected:
    // A click on a link of AppendLink opens it by where it lands: the rich
    // edit's URL detection takes the link effect off such text as soon as
    // more text follows, and then sends no EN_LINK for it.
    void BeforeNativeMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void OpenLink(const ENLINK& link);
    // The character under a point of the native window, or -1.
    long CharAt(POINT pt) const;
    // The start of the appended link holding character cp, or -1.
    long LinkHolding(long cp) const;

    // The storage every object of this control is inserted with. The objects
    // keep nothing in it, and one storage per object cost tens of kilobytes.
    IStorage* ObjectStorage();

    CRichEditOleCallback oleCallback;
    IStorage* objectStorage = nullptr;
    CTokenParse tokenParser;
    bool autoConvertFaces = false;
    std::map<int, std::string> links;
    std::map<int, int> linkEnds;  // start -> end of each appended link
    // A face inserted by a conversion changes the text again; that change
    // must not start a second conversion over the same range.
    bool converting = false;
};

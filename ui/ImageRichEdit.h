#pragma once
// The rich edit of the service windows: formatted text, links with targets,
// and two kinds of embedded objects made by an outside COM server: pictures
// (screenshots, received images) and faces, which travel in text as tokens.
#include <map>
#include <string>
#include <vector>

#include "kit/UIlib.h"
#include "ui/FaceTokens.h"

class CImageRichEditUI;

// The rich edit's OLE callback: storage for new objects, the drop effect,
// the copy of faces as their tokens. It lives inside its control, so
// Release never frees it.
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
    CImageRichEditUI* owner = nullptr;  // the control it lives in, if any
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

// Pieces of coloured text appended to the end of a rich edit, each taking
// the face and size of the text before it and no link effect (after a link:
// the default face and size). In a peer's text the web addresses become
// links when the view detects them, and with faces (in a CImageRichEditUI)
// its face tokens become faces. Detection that sees the text before would
// take the effect off the links appended there (they are no web addresses),
// so it only ever sees what is added.
// The rich edit finds a character offset by walking its paragraphs from the
// first, so nothing here names one: the pieces go in at the caret put at the
// end, one by one or as one RTF stream (which pays for one walk to the end
// and spares the calls), whichever has lately been cheaper.
class RichTextAppend {
public:
    // How the runs of pieces between faces go in; StreamThenFaces: the whole
    // text as one stream, the tokens then replaced by their faces (walks of
    // the whole text a face). Chosen puts the faces in at the end in order and
    // weighs, for each run between them, the number of pieces and the length
    // of the text by what each way has lately cost.
    enum class Way { Chosen, OneByOne, Stream, StreamThenFaces };
    enum class Text { Own, Peer, PeerWithFaces };

    explicit RichTextAppend(CRichEditUI* edit) : edit(edit) {}
    RichTextAppend& Add(const std::string& text, COLORREF color, bool bold, Text kind = Text::Own);
    // Appends the pieces; the position of the first one. The caret ends after them.
    long Append(Way way = Way::Chosen);

private:
    struct Piece {
        std::wstring text;  // a face's: its token
        COLORREF color;
        bool bold;
        Text kind;
        std::string face;  // the image of a face
    };
    void AppendRun(const Piece* first, const Piece* last, Way way);
    // `offsets`: where each piece starts from the first, and the end, as the
    // rich edit counts.
    bool StreamRun(const Piece* first, const Piece* last, std::vector<long>* offsets = nullptr);
    bool StreamThenFaces();
    void AppendOne(const Piece& piece);
    // The format of a piece; the first after a link takes the default face and size.
    CHARFORMAT2W PieceFormat(const Piece& piece);

    CRichEditUI* edit;
    std::vector<Piece> pieces;
    bool detecting = false;  // the view's own URL detection
    bool afterLink = false;  // the text before the next piece is a link
    double size = 0;         // the text before, in 100,000 characters
};

// Sizes are pixels of the owning window's paint DC; colours are COLORREF.
void AppendRichText(CRichEditUI* edit, const std::string& text, COLORREF color, bool bold);
// The number of characters inserted.
int InsertRichText(CRichEditUI* edit, const std::string& text, long position, COLORREF color,
                   bool bold);
// In a CImageRichEditUI, `faces`: its face tokens become faces.
void AppendStyledText(CRichEditUI* edit, const std::string& text, int size,
                      const std::string& faceName, bool bold, bool italic, bool underline,
                      bool link, COLORREF color, bool faces = false);
void FormatWholeRichText(CRichEditUI* edit, const std::string& faceName, int size, bool bold,
                         bool italic, bool underline, COLORREF color);

// What the objects of one rich edit share: the face server's class object,
// looked up once (each lookup reads the registry, a good part of the cost of
// a face under Wine), and the storage every object is inserted with (the
// objects keep nothing in it, and one storage each cost tens of kilobytes).
class ObjectSource {
public:
    ObjectSource() = default;
    ~ObjectSource();
    ObjectSource(const ObjectSource&) = delete;
    ObjectSource& operator=(const ObjectSource&) = delete;
    // The storage, AddRef'ed, or null.
    IStorage* Storage();
    // A face showing the image and carrying the token at the selection of
    // `ole`'s rich edit; false when it could not be made or inserted.
    bool InsertFace(IRichEditOle* ole, const std::string& path, const std::string& token);

private:
    IClassFactory* faceFactory = nullptr;
    IStorage* storage = nullptr;
};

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
    // selection). The selection keeps its place in the text.
    void ConvertFaceTokens(long start, long end = -1);
    struct FaceToken {
        size_t at;
        size_t length;
        std::string path;
    };
    // The face tokens of a text that have an image, in order.
    std::vector<FaceToken> FindFaceTokens(const std::wstring& text) const;
    // A face in place of the text from `from` to `to` (-1, -1: at the end);
    // false, the text left as it was, when it could not be made or inserted.
    bool PutFace(long from, long to, const std::string& path, const std::string& token);
    // Appends text with the format at the end, its face tokens as faces.
    void AppendWithFaces(const std::wstring& text, const CHARFORMAT2W& cf);
    // The content as plain text with faces as their tokens; pictures left out.
    std::string GetTextWithTokens();
    // The same of the text from `from` to `to` (< 0: the end); false when an
    // object could not be read (`out` then ends before it). `faces`: the
    // faces written as a token.
    bool GetTextWithTokens(long from, long to, std::wstring& out, int* faces = nullptr);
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

    CRichEditOleCallback oleCallback;
    ObjectSource objects;
    CTokenParse tokenParser;
    bool autoConvertFaces = false;
    std::map<int, std::string> links;
    std::map<int, int> linkEnds;  // start -> end of each appended link
    // A face inserted by a conversion changes the text again; that change
    // must not start a second conversion over the same range.
    bool converting = false;
};

#pragma once
// Builds a control tree from a layout file of the skin folder, or from layout
// text. The parsed markup is kept, so later builds (list rows) skip parsing.
#include <string>
#include <vector>

#include "kit/UIBase.h"
#include "kit/XmlReader.h"

class CControlUI;
class CPaintManagerUI;

class CDialogBuilder {
public:
    // `layout` is a file name relative to the resource path (or an absolute
    // path) of a UTF-8 file, or layout text (ANSI) starting with '<'. `type` is unused and kept for
    // the callers' form. With a manager and no parent, the root element's
    // window attributes and fonts go to that manager.
    CControlUI* Create(const std::string& layout, const std::string& type = std::string(),
                       IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Parses and keeps the markup only (Create without a layout builds it).
    bool Load(const std::string& layout);
    // The root window element's "size", when the kept markup has one.
    bool GetWindowSize(SIZE& size) const;
    // Builds again from the kept markup.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    bool IsMarkupValid() const { return document.IsValid(); }
    // Forgets the kept markup.
    void Clear() { document.Clear(); }
    // The image files the kept markup draws first (see FirstImagesOf).
    std::vector<std::string> FirstImages() const;
    const XmlDocument& GetMarkup() const { return document; }
    std::string GetLastError() const { return lastError; }

    // The image files a layout file draws first (its controls' normal,
    // background and fore images), for PrefetchImages; none when it cannot be read.
    static std::vector<std::string> FirstImagesOf(const std::string& layoutFile);

    // Makes a control of the kit for an element name ("Button", ...), or null.
    static CControlUI* CreateKitControl(const std::string& className);

private:
    CControlUI* Parse(const XmlNode& node, CControlUI* parent, CPaintManagerUI* manager);
    void ApplyWindowAttributes(const XmlNode& window, CPaintManagerUI* manager);
    XmlDocument document;
    IDialogBuilderCallback* callback = nullptr;
    std::string lastError;
};

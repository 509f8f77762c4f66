/*
 * Turns a layout, given as a file name or as inline text, into a tree of controls. Load fills the
 * parsed document; the Create overload without a layout then walks it, so Load must succeed first.
 * Under a Window root, fonts and default attributes go to the manager in document order, while
 * Parse recursively builds the first usable control element. The finished tree is then handed to
 * the parent container or to the manager. Attribute values are converted from UTF-8 to ANSI before
 * a control or the manager gets them.
 */
#include "kit/UIDlgBuilder.h"

#include "kit/UIlib.h"

// The match is exact, case included. Null makes Parse ask the callback, so a callback cannot
// replace a name listed here.
CControlUI* CDialogBuilder::CreateKitControl(const std::string& c) {
    if (c == "Control") return new CControlUI;
    if (c == "Container") return new CContainerUI;
    if (c == "VerticalLayout") return new CVerticalLayoutUI;
    if (c == "HorizontalLayout") return new CHorizontalLayoutUI;
    if (c == "TabLayout") return new CTabLayoutUI;
    if (c == "Label") return new CLabelUI;
    if (c == "Text") return new CTextUI;
    if (c == "Button") return new CButtonUI;
    if (c == "Option") return new COptionUI;
    if (c == "CheckBox") return new CCheckBoxUI;
    if (c == "Progress") return new CProgressUI;
    if (c == "Slider") return new CSliderUI;
    if (c == "Edit") return new CEditUI;
    if (c == "RichEdit") return new CRichEditUI;
    if (c == "List") return new CListUI;
    if (c == "ListHeader") return new CListHeaderUI;
    if (c == "ListHeaderItem") return new CListHeaderItemUI;
    if (c == "ListLabelElement") return new CListLabelElementUI;
    if (c == "ListContainerElement") return new CListContainerElementUI;
    if (c == "Combo") return new CComboUI;
    return nullptr;
}

// Only a '<' as the very first character marks inline text; anything else, such as text with a
// leading space or an empty string, is resolved as a file path.
bool CDialogBuilder::Load(const std::string& layout) {
    lastError.clear();
    bool ok;
    // Layout files are UTF-8; layout text given by the program is ANSI like
    // all its texts.
    if (!layout.empty() && layout[0] == '<')
        ok = document.Parse(kit::AnsiToUtf8(layout));
    else
        ok = document.LoadFile(CPaintManagerUI::ResolvePath(layout));
    if (!ok) lastError = document.Error();
    return ok;
}

// Leaves building aside, so the size can be read after Load and before any control exists. False
// when the root is not a Window or has no readable size.
bool CDialogBuilder::GetWindowSize(SIZE& size) const {
    if (!document.IsValid()) return false;
    XmlNode window = document.Root();
    return window.Name() == "Window" && window.HasAttribute("size") &&
           kit::ParseSize(kit::Utf8ToAnsi(window.Attribute("size")), size);
}

CControlUI* CDialogBuilder::Create(const std::string& layout, const std::string&,
                                   IDialogBuilderCallback* cb, CPaintManagerUI* manager,
                                   CControlUI* parent) {
    return Load(layout) ? Create(cb, manager, parent) : nullptr;
}

// A control that joins neither a container nor a manager is returned loose, and the caller owns
// it.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* cb, CPaintManagerUI* manager,
                                   CControlUI* parent) {
    if (!document.IsValid()) return nullptr;
    callback = cb;
    XmlNode rootNode = document.Root();
    CControlUI* root = nullptr;
    if (rootNode.Name() == "Window") {
        // Only a layout that fills the window itself may set its size, caption and the like; one
        // built under a parent leaves them alone, though its fonts and defaults still reach the
        // manager.
        if (manager && !parent) ApplyWindowAttributes(rootNode, manager);
        for (XmlNode n = rootNode.FirstChild(); n; n = n.NextSibling()) {
            std::string name = n.Name();
            if (name == "Font" || name == "Default") {
                if (!manager) continue;
                if (name == "Font") {
                    // Fonts are taken in the order of the layout; their index is
                    // what the controls' font attribute names.
                    std::string face = n.HasAttribute("name") ? kit::Utf8ToAnsi(n.Attribute("name"))
                                                              : std::string("微软雅黑");
                    int size = kit::ParseInt(n.Attribute("size"), 12);
                    bool bold = kit::ParseBool(n.Attribute("bold"));
                    bool underline = kit::ParseBool(n.Attribute("underline"));
                    bool italic = kit::ParseBool(n.Attribute("italic"));
                    manager->AddFont(face, size, bold, underline, italic);
                    // The default font is also in the indexed list, so marking one does not shift
                    // the indexes of those after it.
                    if (kit::ParseBool(n.Attribute("default")))
                        manager->SetDefaultFont(face, size, bold, underline, italic);
                } else {
                    manager->AddDefaultAttributeList(kit::Utf8ToAnsi(n.Attribute("name")),
                                                     kit::Utf8ToAnsi(n.Attribute("value")));
                }
                continue;
            }
            // An element that yields no control leaves the place to its next sibling. Once a root
            // exists later controls are ignored, but the loop goes on for Font and Default
            // elements. A Default placed after the root comes too late for it, since Parse reads
            // the defaults while building.
            if (!root) root = Parse(n, nullptr, manager);
        }
    } else {
        root = Parse(rootNode, nullptr, manager);
    }
    if (!root) {
        lastError = "no control in the layout";
        return nullptr;
    }
    // The cast gives null for a null parent too, so that case goes on to the manager. A root that
    // Add refuses has no owner and is deleted here.
    if (auto* container = dynamic_cast<IContainerUI*>(parent)) {
        if (!container->Add(root)) {
            delete root;
            return nullptr;
        }
    } else if (manager) {
        manager->InitControls(root, parent);
    }
    return root;
}

// A value that fails to parse leaves the manager's setting as it was, and unknown names are
// skipped; opacity is passed on without such a check.
void CDialogBuilder::ApplyWindowAttributes(const XmlNode& window, CPaintManagerUI* manager) {
    for (int i = 0; i < window.AttributeCount(); ++i) {
        std::string n = window.AttributeName(i);
        std::string v = kit::Utf8ToAnsi(window.AttributeValue(i));
        RECT rc;
        SIZE sz;
        DWORD color;
        if (n == "size") {
            if (kit::ParseSize(v, sz)) manager->SetInitSize(sz.cx, sz.cy);
        } else if (n == "caption") {
            if (kit::ParseRect(v, rc)) manager->SetCaptionRect(rc);
        } else if (n == "sizebox") {
            if (kit::ParseRect(v, rc)) manager->SetSizeBox(rc);
        } else if (n == "roundcorner") {
            if (kit::ParseSize(v, sz)) manager->SetRoundCorner(sz.cx, sz.cy);
        } else if (n == "mininfo") {
            if (kit::ParseSize(v, sz)) manager->SetMinInfo(sz.cx, sz.cy);
        } else if (n == "maxinfo") {
            if (kit::ParseSize(v, sz)) manager->SetMaxInfo(sz.cx, sz.cy);
        } else if (n == "opacity") {
            manager->SetTransparent(kit::ParseInt(v, 255));
        } else if (n == "defaultfontcolor") {
            if (kit::ParseColor(v, color)) manager->SetDefaultFontColor(color);
        } else if (n == "disabledfontcolor") {
            if (kit::ParseColor(v, color)) manager->SetDefaultDisabledColor(color);
        }
    }
}

// Builds depth first: a control has its attributes and whole subtree before its caller adds it
// anywhere. An unknown element returns null and its children are never visited.
CControlUI* CDialogBuilder::Parse(const XmlNode& node, CControlUI* parent,
                                  CPaintManagerUI* manager) {
    std::string cls = node.Name();
    CControlUI* control = CreateKitControl(cls);
    if (!control && callback) control = callback->CreateControl(cls);
    if (!control) return nullptr;
    // Defaults go first so that the element's own attributes are applied over them: with a default
    // height of 30 and height="40" on the element, 40 is set last.
    if (manager) {
        std::string defaults = manager->GetDefaultAttributeList(cls);
        if (!defaults.empty()) control->ApplyAttributeList(defaults);
    }
    for (int i = 0; i < node.AttributeCount(); ++i)
        control->SetAttribute(node.AttributeName(i), kit::Utf8ToAnsi(node.AttributeValue(i)));
    // Children of a control that is no container are ignored. An unknown child is skipped without
    // stopping its siblings.
    if (auto* container = dynamic_cast<IContainerUI*>(control)) {
        for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
            CControlUI* c = Parse(child, control, manager);
            if (c && !container->Add(c)) delete c;
        }
    }
    (void)parent;
    return control;
}

namespace {

// Lists a parent's images before those of its children and keeps duplicates. Images for other
// states, such as hot or pushed, are passed over.
void CollectFirstImages(const XmlNode& node, std::vector<std::string>& files) {
    for (int i = 0; i < node.AttributeCount(); ++i) {
        std::string name = node.AttributeName(i);
        if (!kit::EqualsNoCase(name, "normalimage") && !kit::EqualsNoCase(name, "bkimage") &&
            !kit::EqualsNoCase(name, "foreimage"))
            continue;
        kit::ImageAttr a = kit::ParseImageAttr(kit::Utf8ToAnsi(node.AttributeValue(i)));
        // An image with a mask colour is another image of the cache.
        if (!a.file.empty() && !a.mask) files.push_back(a.file);
    }
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
        CollectFirstImages(child, files);
}

}  // namespace

std::vector<std::string> CDialogBuilder::FirstImages() const {
    std::vector<std::string> files;
    if (document.IsValid()) CollectFirstImages(document.Root(), files);
    return files;
}

// Works on a builder of its own, so no other builder's document is replaced, and creates no
// controls. The result of Load needs no check because FirstImages tests the document and returns
// an empty list when it is not valid.
std::vector<std::string> CDialogBuilder::FirstImagesOf(const std::string& layoutFile) {
    CDialogBuilder builder;
    builder.Load(layoutFile);
    return builder.FirstImages();
}

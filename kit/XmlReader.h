#pragma once
// A small read-only view of an XML document, for the layout builder and for
// the service client's XML answers. Free of window code. Texts are returned as
// the document holds them (UTF-8).
#include <memory>
#include <string>

namespace kitxml {
struct DocumentData;
}

class XmlNode {
public:
    XmlNode() = default;
    bool IsValid() const { return node != nullptr; }
    explicit operator bool() const { return IsValid(); }
    std::string Name() const;
    // The text inside the element (its first text or CDATA child).
    std::string Text() const;
    bool HasAttribute(const char* name) const;
    std::string Attribute(const char* name, const std::string& fallback = std::string()) const;
    // Attributes in document order; an invalid index gives an invalid pair.
    int AttributeCount() const;
    std::string AttributeName(int index) const;
    std::string AttributeValue(int index) const;
    // Element children only; a name filters by element name.
    XmlNode FirstChild(const char* name = nullptr) const;
    XmlNode NextSibling(const char* name = nullptr) const;
    XmlNode Parent() const;

private:
    friend class XmlDocument;
    explicit XmlNode(void* n) : node(n) {}
    void* node = nullptr;  // pugi::xml_node_struct*
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool Parse(const std::string& text);
    // `path` in the ANSI code page.
    bool LoadFile(const std::string& path);
    bool IsValid() const;
    void Clear();
    XmlNode Root() const;  // the document element
    std::string Error() const;

private:
    std::unique_ptr<kitxml::DocumentData> data;
};

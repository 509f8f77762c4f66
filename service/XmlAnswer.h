#pragma once
// The service client's reading of the servers' XML answers: elements and their
// texts, nothing more. Answers arrive in UTF-8; every text read here comes out
// in ANSI. The kit's XML reader underneath stays behind this interface.
#include <memory>
#include <string>

class XmlNode;
class XmlDocument;

class XmlAnswerElement {
public:
    XmlAnswerElement() = default;
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }

    std::string Name() const;
    // The element's own text (its first text or CDATA child), "" when none.
    std::string Text() const;
    // The first child element with this name; invalid when there is none.
    XmlAnswerElement Child(const char* name) const;
    // Child elements in document order.
    XmlAnswerElement FirstChild() const;
    XmlAnswerElement NextSibling() const;

private:
    friend class XmlAnswer;
    explicit XmlAnswerElement(const XmlNode& n);
    std::shared_ptr<const XmlNode> node;  // null or a valid node
};

class XmlAnswer {
public:
    XmlAnswer();
    ~XmlAnswer();
    XmlAnswer(const XmlAnswer&) = delete;
    XmlAnswer& operator=(const XmlAnswer&) = delete;

    // False when the text does not load as XML or holds no root element.
    bool Load(const std::string& utf8Text);
    XmlAnswerElement Root() const;

private:
    std::unique_ptr<XmlDocument> doc;
};

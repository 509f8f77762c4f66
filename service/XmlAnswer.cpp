/*
 * Wraps the kit's XML nodes in elements that can be chained without checks: a step from an invalid
 * element gives another invalid one, and its texts are empty.
 */
#include "service/XmlAnswer.h"

#include "core/TextConv.h"
#include "kit/XmlReader.h"

// An invalid node is not stored, so a null pointer is the only form of "invalid" the other methods
// test.
XmlAnswerElement::XmlAnswerElement(const XmlNode& n) {
    if (n.IsValid()) node = std::make_shared<const XmlNode>(n);
}

bool XmlAnswerElement::IsValid() const { return node != nullptr; }

// Unlike Text, the name is returned without conversion to ANSI.
std::string XmlAnswerElement::Name() const { return node ? node->Name() : std::string(); }

std::string XmlAnswerElement::Text() const {
    return node ? Utf8ToAnsi(node->Text()) : std::string();
}

XmlAnswerElement XmlAnswerElement::Child(const char* name) const {
    return node ? XmlAnswerElement(node->FirstChild(name)) : XmlAnswerElement();
}

XmlAnswerElement XmlAnswerElement::FirstChild() const {
    return node ? XmlAnswerElement(node->FirstChild()) : XmlAnswerElement();
}

XmlAnswerElement XmlAnswerElement::NextSibling() const {
    return node ? XmlAnswerElement(node->NextSibling()) : XmlAnswerElement();
}

XmlAnswer::XmlAnswer() : doc(new XmlDocument) {}
// Defined here because deleting the document needs its complete type, which the header only
// declares.
XmlAnswer::~XmlAnswer() = default;

bool XmlAnswer::Load(const std::string& utf8Text) { return doc->Parse(utf8Text); }

XmlAnswerElement XmlAnswer::Root() const { return XmlAnswerElement(doc->Root()); }

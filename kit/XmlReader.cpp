/*
 * Wraps a pugixml tree behind small node objects that carry one untyped pointer, so users of the
 * header need no pugixml. The document owns the tree, and each parse replaces it; nodes only point
 * into it, so none may be used after the next Parse, LoadFile or Clear, or once the document is
 * gone. An empty node answers with empty texts, the fallback, zero or another empty node, so calls
 * can be chained without a check at each step.
 */
#include "kit/XmlReader.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace kitxml {
struct DocumentData {
    pugi::xml_document doc;
    bool valid = false;
    std::string error;
};
}  // namespace kitxml

namespace {
pugi::xml_node ToNode(void* n) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(n)); }
void* FromNode(pugi::xml_node n) { return n.internal_object(); }
// Walks from the first attribute each time, so reading all of them by index takes quadratic time.
// Past the end it gives the null attribute, whose name and value pugixml reports as "".
pugi::xml_attribute AttributeAt(pugi::xml_node n, int index) {
    if (index < 0) return pugi::xml_attribute();
    int i = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute(), ++i)
        if (i == index) return a;
    return pugi::xml_attribute();
}
}  // namespace

std::string XmlNode::Name() const { return node ? ToNode(node).name() : ""; }

std::string XmlNode::Text() const { return node ? ToNode(node).child_value() : ""; }

bool XmlNode::HasAttribute(const char* name) const { return node && ToNode(node).attribute(name); }

// The fallback stands in for a missing attribute only; one written as a="" gives the empty text.
std::string XmlNode::Attribute(const char* name, const std::string& fallback) const {
    if (!node) return fallback;
    pugi::xml_attribute a = ToNode(node).attribute(name);
    return a ? std::string(a.value()) : fallback;
}

int XmlNode::AttributeCount() const {
    if (!node) return 0;
    int n = 0;
    for (pugi::xml_attribute a = ToNode(node).first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}

std::string XmlNode::AttributeName(int index) const {
    return node ? AttributeAt(ToNode(node), index).name() : "";
}

std::string XmlNode::AttributeValue(int index) const {
    return node ? AttributeAt(ToNode(node), index).value() : "";
}

XmlNode XmlNode::FirstChild(const char* name) const {
    if (!node) return XmlNode();
    for (pugi::xml_node c = ToNode(node).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (!name || std::string(c.name()) == name))
            return XmlNode(FromNode(c));
    return XmlNode();
}

XmlNode XmlNode::NextSibling(const char* name) const {
    if (!node) return XmlNode();
    for (pugi::xml_node c = ToNode(node).next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (!name || std::string(c.name()) == name))
            return XmlNode(FromNode(c));
    return XmlNode();
}

// The root element's parent is pugixml's document node, which is no element, so climbing ends with
// an empty node there.
XmlNode XmlNode::Parent() const {
    if (!node) return XmlNode();
    pugi::xml_node p = ToNode(node).parent();
    return p && p.type() == pugi::node_element ? XmlNode(FromNode(p)) : XmlNode();
}

XmlDocument::XmlDocument() : data(new kitxml::DocumentData) {}
XmlDocument::~XmlDocument() = default;

bool XmlDocument::Parse(const std::string& text) {
    data->doc.reset();
    pugi::xml_parse_result r =
        data->doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    // After a parse error pugixml may keep the part read so far; valid stays false then, so Root()
    // does not hand it out.
    data->valid = r && data->doc.document_element();
    data->error = r ? (data->valid ? "" : "no document element") : r.description();
    return data->valid;
}

// Opened as binary so that the bytes reach Parse unchanged. An empty file opens well and is then
// turned down by Parse.
bool XmlDocument::LoadFile(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        data->doc.reset();
        data->valid = false;
        data->error = "cannot open file";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return Parse(s.str());
}

bool XmlDocument::IsValid() const { return data->valid; }

void XmlDocument::Clear() {
    data->doc.reset();
    data->valid = false;
    data->error.clear();
}

XmlNode XmlDocument::Root() const {
    return data->valid ? XmlNode(FromNode(data->doc.document_element())) : XmlNode();
}

std::string XmlDocument::Error() const { return data->error; }

/*
 * Exercises XmlDocument and XmlNode on literal strings and on one temporary file. Each test parses
 * into its own document and reaches nodes from Root() through children, siblings and parents. A
 * lookup that finds nothing gives an empty string, the caller's fallback or a node whose IsValid()
 * is false.
 */
#include <gtest/gtest.h>

#include "kit/XmlReader.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(XmlReader, WalksElementsAndAttributes) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<root a=\"1\" b=\"two\"><!-- note --><item id=\"x\">text</item>"
                  "<other/><item id=\"y\"><![CDATA[<raw>]]></item></root>"));
    XmlNode root = doc.Root();
    EXPECT_EQ("root", root.Name());
    ASSERT_EQ(2, root.AttributeCount());
    EXPECT_EQ("a", root.AttributeName(0));
    EXPECT_EQ("two", root.AttributeValue(1));
    EXPECT_EQ("", root.AttributeName(5));
    EXPECT_EQ("fallback", root.Attribute("missing", "fallback"));

    XmlNode first = root.FirstChild("item");
    EXPECT_EQ("x", first.Attribute("id"));
    EXPECT_EQ("text", first.Text());
    EXPECT_EQ("other", first.NextSibling().Name());
    XmlNode second = first.NextSibling("item");
    EXPECT_EQ("<raw>", second.Text());
    // The item with id y is the last child, so stepping past it gives an invalid node.
    EXPECT_FALSE(second.NextSibling().IsValid());
    EXPECT_EQ("root", second.Parent().Name());
}

TEST(XmlReader, FailuresGiveNoRoot) {
    XmlDocument doc;
    // The same document is reused for three failing inputs in a row.
    EXPECT_FALSE(doc.Parse("<root><unclosed></root>"));
    EXPECT_FALSE(doc.Root().IsValid());
    EXPECT_FALSE(doc.Error().empty());
    EXPECT_FALSE(doc.Parse(""));
    EXPECT_FALSE(doc.LoadFile("Z:\\no\\such\\file.xml"));
    XmlNode none;
    EXPECT_EQ("", none.Attribute("a"));
    EXPECT_FALSE(none.FirstChild().IsValid());
}

TEST(XmlReader, LoadsAFileWithABom) {
    testsupport::TempDir dir("kitxml");
    std::string path = dir / "a.xml";
    // The first three bytes are the UTF-8 byte order mark, which must not stop the parse.
    ASSERT_TRUE(testsupport::WriteFile(path, "\xEF\xBB\xBF<a t=\"\xE4\xB8\xAD\"/>"));
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path));
    EXPECT_EQ("\xE4\xB8\xAD", doc.Root().Attribute("t")) << "texts stay UTF-8";
}

}  // namespace

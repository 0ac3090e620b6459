// Writing: the two layouts, escaping, and what reading gives back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "xml/xml_node.h"

namespace {

// Checks the text that trees are written to, in the unformatted layout and in the one indented
// with tabs. Where the written form must survive a round trip, the text is parsed again and
// compared, since the writer has to protect whatever the parser would trim or decode.
TEST(XMLWriter, WritesEmptyAndNestedElements) {
    XMLNode a = XMLNode::createTopNode("A");
    a.appendAttribute("x", "1");
    EXPECT_EQ(a.toXmlText(), "<A x=\"1\"/>");
    a.appendChild("B").appendText("a<b");
    std::int32_t length = 0;
    char* text = a.toXmlString(XMLLayout::unformatted, &length);
    EXPECT_STREQ(text, "<A x=\"1\"><B>a&lt;b</B></A>");
    // The length leaves out the terminating zero: 9 + 3 + 6 + 4 + 4 = 26.
    EXPECT_EQ(length, 26);
    std::free(text);
}

TEST(XMLWriter, EscapesTextsAndValues) {
    XMLNode a = XMLNode::createTopNode("A");
    a.appendAttribute("v", "&<>\"'");
    a.appendAttribute("empty", "");
    // An attribute with an empty name is left out of the text, while one with an empty value is
    // written with empty quotes.
    a.appendAttribute("", "skipped");
    a.appendText("&<>\"' x");
    a.appendText("");  // nothing to write
    EXPECT_EQ(a.toXmlText(),
              "<A v=\"&amp;&lt;&gt;&quot;&apos;\" empty=\"\">&amp;&lt;&gt;&quot;&apos; x</A>");
}

TEST(XMLWriter, KeepsTheEdgeWhitespaceOfTexts) {
    XMLNode a = XMLNode::createTopNode("A");
    a.appendText(" two words\t\n");
    a.appendChild("B").appendText(" ");
    std::string text = a.toXmlText();
    // The parser trims plain whitespace at the edges of a text, so there it is written as
    // references; the space between the words needs none.
    EXPECT_EQ(text, "<A>&#32;two words&#9;&#10;<B>&#32;</B></A>");
    XMLNode back = XMLNode::parseString(text.c_str());
    EXPECT_STREQ(back.textAt(0), " two words\t\n");
    EXPECT_STREQ(back.childAt(0).textAt(0), " ");
}

TEST(XMLWriter, FormattedIndentsWithTabs) {
    XMLNode tree = XMLNode::parseString(
        "<?xml version=\"1.0\"?><R a=\"1\"><E/><T>x</T>text<![CDATA[raw]]></R>");
    EXPECT_EQ(tree.toXmlText(XMLLayout::formatted),
              "<?xml version=\"1.0\"?>\n"
              "<R a=\"1\">\n"
              "\t<E/>\n"
              "\t<T>\n"
              "\t\tx\n"
              "\t</T>\n"
              "\ttext\n"
              "\t<![CDATA[raw]]>\n"
              "</R>\n");
    // Read back, the formatted text gives the same tree.
    XMLNode back = XMLNode::parseString(tree.toXmlText(XMLLayout::formatted).c_str());
    // The line breaks and tabs added around each text are trimmed on reading, which is why both
    // trees write the same unformatted text.
    EXPECT_EQ(back.toXmlText(), tree.toXmlText());
}

TEST(XMLWriter, NamelessElementWritesOnlyItsItems) {
    XMLNode items = XMLNode::parseString("t<A/><B/>");
    EXPECT_EQ(items.nodeName(), nullptr);
    EXPECT_EQ(items.toXmlText(), "t<A/><B/>");
    // The nameless element takes no line of its own; its child elements stay at the margin while
    // its text is indented by one tab.
    EXPECT_EQ(items.toXmlText(XMLLayout::formatted), "\tt\n<A/>\n<B/>\n");
}

}  // namespace

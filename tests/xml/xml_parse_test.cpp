// Parsing: one table of inputs with the code, position and written form they give, then the
// cases that need a closer look at the tree, and the size bounds.
#include <gtest/gtest.h>

#include <string>

#include "xml/xml_node.h"

namespace {

// Checks the parser through a table of inputs and a few closer tests. Each row is run as a test of
// its own, which compares the code, the position and the written form, then parses the written
// form again to show that it is stable. The tests after the table look into the tree itself: item
// order, decoding, declarations and broken byte sequences. Large generated inputs cover the depth
// limit and long runs of attributes and entities.
struct ParseCase {
    // A null input and an empty text are different cases: the first is an error, the second gives
    // a nameless element when no tag is asked for.
    const char* input;
    // Name of the element to return, compared without regard to case; with nullptr the top of the
    // parsed text is returned.
    const char* tag;
    XMLError error;
    int line;     // for a non-zero code; -1 when the results keep what the caller set
    // Counted from 1 and pointing just past what was last read, so the 7 characters of an A start
    // tag with a B end tag give column 8. Characters are counted, not bytes: two multibyte
    // characters between those tags add 2, giving 10. Codes that have no place in the text give 0.
    int column;
    const char* written;  // unformatted text of the result, "" for an empty handle
};

// Texts are decoded only once the markup after them has been reached, so a bad entity in a text is
// reported two columns further on, past the opening of the end tag. An entity in an attribute
// value is reported right after the closing quote. An unclosed comment is reported after its
// opening mark, not at the end of the input. A declaration inside R stays open and takes the
// elements that follow, so the end tag of R closes it with a warning.
const ParseCase kCases[] = {
    // Elements closed by an ancestor's end tag or by the end of the text: warning 1.
    {"<A><B>x</A>", nullptr, kXMLUnmatchedEndTagWarning, 1, 12, "<A><B>x</B></A>"},
    {"<A>", nullptr, kXMLUnmatchedEndTagWarning, 1, 4, "<A/>"},
    {"<A></A></B>", nullptr, kXMLUnmatchedEndTagWarning, 1, 12, "<A/>"},
    {"<R><?p?><A/></R>", nullptr, kXMLUnmatchedEndTagWarning, 1, 17, "<R><?p?><A/></R>"},
    {"<?xml version=\"1.0\"?><R/>", nullptr, kXMLNoError, -1, -1, "<?xml version=\"1.0\"?><R/>"},
    {"<?xml?><R/></xml>", nullptr, kXMLNoError, -1, -1, "<?xml?><R/>"},
    // Items in document order, attributes with and without value, quotes of both kinds.
    {"<A x=\"1\" y>t1<E/>t2</A>", nullptr, kXMLNoError, -1, -1, "<A x=\"1\" y>t1<E/>t2</A>"},
    {"<A b='x \"y\"' c=\"\"/>", nullptr, kXMLNoError, -1, -1,
     "<A b=\"x &quot;y&quot;\" c=\"\"/>"},
    {"<A b=1/>", nullptr, kXMLNoError, -1, -1, "<A b=\"1\"/>"},
    {"<?xml version=1.0?><R/>", nullptr, kXMLNoError, -1, -1, "<?xml version=\"1.0\"?><R/>"},
    {"<?p a=\"x?\"?>", nullptr, kXMLNoError, -1, -1, "<?p a=\"x?\"?>"},
    {"<?p?>", nullptr, kXMLNoError, -1, -1, "<?p?>"},
    {"<a></A>", nullptr, kXMLNoError, -1, -1, "<a/>"},
    {"< A >t</A >", nullptr, kXMLNoError, -1, -1, "<A>t</A>"},
    // Unclosed quotes are read as words.
    {"<A>\"abc</A>", nullptr, kXMLNoError, -1, -1, "<A>&quot;abc</A>"},
    {"<A b=\"x>t</A>", nullptr, kXMLNoError, -1, -1, "<A b=\"&quot;x\">t</A>"},
    // Texts: trimmed, entities decoded, inner whitespace kept; edge whitespace written back as
    // references; text running into the end of the input dropped.
    {"<A>  a &amp; b  </A>", nullptr, kXMLNoError, -1, -1, "<A>a &amp; b</A>"},
    {"<A>&AMP;&Lt;&#62;&#x3C;&apos;</A>", nullptr, kXMLNoError, -1, -1,
     "<A>&amp;&lt;&gt;&lt;&apos;</A>"},
    {"<A>&#32;a&#x9;</A>", nullptr, kXMLNoError, -1, -1, "<A>&#32;a&#9;</A>"},
    {"<A/>tail", nullptr, kXMLNoError, -1, -1, "<A/>"},
    {"x<A/>", nullptr, kXMLNoError, -1, -1, "x<A/>"},
    {"<A/><B/>", nullptr, kXMLNoError, -1, -1, "<A/><B/>"},
    {"<A/>t</Z>", nullptr, kXMLUnmatchedEndTagWarning, 1, 10, "<A/>"},
    // Clear sections of the five kinds, kept raw.
    {"<A><![CDATA[<x>]]></A>", nullptr, kXMLNoError, -1, -1, "<A><![CDATA[<x>]]></A>"},
    {"<R><pre>a<b</PRE><Script>x</Script><!DOCTYPE y><!-- c --></R>", nullptr, kXMLNoError, -1,
     -1, "<R><PRE>a<b</PRE><Script>x</Script><!DOCTYPE y><!-- c --></R>"},
    {"<A>x<![CDATA[y]]>z</A>", nullptr, kXMLNoError, -1, -1, "<A>x<![CDATA[y]]>z</A>"},
    {"<A>a&amp;b<!--c--></A>", nullptr, kXMLNoError, -1, -1, "<A>a&amp;b<!--c--></A>"},
    // Tags.
    {"<?xml version=\"1.0\"?><OSD><X/></OSD>", "osd", kXMLNoError, -1, -1, "<OSD><X/></OSD>"},
    {"<OSD/>", "OSD", kXMLNoError, -1, -1, "<OSD/>"},
    {"<?xml?><?style?><Root/>", "root", kXMLNoError, -1, -1, "<Root/>"},
    {"<?xml?><Root><X/></Root>", "X", kXMLFirstTagNotFound, 0, 0, ""},
    {"", nullptr, kXMLNoError, -1, -1, ""},
    {"", "A", kXMLFirstTagNotFound, 0, 0, ""},
    {nullptr, nullptr, kXMLNoElements, 0, 0, ""},
    // Failures, with the position where each was found.
    {"<A></B>", nullptr, kXMLUnmatchedEndTag, 1, 8, ""},
    {"<A>&#65;&#x42;&copy;</A>", nullptr, kXMLUnknownCharacterEntity, 1, 23, ""},
    {"<A>&#0;</A>", nullptr, kXMLUnknownCharacterEntity, 1, 10, ""},
    {"<A>&#;</A>", nullptr, kXMLUnknownCharacterEntity, 1, 9, ""},
    {"<A>&#1x;</A>", nullptr, kXMLUnknownCharacterEntity, 1, 11, ""},
    {"<A>&amp</A>", nullptr, kXMLUnknownCharacterEntity, 1, 10, ""},
    {"<A b=\"&bad;\"/>", nullptr, kXMLUnknownCharacterEntity, 1, 13, ""},
    {"<A", nullptr, kXMLUnexpectedToken, 1, 3, ""},
    {"<A x=>", nullptr, kXMLUnexpectedToken, 1, 7, ""},
    {"<A x==1>", nullptr, kXMLUnexpectedToken, 1, 7, ""},
    {"<A \"x\">", nullptr, kXMLUnexpectedToken, 1, 7, ""},
    {"<A <B>", nullptr, kXMLUnexpectedToken, 1, 5, ""},
    {"<>", nullptr, kXMLMissingStartTagName, 1, 3, ""},
    {"<\"a b\">", nullptr, kXMLMissingStartTagName, 1, 7, ""},
    {"</>", nullptr, kXMLMissingEndTagName, 1, 4, ""},
    {"<A></A x>", nullptr, kXMLMissingEndTagName, 1, 9, ""},
    {"<A><!-- x</A>", nullptr, kXMLUnmatchedClearTagEnd, 1, 8, ""},
    {"<A>\n  <B>\n</C>", nullptr, kXMLUnmatchedEndTag, 3, 5, ""},
    {"<A>\xC3\xA9\xE2\x82\xAC</B>", nullptr, kXMLUnmatchedEndTag, 1, 10, ""},
    // Names that would not read back as the same element once written are refused.
    {"<\"a>", nullptr, kXMLMissingStartTagName, 1, 4, ""},
    {"<A/ >x</A>", nullptr, kXMLMissingStartTagName, 1, 5, ""},
    {"< ?x/>", nullptr, kXMLMissingStartTagName, 1, 5, ""},
    {"< !--x/>", nullptr, kXMLMissingStartTagName, 1, 7, ""},
    {"< PRE>x</PRE>", nullptr, kXMLMissingStartTagName, 1, 7, ""},
    {"<A 'b/>", nullptr, kXMLUnexpectedToken, 1, 8, ""},
    {"<A b/ >", nullptr, kXMLUnexpectedToken, 1, 8, ""},
};

// GoogleTest finds this function by argument type, so it must stay in the namespace of ParseCase.
// It shows the input as escaped text in failure messages; the null test is needed because a
// std::string cannot be built from a null pointer.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << (c.input != nullptr ? testing::PrintToString(std::string(c.input)) : "nullptr");
    if (c.tag != nullptr) *out << " tag " << c.tag;
}

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesCodePositionAndWrittenForm) {
    const ParseCase& c = GetParam();
    // The -1 values match the table rows that expect the parser to leave the position untouched.
    XMLResults results{kXMLNoError, -1, -1};
    XMLNode node = XMLNode::parseString(c.input, c.tag, &results);
    EXPECT_EQ(results.error, c.error) << XMLNode::errorText(results.error);
    EXPECT_EQ(results.line, c.line);
    EXPECT_EQ(results.column, c.column);
    // The warning still returns a usable tree, so it counts as success here.
    bool success = c.error == kXMLNoError || c.error == kXMLUnmatchedEndTagWarning;
    EXPECT_EQ(node.isEmpty(), !success);
    // An empty handle writes an empty text, so the failure rows go through the same comparison.
    EXPECT_EQ(node.toXmlText(), c.written);
    if (success) {
        // What was written reads back to a tree that writes the same text.
        EXPECT_EQ(XMLNode::parseString(node.toXmlText().c_str()).toXmlText(), c.written);
    }
}

// Makes one test per row, so a failing row does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Inputs, ParseTable, testing::ValuesIn(kCases));

TEST(Parse, KeepsItemOrderAndAttributesWithoutValue) {
    XMLNode a = XMLNode::parseString("<A x=\"1\" y>t1<E/>t2</A>");
    EXPECT_STREQ(a.nodeName(), "A");
    ASSERT_EQ(a.attributeCount(), 2);
    EXPECT_STREQ(a.attributeValue("X"), "1");
    EXPECT_STREQ(a.attributeNameAt(1), "y");
    // Null tells an attribute without a value from one whose value is empty.
    EXPECT_EQ(a.attributeValueAt(1), nullptr);
    // Two attributes, two texts and one child element.
    EXPECT_EQ(a.elementCount(), 5);
    EXPECT_STREQ(a.textAt(0), "t1");
    EXPECT_STREQ(a.textAt(1), "t2");
    EXPECT_STREQ(a.childAt(0).nodeName(), "E");
}

TEST(Parse, DecodesTextsAndKeepsClearSectionsRaw) {
    XMLNode a = XMLNode::parseString("<A>  a &amp; b  <![CDATA[<x>&amp;]]></A>");
    EXPECT_STREQ(a.textAt(0), "a & b");
    // Inside a clear section the entity stays as it was typed, while the text before it is trimmed
    // and decoded.
    EXPECT_STREQ(a.clearAt(0), "<x>&amp;");
    // A numeric reference yields a single byte: hexadecimal 41 is A, decimal 66 is B, and 1C3
    // leaves C3.
    EXPECT_STREQ(XMLNode::parseString("<A>&#x41;&#66;&#x1C3;</A>").textAt(0), "AB\xC3");
}

TEST(Parse, DeclarationTakesTheFollowingElements) {
    const char* text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><A>1</A></OSD>";
    XMLNode declaration = XMLNode::parseString(text);
    EXPECT_TRUE(declaration.isDeclaration());
    EXPECT_STREQ(declaration.nodeName(), "xml");
    EXPECT_STREQ(declaration.attributeValue("encoding"), "utf-8");
    // The root is a child of the declaration, so a walk from the top goes through OSD first.
    EXPECT_STREQ(declaration.childByName("OSD").childByName("a").textAt(0), "1");
    XMLNode osd = XMLNode::parseString(text, "OSD");
    EXPECT_STREQ(osd.nodeName(), "OSD");
    // Asking for a tag returns the element without its declaration, which no handle keeps alive.
    EXPECT_TRUE(osd.parent().isEmpty());
    EXPECT_STREQ(XMLNode::parseString("<OSD/>").nodeName(), "OSD");
}

TEST(Parse, EmptyTextGivesANamelessElement) {
    XMLResults results;
    XMLNode node = XMLNode::parseString("", nullptr, &results);
    EXPECT_EQ(results.error, kXMLNoError);
    // A nameless element is not an empty handle: both have a null name, so isEmpty is what tells
    // them apart.
    EXPECT_FALSE(node.isEmpty());
    EXPECT_EQ(node.nodeName(), nullptr);
    EXPECT_EQ(node.elementCount(), 0);
}

TEST(Parse, DepthIsBoundedAt4096Elements) {
    // Builds depth elements inside each other, with 3 characters for each start tag, which the
    // offsets below rely on.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    XMLResults results;
    XMLNode deepest = XMLNode::parseString(nested(kXMLMaxDepth).c_str(), nullptr, &results);
    EXPECT_EQ(results.error, kXMLNoError);
    // The innermost element has no content and is written self-closed. The expected text is
    // therefore one level less, 4095, with the short form inserted after its 4095 start tags, at
    // offset 12285.
    EXPECT_EQ(deepest.toXmlText(), nested(kXMLMaxDepth - 1).insert(
                                       static_cast<std::size_t>(kXMLMaxDepth - 1) * 3, "<a/>"));
    XMLNode tooDeep = XMLNode::parseString(nested(kXMLMaxDepth + 1).c_str(), nullptr, &results);
    EXPECT_TRUE(tooDeep.isEmpty());
    EXPECT_EQ(results.error, kXMLInvalidTag);
    // The 4096 accepted start tags take 12288 characters and the next two are the bracket and the
    // name, so the column is 12291.
    EXPECT_EQ(results.column, kXMLMaxDepth * 3 + 3);  // after the name of the element too many
}

TEST(Parse, ManyAttributesComplete) {
    // Large enough that work growing with the square of the number of attributes would show as a
    // very long run.
    constexpr int kCount = 300000;
    std::string text = "<A";
    for (int i = 0; i < kCount; ++i) {
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    text += "/>";
    XMLNode a = XMLNode::parseString(text.c_str());
    ASSERT_EQ(a.attributeCount(), kCount);
    EXPECT_STREQ(a.attributeNameAt(kCount - 1), "a299999");
    EXPECT_STREQ(a.attributeValueAt(kCount - 1), "299999");
    // The input uses the writer's own spacing and double quotes, so it must come back character
    // for character.
    EXPECT_EQ(a.toXmlText(), text);
}

TEST(Parse, EntityHeavyTextCompletes) {
    constexpr int kCount = 200000;
    std::string text = "<A>";
    // Each round adds 10 characters that decode to 2. The writer uses the named form for both, so
    // the numeric reference does not come back as it was read.
    for (int i = 0; i < kCount; ++i) text += "&amp;&#60;";
    text += "</A>";
    XMLNode a = XMLNode::parseString(text.c_str());
    std::string decoded;
    for (int i = 0; i < kCount; ++i) decoded += "&<";
    EXPECT_EQ(a.textAt(0), decoded);
    std::string written = "<A>";
    for (int i = 0; i < kCount; ++i) written += "&amp;&lt;";
    EXPECT_EQ(a.toXmlText(), written + "</A>");
}

TEST(Parse, BrokenMultibyteSequencesNeverSwallowMarkup) {
    // A lead byte followed by markup or the end: the character ends early, the markup counts.
    XMLNode a = XMLNode::parseString("<A>\xE3<B/>\xF0</A>");
    EXPECT_STREQ(a.textAt(0), "\xE3");
    EXPECT_STREQ(a.textAt(1), "\xF0");
    EXPECT_STREQ(a.childAt(0).nodeName(), "B");
    XMLResults results;
    EXPECT_TRUE(XMLNode::parseString("<A>\xE2", nullptr, &results).childCount() == 0);
    EXPECT_EQ(results.error, kXMLUnmatchedEndTagWarning);
    // The cut-off sequence counts as one character: three for the tag and one for the lone byte
    // leave column 5.
    EXPECT_EQ(results.column, 5);
}

TEST(Parse, ErrorTexts) {
    EXPECT_STREQ(XMLNode::errorText(kXMLNoError), "No error");
    EXPECT_STREQ(XMLNode::errorText(1), "Warning: Unmatched end tag");
    EXPECT_STREQ(XMLNode::errorText(13), "Error: First Tag not found");
    EXPECT_STREQ(XMLNode::errorText(15), "Error: unable to convert between UNICODE and MultiByte chars");
    EXPECT_STREQ(XMLNode::errorText(21), "Error: Base64 decode output buffer is too small");
    // The values 22 and -1 lie on either side of the known codes, so both ends of the range are
    // checked.
    EXPECT_STREQ(XMLNode::errorText(22), "Unknown");
    EXPECT_STREQ(XMLNode::errorText(-1), "Unknown");
}

}  // namespace

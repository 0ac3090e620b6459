// Handles, reference counts and the building and walking operations.
#include <gtest/gtest.h>

#include <string>

#include "xml/xml_node.h"

namespace {

// Pins down how XMLNode handles behave: copies refer to one shared element, which lives while a
// handle or its parent holds it, and an empty handle answers calls with neutral values instead of
// failing. The tests then delete, move and release elements while other handles still point at
// them. The building and walking tests at the end cover null arguments, item counts and lookups by
// name, attribute and cursor.
TEST(XMLNodeHandles, EmptyHandleGivesNeutralValues) {
    XMLNode empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isDeclaration());
    EXPECT_EQ(empty.nodeName(), nullptr);
    EXPECT_EQ(empty.elementCount(), 0);
    EXPECT_EQ(empty.childCount(), 0);
    EXPECT_TRUE(empty.childAt(0).isEmpty());
    // Lookups can be chained without checking each step, because an empty handle returns another
    // empty handle.
    EXPECT_TRUE(empty.childByName("A").childByNameAt("B", 0).childWithAttribute("C", "x").isEmpty());
    EXPECT_EQ(empty.textAt(0), nullptr);
    EXPECT_EQ(empty.attributeValue("x"), nullptr);
    EXPECT_TRUE(empty.appendChild("A").isEmpty());
    empty.appendText("t");
    empty.appendAttribute("a", "b");
    EXPECT_TRUE(empty.attachChild(XMLNode::createTopNode("A")).isEmpty());
    empty.deleteContent();
    // The 7 shows that the length is set to 0 even when no text is returned.
    std::int32_t length = 7;
    EXPECT_EQ(empty.toXmlString(XMLLayout::unformatted, &length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(XMLNodeHandles, CopiesShareTheElement) {
    XMLNode top = XMLNode::createTopNode("A");
    XMLNode copy = top;
    copy.appendText("t");
    XMLNode assigned;
    assigned = copy;
    assigned.appendChild("B");
    EXPECT_EQ(top.toXmlText(), "<A>t<B/></A>");
    // Drops one reference only; copy still holds the element with everything added through the
    // other handles.
    top = XMLNode();
    EXPECT_EQ(copy.toXmlText(), "<A>t<B/></A>");
}

TEST(XMLNodeHandles, DetachedChildSurvivesWhileHeld) {
    XMLNode b;
    {
        // The handle a is the only one on the top, so A goes at the end of this block. B stays
        // because b holds it, and its parent must then read as empty rather than point at a
        // destroyed element.
        XMLNode a = XMLNode::parseString("<A><B><C>x</C></B><D/></A>");
        b = a.childByName("B");
    }
    ASSERT_FALSE(b.isEmpty());
    EXPECT_TRUE(b.parent().isEmpty());
    EXPECT_EQ(b.toXmlText(), "<B><C>x</C></B>");
    b.appendChild("E").appendText("built");
    EXPECT_EQ(b.toXmlText(), "<B><C>x</C><E>built</E></B>");
}

TEST(XMLNodeHandles, DeleteContentDestroysTheSubtreeWhateverTheReferences) {
    XMLNode a = XMLNode::parseString("<A><B><C>x</C></B><D/></A>");
    XMLNode b = a.childByName("B");
    XMLNode c = b.childByName("C");
    XMLNode doomed = b;
    // Deletion acts on the element, not on this handle, so b becomes empty too, and so does c,
    // whose element lies inside the destroyed subtree.
    doomed.deleteContent();
    EXPECT_TRUE(doomed.isEmpty());
    EXPECT_EQ(a.toXmlText(), "<A><D/></A>");
    EXPECT_EQ(a.childCount(), 1);
    EXPECT_EQ(a.elementCount(), 1);
    // Handles still holding destroyed elements stay safe and act as empty handles.
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.textAt(0), nullptr);
    EXPECT_TRUE(b.appendChild("X").isEmpty());
    EXPECT_TRUE(a.attachChild(c).isEmpty());
    b.deleteContent();
    EXPECT_EQ(a.toXmlText(), "<A><D/></A>");
}

TEST(XMLNodeHandles, DeleteContentKeepsTheOrderOfTheRemainingItems) {
    XMLNode top = XMLNode::parseString("<R><A/>t1<B/>t2<C/></R>");
    top.childByName("B").deleteContent();
    EXPECT_EQ(top.toXmlText(), "<R><A/>t1t2<C/></R>");
    // childAt counts elements only, skipping the texts, so C moves from index 2 to 1.
    EXPECT_STREQ(top.childAt(1).nodeName(), "C");
}

TEST(XMLNodeHandles, AttachChildMovesElements) {
    XMLNode a = XMLNode::parseString("<A><B><C/></B><D/></A>");
    XMLNode d = a.childByName("D");
    // D leaves its old parent and goes behind C, the last item of the new one; the returned handle
    // refers to the moved element.
    XMLNode moved = a.childByName("B").attachChild(d);
    EXPECT_STREQ(moved.nodeName(), "D");
    EXPECT_EQ(a.toXmlText(), "<A><B><C/><D/></B></A>");
    // A declaration attached elsewhere becomes an ordinary element.
    XMLNode p = a.childByName("B").appendChild("p", XMLElementKind::declaration);
    EXPECT_TRUE(p.isDeclaration());
    a.attachChild(p);
    // The element is changed in place, so the handle taken before the move sees the new kind.
    EXPECT_FALSE(p.isDeclaration());
    EXPECT_EQ(a.toXmlText(), "<A><B><C/><D/></B><p/></A>");
    // A top element gains a parent; the tree it came from is not involved.
    XMLNode top = XMLNode::createTopNode("T");
    a.attachChild(top);
    EXPECT_STREQ(top.parent().nodeName(), "A");
}

TEST(XMLNodeHandles, AttachChildRefusesCycles) {
    XMLNode a = XMLNode::parseString("<A><B><C/></B></A>");
    XMLNode c = a.childByName("B").childByName("C");
    // Accepting this would make A its own descendant, a loop cut off from any top. The refusal
    // comes before anything is detached, as the unchanged text below shows.
    EXPECT_TRUE(c.attachChild(a).isEmpty());
    EXPECT_TRUE(a.attachChild(a).isEmpty());
    EXPECT_EQ(a.toXmlText(), "<A><B><C/></B></A>");
}

TEST(XMLNodeHandles, DeepBuiltTreesNeedNoStack) {
    XMLNode top = XMLNode::createTopNode("a");
    XMLNode at = top;
    // Far deeper than the parser accepts: the depth limit applies to parsed text, not to trees
    // built by calls.
    for (int i = 0; i < 200000; ++i) {
        at = at.appendChild("a");
    }
    std::int32_t length = 0;
    char* text = top.toXmlString(XMLLayout::unformatted, &length);
    // Each of the 200000 outer elements writes 7 characters, an opening and a closing tag, and the
    // innermost writes the 4 of its self-closed form: 1400004 in all.
    EXPECT_EQ(length, 200000 * 7 + 4);
    // The returned buffer belongs to the caller and is released with free.
    std::free(text);
    // Let go of the innermost element first, so that clearing top is what releases the whole
    // chain.
    at = XMLNode();
    top = XMLNode();  // releases the chain without recursion
}

TEST(XMLNodeBuilding, ReplyHasTheDeclarationAndTheRootOnOneLine) {
    XMLNode reply = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    reply.appendAttribute("version", "1.0");
    reply.appendAttribute("encoding", "utf-8");
    XMLNode osd = reply.appendChild("OSD");
    osd.appendChild("videoResolutionWidth").appendText("704");
    osd.appendChild("Flag").appendAttribute("on", nullptr);
    EXPECT_EQ(reply.toXmlText(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><videoResolutionWidth>704"
              "</videoResolutionWidth><Flag on/></OSD>");
    EXPECT_TRUE(reply.appendChild(nullptr).isEmpty());
    reply.appendText(nullptr);
    reply.appendAttribute(nullptr, "x");
    // Two attributes and one child element: attributes count as items, and the three calls with a
    // null argument added nothing.
    EXPECT_EQ(reply.elementCount(), 3);
}

TEST(XMLNodeWalking, FindsChildrenByNameIgnoringCase) {
    XMLNode list = XMLNode::parseString(
        "<L><item id=\"1\"/><Other/><ITEM id=\"Two\" x/><item id=\"3\">t</item></L>");
    EXPECT_EQ(list.childCount(), 4);
    EXPECT_EQ(list.childCount("Item"), 3);
    // The index counts matching children only, so 2 is the third item and Other is passed over.
    EXPECT_STREQ(list.childByNameAt("item", 2).attributeValue("id"), "3");
    EXPECT_TRUE(list.childByNameAt("item", 3).isEmpty());
    EXPECT_STREQ(list.childWithAttribute("item", "ID", "two").attributeValue("id"), "Two");
    // Without a value the attribute only has to be present.
    EXPECT_STREQ(list.childWithAttribute("item", "x").attributeValue("id"), "Two");
    EXPECT_TRUE(list.childWithAttribute("item", "id", "4").isEmpty());
    EXPECT_TRUE(list.childWithAttribute("item", "x", "").isEmpty());  // x has no value

    // The cursor carries the search from one call to the next. It ends at 4, just past the fourth
    // child, and not at 3, the number of matches.
    std::int32_t cursor = 0;
    std::string ids;
    for (XMLNode item = list.childByName("item", &cursor); !item.isEmpty();
         item = list.childByName("item", &cursor)) {
        ids += item.attributeValue("id");
    }
    EXPECT_EQ(ids, "1Two3");
    EXPECT_EQ(cursor, 4);  // left alone by the last, failed, lookup
    // EXPECT_STREQ treats two null pointers as equal, so this checks that the lookup gave an empty
    // handle.
    EXPECT_STREQ(list.childByName("item", &cursor).nodeName(), nullptr);
}

}  // namespace

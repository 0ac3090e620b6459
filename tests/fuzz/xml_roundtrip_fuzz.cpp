// Parses any bytes; a tree that parses must write a text that parses back to a tree writing the
// same text; its formatted text must read back the same as well (see formattedRoundTrip). Also walks the tree's lifecycle (copies, detached children,
// deleteContent with other handles alive) and round-trips the bytes through Base64.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xml/base64_codec.h"
#include "xml/xml_node.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "xml_roundtrip: %s\n", what);
        std::abort();
    }
}

// The unformatted text must read back to a tree writing the same text.
void roundTrip(const XMLNode& tree) {
    std::string first = tree.toXmlText();
    XMLResults results;
    XMLNode again = XMLNode::parseString(first.c_str(), nullptr, &results);
    if (again.isEmpty()) {
        std::fprintf(stderr, "written text does not parse (error %d at %d:%d):\n%s\n",
                     static_cast<int>(results.error), results.line, results.column, first.c_str());
        std::abort();
    }
    std::string second = again.toXmlText();
    if (first != second) {
        std::fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
}

// The formatted text only adds whitespace between items. For a tree that its unformatted text
// reads back exactly (declarations closed by end tags, for one, do not: their last text joins the
// text after them), the formatted text must read back to the same formatted text too.
void formattedRoundTrip(const XMLNode& tree) {
    std::string formatted = tree.toXmlText(XMLLayout::formatted);
    XMLNode again = XMLNode::parseString(tree.toXmlText().c_str());
    if (again.toXmlText(XMLLayout::formatted) != formatted) {
        return;
    }
    XMLNode reread = XMLNode::parseString(formatted.c_str());
    check(!reread.isEmpty(), "formatted text does not parse");
    if (reread.toXmlText(XMLLayout::formatted) != formatted) {
        std::fprintf(stderr, "formatted:\n%s\nreads back as:\n%s\n", formatted.c_str(),
                     reread.toXmlText(XMLLayout::formatted).c_str());
        std::abort();
    }
}

void exerciseLifecycle(XMLNode tree) {
    XMLNode first = tree.childAt(0);
    XMLNode grandchild = first.childAt(0);
    XMLNode copy = first;
    first.deleteContent();
    check(first.isEmpty() && copy.isEmpty() && grandchild.isEmpty(), "deleteContent left a live handle");
    check(copy.childCount() == 0 && copy.nodeName() == nullptr, "destroyed element not neutral");
    XMLNode second = tree.childAt(0);
    XMLNode detached = second.childAt(0);
    std::int32_t before = second.childCount();
    XMLNode moved = tree.attachChild(detached);
    check(detached.isEmpty() || second.childCount() == before - 1, "attachChild did not move");
    (void)tree.toXmlText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    XMLResults results;
    XMLNode tree = XMLNode::parseString(text.c_str(), nullptr, &results);
    bool success = results.error == kXMLNoError || results.error == kXMLUnmatchedEndTagWarning;
    check(tree.isEmpty() != success, "result and error code disagree");
    if (success) {
        roundTrip(tree);
        if (size < 4096) {
            formattedRoundTrip(tree);
        }
        exerciseLifecycle(tree);
    }

    std::string encoded = Base64Codec::encode(data, size, size % 2 ? XMLLayout::formatted
                                                                   : XMLLayout::unformatted);
    XMLError error = kXMLNoError;
    std::vector<unsigned char> decoded = Base64Codec::decode(encoded.c_str(), &error);
    check(error == kXMLNoError && decoded == std::vector<unsigned char>(data, data + size),
          "Base64 round trip");
    std::vector<unsigned char> scratch(64);
    std::int32_t written = 0;
    (void)Base64Codec::decode(text.c_str(), scratch.data(), 64, &written);
    check(written >= 0 && written <= 64, "Base64 decode overran");
    return 0;
}

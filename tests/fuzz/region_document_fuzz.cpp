// Any bytes as a region document: the reader accepts or refuses them cleanly; an accepted
// document's reply reads back to the same reply; the regions it gave are painted and edited with
// mouse input taken from the same bytes, at a frame size taken from them too.
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"
#include "region/region_editor.h"
#include "xml/xml_node.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(bool condition, const char* what, const std::string& detail = "") {
    if (!condition) {
        std::fprintf(stderr, "region_document: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// Whether a declaration sits anywhere below this element.
bool declarationBelow(const XMLNode& element) {
    for (std::int32_t i = 0; i < element.childCount(); ++i) {
        const XMLNode child = element.childAt(i);
        if (child.isDeclaration() || declarationBelow(child)) return true;
    }
    return false;
}

// Whether the reply can be expected to read back as itself. The XML reader nests whatever follows
// a declaration inside it and writes a declaration without an end tag, so any declaration in the
// kept document other than the one at its top (a root that is one, one inside the root, one beside
// it) can move the written list, or what follows the declaration, to another place on the next
// read: our own reader then sees another document, although the device reads the reply as
// written (docs/region.md).
bool repliesReadBack(const std::string& text) { return !declarationBelow(XMLNode::parseString(text.c_str())); }

}  // namespace

// The platform layer's text setup loads fontconfig, which keeps part of its configuration for the
// life of the process (as tests/lsan.supp says for the test programs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRegionEditor editor;
    if (editor.SetRegionInfo(text.c_str()) != 0) return 0;
    const char* reply = editor.GetRegionInfo();
    check(reply != nullptr, "an accepted document has a reply");
    const std::string first = reply;
    if (!first.empty() && repliesReadBack(text)) {
        check(editor.SetRegionInfo(first.c_str()) == 0, "the reply is refused", first);
        const char* again = editor.GetRegionInfo();
        check(again && first == again, "the reply does not read back the same", first + "\n" + (again ? again : ""));
    }

    // A frame of 1..256 x 1..256 pixels and a few mouse steps from the first bytes.
    auto byteAt = [&](std::size_t i) { return size ? static_cast<std::int32_t>(data[i % size]) : 0; };
    const std::int32_t width = 1 + byteAt(0);
    const std::int32_t height = 1 + byteAt(1);
    auto surface = std::make_shared<plat::Surface>(width, height);
    plat::HDC dc = plat::createSurfaceDC(surface);
    editor.SetDrawStatus(byteAt(2) & 1);
    for (std::size_t i = 0; i < 24 && i < size; ++i) {
        const plat::Point p{byteAt(3 * i) - 32, byteAt(3 * i + 1) - 32};
        switch (byteAt(3 * i + 2) % 4) {
            case 0: editor.OnMouseDown(p, width, height); break;
            case 1: editor.OnMouseUp(p, width, height); break;
            case 2: editor.OnDoubleClick(); break;
            default: editor.OnMouseMove(p, width, height); break;
        }
        editor.Draw(dc, width, height);
    }
    plat::deleteDC(dc);
    return 0;
}

// Any bytes as a text overlay document: the reader accepts or refuses them cleanly, and a refusal
// leaves the list as it was; an accepted document's reply, read again, gives a reply that reads
// back to itself; the items are painted at a frame size taken from the bytes and dragged with
// mouse steps taken from them, and a dragged coordinate never leaves the picture.
#include "overlay/overlay_editor.h"
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(bool condition, const char* what, const std::string& detail = "") {
    if (!condition) {
        std::fprintf(stderr, "text_overlay_document: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

const char* const kKept =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList><TextOverlay><id>1</id><enabled>true"
    "</enabled><displayText>kept</displayText><positionX>16</positionX><positionY>16</positionY></TextOverlay>"
    "</TextOverlayList></OSD>";

}  // namespace

// The platform layer's text setup loads fontconfig, which keeps part of its configuration for the
// life of the process (as tests/lsan.supp says for the test programs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    COverlayEditor editor;
    check(editor.SetTextOverlayXml(kKept) == 0, "the fixture document is refused");
    const std::string before = editor.GetTextOverlayXml();
    if (editor.SetTextOverlayXml(text.c_str()) != 0) {
        check(editor.GetTextOverlayXml() == before, "a refused document changed the list", text);
        return 0;
    }
    const std::string first = editor.GetTextOverlayXml();
    check(editor.SetTextOverlayXml(first.c_str()) == 0, "the reply is refused", first);
    const std::string second = editor.GetTextOverlayXml();
    check(editor.SetTextOverlayXml(second.c_str()) == 0, "the second reply is refused", second);
    check(editor.GetTextOverlayXml() == second, "the reply does not read back to itself", second);

    auto byteAt = [&](std::size_t i) { return size ? static_cast<std::int32_t>(data[i % size]) : 0; };
    const std::int32_t width = 1 + byteAt(0);
    const std::int32_t height = 1 + byteAt(1);
    auto surface = std::make_shared<plat::Surface>(width, height);
    plat::HDC dc = plat::createSurfaceDC(surface);
    editor.Draw(dc, width, height);
    for (std::size_t i = 0; i < 16 && i < size; ++i) {
        const plat::Point p{byteAt(3 * i) - 64, byteAt(3 * i + 1) - 64};
        switch (byteAt(3 * i + 2) % 3) {
            case 0: editor.OnMouseDown(p, width, height); break;
            case 1: editor.OnMouseUp(p, width, height); break;
            default: {
                const OverlayList old = editor.CopyTextOverlays();
                editor.OnMouseMove(p, width, height);
                const OverlayList now = editor.CopyTextOverlays();
                check(now.items.size() == old.items.size(), "a drag changed the number of items");
                for (std::size_t k = 0; k < now.items.size(); ++k) {
                    const OverlayItem& a = old.items[k];
                    const OverlayItem& b = now.items[k];
                    if (b.x != a.x) check(b.x >= 0 && b.x < b.videoWidth, "an item was dragged outside", first);
                    if (b.y != a.y) {
                        check(b.y >= 0 && std::int64_t(b.y) + kOverlayItemHeight <= b.videoHeight,
                              "an item was dragged outside", first);
                    }
                }
                break;
            }
        }
    }
    editor.Draw(dc, width, height);
    plat::deleteDC(dc);
    return 0;
}

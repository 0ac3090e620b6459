// Any bytes as the overlay editor's own fisheye box list (its resolution-based form): the reader
// accepts or refuses them cleanly, a refusal sets last error 22 or 23 and leaves the list as it
// was, an accepted list holds each id once and every placed centre inside its bounds, and its
// reply, read again, gives a reply that reads back to itself. The boxes are then painted at a
// frame size taken from the bytes and pressed and dragged with mouse steps taken from them, and a
// dragged box never leaves a pane it fits in.
#include "config/last_error.h"
#include "overlay/overlay_editor.h"
#include "platform/dc.h"
#include "platform/surface.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

void check(bool condition, const char* what, const std::string& detail = "") {
    if (!condition) {
        std::fprintf(stderr, "fish_box_editor_list: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

const char* const kKept =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList><videoResolutionWidth>704</videoResolutionWidth>"
    "<videoResolutionHeight>576</videoResolutionHeight><FishBox><id>2</id><show>true</show>"
    "<positionX>0.25</positionX><positionY>0.5</positionY></FishBox></FishBoxList>";

bool sameBoxes(const FishBoxList& a, const FishBoxList& b) {
    if (a.boxes.size() != b.boxes.size() || a.videoWidth != b.videoWidth || a.videoHeight != b.videoHeight) return false;
    for (std::size_t i = 0; i < a.boxes.size(); ++i) {
        const FishBox& p = a.boxes[i];
        const FishBox& q = b.boxes[i];
        if (p.id != q.id || p.show != q.show || p.x != q.x || p.y != q.y) return false;
    }
    return true;
}

}  // namespace

// The platform layer's text setup loads fontconfig, which keeps part of its configuration for the
// life of the process (as tests/lsan.supp says for the test programs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    COverlayEditor editor;
    check(editor.SetFishBoxListXml(kKept) == 0, "the fixture list is refused");
    const FishBoxList before = editor.CopyFishBoxes();
    SetPluginLastError(0);
    if (editor.SetFishBoxListXml(text.c_str()) != 0) {
        const std::int32_t error = GetPluginLastError();
        check(error == 22 || error == 23, "a refusal without its last error", text);
        check(sameBoxes(editor.CopyFishBoxes(), before), "a refused list changed the boxes", text);
        return 0;
    }
    const FishBoxList read = editor.CopyFishBoxes();
    std::set<std::int32_t> ids;
    for (const FishBox& box : read.boxes) {
        check(ids.insert(box.id).second, "an id is stored twice", text);
        const bool unplaced = box.x == 0.0f && box.y == 0.0f;
        check(unplaced || (box.x >= 0.00625f && box.x <= 0.99375f && box.y >= 0.008333334f && box.y <= 0.9916667f),
              "a centre outside its bounds was stored", text);
    }
    const std::string first = editor.GetFishBoxListXml();
    COverlayEditor again;
    check(again.SetFishBoxListXml(first.c_str()) == 0, "the reply is refused", first);
    const std::string second = again.GetFishBoxListXml();
    check(again.SetFishBoxListXml(second.c_str()) == 0, "the second reply is refused", second);
    check(again.GetFishBoxListXml() == second, "the reply does not read back to itself", second);

    auto byteAt = [&](std::size_t i) { return size ? static_cast<std::int32_t>(data[i % size]) : 0; };
    const std::int32_t width = 1 + byteAt(0);
    const std::int32_t height = 1 + byteAt(1);
    auto surface = std::make_shared<plat::Surface>(width, height);
    plat::HDC dc = plat::createSurfaceDC(surface);
    editor.DrawFishBoxes(dc, width, height);
    for (std::size_t i = 0; i < 16 && i < size; ++i) {
        const plat::Point p{byteAt(3 * i) - 64, byteAt(3 * i + 1) - 64};
        if (byteAt(3 * i + 2) % 2 == 0) {
            editor.BoxMouseDown(p, width, height);
        } else if (editor.IsDraggingBox()) {
            const std::int32_t id = editor.GetCurrentBoxId();
            const UnitPoint from = editor.GetFishBoxPos(id);
            editor.DragCurrentBox(editor.DraggedBoxPoint(p, width, height), width, height);
            const UnitPoint centre = editor.GetFishBoxPos(id);
            // A pane smaller than a box has no place that keeps the box inside.
            const bool roomy = width >= kFishBoxSize && height >= kFishBoxSize;
            if (roomy && (centre.x != from.x || centre.y != from.y)) {
                const UnitPoint held = COverlayEditorBase::ClampBoxCentre(centre, width, height);
                check(held.x == centre.x && held.y == centre.y, "a box was dragged outside the pane", first);
            }
        }
    }
    editor.DrawFishBoxes(dc, width, height);
    plat::deleteDC(dc);
    return 0;
}

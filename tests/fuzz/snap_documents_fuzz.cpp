// Any bytes as a SnapLine and as a SnapPolygon document: the readers accept or refuse them
// cleanly, a refused document leaves the rules as they were, an accepted document's written form
// reads back to the same text, and the rules it gave are drawn at a size and edited with mouse
// input taken from the same bytes.
#include "ivs/snap_editor.h"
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
        std::fprintf(stderr, "snap_documents: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// Reads text with one of the editor's readers and checks what the Set/Get pair promises.
template <typename Set, typename Get>
void readDocument(CSnapEditor& editor, const std::string& text, Set set, Get get) {
    const std::string before = (editor.*get)();
    if ((editor.*set)(text.c_str()) != 0) {
        check((editor.*get)() == before, "a refused document changed the rules", text);
        return;
    }
    const std::string written = (editor.*get)();
    CSnapEditor again;
    check((again.*set)(written.c_str()) == 0, "the written document is refused", written);
    check((again.*get)() == written, "the written document does not read back the same", written);
}

}  // namespace

// The platform layer's text setup loads fontconfig, which keeps part of its configuration for the
// life of the process (as tests/lsan.supp says for the test programs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CSnapEditor editor;
    readDocument(editor, text, &CSnapEditor::SetSnapLineInfo, &CSnapEditor::GetSnapLineInfo);
    readDocument(editor, text, &CSnapEditor::SetSnapPolygonInfo, &CSnapEditor::GetSnapPolygonInfo);

    // A surface of 1..256 x 1..256 pixels and a few mouse steps from the first bytes.
    auto byteAt = [&](std::size_t i) { return size ? static_cast<std::int32_t>(data[i % size]) : 0; };
    const std::int32_t width = 1 + byteAt(0);
    const std::int32_t height = 1 + byteAt(1);
    auto surface = std::make_shared<plat::Surface>(width, height);
    plat::HDC dc = plat::createSurfaceDC(surface);
    for (std::size_t i = 0; i < 24 && i < size; ++i) {
        const plat::Point p{byteAt(3 * i) - 32, byteAt(3 * i + 1) - 32};
        switch (byteAt(3 * i + 2) % 6) {
            case 0: editor.HitTestLine(p, width, height); break;
            case 1: editor.DragLine(p, width, height); break;
            case 2: editor.StartRect(p, width, height); break;
            case 3: editor.TrackRect(p, width, height); break;
            case 4: editor.AddPosToPolygon(p, width, height); break;
            default: editor.HoverPolygon(p, width, height); break;
        }
    }
    editor.DrawPolygons(dc, width, height);
    editor.DrawColouredLines(dc, width, height);
    editor.DrawDirectionLines(dc, width, height);
    plat::deleteDC(dc);
    return 0;
}

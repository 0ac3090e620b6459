// The overlay editor's lists are painted on a render thread while the window thread drags items,
// reads documents and moves boxes: no data race, and every paint sees a whole list.

#include "overlay/overlay_editor.h"
#include "platform/dc.h"
#include "platform/gdi_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// No assertion looks at the pixels, so a race would show as a crash or in a thread sanitizer's
// report.
TEST(OverlayEditorThreads, PaintingWhileTheListChanges) {
    COverlayEditor editor;
    std::atomic<bool> done{false};
    std::thread painter([&] {
        plat::HDC dc = plat::createCompatibleDC(nullptr);
        plat::HBITMAP bitmap = plat::createBitmap(176, 144);
        plat::HGDIOBJ previous = plat::selectObject(dc, bitmap);
        while (!done.load()) {
            editor.Draw(dc, 176, 144);
            editor.DrawFishBoxes(dc, 1, 1);
        }
        // The bitmap must be selected out of the device context before it can be deleted.
        plat::selectObject(dc, previous);
        plat::deleteDC(dc);
        plat::deleteObject(bitmap);
    });
    for (int i = 0; i < 200; ++i) {
        // Ids cycle through 0 to 4, which is where the limit of five items at the end comes from.
        const std::string document =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList><TextOverlay><id>" +
            std::to_string(i % 5) + "</id><enabled>true</enabled><displayText>item " + std::to_string(i) +
            "</displayText><positionX>32</positionX><positionY>32</positionY></TextOverlay></TextOverlayList></OSD>";
        ASSERT_EQ(editor.SetTextOverlayXml(document.c_str()), 0);
        editor.OnMouseDown({20, 10}, 176, 144);
        // The target varies from (20, 10) to (59, 39), so the drag distance changes between
        // passes.
        editor.OnMouseMove({20 + i % 40, 10 + i % 30}, 176, 144);
        editor.OnMouseUp({0, 0}, 176, 144);
        editor.SetFishBox(1 + i % 9, 0.1f * (i % 10), 0.5f, 0.5f, true, 176, 144, true);
        // Clears at passes 49, 99, 149 and 199, so the painter also meets emptied lists.
        if (i % 50 == 49) {
            editor.ClearTextOverlays();
            editor.ClearFishBoxes();
        }
        editor.GetTextOverlayXml();
    }
    // Must come before the join, since the painter loops until it sees the flag.
    done = true;
    painter.join();
    EXPECT_LE(editor.CopyTextOverlays().items.size(), 5u);
}

}  // namespace

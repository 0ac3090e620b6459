// The overlay editor in its pane: a text item dragged with the mouse through the message loop in
// play mode 4, and the item painted over the simulated engine's picture.

#include "overlay/overlay_editor.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "stream_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class OverlayPaneTest : public panetest::StreamPaneTest {
protected:
    void SetUp() override {
        StreamPaneTest::SetUp();
        PaneEditors own;
        own.overlay = &pane.GetOverlayEditor();
        pane.AttachEditors(own);
        pane.SetPlayMode(4);
        pane.LayoutVideo(400, 300);
        plat::pumpPending();
        // 8 characters at (64, 96) of a 800 x 600 picture: pane (32, 48)-(96, 64).
        const std::string document =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><videoResolutionWidth>800</videoResolutionWidth>"
            "<videoResolutionHeight>600</videoResolutionHeight><TextOverlayList><TextOverlay><id>1</id><enabled>"
            "true</enabled><displayText>Entrance</displayText><positionX>64</positionX><positionY>96</positionY>"
            "</TextOverlay></TextOverlayList></OSD>";
        ASSERT_EQ(pane.GetOverlayEditor().SetTextOverlayXml(document.c_str()), 0);
    }
    plat::Point position() {
        const OverlayItem item = pane.GetOverlayEditor().CopyTextOverlays().items.at(0);
        return {item.x, item.y};
    }
    void drag(plat::Point from, plat::Point to) {
        plat::injectMouseDown(plat::MouseButton::Left, from);
        plat::pumpPending();
        plat::injectMouseMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
        plat::injectMouseMove(to);
        plat::injectMouseUp(plat::MouseButton::Left, to);
        plat::pumpPending();
    }
};

TEST_F(OverlayPaneTest, DraggingAnItemThroughTheMessageLoop) {
    ASSERT_EQ(pane.GetVideoRect(), (plat::Rect{0, 0, 400, 300}));
    drag({40, 55}, {140, 155});  // 100 pane pixels are 200 picture pixels
    EXPECT_EQ(position(), (plat::Point{256, 288}));
    // Dragged beyond the picture's top left, then its bottom: the item stays inside.
    drag({140, 150}, {-300, -300});
    EXPECT_EQ(position(), (plat::Point{256, 288}));
    drag({140, 150}, {140, 1000});
    EXPECT_EQ(position(), (plat::Point{256, 288}));
    drag({140, 150}, {12, 290});  // to picture (0, 568): snapped to (0, 560), which still fits
    EXPECT_EQ(position(), (plat::Point{0, 560}));
    // A click beside the item moves nothing, and the document reads back the dragged position.
    drag({300, 20}, {350, 40});
    EXPECT_NE(pane.GetOverlayEditor().GetTextOverlayXml().find("<positionX>0</positionX><positionY>560</positionY>"),
              std::string::npos);
}

TEST_F(OverlayPaneTest, TheItemIsPaintedOverTheLivePicture) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    advance(200);
    plat::pumpPending();
    const plat::HWND video = pane.GetVideoHwnd();
    for (std::int32_t x = 32; x < 96; x += 7) {
        EXPECT_EQ(panetest::pixelOf(video, x, 48), 0x0000FFu) << x;
        EXPECT_EQ(panetest::pixelOf(video, x, 63), 0x0000FFu) << x;
    }
    EXPECT_EQ(panetest::pixelOf(video, 32, 55), 0x0000FFu);
    EXPECT_EQ(panetest::pixelOf(video, 95, 55), 0x0000FFu);
    EXPECT_NE(panetest::pixelOf(video, 96, 55), 0x0000FFu);
    // Disabled in the next document: the following frames show no frame.
    const std::string off =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList><TextOverlay><id>1</id><enabled>false"
        "</enabled><displayText>Entrance</displayText></TextOverlay></TextOverlayList></OSD>";
    ASSERT_EQ(pane.GetOverlayEditor().SetTextOverlayXml(off.c_str()), 0);
    advance(200);
    EXPECT_NE(panetest::pixelOf(video, 40, 48), 0x0000FFu);
}

}  // namespace

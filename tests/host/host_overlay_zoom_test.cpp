// Text overlays and the 3D zoom end to end: zelvane-host --stdio with the simulated engine, a page
// that loads text overlays, drags one into place and reads it back, and zooms into a live pane and
// out again, hearing the camera zoom's rectangle as a page event.
#include "host_test_support.h"
#include "platform/image_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {


class HostOverlayZoomTest : public HostSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        ASSERT_EQ(Engine("clock virtual"), 0);
    }

    void Create(Json params) {
        ASSERT_EQ(host_.request(Json{{"op", "create"}, {"params", params}, {"width", 800}, {"height", 600}})["control"],
                  1);
        Call("ArrangeWindow", {1});
    }
    void Input(const char* type, int x, int y) {
        ASSERT_EQ(host_.request(Json{{"op", "input"}, {"control", 1}, {"type", type}, {"x", x}, {"y", y}})["ok"], true);
    }
    void Drag(int fromX, int fromY, int toX, int toY) {
        Input("lbuttondown", fromX, fromY);
        Input("mousemove", (fromX + toX) / 2, (fromY + toY) / 2);
        Input("mousemove", toX, toY);
        Input("lbuttonup", toX, toY);
        host_.settle();
        // The next press is not the second of a double click.
        ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", 1000}})["ok"], true);
    }
    // The control's picture as the page sees it.
    std::shared_ptr<plat::Surface> Snapshot(const std::string& name) {
        const std::string path = home_.path() + "/" + name + ".png";
        EXPECT_EQ(host_.request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}})["ok"], true);
        return plat::loadImageFile(path).surface;
    }
    std::vector<std::string> ZoomEvents() {
        host_.settle();
        std::vector<std::string> found;
        for (const Json& event : host_.events()) {
            if (event["event"] == "ZoomInfoCallback") found.push_back(event["args"][0]);
        }
        return found;
    }

};

TEST_F(HostOverlayZoomTest, APageDragsATextOverlayIntoPlaceAndReadsItBack) {
    Create({{"playmode", "textoverlay"}});
    Call("SetServerInfo", {kSimServerInfo});
    ASSERT_EQ(Call("StartRealPlay", {1, 0}), 0);
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><videoResolutionWidth>800</videoResolutionWidth>"
        "<videoResolutionHeight>600</videoResolutionHeight><channelNameOverlay><enabled>true</enabled>"
        "<ChannelName>Porte d\xE2\x80\x99\xC3\xA9t\xC3\xA9</ChannelName><positionX>64</positionX>"
        "<positionY>96</positionY></channelNameOverlay></OSD>";
    ASSERT_EQ(Call("ZVA_SetTextOverlay", {document}), 0);
    Step(200);
    // The picture of pane 0 fills the control at the picture's scale: the name's frame is red.
    const auto before = Snapshot("before");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->at(70, 96) & 0xFFFFFF, 0xFF0000u);
    // Dragged by (200, 200): the item moves by as much, snapped to 16.
    Drag(80, 110, 280, 310);
    const std::string moved = Call("ZVA_GetTextOverlay");
    EXPECT_NE(moved.find("<ChannelName>Porte d\xE2\x80\x99\xC3\xA9t\xC3\xA9</ChannelName><positionX>256</positionX>"
                         "<positionY>288</positionY>"),
              std::string::npos)
        << moved;
    // A refused document leaves it there.
    EXPECT_EQ(Call("ZVA_SetTextOverlay", {"<OSD/>"}), -1);
    EXPECT_EQ(Call("ZVA_GetLastError"), 23);
    EXPECT_EQ(Call("ZVA_GetTextOverlay"), moved);
}

TEST_F(HostOverlayZoomTest, APageZoomsIntoALivePaneAndOutAgain) {
    Create(Json::object());
    Call("SetServerInfo", {kSimServerInfo});
    ASSERT_EQ(Call("StartRealPlay", {1, 0}), 0);
    Step(200);

    // The camera's zoom: the rectangle reaches the page as an event.
    ASSERT_EQ(Call("ZVA_EnableZoom", {0, 1}), 0);
    EXPECT_EQ(Call("ZVA_EnableZoom", {0, 1}), -1);
    Drag(1, 1, 799, 599);
    EXPECT_EQ(ZoomEvents(),
              (std::vector<std::string>{"<?xml version=\"1.0\" encoding=\"utf-8\"?><Set3DZoom><StartPoint><positionX>0"
                                        "</positionX><positionY>0</positionY></StartPoint><EndPoint><positionX>255"
                                        "</positionX><positionY>255</positionY></EndPoint></Set3DZoom>"}));
    Call("ZVA_DisableZoom", {0});

    // The local zoom: the top left quarter of the picture fills the pane, then the whole again.
    auto looksZoomed = [](const plat::Surface& s) {
        int same = 0;
        for (int y = 500; y < 590; y += 15) same += s.at(780, y) == s.at(20, y) || s.at(760, y) == s.at(40, y);
        return same >= 5;
    };
    const auto whole = Snapshot("whole");
    ASSERT_TRUE(whole);
    EXPECT_FALSE(looksZoomed(*whole));
    ASSERT_EQ(Call("ZVA_EnableZoom", {0, 0}), 0);
    Drag(20, 20, 390, 290);
    Step(200);
    const auto zoomed = Snapshot("zoomed");
    ASSERT_TRUE(zoomed);
    EXPECT_TRUE(looksZoomed(*zoomed));
    Call("ZVA_DisableZoom", {0});
    Step(200);
    const auto again = Snapshot("again");
    ASSERT_TRUE(again);
    EXPECT_FALSE(looksZoomed(*again));
    EXPECT_EQ(ZoomEvents().size(), 1u);
}

}  // namespace

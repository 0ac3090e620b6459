// The timeline form end to end: a page creates a control with "activextype" 3, hands it a search
// result, and the user drags and clicks the bar; the page hears GetMovePlaybackTime.
#include "host_test_support.h"
#include "platform/image_png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string searchResult() {
    const char* items[][3] = {
        {"2014-02-17T06:00:00Z", "2014-02-17T09:00:00Z", "recordType.meta.std-cgi.com/timing"},
        {"2014-02-17T10:00:00Z", "2014-02-17T11:00:00Z", "recordType.meta.std-cgi.com/manual"},
        {"2014-02-17T13:00:00Z", "2014-02-17T14:00:00Z", "recordType.meta.std-cgi.com/motion"},
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CMSearchResult version=\"1.0\"><matchList>";
    for (const auto& item : items) {
        text += std::string("<searchMatchItem><timeSpan><startTime>") + item[0] + "</startTime><endTime>" + item[1] +
                "</endTime></timeSpan><metadataMatches><metadataDescriptor>" + item[2] +
                "</metadataDescriptor></metadataMatches></searchMatchItem>";
    }
    return text + "</matchList></CMSearchResult>";
}

class HostTimelineTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC", 1); }

    Json call(const std::string& method, Json args = Json::array()) {
        return host_->request(Json{{"op", "call"}, {"control", 1}, {"method", method}, {"args", args}});
    }
    Json input(const char* type, int x, int y) {
        return host_->request(Json{{"op", "input"}, {"control", 1}, {"type", type}, {"x", x}, {"y", y}});
    }
    std::vector<Json> moveEvents() {
        std::vector<Json> found;
        for (const Json& event : host_->events()) {
            if (event["event"] == "GetMovePlaybackTime") found.push_back(event);
        }
        return found;
    }

    TempHome home_;
    std::unique_ptr<HostProcess> host_;
};

TEST_F(HostTimelineTest, TheBarShowsTheSearchResultAndTheMouseMovesTheTime) {
    host_ = std::make_unique<HostProcess>(home_, ModuleDirArguments());
    ASSERT_TRUE(host_->running());
    const Json created = host_->request(
        Json{{"op", "create"}, {"params", {{"activextype", "3"}}}, {"width", 720}, {"height", 60}});
    ASSERT_EQ(created["control"], 1) << created;

    // 12 hours across 720 pixels: a minute a pixel, noon under the midline at x 360.
    EXPECT_EQ(call("SetSpantype", {7})["result"], nullptr);
    EXPECT_EQ(call("setMidLineTime", {"2014-02-17 12:00:00"})["result"], nullptr);
    EXPECT_EQ(call("GetPlayBackTime")["result"], "2014-02-17 12:00:00");
    EXPECT_EQ(call("AddFileList", {searchResult(), 0})["result"], true);
    EXPECT_EQ(call("AddFileList", {"<not xml", 20})["result"], false);
    EXPECT_EQ(call("ZVA_GetLastError")["result"], 5);

    // The picture: the scheduled span from 06:00 (x 0) to 09:00 (x 180), the manual one from
    // 10:00 (x 240), the event one from 13:00 (x 420), the midline at x 360.
    const std::string path = home_.path() + "/bar.png";
    ASSERT_EQ(host_->request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}})["ok"], true);
    const plat::LoadedImage image = plat::loadPng(path);
    ASSERT_TRUE(image.surface);
    const plat::Surface& s = *image.surface;
    const std::int32_t y = 54;
    EXPECT_EQ(s.at(10, y), plat::pixelFromColorref(0xEC7D63));
    EXPECT_EQ(s.at(179, y), plat::pixelFromColorref(0xEC7D63));
    EXPECT_EQ(s.at(250, y), plat::pixelFromColorref(0x05C7F7));
    EXPECT_EQ(s.at(430, y), plat::pixelFromColorref(0x7E47F8));
    EXPECT_EQ(s.at(360, y), plat::pixelFromColorref(0x00CCFF));

    // A drag 60 pixels to the right shows an hour earlier; releasing tells the page the time.
    host_->events().clear();
    EXPECT_EQ(input("lbuttondown", 500, 30)["posted"], true);
    EXPECT_EQ(call("GetMouseDown")["result"], true);
    for (int x = 510; x <= 560; x += 10) input("mousemove", x, 30);
    EXPECT_TRUE(moveEvents().empty());
    input("lbuttonup", 560, 30);
    host_->settle();
    ASSERT_EQ(moveEvents().size(), 1u);
    EXPECT_EQ(moveEvents()[0]["args"][0], "2014-02-17 11:00:00");
    EXPECT_EQ(call("GetPlayBackTime")["result"], "2014-02-17 11:00:00");
    EXPECT_EQ(call("GetMouseDown")["result"], false);

    // A click 90 pixels right of the midline brings 12:30 under it.
    input("lbuttondown", 450, 30);
    input("lbuttonup", 450, 30);
    host_->settle();
    ASSERT_EQ(moveEvents().size(), 2u);
    EXPECT_EQ(moveEvents()[1]["args"][0], "2014-02-17 12:30:00");

    // After clearing window 0 a repaint empties the bar.
    call("clearWndFileList", {0});
    call("repaint");
    ASSERT_EQ(host_->request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}})["ok"], true);
    const plat::LoadedImage cleared = plat::loadPng(path);
    ASSERT_TRUE(cleared.surface);
    EXPECT_EQ(cleared.surface->at(250, y), plat::pixelFromColorref(0x000000));
    EXPECT_EQ(host_->finish(), 0);
}

}  // namespace

// The snapshot canvas against the simulated engine: a device picture downloaded into the web or
// scene picture folder, its end told to the owner (code 16), loaded into the rule editor's canvas
// and shown on the video window with the rules over it; and the failures on the way.

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/subwnd_event.h"
#include "platform/files.h"
#include "snap_pane_support.h"

#include <fstream>
#include <iterator>
#include <string>

using ivstest::Events;
using ivstest::SnapPaneTest;

namespace {

constexpr const char* kPictureUrl = "http://192.0.2.1/PSIA/streaming/channels/101/picture";

std::string webPicture() {
    return GetPluginEnv().GetLocalConfig().GetWebFolder() + "/Snaptest.jpg";
}

std::string scenePicture(const std::string& name) {
    return GetPluginEnv().GetLocalConfig().GetSnapScenePicPath() + "/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Channel 1's picture of the simulated engine is blue.
bool looksBlue(plat::COLORREF color) {
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return b > 0x80 && b > r + 0x40 && b > g + 0x20;
}

class SnapCanvasTest : public SnapPaneTest {};

TEST_F(SnapCanvasTest, ADownloadedPictureIsShownWithTheRulesOverIt) {
    ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "ignored.jpg", "", "viewpic"), 0);
    EXPECT_GE(pane.GetSnapDownloadId(), 0);
    advance(900);
    EXPECT_EQ(takeEvents(), Events{});  // the poll runs once a second
    advance(200);
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SNAP_DOWNLOAD, 0}}));
    EXPECT_EQ(pane.GetSnapDownloadId(), -1);
    const std::string jpeg = readFile(webPicture());
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(plat::exists(scenePicture("ignored.jpg")));

    ASSERT_EQ(pane.SetSnapLineInfo("<?xml version=\"1.0\"?><SnapLineList><SnapLine><color><g>255</g></color>"
                                   "<StartPos><x>0.1</x><y>0.5</y></StartPos><EndPos><x>0.9</x><y>0.5</y></EndPos>"
                                   "</SnapLine></SnapLineList>"),
              0);
    ASSERT_EQ(pane.SnapLoadImage(""), 0);
    EXPECT_TRUE(pane.IsSnapRepainting());
    advance(100);
    EXPECT_TRUE(looksBlue(videoPixel(100, 60))) << std::hex << videoPixel(100, 60);
    EXPECT_EQ(videoPixel(200, 150), 0x00FF00u);  // the line, drawn over the canvas

    // Once the test picture is deleted it cannot be loaded again; the canvas stays.
    EXPECT_EQ(pane.DelSnapTestPic(), 0);
    EXPECT_FALSE(plat::exists(webPicture()));
    EXPECT_EQ(pane.DelSnapTestPic(), 0);
    EXPECT_EQ(pane.SnapLoadImage(""), -1);
    advance(100);
    EXPECT_TRUE(looksBlue(videoPixel(100, 60)));
}

TEST_F(SnapCanvasTest, OtherKindsUseTheSceneFolderAndThePagesName) {
    for (const char* kind : {"ViewPic", "snappic", ""}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("scene-") + kind + ".jpg";
        ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", name.c_str(), "", kind), 0);
        advance(1000);
        EXPECT_EQ(takeEvents(), (Events{{SUBWND_SNAP_DOWNLOAD, 0}}));
        EXPECT_TRUE(plat::exists(scenePicture(name)));
        EXPECT_EQ(pane.SnapLoadImage(name.c_str()), 0);
    }
    EXPECT_FALSE(plat::exists(webPicture()));
}

TEST_F(SnapCanvasTest, ASecondDownloadStopsTheFirst) {
    ASSERT_EQ(engine("transfer rate 10"), 0);  // the first one would take long
    ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "first.jpg", "", "snappic"), 0);
    ASSERT_EQ(engine("transfer rate 4194304"), 0);
    ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "second.jpg", "", "snappic"), 0);
    advance(3000);
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SNAP_DOWNLOAD, 0}}));
    EXPECT_FALSE(plat::exists(scenePicture("first.jpg")));  // no part left as if complete
    EXPECT_TRUE(plat::exists(scenePicture("second.jpg")));
}

TEST_F(SnapCanvasTest, FailuresOfTheDownload) {
    // The engine refuses: its code is the last error.
    ASSERT_EQ(engine("fail KV_StartDownload 17"), 0);
    EXPECT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "a.jpg", "", "snappic"), -1);
    EXPECT_EQ(GetPluginLastError(), 17);
    EXPECT_EQ(pane.GetSnapDownloadId(), -1);
    // A picture missing on the device fails while running: told to the owner, last error kept.
    SetPluginLastError(0);
    ASSERT_EQ(pane.StartSnapPicDownLoad("file:///nonexistent/picture.jpg", "", "b.jpg", "", "snappic"), 0);
    advance(1000);
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SNAP_DOWNLOAD, -1}}));
    EXPECT_EQ(GetPluginLastError(), 0);
    EXPECT_FALSE(plat::exists(scenePicture("b.jpg")));
    // Names that leave the folder, and a folder that cannot be made.
    for (const char* name : {"../up.jpg", "/tmp/abs.jpg", ""}) {
        SetPluginLastError(0);
        EXPECT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", name, "", "snappic"), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
    }
    writeFile(ivstest::HomeFolder() + "/blocker", "a file");
    ASSERT_TRUE(GetPluginEnv().GetLocalConfig().SetLocalConfig(
                    ("<LocalConfigInfo><SnapScenePicPath>" + ivstest::HomeFolder() +
                     "/blocker/pics</SnapScenePicPath></LocalConfigInfo>")
                        .c_str()) == 0);
    EXPECT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "c.jpg", "", "snappic"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_FOLDER);
    EXPECT_EQ(takeEvents(), Events{});
}

TEST_F(SnapCanvasTest, APictureArrivingAfterThePaneWentIsDropped) {
    ASSERT_EQ(engine("transfer rate 10"), 0);
    ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "late.jpg", "", "viewpic"), 0);
    pane.Destroy();
    ASSERT_EQ(engine("transfer rate 4194304"), 0);
    advance(2000);
    EXPECT_EQ(takeEvents(), Events{});
    EXPECT_FALSE(plat::exists(webPicture()));
    // A pane without its window starts none.
    SetPluginLastError(0);
    EXPECT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "late.jpg", "", "viewpic"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    EXPECT_EQ(engine("count KV_StartDownload"), 1);  // the first download only
}

TEST_F(SnapCanvasTest, PicturesThatAreNoPicturesGiveABlackCanvas) {
    ASSERT_EQ(pane.StartSnapPicDownLoad(kPictureUrl, "", "good.jpg", "", "snappic"), 0);
    advance(1000);
    ASSERT_EQ(takeEvents(), (Events{{SUBWND_SNAP_DOWNLOAD, 0}}));
    const std::string jpeg = readFile(scenePicture("good.jpg"));
    writeFile(scenePicture("text.jpg"), "not a picture at all");
    writeFile(scenePicture("cut.jpg"), jpeg.substr(0, jpeg.size() / 3));
    for (const char* name : {"text.jpg", "cut.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pane.SnapLoadImage("good.jpg"), 0);
        advance(100);
        ASSERT_TRUE(looksBlue(videoPixel(100, 60)));
        EXPECT_EQ(pane.SnapLoadImage(name), 0);
        advance(100);
        EXPECT_EQ(videoPixel(100, 60), 0x000000u);
        EXPECT_EQ(videoPixel(399, 299), 0x000000u);
    }
    // A missing file keeps the canvas.
    ASSERT_EQ(pane.SnapLoadImage("good.jpg"), 0);
    EXPECT_EQ(pane.SnapLoadImage("missing.jpg"), -1);
    advance(100);
    EXPECT_TRUE(looksBlue(videoPixel(100, 60)));
}

}  // namespace

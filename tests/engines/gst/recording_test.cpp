// Local recording by remux and snapshots: a recording split into two parts holds every frame
// once, each part starting on a key frame; a full disk ends the recording with a message and
// leaves whole fragments only; snapshots are JPEGs of the shown picture.
#include "engine_fixture.h"

#include <unistd.h>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
        handle_ = KV_Play(device().rtsp("/PSIA/streaming/channels/101").c_str(), simAuth, 0, window_.handle(), "",
                          "", 0);
        ASSERT_GE(handle_, 0);
        ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle_) >= 3; }, 15s));
    }
    void TearDown() override {
        if (handle_ >= 0) KV_Stop(handle_);
    }
    int recorded() { return KV_Command(("frames-recorded " + std::to_string(handle_)).c_str()); }

    VideoWindow window_{160, 120};
    int handle_ = -1;
    TempDir dir_;
};

TEST_F(Recording, ASplitRecordingHoldsEveryFrameOnceAndEachPartStartsOnAKeyFrame) {
    std::string first = dir_.path("rec.mp4"), second = dir_.path("rec_2.mp4");
    ASSERT_EQ(KV_StartSave(handle_, first.c_str(), 2), 0);
    EXPECT_EQ(KV_StartSave(handle_, first.c_str(), 2), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_WRONG_STATE);
    ASSERT_TRUE(waitUntil([&] { return recorded() >= 40; }, 20s));
    EXPECT_GT(KV_GetRecordFileSize(handle_), 0u);
    // The growing file is already readable.
    EXPECT_GT(countFrames(first), 0);
    ASSERT_EQ(KV_SwitchFile(handle_, second.c_str()), 0);
    // The pane renames the first part while the engine may still be writing it.
    std::string renamed = dir_.path("rec_1.mp4");
    ASSERT_EQ(std::rename(first.c_str(), renamed.c_str()), 0);
    int atSwitch = recorded();
    ASSERT_TRUE(waitUntil([&] { return recorded() >= atSwitch + 60; }, 20s));
    EXPECT_EQ(KV_StopSave(handle_), 0);
    int total = recorded();
    bool firstKey = false, secondKey = false;
    int framesFirst = countFrames(renamed, &firstKey);
    int framesSecond = countFrames(second, &secondKey);
    EXPECT_GT(framesFirst, 0);
    EXPECT_GT(framesSecond, 0);
    EXPECT_EQ(framesFirst + framesSecond, total);
    EXPECT_TRUE(firstKey);
    EXPECT_TRUE(secondKey);
    EXPECT_EQ(KV_StopSave(handle_), -1);
}

TEST_F(Recording, AFullDiskEndsTheRecordingWithAMessage) {
    std::string name = dir_.path("full.mp4");
    ASSERT_EQ(KV_Command("set simulate-disk-full 1"), 0);
    std::size_t mark = messageMark();
    ASSERT_EQ(KV_StartSave(handle_, name.c_str(), 2), 0);
    EXPECT_EQ(KV_Command("set simulate-disk-full 0"), 0);
    ASSERT_TRUE(waitForMessage(handle_, KV_MSG_RECORD_ERROR, 20s, mark));
    EXPECT_EQ(KV_GetLastError(), KV_ERR_DISK_FULL);
    EXPECT_EQ(KV_StopSave(handle_), -1);  // the recording has ended already
    // The stream itself goes on.
    int frames = framesDisplayed(handle_);
    EXPECT_TRUE(waitUntil([&] { return framesDisplayed(handle_) > frames + 3; }, 10s));
}

TEST_F(Recording, NamesThatCannotBeCreatedAreRefused) {
    EXPECT_EQ(KV_StartSave(handle_, dir_.path("no/such/folder/rec.mp4").c_str(), 2), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
    // A name that is a symbolic link is never followed: its target stays as it was.
    std::string victim = dir_.path("victim");
    writeFile(victim, "precious");
    for (const char* name : {"link.mp4", "dangling.mp4"}) {
        SCOPED_TRACE(name);
        std::string target = std::string(name) == "link.mp4" ? victim : dir_.path("planted");
        ASSERT_EQ(symlink(target.c_str(), dir_.path(name).c_str()), 0);
        EXPECT_EQ(KV_StartSave(handle_, dir_.path(name).c_str(), 2), -1);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
    }
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fileExists(dir_.path("planted")));
    EXPECT_EQ(KV_SwitchFile(handle_, dir_.path("next.mp4").c_str()), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_WRONG_STATE);
}

TEST_F(Recording, ASnapshotIsAJpegOfTheShownPicture) {
    std::string name = dir_.path("shot.jpg");
    ASSERT_EQ(KV_JPEGCapture(handle_, name.c_str()), 0);
    std::string jpeg = readFile(name);
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_EQ((unsigned char)jpeg[0], 0xFF);
    EXPECT_EQ((unsigned char)jpeg[1], 0xD8);
    // The frame header carries the device's picture size, not the window's.
    std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    int height = (unsigned char)jpeg[sof + 5] << 8 | (unsigned char)jpeg[sof + 6];
    int width = (unsigned char)jpeg[sof + 7] << 8 | (unsigned char)jpeg[sof + 8];
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_FALSE(fileExists(name + ".part"));

    // A ".part" link planted beside the name is replaced, not written through; so is a link at the
    // name itself, by the rename.
    std::string victim = dir_.path("victim");
    writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (name + ".part").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), dir_.path("linked.jpg").c_str()), 0);
    EXPECT_EQ(KV_JPEGCapture(handle_, name.c_str()), 0);
    EXPECT_EQ(KV_JPEGCapture(handle_, dir_.path("linked.jpg").c_str()), 0);
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ((unsigned char)readFile(dir_.path("linked.jpg"))[0], 0xFF);

    EXPECT_EQ(KV_JPEGCapture(handle_, dir_.path("missing/shot.jpg").c_str()), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
    std::string full = dir_.path("full.jpg");
    ASSERT_EQ(KV_Command("set simulate-disk-full 1"), 0);
    EXPECT_EQ(KV_JPEGCapture(handle_, full.c_str()), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_DISK_FULL);
    EXPECT_EQ(KV_Command("set simulate-disk-full 0"), 0);
    EXPECT_FALSE(fileExists(full));
    EXPECT_FALSE(fileExists(full + ".part"));
}

TEST(RecordingWithoutPicture, ASnapshotBeforeTheFirstFrameIsRefused) {
    ensureEngine();
    int handle = KV_Play("rtsp://10.255.255.1:554/PSIA/streaming/channels/101", "", 0, nullptr, "", "", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KV_JPEGCapture(handle, "/tmp/never.jpg"), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NO_PICTURE);
    KV_Stop(handle);
}

}  // namespace

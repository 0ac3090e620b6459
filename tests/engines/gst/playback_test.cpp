// Playback of recordings on the device (ONVIF replay) and of local files: the range, the shown
// time, pause and frame steps, reverse play, speed changes, a new range and the end.
#include "engine_fixture.h"

#include <cstdlib>
#include <ctime>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// At 25 frames a second a frame lasts 1000 / 25 = 40 ms; the step tests compare differences
// between shown positions with exactly this, for the local clip as well.
constexpr int frameMs = 40;  // the simulator's 25 frames a second

int positionMs(int handle) { return KV_Command(("position-ms " + std::to_string(handle)).c_str()); }

// Steps one frame and waits until it is shown; the new position.
int step(int handle) {
    // Read before the step is requested: a frame shown at once would otherwise be part of the
    // starting count, and the wait would be for yet another one.
    int before = framesDisplayed(handle);
    EXPECT_EQ(KV_FrameForward(handle), 0);
    // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns int.
    EXPECT_TRUE(waitUntil([&] { return framesDisplayed(handle) > before; }, 10s));
    return positionMs(handle);
}

// Positions of the next few distinct frames shown after the current one.
std::vector<int> nextPositions(int handle, int count) {
    std::vector<int> seen;
    int current = positionMs(handle);
    // The result is not checked here: on a timeout the list is simply shorter, so callers assert
    // its size before they index it.
    waitUntil(
        [&] {
            int p = positionMs(handle);
            // Negative positions and repeats are dropped. With 2000 shown at the start, polls of
            // 2000, 2040, 2040 and 2120 give {2040, 2120}. Polling can miss frames, so callers
            // compare the order of positions and not their spacing.
            if (p >= 0 && p != current && (seen.empty() || seen.back() != p)) seen.push_back(p);
            return int(seen.size()) >= count;
        },
        15s);
    return seen;
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        // With the local zone set to UTC, a time written without "Z" and one written with it mean
        // the same moment, and the expected hour holds on any machine. tzset() has to follow, as
        // it is what reads TZ.
        setenv("TZ", "UTC", 1);
        tzset();
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
    }
    std::string track() const { return device().rtsp("/PSIA/streaming/tracks/101"); }
    VideoWindow window_{160, 120};
};

TEST_F(Playback, ARecordingPlaysItsRangeStepsByFramesAndEnds) {
    // Taken before playback starts, so that the wait for the end message below covers the whole
    // run of this handle.
    std::size_t mark = messageMark();
    int handle = KV_Play(track().c_str(), simAuth, 0, window_.handle(), "2024-01-01 00:00:02", "2024-01-01T00:00:05Z", 0);
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 5; }, 15s));
    int32_t osd[6] = {};
    ASSERT_EQ(KV_GetOSDTime(handle, osd), 0);
    // The fields checked are year, month, day, hour and, at index 5, the second, which must lie
    // within the requested 2 to 5.
    EXPECT_EQ(osd[0], 2024);
    EXPECT_EQ(osd[1], 1);
    EXPECT_EQ(osd[2], 1);
    EXPECT_EQ(osd[3], 0);
    EXPECT_GE(osd[5], 2);
    EXPECT_LE(osd[5], 5);

    ASSERT_EQ(KV_Pause(handle), 0);
    // The first step only gives a baseline, since frames may have been shown between the last
    // check and the pause; the exact 40 ms is asked of the steps after it.
    int first = step(handle);
    int second = step(handle);
    int third = step(handle);
    EXPECT_EQ(second - first, frameMs);
    EXPECT_EQ(third - second, frameMs);
    ASSERT_EQ(KV_Resume(handle), 0);
    std::vector<int> after = nextPositions(handle, 3);
    ASSERT_EQ(after.size(), 3u);
    // Play goes on from the stepped frame rather than from an earlier one.
    EXPECT_GT(after[0], third);
    EXPECT_GT(after[2], after[0]);

    EXPECT_TRUE(waitForMessage(handle, KV_MSG_PLAYBACK_END, 15s, mark));
    // Positions count from the start of the range: 00:00:02 to 00:00:05 is 3000 ms.
    EXPECT_LE(positionMs(handle), 3000);
    EXPECT_EQ(KV_Stop(handle), 0);
}

TEST_F(Playback, ReversePlayGoesBackFromTheStopTime) {
    int handle = KV_ReversePlay(track().c_str(), simAuth, 0, window_.handle(), "2024-01-01T00:00:02Z",
                                "2024-01-01T00:00:08Z");
    ASSERT_GE(handle, 0) << KV_GetLastError();
    std::vector<int> positions = nextPositions(handle, 4);
    ASSERT_EQ(positions.size(), 4u);
    // Strictly falling, though by no fixed amount, as the polling may skip frames.
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i], positions[i - 1]);
    // The range from second 2 to second 8 is 6000 ms long, which bounds even the first position.
    EXPECT_LE(positions[0], 6000);
    KV_Stop(handle);
}

TEST_F(Playback, SpeedAndRangeChangesKeepPlaying) {
    int handle = KV_Play(track().c_str(), simAuth, 0, window_.handle(), "2024-01-01T00:00:01Z", "", 0);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 3; }, 15s));
    // Three new positions are awaited after each change, so every speed on the way has to deliver
    // frames before the next one is set.
    for (auto change : {KV_Fast, KV_Fast, KV_Slow, KV_Slow, KV_Slow}) {
        ASSERT_EQ(change(handle), 0);
        std::vector<int> positions = nextPositions(handle, 3);
        ASSERT_EQ(positions.size(), 3u);
        EXPECT_GT(positions[2], positions[0]);
    }
    ASSERT_EQ(KV_ChangeRange(handle, "2024-01-01T00:00:12Z", "2024-01-01T00:00:16Z"), 0);
    // Polled, because the call may return before a picture of the new range is shown; index 5 is
    // the second, so 12 is the start of that range.
    ASSERT_TRUE(waitUntil(
        [&] {
            int32_t osd[6] = {};
            return KV_GetOSDTime(handle, osd) == 0 && osd[5] >= 12;
        },
        15s));
    EXPECT_EQ(KV_ChangeRange(handle, "yesterday", ""), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    KV_Stop(handle);
}

TEST_F(Playback, LiveStreamsRefuseSpeedAndReverse) {
    std::string live = device().rtsp("/PSIA/streaming/channels/101");
    // No window is needed: this test looks only at return values and error codes and waits for no
    // picture.
    int handle = KV_Play(live.c_str(), simAuth, 0, nullptr, "", "", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KV_Fast(handle), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(KV_ReversePlay(live.c_str(), simAuth, 0, nullptr, "", ""), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_SUPPORTED);
    // Month 13, day 45 and hour 99 do not exist, so the error is about the argument, unlike the
    // two refusals above.
    EXPECT_EQ(KV_Play(live.c_str(), simAuth, 0, nullptr, "2024-13-45 99:00:00", "", 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    KV_Stop(handle);
}

class FilePlayback : public Playback {
protected:
    void SetUp() override {
        Playback::SetUp();
        clip_ = dir_.path("clip.mp4");
        ASSERT_TRUE(makeClip(clip_, 100));
    }
    TempDir dir_;
    std::string clip_;
};

TEST_F(FilePlayback, LocalFilesPlayWithTheSameControls) {
    std::size_t mark = messageMark();
    // The forward run names the clip by URL and the reverse run below by its bare path, which
    // covers both forms.
    std::string url = "file://" + clip_;
    int handle = KV_Play(url.c_str(), "", 0, window_.handle(), "", "", 0);
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 3; }, 10s));
    ASSERT_EQ(KV_Pause(handle), 0);
    int first = step(handle);
    int second = step(handle);
    EXPECT_EQ(second - first, frameMs);
    ASSERT_EQ(KV_Resume(handle), 0);
    EXPECT_TRUE(waitForMessage(handle, KV_MSG_PLAYBACK_END, 15s, mark));
    KV_Stop(handle);

    int reverse = KV_ReversePlay(clip_.c_str(), "", 0, window_.handle(), "", "");
    ASSERT_GE(reverse, 0) << KV_GetLastError();
    std::vector<int> positions = nextPositions(reverse, 4);
    ASSERT_EQ(positions.size(), 4u);
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i], positions[i - 1]);
    KV_Stop(reverse);
}

TEST_F(FilePlayback, FilesThatAreMissingOrNotMediaAreRefused) {
    std::string text = dir_.path("notes.mp4");
    // The name ends in .mp4 but the content is plain text, so the refusal has to come from what
    // the file holds.
    writeFile(text, std::string(5000, 'x'));
    struct Case {
        std::string path;
        int error;
    } cases[] = {{text, KV_ERR_NOT_SUPPORTED}, {dir_.path("missing.mp4"), KV_ERR_FILE}, {dir_.dir(), KV_ERR_FILE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A file that opens but is not media gives a different error from a path that cannot be
        // read as a file, such as a missing one or a directory.
        EXPECT_EQ(KV_Play(c.path.c_str(), "", 0, window_.handle(), "", "", 0), -1);
        EXPECT_EQ(KV_GetLastError(), c.error);
    }
}

}  // namespace

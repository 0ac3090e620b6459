// The simulated engine through the binding, on its virtual clock: pictures in real windows,
// playback times, recordings, snapshots and transfers on the real file system, messages, the
// cipher and the fisheye views.
#include "config/last_error.h"
#include "engine/kovel_lib.h"
#include "../engines/fisheye_mapping_cases.h"
#include "engine_test_support.h"
#include "platform/image_file.h"

#include <gmock/gmock.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace enginetest {
namespace {

using ::testing::HasSubstr;

// Drives the simulated engine through its binding and compares what it shows, writes and reports
// with exact figures. A fixture opens an engine, registers a message log as its handler and
// supplies a scratch folder for real files. Tests start a stream or transfer, move the clock with
// advance, and read the result from window pixels, status calls, text commands or files. Because
// time moves by command, frame counts, byte counts and percentages can be worked out beforehand.
// Where a result arrives from an engine thread, the "sync" command comes before the check.
// Refusals are checked twice, by the return value and by the last error.
constexpr const char* liveChannel3 = "rtsp://192.0.2.7:554/PSIA/streaming/channels/301";
constexpr const char* liveChannel1 = "rtsp://192.0.2.7:554/PSIA/streaming/channels/101";
constexpr const char* recorded = "rtsp://192.0.2.7:554/PSIA/streaming/tracks/101";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string rather than failing the test here.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error_code form does not throw, so a missing file gives 0, the same as an empty one. Checks
// that use it therefore compare with a size above zero.
std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

class SimEngineTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before its body runs, so no test works with an engine that did
    // not load or with a log that hears nothing.
    void SetUp() override {
        ASSERT_TRUE(engine.loaded());
        ASSERT_EQ(lib().SetMessageHandler(MessageLog::callback, &messages), 0);
    }
    CKovelLib& lib() { return engine.lib(); }
    // Passes empty credentials and protocol 0. Empty times suit a live stream; recorded ones pass
    // a range. A fisheye value of 1 opens the stream as a source for FEC_Play, which the default 0
    // does not.
    std::int32_t play(const char* url, plat::HWND window, const char* start = "", const char* stop = "",
                      std::int32_t fisheye = 0) {
        return lib().Play(url, "", 0, window, start, stop, fisheye);
    }
    // OSD time as "YYYY-MM-DD HH:MM:SS".
    std::string osd(std::int32_t handle) {
        // The six numbers are year, month, day, hour, minute and second. A failed call returns
        // "none", so a comparison with an expected time fails with readable text.
        std::int32_t t[6] = {};
        if (lib().GetOSDTime(handle, t) != 0) return "none";
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
        return text;
    }

    SimEngine engine;
    MessageLog messages;
    ScratchFolder scratch;
};

TEST_F(SimEngineTest, RendersTheChannelsPatternIntoTheWindowAndCallsTheDrawCallback) {
    TestWindow window(176, 144);
    ASSERT_NE(window.handle(), nullptr);
    const std::int32_t handle = play(liveChannel3, window.handle());
    ASSERT_GE(handle, 0);
    DrawCounter counter;
    ASSERT_EQ(lib().RigisterDrawFun(handle, DrawCounter::callback, &counter), 0);
    ASSERT_EQ(engine.command("sync"), 0);
    // Frames drawn before this point depend on when the callback was registered, so the test
    // counts from here and checks the difference.
    const int before = counter.count();

    engine.advance(1000);
    EXPECT_EQ(counter.count() - before, 25);  // 25 frames a second
    EXPECT_FALSE(counter.nullDeviceContext);
    // The total is one more than the 25 callbacks: the stream shows its first frame at the start,
    // before the clock moves, and then one every 40 ms.
    EXPECT_EQ(engine.command("frames " + std::to_string(handle)), 26);

    // Channel 3 is red; the picture's right half is lighter than its left, its bottom darker.
    const plat::COLORREF bottomRight = window.pixel(170, 140);
    // The margin of 40 asks for a clearly red pixel, so a grey or nearly neutral picture would not
    // pass.
    EXPECT_GT(plat::redOf(bottomRight), plat::greenOf(bottomRight) + 40);
    EXPECT_GT(plat::redOf(bottomRight), plat::blueOf(bottomRight) + 40);
    const plat::COLORREF bottomLeft = window.pixel(4, 140);
    EXPECT_LT(plat::redOf(bottomLeft), plat::redOf(bottomRight));

    // A display region of the top-left quarter fills the window with that quarter's shade.
    const plat::COLORREF topLeft = window.pixel(4, 70);
    // The picture is 704 by 576, four times the window each way. Pixel (4, 70) shows picture row
    // 280, and with this region pixel (170, 140) shows column 340 of row 280. Both lie in the
    // darker left half on the same row, so the colours must be equal.
    const std::int32_t quarter[4] = {0, 0, 352, 288};
    ASSERT_EQ(lib().SetDisplayRegion(handle, 0, quarter, nullptr, 1), 0);
    engine.advance(40);
    EXPECT_EQ(window.pixel(170, 140), topLeft);
    // A null region returns to the whole picture. The window changes with the next frame, which is
    // why 40 ms pass before the pixel is read.
    ASSERT_EQ(lib().SetDisplayRegion(handle, 0, nullptr, nullptr, 1), 0);
    engine.advance(40);
    EXPECT_EQ(window.pixel(170, 140), bottomRight);

    // A different channel, a different colour: channel 1 is blue.
    TestWindow other(176, 144);
    const std::int32_t second = play(liveChannel1, other.handle());
    ASSERT_GE(second, 0);
    engine.advance(40);
    EXPECT_GT(plat::blueOf(other.pixel(170, 140)), plat::redOf(other.pixel(170, 140)));

    EXPECT_EQ(lib().Stop(handle), 0);
    EXPECT_EQ(lib().Stop(second), 0);
    // The count is taken after Stop has returned. A further second would bring 25 more callbacks
    // if the stream were still drawing.
    const int afterStop = counter.count();
    engine.advance(1000);
    EXPECT_EQ(counter.count(), afterStop);
    EXPECT_EQ(engine.command("streams"), 0);
}

TEST_F(SimEngineTest, PlaybackControlsFollowTheStreamTime) {
    TestWindow window(64, 48);
    const std::int32_t handle = play(recorded, window.handle(), "2024-03-05 10:00:00", "2024-03-05 10:01:00");
    ASSERT_GE(handle, 0);
    engine.advance(10000);
    EXPECT_EQ(lib().GetPlayedTime(handle), 10);
    EXPECT_EQ(osd(handle), "2024-03-05 10:00:10");

    // Stream time stands still during a pause while the clock goes on, so these 5 seconds must not
    // appear in any later figure.
    ASSERT_EQ(lib().Pause(handle), 0);
    engine.advance(5000);
    EXPECT_EQ(lib().GetPlayedTime(handle), 10);

    ASSERT_EQ(lib().Resume(handle), 0);
    ASSERT_EQ(lib().Fast(handle), 0);  // twice the speed
    // The speed command reads 32 at double speed. Five seconds of clock then add ten of stream
    // time, from 10 to 20.
    EXPECT_EQ(engine.command("speed " + std::to_string(handle)), 32);
    engine.advance(5000);
    EXPECT_EQ(lib().GetPlayedTime(handle), 20);

    // Each call halves the speed: from double to normal, then to half. Four seconds of clock add
    // two, from 20 to 22.
    ASSERT_EQ(lib().Slow(handle), 0);
    ASSERT_EQ(lib().Slow(handle), 0);  // half the speed
    engine.advance(4000);
    EXPECT_EQ(lib().GetPlayedTime(handle), 22);

    // A frame step pauses and moves one frame on.
    const std::uint32_t frames = std::uint32_t(engine.command("frames " + std::to_string(handle)));
    // The stream was running, so the step has to pause it as well. In the 2 seconds that follow a
    // running stream would show many frames, but the count rises by one.
    ASSERT_EQ(lib().FrameForward(handle), 0);
    engine.advance(2000);
    EXPECT_EQ(std::uint32_t(engine.command("frames " + std::to_string(handle))), frames + 1);

    // Played to the stop time: the engine says so, once.
    ASSERT_EQ(lib().ChangeRange(handle, "2024-03-05 11:00:00", "2024-03-05 11:00:02"), 0);
    // The frame step left the stream paused, so it needs Resume before the new range can play. The
    // half speed set earlier survives both the pause and the change of range.
    ASSERT_EQ(lib().Resume(handle), 0);
    engine.advance(2000);
    EXPECT_EQ(osd(handle), "2024-03-05 11:00:01");  // half speed: one second of the two
    EXPECT_FALSE(messages.contains(handle, KV_MSG_PLAYBACK_END));
    // Four more seconds at half speed would reach 11:00:03, past the stop time. The OSD time stays
    // at the stop, 11:00:02, and the end message has been sent by then.
    engine.advance(4000);
    EXPECT_EQ(osd(handle), "2024-03-05 11:00:02");
    EXPECT_TRUE(messages.contains(handle, KV_MSG_PLAYBACK_END));

    // Live streams have no speed.
    const std::int32_t live = play(liveChannel1, window.handle());
    EXPECT_NE(lib().Fast(live), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_NOT_SUPPORTED);
}

TEST_F(SimEngineTest, ReversePlayRunsBackFromTheStopTime) {
    TestWindow window(64, 48);
    // This test gives its times in the compact UTC form, while the forward playback test uses the
    // dashed one; the engine takes both.
    const std::int32_t handle = lib().ReversePlay(recorded, "", 0, window.handle(), "20240305T100000Z", "20240305T100100Z");
    ASSERT_GE(handle, 0);
    engine.advance(3000);
    // Reverse play begins at the stop time, 10:01:00, and three seconds take it back to 10:00:57.
    // The played time still counts upwards, so it is 3 and not negative.
    EXPECT_EQ(osd(handle), "2024-03-05 10:00:57");
    EXPECT_EQ(lib().GetPlayedTime(handle), 3);
    // Without a start time there is no point to run back to, so the call gives -1 instead of a
    // handle.
    EXPECT_EQ(lib().ReversePlay(recorded, "", 0, window.handle(), "", "20240305T100100Z"), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
}

TEST_F(SimEngineTest, RecordingGrowsAtTheByteRateAndFailsWhenTheDiskIsFull) {
    TestWindow window(64, 48);
    const std::int32_t handle = play(liveChannel3, window.handle());
    // The rate is in bytes per second of virtual time, which makes the file sizes below exact:
    // 1000 ms give 100000 bytes and 600 ms give 60000.
    ASSERT_EQ(engine.command("record rate 100000"), 0);
    ASSERT_EQ(engine.command("sync"), 0);
    const std::string first = scratch.file("A_03_20240305_100000.mp4");
    ASSERT_EQ(lib().StartSave(handle, first.c_str(), 2), 0);
    // A stream takes one recording at a time. The second start is refused for the state it finds,
    // and the checks below show the first recording carrying on.
    EXPECT_NE(lib().StartSave(handle, first.c_str(), 2), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_WRONG_STATE);

    engine.advance(1000);
    EXPECT_EQ(lib().GetRecordFileSize(handle), 100000u);
    EXPECT_EQ(fileSize(first), 100000u);
    // The start of the file names its origin, so a test can tell from the content which channel
    // and stream were recorded: 301 in the URL is channel 3, stream 1.
    EXPECT_THAT(readFile(first).substr(0, 64), HasSubstr("channel 3 stream 1"));

    // The next part starts empty; the control renames the first one meanwhile.
    const std::string second = scratch.file("A_03_20240305_100000_2.mp4");
    // From here the engine writes to the second file. A rename does not detach a file that is
    // still open, so if the engine kept writing to the first one, the renamed file would grow past
    // 100000 bytes.
    ASSERT_EQ(lib().SwitchFile(handle, second.c_str()), 0);
    std::filesystem::rename(first, scratch.file("A_03_20240305_100000_1.mp4"));
    engine.advance(600);
    EXPECT_EQ(lib().GetRecordFileSize(handle), 60000u);
    EXPECT_EQ(fileSize(scratch.file("A_03_20240305_100000_1.mp4")), 100000u);

    ASSERT_EQ(engine.command("disk full"), 0);
    // The recording meets the full disk at its next write, so time has to pass before the error
    // message can be raised. The sync then lets the message reach the log.
    engine.advance(40);
    ASSERT_EQ(engine.command("sync"), 0);
    EXPECT_TRUE(messages.contains(handle, KV_MSG_RECORD_ERROR));
    EXPECT_NE(lib().SwitchFile(handle, scratch.file("next.mp4").c_str()), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_DISK_FULL);
    // After the failure the size reads 0, not the 60000 reached before. StopSave still succeeds,
    // so a recording that broke is ended in the same way as a healthy one.
    EXPECT_EQ(lib().GetRecordFileSize(handle), 0u);
    EXPECT_EQ(lib().StopSave(handle), 0);

    // A folder that does not exist cannot take a recording.
    EXPECT_NE(lib().StartSave(handle, scratch.file("missing/x.mp4").c_str(), 2), 0);
    // The disk is still set to full here, yet the missing folder is what gets reported. It is also
    // not the wrong-state error, which shows that StopSave ended the old recording.
    EXPECT_EQ(GetPluginLastError(), KV_ERR_FILE);
}

TEST_F(SimEngineTest, SnapshotIsAJpegOfThePictureSize) {
    TestWindow window(64, 48);
    const std::int32_t handle = play(liveChannel1, window.handle());
    // The sync gives the stream time to have a picture, since the capture comes without any
    // advance of the clock.
    ASSERT_EQ(engine.command("sync"), 0);
    const std::string file = scratch.file("snap.jpg");
    ASSERT_EQ(lib().JPEGCapture(handle, file.c_str()), 0);
    plat::LoadedImage image = plat::loadImageFile(file);
    ASSERT_TRUE(image) << image.message;
    // The snapshot has the size of the stream's picture, not of the 64 by 48 window it is shown
    // in.
    EXPECT_EQ(image.surface->width(), 704);
    EXPECT_EQ(image.surface->height(), 576);
    const plat::COLORREF lower = plat::colorrefFromPixel(image.surface->at(690, 560));
    // JPEG is lossy, so the pixel is compared by a margin between its channels rather than with an
    // exact colour.
    EXPECT_GT(plat::blueOf(lower), plat::redOf(lower) + 40);  // channel 1 is blue

    ASSERT_EQ(engine.command("picture 1280 720"), 0);
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(lib().GetPictureSize(handle, &width, &height), 0);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // The new picture size applies to the next capture although no time has passed, and the
    // capture replaces the file that is already there.
    ASSERT_EQ(lib().JPEGCapture(handle, file.c_str()), 0);
    image = plat::loadImageFile(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.surface->width(), 1280);

    EXPECT_NE(lib().JPEGCapture(handle, scratch.file("no/such/folder.jpg").c_str()), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_FILE);
}

// Names that are symbolic links, and a planted ".part" link, are never written through.
TEST_F(SimEngineTest, LocalFilesAreNeverWrittenThroughALink) {
    TestWindow window(64, 48);
    const std::int32_t handle = play(liveChannel1, window.handle());
    ASSERT_EQ(engine.command("sync"), 0);
    const std::string victim = scratch.file("victim");
    std::ofstream(victim) << "precious";
    // The links cover two cases: "rec.mp4" is the very name a recording is asked to use, while the
    // two ".part" names lie beside the names that the export and the snapshot are given.
    for (const char* name : {"rec.mp4", "config.bin.part", "snap.jpg.part"})
        ASSERT_EQ(::symlink(victim.c_str(), scratch.file(name).c_str()), 0);
    // A recording whose own name is a link is refused outright.
    EXPECT_NE(lib().StartSave(handle, scratch.file("rec.mp4").c_str(), 2), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_FILE);
    // A link at the ".part" name does not stop the export or the snapshot. Both succeed, and the
    // victim's unchanged text shows that their data went elsewhere.
    EXPECT_EQ(lib().ExportDeviceConfig("http://h/config", "", scratch.file("config.bin").c_str()), 0);
    EXPECT_EQ(lib().JPEGCapture(handle, scratch.file("snap.jpg").c_str()), 0);
    EXPECT_EQ(readFile(victim), "precious");
    // The finished name has to be a file of its own, not the planted link moved into place.
    EXPECT_FALSE(std::filesystem::is_symlink(scratch.file("snap.jpg")));
}

TEST_F(SimEngineTest, DownloadCopiesALocalFileWithProgress) {
    const std::string source = scratch.file("source.mp4");
    {
        // The inner block closes the stream, so the whole file is on disk before the download
        // reads it. Multiplying by 7 runs through all 256 byte values, zero and line ends
        // included, so a copy in text mode or one cut at a zero would differ.
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < 1000000; ++i) out.put(char(i * 7));
    }
    ASSERT_EQ(engine.command("transfer rate 1000000"), 0);  // 100000 bytes each 100 ms
    const std::string target = scratch.file("copy.mp4");
    const std::int32_t handle = lib().StartDownload(("file://" + source).c_str(), "", target.c_str(), "");
    ASSERT_GE(handle, 0);
    std::int32_t status = -1, progress = -1;
    // Both outputs were set to -1 first, so the 0 seen here was written by the call. Nothing has
    // been copied before the clock moves.
    ASSERT_EQ(lib().GetDownloadStatus(handle, &status, &progress), 0);
    EXPECT_EQ(status, KV_STATUS_OK);
    EXPECT_EQ(progress, 0);

    // Five steps of 100000 bytes make 500000 of 1000000, which is 50 percent; the next five
    // complete the copy.
    engine.advance(500);
    ASSERT_EQ(lib().GetDownloadStatus(handle, &status, &progress), 0);
    EXPECT_EQ(status, KV_STATUS_OK);
    EXPECT_EQ(progress, 50);

    engine.advance(500);
    ASSERT_EQ(lib().GetDownloadStatus(handle, &status, &progress), 0);
    EXPECT_EQ(status, KV_STATUS_OK);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(readFile(target), readFile(source));
    // The first stop gives the handle back, so the second finds nothing to stop and returns -1.
    EXPECT_EQ(lib().StopDownload(handle), 0);
    EXPECT_EQ(lib().StopDownload(handle), -1);
    EXPECT_TRUE(std::filesystem::exists(target));  // a finished download stays

    // A source that cannot be read fails while running and leaves no file.
    const std::string lost = scratch.file("lost.mp4");
    const std::int32_t failing = lib().StartDownload(("file://" + scratch.file("nothing.mp4")).c_str(), "", lost.c_str(), "");
    // A missing source does not fail the start. The handle is valid, the status call itself
    // returns 0, and the failure shows only in the status value once the transfer has had its
    // first step.
    ASSERT_GE(failing, 0);
    engine.advance(100);
    ASSERT_EQ(lib().GetDownloadStatus(failing, &status, &progress), 0);
    EXPECT_EQ(status, KV_STATUS_FAILED);
    EXPECT_FALSE(std::filesystem::exists(lost));

    // Copying a file onto itself is refused before anything is written.
    EXPECT_EQ(lib().StartDownload(("file://" + source).c_str(), "", source.c_str(), ""), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
    // Opening the target for writing would have emptied the source, so the full size shows that
    // the refusal came first.
    EXPECT_EQ(fileSize(source), 1000000u);

    // A picture from the device is a JPEG.
    const std::string picture = scratch.file("Snaptest.jpg");
    const std::int32_t snap = lib().StartDownload("http://192.0.2.7/PSIA/Streaming/channels/101/picture", "", picture.c_str(), "");
    engine.advance(1000);
    ASSERT_EQ(lib().GetDownloadStatus(snap, &status, &progress), 0);
    EXPECT_EQ(progress, 100);
    // Progress alone would not show what was received, so the file is also loaded as an image.
    EXPECT_TRUE(plat::loadImageFile(picture));
}

TEST_F(SimEngineTest, UpgradeSendsTheFirmwareThenWaitsForTheDevice) {
    const std::string firmware = scratch.file("digicap.dav");
    std::ofstream(firmware, std::ios::binary) << std::string(200000, 'f');
    ASSERT_EQ(engine.command("transfer rate 1000000"), 0);
    ASSERT_EQ(engine.command("upgrade time 1000"), 0);
    // Gives the simulated device a folder, where the firmware it receives appears as
    // "firmware.bin".
    ASSERT_EQ(engine.command("device folder " + scratch.path().string()), 0);
    const std::int32_t handle = lib().StartUpgrade("http://h/upgrade", "http://h/status", "", firmware.c_str());
    ASSERT_GE(handle, 0);
    std::int32_t status = -1, progress = -1;
    // Sending fills the first half of the progress and the device's own work the second. The
    // 200000 bytes take 200 ms, so 100 ms give 25 and 200 ms give 50. Half of the 1000 ms upgrade
    // time then gives 75, and the rest 100.
    const std::vector<std::pair<int, int>> steps = {{100, 25}, {100, 50}, {500, 75}, {500, 100}};
    for (const auto& [ms, expected] : steps) {
        engine.advance(ms);
        ASSERT_EQ(lib().UpgradeStatus(handle, &status, &progress), 0);
        EXPECT_EQ(status, KV_STATUS_OK);
        EXPECT_EQ(progress, expected);
    }
    EXPECT_EQ(fileSize(scratch.file("firmware.bin")), 200000u);
    EXPECT_EQ(lib().StopUpgrade(handle), 0);

    // A missing firmware file is found at the start and gives no handle, unlike a missing download
    // source, which fails later.
    EXPECT_EQ(lib().StartUpgrade("http://h/upgrade", "", "", scratch.file("none.dav").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_FILE);
}

TEST_F(SimEngineTest, DeviceLogAndConfigurationGoThroughFiles) {
    const std::string log = scratch.file("log.xls");
    // The last argument picks the format: 1 writes a workbook in XML and 0 writes a table with
    // plain headings. Both go to the same path, so the second export replaces the first.
    ASSERT_EQ(lib().ExportDeviceLog("<CMSearchDescription/>", log.c_str(), 1), 0);
    EXPECT_THAT(readFile(log), HasSubstr("<Workbook"));
    ASSERT_EQ(lib().ExportDeviceLog("<CMSearchDescription/>", log.c_str(), 0), 0);
    EXPECT_THAT(readFile(log), HasSubstr("Major Type"));

    const std::string config = scratch.file("config.bin");
    ASSERT_EQ(lib().ExportDeviceConfig("http://h/config", "", config.c_str()), 0);
    // Importing the file just exported proves that the engine accepts its own format, and the
    // empty error text is the counterpart to the failure below.
    ASSERT_EQ(lib().ImportDeviceConfig("http://h/config", "", config.c_str()), 0);
    char info[1024] = {};
    ASSERT_EQ(lib().GetIpcImportErrorInfo(info), 0);
    EXPECT_STREQ(info, "");

    const std::string junk = scratch.file("junk.bin");
    std::ofstream(junk) << "not a configuration";
    EXPECT_NE(lib().ImportDeviceConfig("http://h/config", "", junk.c_str()), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
    ASSERT_EQ(lib().GetIpcImportErrorInfo(info), 0);
    // The last error carries only a code. The reason in words is fetched separately and belongs to
    // the latest import.
    EXPECT_THAT(std::string(info), HasSubstr("not a device configuration"));

    ASSERT_EQ(engine.command("disk full"), 0);
    EXPECT_NE(lib().ExportDeviceConfig("http://h/config", "", config.c_str()), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_DISK_FULL);
}

TEST_F(SimEngineTest, VoiceTalkIsOneAtATimeAndReportsItsEnd) {
    const std::string received = scratch.file("talk.pcm");
    ASSERT_EQ(engine.command("talk file " + received), 0);
    const std::int32_t talk = lib().StartVoiceTalk("http://h/talk", "auth", "G.711ulaw", "", 0);
    ASSERT_GE(talk, 0);
    // The limit holds for the whole engine, not for one URL or stream: while a talk is open
    // another cannot start, and the first one continues.
    EXPECT_EQ(lib().StartVoiceTalk("http://h/talk", "auth", "G.711ulaw", "", 0), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_WRONG_STATE);
    engine.advance(1000);
    // One second of talk is 8000 bytes, which is one byte for each sample at G.711's 8000 samples
    // a second.
    EXPECT_EQ(fileSize(received), 8000u);

    ASSERT_EQ(engine.command("break " + std::to_string(talk)), 0);
    engine.advance(100);
    ASSERT_EQ(engine.command("sync"), 0);
    EXPECT_TRUE(messages.contains(talk, KV_MSG_VOICE_TALK));
    // A broken talk keeps its handle until the caller stops it. Only then is the handle gone, so
    // the second stop fails.
    EXPECT_EQ(lib().StopVoiceTalk(talk), 0);
    EXPECT_NE(lib().StopVoiceTalk(talk), 0);
}

TEST_F(SimEngineTest, MessagesComeFromAnEngineThread) {
    // The command takes the kind first and the handle second. Handle 17 belongs to no stream, and
    // the message is still delivered with it unchanged.
    ASSERT_EQ(engine.command("emit 3 17"), 0);
    ASSERT_EQ(engine.command("sync"), 0);
    const auto entries = messages.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].handle, 17);
    EXPECT_EQ(entries[0].kind, 3);
    EXPECT_NE(entries[0].thread, std::this_thread::get_id());

    // A lost stream shows no frames until it is back.
    TestWindow window(32, 32);
    const std::int32_t stream = play(liveChannel1, window.handle());
    const std::string frames = "frames " + std::to_string(stream);
    ASSERT_EQ(engine.command("lose " + std::to_string(stream)), 0);
    ASSERT_EQ(engine.command("sync"), 0);
    // The count is read after the sync, when the loss has taken effect, so a frame shown before it
    // cannot be mistaken for one shown while the stream was lost.
    const std::int32_t shown = engine.command(frames);
    engine.advance(1000);
    EXPECT_EQ(engine.command(frames), shown);
    ASSERT_EQ(engine.command("reconnect " + std::to_string(stream)), 0);
    engine.advance(1000);
    // A stream that comes back shows a frame at once and then 25 in the second that follows, the
    // same 26 as a new stream.
    EXPECT_EQ(engine.command(frames), shown + 26);
    EXPECT_TRUE(messages.contains(stream, KV_MSG_STREAM_LOST));
    EXPECT_TRUE(messages.contains(stream, KV_MSG_STREAM_RECONNECTED));
    ASSERT_EQ(lib().Stop(stream), 0);

    // A cleared handler hears nothing more.
    const std::size_t heard = messages.entries().size();
    ASSERT_EQ(lib().SetMessageHandler(nullptr, nullptr), 0);
    ASSERT_EQ(engine.command("emit 1 17"), 0);
    ASSERT_EQ(engine.command("sync"), 0);
    EXPECT_EQ(messages.entries().size(), heard);
}

TEST_F(SimEngineTest, SoundAndVolumeAreKeptPerStream) {
    TestWindow window(32, 32);
    const std::int32_t a = play(liveChannel1, window.handle());
    const std::int32_t b = play(liveChannel3, window.handle());
    ASSERT_EQ(lib().SetVolume(a, 1000), 0);
    EXPECT_EQ(lib().GetVolume(a), 1000);
    // The other stream still has the default, 32767, so setting one volume did not touch it.
    EXPECT_EQ(lib().GetVolume(b), 32767);
    EXPECT_NE(lib().SetVolume(a, 70000), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);

    ASSERT_EQ(lib().OpenSound(a), 0);
    EXPECT_EQ(engine.command("sound " + std::to_string(a)), 1);
    // Sound plays for one stream at a time: opening it on b silences a without a call for a.
    // CloseSound takes no handle, as there is at most one to close.
    ASSERT_EQ(lib().OpenSound(b), 0);
    EXPECT_EQ(engine.command("sound " + std::to_string(a)), 0);
    EXPECT_EQ(engine.command("sound " + std::to_string(b)), 1);
    ASSERT_EQ(lib().CloseSound(), 0);
    EXPECT_EQ(engine.command("sound " + std::to_string(b)), 0);
}

TEST_F(SimEngineTest, CipherRoundTripsAndRefusesChangedTexts) {
    char enciphered[1024] = {};
    std::int32_t length = 0;
    // The last argument chooses the direction, 0 to encipher and 1 to decipher. The length written
    // back leaves out the closing zero, and the enciphered form is text without zeros inside.
    ASSERT_EQ(lib().Encrypt(1, "admin:12345", enciphered, &length, 0, 0), 0);
    EXPECT_EQ(length, std::int32_t(std::strlen(enciphered)));
    EXPECT_EQ(std::string(enciphered).find("admin"), std::string::npos);

    char plain[1024] = {};
    ASSERT_EQ(lib().Encrypt(1, enciphered, plain, &length, 0, 1), 0);
    EXPECT_STREQ(plain, "admin:12345");

    // Each enciphering takes a fresh nonce.
    char again[1024] = {};
    ASSERT_EQ(lib().Encrypt(1, "admin:12345", again, &length, 0, 0), 0);
    EXPECT_STRNE(again, enciphered);

    std::string changed = enciphered;
    // Writes 'A', or 'B' where an 'A' already stands, so the text is sure to differ from the
    // original by one character.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    char out[1024] = {};
    EXPECT_EQ(lib().Encrypt(1, changed.c_str(), out, &length, 0, 1), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
    // A refused text leaves the output empty, so no partly deciphered text reaches the caller.
    EXPECT_STREQ(out, "");

    // Another key cannot read it.
    ASSERT_EQ(engine.command("cipher key " + std::string(64, 'a')), 0);
    // The text is the unchanged one that was deciphered above, so the new key is the only reason
    // for the refusal.
    EXPECT_EQ(lib().Encrypt(1, enciphered, out, &length, 0, 1), -1);

    // A text whose result would not fit the 1024-byte buffer is refused.
    EXPECT_EQ(lib().Encrypt(1, std::string(800, 'x').c_str(), out, &length, 0, 0), -1);
}

TEST(SimEngineCipherKey, TheKeyComesFromTheEnvironment) {
    const std::string key(64, 'b');
    ::setenv("ZELVANE_SIM_CIPHER_KEY", key.c_str(), 1);
    // The variable has to be set before the engine is constructed. It is removed right afterwards
    // so that engines made later in the same process do not pick it up.
    SimEngine engine;
    ::unsetenv("ZELVANE_SIM_CIPHER_KEY");
    ASSERT_TRUE(engine.loaded());
    char enciphered[1024] = {}, plain[1024] = {};
    std::int32_t length = 0;
    ASSERT_EQ(engine.lib().Encrypt(1, "text", enciphered, &length, 0, 0), 0);
    // Failing under the default key shows that the text was not enciphered with it. Succeeding
    // once the same key is set by command shows that the value from the environment was in use.
    ASSERT_EQ(engine.command("cipher default"), 0);
    EXPECT_EQ(engine.lib().Encrypt(1, enciphered, plain, &length, 0, 1), -1);
    ASSERT_EQ(engine.command("cipher key " + key), 0);
    ASSERT_EQ(engine.lib().Encrypt(1, enciphered, plain, &length, 0, 1), 0);
    EXPECT_STREQ(plain, "text");
}

TEST_F(SimEngineTest, NetworkInfoNamesTheLoopbackInterface) {
    char info[1024] = {};
    ASSERT_EQ(lib().GetNetworkInfo(info), 0);
    // The loopback interface is called "lo" on Linux and is there without any network, so the
    // check does not depend on the machine's other interfaces.
    EXPECT_THAT(std::string(info), HasSubstr("<name>lo</name>"));
    EXPECT_THAT(std::string(info), HasSubstr("127.0.0.1"));
}

TEST_F(SimEngineTest, FisheyeViewsKeepTheirParametersAndMoveTheirCentre) {
    TestWindow sourceWindow(64, 64), viewWindow(64, 48);
    const std::int32_t plain = play(liveChannel1, sourceWindow.handle());
    KV_FECParam param{};
    param.centreX = 0.25f;
    param.centreY = 0.5f;
    // The plain stream was opened without the fisheye flag, so it cannot carry a view; the refusal
    // is about its state, not about the parameters.
    EXPECT_EQ(lib().FEC_Play(plain, viewWindow.handle(), &param, 1, 256), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_WRONG_STATE);

    const std::int32_t source = play(liveChannel1, sourceWindow.handle(), "", "", 1);
    const std::int32_t view = lib().FEC_Play(source, viewWindow.handle(), &param, 1, 256);
    ASSERT_GE(view, 0);
    EXPECT_EQ(lib().FEC_Play(source, viewWindow.handle(), &param, 1, 300), -1);

    KV_FECParam read{};
    ASSERT_EQ(lib().FEC_GetParam(source, view, &read), 0);
    EXPECT_FLOAT_EQ(read.centreX, 0.25f);
    KV_FECParam update{};
    update.type = 10;  // position and zoom
    update.centreX = 0.6f;
    update.centreY = 0.4f;
    update.zoom = 0.5f;
    update.angle = 9.0f;  // not named by the type: kept
    ASSERT_EQ(lib().FEC_UpDateParam(source, view, &update), 0);
    ASSERT_EQ(lib().FEC_GetParam(source, view, &read), 0);
    EXPECT_FLOAT_EQ(read.centreX, 0.6f);
    EXPECT_FLOAT_EQ(read.centreY, 0.4f);
    EXPECT_FLOAT_EQ(read.zoom, 0.5f);
    // The update asked for an angle of 9, but type 10 does not name the angle. The view keeps the
    // 0 it was created with.
    EXPECT_FLOAT_EQ(read.angle, 0.0f);
    update.type = 64;
    EXPECT_EQ(lib().FEC_UpDateParam(source, view, &update), -1);
    // The view exists, but under the other source. Both handles have to belong together, or the
    // pair counts as a bad handle.
    EXPECT_EQ(lib().FEC_GetParam(plain, view, &read), -1);  // not that source's view
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_HANDLE);

    // Moving right inside the view moves the centre right, less when zoomed in.
    const float centre[2] = {0.6f, 0.4f}, start[2] = {0.5f, 0.5f}, end[2] = {0.6f, 0.5f};
    float x = 0, y = 0;
    // The drag goes 0.1 to the right inside the view. At zoom 0.5 that is at most 0.05 on the
    // source, so x must end between 0.6 and 0.65. The drag has no vertical part, so y stays.
    ASSERT_EQ(lib().FEC_PTZ2Window(source, view, centre, start, end, &x, &y), 0);
    EXPECT_GT(x, 0.6f);
    EXPECT_LT(x, 0.65f);
    EXPECT_FLOAT_EQ(y, 0.4f);

    // A scan sweeps the circle through its start, one step further each call.
    const float step = 0.011f;
    // The circle is centred on (0.5, 0.5) with a radius of about 0.141. The step is a length along
    // it, so each call adds 0.011 / 0.141, or about 0.078 radians. Five calls starting from -45
    // degrees stay clear of the jump in atan2 at 180 degrees.
    float previousAngle = std::atan2(0.4f - 0.5f, 0.6f - 0.5f);
    const float radius = std::hypot(0.1f, 0.1f);
    for (int i = 0; i < 5; ++i) {
        // The start point is set afresh in each round, yet the result moves on. The view itself
        // remembers how far the scan has come.
        float sx = 0.6f, sy = 0.4f;
        ASSERT_EQ(lib().FEC_TestScan(source, view, &step, &sx, &sy, 1), 0);
        EXPECT_NEAR(std::hypot(sx - 0.5f, sy - 0.5f), radius, 1e-4);
        const float angle = std::atan2(sy - 0.5f, sx - 0.5f);
        EXPECT_NEAR(angle - previousAngle, step / radius, 1e-4);
        previousAngle = angle;
    }

    int fisheyeCalls = 0;
    ASSERT_EQ(engine.command("sync"), 0);
    ASSERT_EQ(lib().FECRigisterDrawFun(source, view,
                                       [](void* user, std::int32_t, std::int32_t, KV_HDC dc, std::int32_t w, std::int32_t h) {
                                           if (dc != nullptr && w == 64 && h == 48) ++*static_cast<int*>(user);
                                       },
                                       &fisheyeCalls),
              0);
    engine.advance(400);
    // The callback holds the address of a local variable, so it has to be unregistered before the
    // test ends. The count of 10 is 400 ms at 40 ms a frame.
    ASSERT_EQ(lib().FECRigisterDrawFun(source, view, nullptr, nullptr), 0);
    EXPECT_EQ(fisheyeCalls, 10);

    // The views end with their source.
    ASSERT_EQ(lib().Stop(source), 0);
    // Stopping the source has already ended the view, so its handle is no longer known.
    EXPECT_NE(lib().Stop(view), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_HANDLE);
}

TEST_F(SimEngineTest, FisheyeViewCentresMapAsTheGStreamerEngineMapsThem) {
    TestWindow sourceWindow(64, 64), viewWindow(64, 64);
    const std::int32_t source = play(liveChannel1, sourceWindow.handle(), "", "", 1);
    ASSERT_GE(source, 0);
    for (const fisheyecases::MappingCase& c : fisheyecases::mappingCases) {
        // Names the case in any failure inside the loop, since the checks are the same lines for
        // every row of the table.
        SCOPED_TRACE(testing::Message() << "mount " << c.mount << " zoom " << c.zoom << " centre " << c.centre[0]
                                        << "," << c.centre[1] << " to " << c.end[0] << "," << c.end[1]);
        KV_FECParam param{};
        param.type = 10;
        param.centreX = c.centre[0];
        param.centreY = c.centre[1];
        param.zoom = c.zoom;
        const std::int32_t view = lib().FEC_Play(source, viewWindow.handle(), &param, c.mount, 256);
        ASSERT_GE(view, 0);
        KV_FECParam now{};
        ASSERT_EQ(lib().FEC_GetParam(source, view, &now), 0);
        // The engine may hold a different zoom from the one asked for, so the expected value comes
        // from heldZoom, which the shared cases supply.
        EXPECT_EQ(now.zoom, fisheyecases::heldZoom(c.zoom));
        const float start[2] = {0.5f, 0.5f};
        float x = -1, y = -1;
        // The drag begins in the middle of the view and ends at the case's point. The expected
        // centre has a tolerance of its own for each case.
        ASSERT_EQ(lib().FEC_PTZ2Window(source, view, c.centre, start, c.end, &x, &y), 0);
        EXPECT_NEAR(x, c.expected[0], c.tolerance);
        EXPECT_NEAR(y, c.expected[1], c.tolerance);
        // The view is stopped before the next case opens one in the same window; the source serves
        // the whole table.
        ASSERT_EQ(lib().Stop(view), 0);
    }
    ASSERT_EQ(lib().Stop(source), 0);
}

TEST_F(SimEngineTest, BadInputIsRefusedWithACode) {
    TestWindow window(32, 32);
    const std::int32_t handle = play(liveChannel1, window.handle());
    ASSERT_EQ(engine.command("sync"), 0);
    const std::string overlong(5000, 'u');
    char buffer[1024] = {};
    std::int32_t t[6] = {};
    // Each row holds a name, a call and the code it must leave. The calls run later, in the loop,
    // and refer to the locals above, which therefore have to outlive the table.
    const std::vector<std::tuple<const char*, std::function<std::int32_t()>, std::int32_t>> cases = {
        {"null URL", [&] { return lib().Play(nullptr, "", 0, window.handle(), "", "", 0); }, KV_ERR_BAD_ARGUMENT},
        {"overlong URL", [&] { return lib().Play(overlong.c_str(), "", 0, window.handle(), "", "", 0); }, KV_ERR_BAD_ARGUMENT},
        {"no window", [&] { return lib().Play(liveChannel1, "", 0, nullptr, "", "", 0); }, KV_ERR_BAD_ARGUMENT},
        {"protocol 9", [&] { return lib().Play(liveChannel1, "", 9, window.handle(), "", "", 0); }, KV_ERR_BAD_ARGUMENT},
        {"bad time", [&] { return lib().Play(recorded, "", 0, window.handle(), "yesterday", "", 0); }, KV_ERR_BAD_ARGUMENT},
        {"stop before start",
         [&] { return lib().Play(recorded, "", 0, window.handle(), "2024-03-05 10:00:00", "2024-03-05 09:00:00", 0); },
         KV_ERR_BAD_ARGUMENT},
        {"unknown handle", [&] { return lib().Pause(987654); }, KV_ERR_BAD_HANDLE},
        {"null record name", [&] { return lib().StartSave(handle, nullptr, 2); }, KV_ERR_BAD_ARGUMENT},
        {"null OSD buffer", [&] { return lib().GetOSDTime(handle, nullptr); }, KV_ERR_BAD_ARGUMENT},
        {"bad range", [&] { return lib().ChangeRange(handle, "2024-13-45 10:00:00", ""); }, KV_ERR_BAD_ARGUMENT},
        {"null cipher text", [&] { return lib().Encrypt(1, nullptr, buffer, nullptr, 0, 0); }, KV_ERR_BAD_ARGUMENT},
        {"overlong cipher text", [&] { return lib().Encrypt(1, overlong.c_str(), buffer, nullptr, 0, 0); }, KV_ERR_BAD_ARGUMENT},
        {"null download URL", [&] { return lib().StartDownload(nullptr, "", "/tmp/x", ""); }, KV_ERR_BAD_ARGUMENT},
        {"display buffers 4", [&] { return lib().SetDisplayBuf(4); }, KV_ERR_BAD_ARGUMENT},
        {"empty region", [&] {
             // Left and right are both 10, so the region is 10 rows high but has no width.
             const std::int32_t region[4] = {10, 10, 10, 20};
             return lib().SetDisplayRegion(handle, 0, region, nullptr, 1);
         }, KV_ERR_BAD_ARGUMENT},
        {"unknown command", [&] { return lib().Command("explode"); }, KV_ERR_BAD_ARGUMENT},
        {"null command", [&] { return lib().Command(nullptr); }, KV_ERR_BAD_ARGUMENT},
    };
    for (const auto& [name, call, code] : cases) {
        // Clears the code first, so one left by the previous row cannot make this row pass.
        SetPluginLastError(0);
        EXPECT_NE(call(), 0) << name;
        EXPECT_EQ(GetPluginLastError(), code) << name;
    }
    // The stream opened at the top still answers after all the refused calls, and the count of 1
    // shows that none of the refused Play calls left a stream behind.
    EXPECT_EQ(lib().GetOSDTime(handle, t), 0);
    EXPECT_EQ(engine.command("streams"), 1);
}

}  // namespace
}  // namespace enginetest

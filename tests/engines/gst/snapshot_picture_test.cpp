// The device's snapshot picture fetched like any download: a JPEG of the channel's current
// picture at the stream's size, and no file for a channel the device does not have.
#include "engine_fixture.h"
#include "platform/image_file.h"

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// Starts a download, polls it to its end and then looks at the file it should or should not have
// left. The first test decodes the pictures of streams 1 and 2 and compares their sizes with each
// other; the second asks for paths that must fail. Both read the outcome before KV_StopDownload
// gives up the handle that the status is asked by.
struct Outcome {
    int status = KV_STATUS_UNKNOWN;
    int progress = 0;
    int result = 0;
};

Outcome finish(int handle) {
    Outcome s;
    // The wait's own result is dropped: after 20 s the last poll is returned, and the caller's
    // checks on status and progress show the timeout.
    waitUntil(
        [&] {
            s.result = KV_GetDownloadStatus(handle, &s.status, &s.progress);
            return s.status != KV_STATUS_OK || s.progress == 100;
        },
        20s);
    return s;
}

TEST(SnapshotPicture, TheChannelsPictureArrivesAsAJpegOfItsStream) {
    ensureEngine();
    TempDir dir;
    int sizes[2][2] = {};
    for (int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        const std::string target = dir.path("Snaptest" + std::to_string(stream) + ".jpg");
        // 300 + stream gives 301 and 302 in the path.
        const std::string url = device().http("/PSIA/streaming/channels/" + std::to_string(300 + stream) + "/picture");
        const int handle = KV_StartDownload(url.c_str(), simAuth, target.c_str(), "");
        ASSERT_GE(handle, 0);
        const Outcome s = finish(handle);
        EXPECT_EQ(s.status, KV_STATUS_OK);
        EXPECT_EQ(s.progress, 100);
        KV_StopDownload(handle);
        const plat::LoadedImage picture = plat::loadImageFile(target);
        ASSERT_TRUE(picture) << picture.message;
        sizes[stream - 1][0] = picture.surface->width();
        sizes[stream - 1][1] = picture.surface->height();
    }
    EXPECT_GT(sizes[0][0], 0);
    // Only the ratio is fixed: a first stream of 320 x 240 would need a second one of 160 x 120.
    EXPECT_EQ(sizes[1][0], sizes[0][0] / 2);
    EXPECT_EQ(sizes[1][1], sizes[0][1] / 2);
}

TEST(SnapshotPicture, AChannelTheDeviceDoesNotHaveGivesNoFile) {
    ensureEngine();
    TempDir dir;
    for (const char* path : {"/PSIA/streaming/channels/901/picture", "/PSIA/streaming/channels/101/other",
                             "/PSIA/streaming/channels/x1/picture"}) {
        SCOPED_TRACE(path);
        const std::string target = dir.path("Snaptest.jpg");
        const int handle = KV_StartDownload(device().http(path).c_str(), simAuth, target.c_str(), "");
        ASSERT_GE(handle, 0);
        const Outcome s = finish(handle);
        EXPECT_EQ(s.status, KV_STATUS_FAILED);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_TRANSFER);
        EXPECT_FALSE(fileExists(target));
        EXPECT_FALSE(fileExists(target + ".part"));
        KV_StopDownload(handle);
    }
}

}  // namespace

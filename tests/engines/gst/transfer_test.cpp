// Transfers with the device simulator's HTTP side: downloads with progress and their failures,
// cancelling, uploads, firmware upgrade, configuration export and import, and the log export.
#include "engine_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// Runs the engine's transfer calls against the simulator and checks the return value, the last
// error and the files left on disk. Downloads and upgrades give a handle that is polled until it
// fails or reaches 100 percent and is then stopped; uploads, configuration and log calls block and
// return 0 or -1 themselves. Settings made through KV_Command outlive a test, so a test that
// changes one sets it again at its end. pattern() makes the bytes that received and uploaded files
// are compared with.
std::string pattern(std::size_t size) {
    std::string out(size, '\0');
    // The bytes run 7, 38, 69 and so on, wrapping at 256: index 8 gives 255 and index 9 gives 286
    // - 256 = 30. Neighbours differ, so a block shifted by a few bytes does not compare equal.
    for (std::size_t i = 0; i < size; ++i) out[i] = char((i * 31 + 7) & 0xFF);
    return out;
}

struct Status {
    int status = KV_STATUS_UNKNOWN;
    int progress = 0;
    int result = 0;
};

// The call's own result is kept beside the two values, because for an unknown handle nothing is
// written and status and progress stay at the defaults above.
Status downloadStatus(int handle) {
    Status s;
    s.result = KV_GetDownloadStatus(handle, &s.status, &s.progress);
    return s;
}

class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        // A fatal failure here makes the framework skip the test body, so no test builds a URL
        // from a port that is not there.
        ASSERT_GT(device().httpPort, 0);
    }
    // Waits until the download is no longer running.
    Status finish(int handle) {
        Status s;
        // Progress 100 has to end the wait too, since the status is KV_STATUS_OK both while the
        // download runs and once it is complete.
        waitUntil(
            [&] {
                s = downloadStatus(handle);
                return s.status != KV_STATUS_OK || s.progress == 100;
            },
            20s);
        return s;
    }
    // The framework builds a new fixture object for each test, so files of one test cannot satisfy
    // the checks of another.
    TempDir dir_;
};

TEST_F(Transfers, ADownloadReportsProgressFromItsLengthAndWritesTheWholeFile) {
    std::string target = dir_.path("blob.bin");
    // 300000 bytes at 200000 bytes per second take about 1.5 s, which leaves the polls time to see
    // values between 0 and 100.
    int handle = KV_StartDownload(device().http("/files/blob-300000.bin?rate=200000").c_str(), simAuth,
                                  target.c_str(), "");
    ASSERT_GE(handle, 0);
    std::vector<int> seen;
    Status s;
    ASSERT_TRUE(waitUntil(
        [&] {
            s = downloadStatus(handle);
            // Only changes are recorded, so polls of 0, 0, 40, 40, 100 leave 0, 40, 100. A value
            // that fell back would be appended as well and break the sorted check below.
            if (seen.empty() || seen.back() != s.progress) seen.push_back(s.progress);
            return s.status != KV_STATUS_OK || s.progress == 100;
        },
        20s));
    EXPECT_EQ(s.status, KV_STATUS_OK);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.progress, 100);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(readFile(target), pattern(300000));
    EXPECT_FALSE(fileExists(target + ".part"));
    EXPECT_EQ(KV_StopDownload(handle), 0);
    // The first stop gave up the handle, so a second stop and a status query are both refused.
    EXPECT_EQ(KV_StopDownload(handle), -1);
    int status = 1, progress = 0;
    EXPECT_EQ(KV_GetDownloadStatus(handle, &status, &progress), -1);
    EXPECT_EQ(status, 1);  // nothing written for a handle the engine does not know
}

TEST_F(Transfers, AFailedDownloadLeavesNoFileAndSaysWhy) {
    // The refused case needs a loopback port where nothing listens; the one after the simulator's
    // is taken for it.
    int closedPort = device().httpPort + 1;
    struct Case {
        const char* name;
        std::string url;
        const char* auth;
        int error;
    } cases[] = {
        {"missing file", device().http("/files/nothing.bin"), simAuth, KV_ERR_TRANSFER},
        {"wrong credentials", device().http("/files/blob-1000.bin"), "admin:wrong", KV_ERR_AUTH},
        {"closed mid-body", device().http("/files/cut-200000.bin"), simAuth, KV_ERR_TRANSFER},
        {"stalled mid-body", device().http("/files/stall-200000.bin"), simAuth, KV_ERR_TRANSFER},
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/files/x.bin", simAuth,
         KV_ERR_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = dir_.path(std::string(c.name) + ".bin");
        int handle = KV_StartDownload(c.url.c_str(), c.auth, target.c_str(), "");
        // Even a refused connection or wrong credentials give a handle first: the start does not
        // wait for the device, and the failure is reported through the status.
        ASSERT_GE(handle, 0);
        Status s = finish(handle);
        EXPECT_EQ(s.status, KV_STATUS_FAILED);
        EXPECT_EQ(s.result, -1);
        // The error is read before KV_StopDownload, so it is the one the transfer left and not one
        // from the stop.
        EXPECT_EQ(KV_GetLastError(), c.error);
        EXPECT_FALSE(fileExists(target));
        EXPECT_FALSE(fileExists(target + ".part"));
        KV_StopDownload(handle);
    }
}

TEST_F(Transfers, APartFileLinkPlantedBesideADownloadIsNotWrittenThrough) {
    std::string victim = dir_.path("victim"), target = dir_.path("planted.bin");
    writeFile(victim, "precious");
    // The link lies at the name the download uses for its unfinished file. Opening that name and
    // following the link would put the blob into victim, so both the finished target and the
    // unchanged victim are checked.
    ASSERT_EQ(symlink(victim.c_str(), (target + ".part").c_str()), 0);
    int handle = KV_StartDownload(device().http("/files/blob-1000.bin").c_str(), simAuth, target.c_str(), "");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(finish(handle).progress, 100);
    EXPECT_EQ(readFile(target), pattern(1000));
    EXPECT_EQ(readFile(victim), "precious");
    KV_StopDownload(handle);
}

TEST_F(Transfers, StoppingADownloadCancelsItAndAFullDiskFailsIt) {
    std::string target = dir_.path("slow.bin");
    // At 20000 bytes per second this blob needs 50 s, so the download cannot be complete when it
    // is stopped.
    int handle = KV_StartDownload(device().http("/files/blob-1000000.bin?rate=20000").c_str(), simAuth,
                                  target.c_str(), "");
    ASSERT_GE(handle, 0);
    // Waiting for the part file makes the stop hit a transfer that is already writing; otherwise
    // the checks for missing files would pass without anything having been removed.
    ASSERT_TRUE(waitUntil([&] { return fileExists(target + ".part"); }, 10s));
    EXPECT_EQ(KV_StopDownload(handle), 0);
    // Checked directly after the stop with no wait, so KV_StopDownload has to return only when the
    // part file is gone.
    EXPECT_FALSE(fileExists(target));
    EXPECT_FALSE(fileExists(target + ".part"));

    std::string full = dir_.path("full.bin");
    // The setting belongs to the engine and not to one download, so it is switched off again below
    // before later transfers write files.
    ASSERT_EQ(KV_Command("set simulate-disk-full 1"), 0);
    handle = KV_StartDownload(device().http("/files/blob-100000.bin").c_str(), simAuth, full.c_str(), "");
    Status s = finish(handle);
    EXPECT_EQ(s.status, KV_STATUS_FAILED);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_DISK_FULL);
    EXPECT_EQ(KV_Command("set simulate-disk-full 0"), 0);
    EXPECT_FALSE(fileExists(full));
    KV_StopDownload(handle);
}

TEST_F(Transfers, UploadsArriveWhole) {
    std::string file = dir_.path("upload.bin");
    writeFile(file, pattern(70000));
    for (int method : {0, 1}) {
        // Each method gets its own name on the device, so the second upload cannot pass on what
        // the first one stored.
        std::string name = "upload-" + std::to_string(method) + ".bin";
        EXPECT_EQ(KV_Upload(device().http("/upload/" + name).c_str(), simAuth, file.c_str(), "", method), 0);
        EXPECT_EQ(device().control("upload/" + name, false), pattern(70000));
    }
    // A local file that cannot be read and credentials that the device refuses must stay apart in
    // the last error, though both calls return -1.
    EXPECT_EQ(KV_Upload(device().http("/upload/x").c_str(), simAuth, dir_.path("none").c_str(), "", 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
    EXPECT_EQ(KV_Upload(device().http("/upload/x").c_str(), "admin:nope", file.c_str(), "", 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_AUTH);
}

TEST_F(Transfers, AnUpgradeSendsTheFirmwareAndFollowsTheDevicesStatus) {
    struct Case {
        const char* firmware;
        int status;
    } cases[] = {{"FIRMWARE-IMAGE", KV_STATUS_OK}, {"BADFW-IMAGE", KV_STATUS_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        std::string file = dir_.path("fw.bin");
        // The two images differ only in their leading text; the filler of 50000 bytes gives the
        // upload some length.
        writeFile(file, std::string(c.firmware) + std::string(50000, 'f'));
        int handle = KV_StartUpgrade(device().http("/upgrade").c_str(), device().http("/upgrade/status").c_str(),
                                     simAuth, file.c_str());
        ASSERT_GE(handle, 0);
        int status = 1, progress = 0;
        std::vector<int> seen;
        ASSERT_TRUE(waitUntil(
            [&] {
                KV_UpgradeStatus(handle, &status, &progress);
                if (seen.empty() || seen.back() != progress) seen.push_back(progress);
                return status != KV_STATUS_OK || progress == 100;
            },
            20s));
        EXPECT_EQ(status, c.status);
        if (c.status == KV_STATUS_OK) {
            EXPECT_EQ(progress, 100);
            // More than two recorded values means at least one step between first and last, as in
            // 0, 50, 100; a jump from 0 to 100 would fail.
            EXPECT_GT(seen.size(), 2u);  // progress went through steps
        }
        EXPECT_EQ(KV_StopUpgrade(handle), 0);
    }
    // The missing firmware file is found at the start, so there is no handle to poll or stop.
    EXPECT_EQ(KV_StartUpgrade(device().http("/upgrade").c_str(), device().http("/upgrade/status").c_str(), simAuth,
                              dir_.path("no-firmware.bin").c_str()),
              -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
}

TEST_F(Transfers, ConfigurationGoesOutAndComesBack) {
    std::string exported = dir_.path("config.bin");
    ASSERT_EQ(KV_ExportDeviceConfig(device().http("/config").c_str(), simAuth, exported.c_str()), 0);
    std::string config = readFile(exported);
    // Searching backwards from position 0 can match only at the very beginning, which makes this a
    // prefix test.
    ASSERT_EQ(config.rfind("ZVCFG1", 0), 0u);
    std::string changed = dir_.path("changed.bin");
    writeFile(changed, config + "extra=1\n");
    // The import sends the exported text plus one line, and the simulator's copy is then read
    // back. An import that did nothing would leave the copy without that line.
    EXPECT_EQ(KV_ImportDeviceConfig(device().http("/config").c_str(), simAuth, changed.c_str()), 0);
    EXPECT_EQ(device().control("config", false), config + "extra=1\n");
    std::string wrong = dir_.path("wrong.bin");
    writeFile(wrong, "not a configuration");
    // This file can be read but the device turns it down, hence a transfer error; the export after
    // it fails on the local side, as the folder no/dir does not exist.
    EXPECT_EQ(KV_ImportDeviceConfig(device().http("/config").c_str(), simAuth, wrong.c_str()), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_TRANSFER);
    EXPECT_EQ(KV_ExportDeviceConfig(device().http("/config").c_str(), simAuth, dir_.path("no/dir/c.bin").c_str()), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_FILE);
}

TEST_F(Transfers, TheLogExportWritesTextOrASpreadsheetFile) {
    // The request carries the address and the credentials inside its XML, where the other calls
    // take them as arguments.
    std::string request = "<LogExportRequest><URL>" + device().http("/log/search") +
                          "</URL><Authentication>admin:s3cret:pw</Authentication><Body><CMSearchDescription>"
                          "<searchID>1</searchID></CMSearchDescription></Body></LogExportRequest>";
    std::string csv = dir_.path("log.xls"), text = dir_.path("log.txt");
    ASSERT_EQ(KV_ExportDeviceLog(request.c_str(), csv.c_str(), 1), 0);
    std::string sheet = readFile(csv);
    // Format 1 writes a UTF-8 byte order mark, commas and CRLF line ends; format 0, checked
    // further down, writes tabs and plain newlines without the mark.
    EXPECT_EQ(sheet.rfind("\xEF\xBB\xBF" "time,major,minor,description\r\n", 0), 0u) << sheet;
    EXPECT_NE(sheet.find("2024-01-01T08:00:00Z,Alarm,Motion,\"Motion started, channel 1\"\r\n"), std::string::npos);
    // A field with a comma or quotes is put in quotes and its inner quotes are doubled, so "admin"
    // becomes ""admin"".
    EXPECT_NE(sheet.find("\"User \"\"admin\"\" logged in\""), std::string::npos);
    EXPECT_NE(sheet.find("Disk 1 <full>"), std::string::npos);
    ASSERT_EQ(KV_ExportDeviceLog(request.c_str(), text.c_str(), 0), 0);
    EXPECT_EQ(readFile(text).rfind("time\tmajor\tminor\tdescription\n2024-01-01T08:00:00Z\tAlarm\tMotion\t", 0), 0u);

    EXPECT_EQ(KV_ExportDeviceLog("<LogExportRequest><URL>ftp://x/</URL></LogExportRequest>", text.c_str(), 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    // This request has no Authentication element, so the device refuses it and no output file may
    // appear.
    std::string refused = "<LogExportRequest><URL>" + device().http("/log/search") + "</URL></LogExportRequest>";
    std::string none = dir_.path("none.txt");
    EXPECT_EQ(KV_ExportDeviceLog(refused.c_str(), none.c_str(), 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_AUTH);
    EXPECT_FALSE(fileExists(none));
}

// A loopback server that takes connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0 here, which lets the kernel choose a free one; getsockname then reads
        // it back. If a step fails, port_ keeps its 0 and the test stops at its check of port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Configuration and log transfers and uploads return their result to the caller: a device that
// trickles or says nothing fails them once their total time is up. (Without its own bound an
// upload to a silent device waited out the 15 s no-data limit, and one to a device that sends a
// byte now and then never ended.)
TEST_F(Transfers, DeviceFileTransfersAndUploadsEndWithinTheirTotalTime) {
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    // Both limits are engine settings, and they are set to longer values after the loop so that
    // later transfers are not cut off at 1.5 s.
    ASSERT_EQ(KV_Command("set device-file-timeout-ms 1500"), 0);
    ASSERT_EQ(KV_Command("set upload-timeout-ms 1500"), 0);
    // 200 kB at 1 kB/s: 200 s, and never 15 s without a byte.
    const std::string trickle = device().http("/files/blob-200000.bin?rate=1000");
    std::string config = dir_.path("import.bin");
    writeFile(config, "ZVCFG1\n");
    std::string target = dir_.path("out.bin");
    // The expected error tells how far a call got: a trickling device has begun its answer, so
    // running out of time is a transfer error, while a silent one never answered and counts as a
    // failed connection. The calls capture local variables by reference and run only inside this
    // test.
    struct Case {
        const char* name;
        std::function<int()> call;
        int error;
    } cases[] = {
        {"configuration export, trickling",
         [&] { return KV_ExportDeviceConfig(trickle.c_str(), simAuth, target.c_str()); }, KV_ERR_TRANSFER},
        {"log export, trickling",
         [&] {
             std::string request = "<LogExportRequest><URL>" + trickle + "</URL><Authentication>" + simAuth +
                                   "</Authentication></LogExportRequest>";
             return KV_ExportDeviceLog(request.c_str(), target.c_str(), 0);
         },
         KV_ERR_TRANSFER},
        {"configuration export, silent",
         [&] { return KV_ExportDeviceConfig(silent.url("/config").c_str(), simAuth, target.c_str()); }, KV_ERR_CONNECT},
        {"configuration import, silent",
         [&] { return KV_ImportDeviceConfig(silent.url("/config").c_str(), simAuth, config.c_str()); }, KV_ERR_CONNECT},
        {"upload, silent",
         [&] { return KV_Upload(silent.url("/upload/x").c_str(), simAuth, config.c_str(), "", 1); }, KV_ERR_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(KV_GetLastError(), c.error);
        // A bound far above the 1.5 s given, and below the 15 s no-data limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_FALSE(fileExists(target));
        EXPECT_FALSE(fileExists(target + ".part"));
    }
    KV_Command("set device-file-timeout-ms 5000");
    KV_Command("set upload-timeout-ms 300000");
}

}  // namespace

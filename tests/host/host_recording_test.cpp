// Local recording, snapshots and downloads end to end: zelvane-host --stdio with the simulated
// engine on its virtual clock, the files landing in the day folders below a temporary home.
#include "host_test_support.h"
#include "platform/image_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1 << 20;
// Exactly 4 MiB a frame at 25 frames a second, so every second writes the same whole count.
constexpr std::int64_t kFastRecordRate = 100 * kMiB;
constexpr std::int64_t kSlowRecordRate = 1000000;
// The smallest record part the settings offer ("PackgeSize" 0).
constexpr std::int64_t kSmallestPartSize = 256 * kMiB;
// Below the 1 GiB a recording needs to go on.
constexpr std::int64_t kNearlyFull = (1LL << 30) - 1;
constexpr std::int64_t kRoomy = 100LL << 30;

constexpr std::int32_t kBadArgument = 5;
constexpr std::int32_t kDiskSpace = 602;
constexpr std::int32_t kRecordDiskFullEvent = 21;

std::string LocalDay(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// Regular files below a folder (names relative to it) with their sizes.
std::map<std::string, std::uintmax_t> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = entry.file_size();
    }
    return files;
}

// prefix, then "<8 digits>_<6 digits>.mp4".
bool IsDefaultName(const std::string& name, const std::string& prefix) {
    const std::string stamp = "dddddddd_dddddd.mp4";
    if (name.size() != prefix.size() + stamp.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char c = name[prefix.size() + i];
        if (stamp[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != stamp[i]) return false;
    }
    return true;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class HostRecordingTest : public HostSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        // The engine's clock goes virtual before any stream opens.
        ASSERT_EQ(Engine("clock virtual"), 0);
        ASSERT_EQ(host_.request(Json{{"op", "create"}})["control"], 1);
        day_ = LocalDay("%Y-%m-%d");
    }

    // Here every engine command is expected to be answered.
    std::int64_t Engine(const std::string& text) override {
        const Json answer = host_.request(Json{{"op", "engine"}, {"text", text}});
        EXPECT_EQ(answer.value("ok", false), true) << text << ": " << answer;
        return answer.value("result", std::int64_t(-1));
    }

    Json FreeSpace(Json bytes) { return host_.request(Json{{"op", "freespace"}, {"bytes", bytes}}); }

    // Channel 1 live in pane 0, its first second shown.
    void StartLive() {
        Call("SetServerInfo", {kSimServerInfo});
        ASSERT_EQ(Call("StartRealPlay", {1, 0}), 0);
        Step(1000);
    }

    std::vector<Json> PluginEvents() {
        host_.settle();
        std::vector<Json> found;
        for (const Json& event : host_.events()) {
            if (event["event"] == "PluginEventHandler") found.push_back(event);
        }
        return found;
    }

    // The day folder below a root of the settings; the run may have passed midnight.
    fs::path DayFolder(const std::string& root) {
        const fs::path folder = home_.path() + "/Web/" + root + "/" + day_;
        if (fs::exists(folder)) return folder;
        return home_.path() + "/Web/" + root + "/" + LocalDay("%Y-%m-%d");
    }

    std::string day_;
};

TEST_F(HostRecordingTest, ARecordingSplitsIntoPartsAndStopsOnceWhenTheDiskIsFull) {
    ASSERT_EQ(Call("SetLocalConfig", {"<LocalConfigInfo><PackgeSize>0</PackgeSize></LocalConfigInfo>"}), true);
    ASSERT_EQ(Engine("record rate " + std::to_string(kFastRecordRate)), 0);
    StartLive();
    // The free space is made ample so the run does not depend on the machine's disk.
    ASSERT_EQ(FreeSpace(kRoomy)["ok"], true);
    ASSERT_EQ(Call("StartRecord", {1, ""}), 0);

    // Two seconds: 200 MiB, still within the part.
    Step(1000);
    Step(1000);
    const fs::path folder = DayFolder("RecordFiles");
    std::map<std::string, std::uintmax_t> files = FilesBelow(folder);
    ASSERT_EQ(files.size(), 1u) << folder;
    const std::string first = files.begin()->first;
    // "<address>_<channel, 2 digits>_<yyyymmdd>_<hhmmss>.mp4", dated the day of its folder.
    const std::string prefix = "127.0.0.1_01_";
    ASSERT_TRUE(IsDefaultName(first, prefix)) << first;
    const std::string base = first.substr(0, first.size() - 4);
    std::string folderDay = folder.filename().string();
    std::erase(folderDay, '-');
    EXPECT_EQ(first.substr(prefix.size(), 8), folderDay);
    EXPECT_EQ(files[first], std::uintmax_t(2 * kFastRecordRate));

    // The third second goes past the part size: the watch moves on to the second part.
    Step(1000);
    ASSERT_GT(3 * kFastRecordRate, kSmallestPartSize);
    files = FilesBelow(folder);
    const std::map<std::string, std::uintmax_t> split = {{base + "_1.mp4", 3 * kFastRecordRate},
                                                         {base + "_2.mp4", 0}};
    EXPECT_EQ(files, split);
    EXPECT_TRUE(PluginEvents().empty());

    // The volume fills up: the next tick of the watch, a second later, ends the recording.
    ASSERT_EQ(Engine("record rate " + std::to_string(kSlowRecordRate)), 0);
    ASSERT_EQ(FreeSpace(kNearlyFull)["ok"], true);
    Step(1000);
    EXPECT_EQ(Engine("count KV_StopSave"), 1);
    const std::map<std::string, std::uintmax_t> stopped = {{base + "_1.mp4", 3 * kFastRecordRate},
                                                           {base + "_2.mp4", kSlowRecordRate}};
    EXPECT_EQ(FilesBelow(folder), stopped);
    // Time goes on, the files do not grow, and the page heard of it once.
    Step(1000);
    Step(1000);
    EXPECT_EQ(FilesBelow(folder), stopped);
    const std::vector<Json> events = PluginEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["args"], (Json{kRecordDiskFullEvent, 0, 0}));
    EXPECT_EQ(events[0]["control"], 1);
    // The stream itself goes on; a new recording is refused while the disk stays full.
    EXPECT_EQ(Engine("streams"), 1);
    EXPECT_EQ(Call("StartRecord", {1, "again"}), -2);
    EXPECT_EQ(Call("ZVA_GetLastError"), kDiskSpace);
    EXPECT_EQ(FreeSpace(nullptr)["ok"], true);
}

TEST_F(HostRecordingTest, ASnapshotWritesAJpegOfThePicture) {
    StartLive();
    ASSERT_EQ(Call("JPEGCapturePicture", {0, "snap"}), 0);
    const fs::path file = DayFolder("CaptureFiles") / "snap.jpg";
    const std::string bytes = ReadAll(file);
    ASSERT_GT(bytes.size(), 4u) << file;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    const plat::LoadedImage picture = plat::loadImageFile(file.string());
    ASSERT_TRUE(picture) << picture.message;
    EXPECT_EQ(picture.surface->width(), 704);
    EXPECT_EQ(picture.surface->height(), 576);
}

TEST_F(HostRecordingTest, ADownloadCompletesAndCopiesTheSource) {
    // 1.5 MiB and a bit of a pattern that does not repeat at any slice's size.
    std::string content;
    for (std::int64_t i = 0; i < 3 * kMiB / 2 + 77; ++i) content += char((i * 7919 + i / 251) & 0xFF);
    const std::string source = home_.path() + "/source.bin";
    std::ofstream(source, std::ios::binary) << content;
    ASSERT_EQ(Engine("transfer rate " + std::to_string(kMiB)), 0);

    const Json handle = Call("ZVA_StartDownload", {"file://" + source, "", "copy", ""});
    ASSERT_TRUE(handle.is_number_integer());
    ASSERT_GE(handle.get<std::int64_t>(), 0);
    Step(500);
    const Json halfway = Call("ZVA_GetDownloadProgress", {handle});
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 100);
    EXPECT_EQ(Call("ZVA_GetDownloadStatus", {handle}), 0);

    Step(1500);
    EXPECT_EQ(Call("ZVA_GetDownloadProgress", {handle}), 100);
    EXPECT_EQ(Call("ZVA_GetDownloadStatus", {handle}), 0);
    // ZVA_StartDownload names the copy with ".mp4"; a finished copy stays when the page stops it.
    EXPECT_EQ(Call("ZVA_StopDownload", {handle}), 0);
    const fs::path copy = DayFolder("DownloadFiles") / "copy.mp4";
    EXPECT_EQ(ReadAll(copy), content) << copy;
}

TEST_F(HostRecordingTest, NamesThatLeaveTheDayFolderAreRefusedBeforeAnythingIsWritten) {
    StartLive();
    const std::string url = "file://" + home_.path() + "/source.bin";
    std::ofstream(home_.path() + "/source.bin") << "content";
    const Json cases[] = {
        {"StartRecord", {1, "../escape"}},
        {"ZVA_StartSave", {0, "inner/../../escape"}},
        {"JPEGCapturePicture", {0, "../escape"}},
        {"ZVA_CapturePicture", {0, "inner/.."}},
        {"ZVA_StartDownload", {url, "", "../escape", ""}},
        {"ZVA_StartDownloadEx", {url, "", "../../escape.mp4", "", ""}},
    };
    for (const Json& item : cases) {
        // Another failure first, so the code read below is the refusal's own.
        ASSERT_EQ(Call("ZVA_StartSave", {1, "x"}), -1);  // pane 1 shows nothing
        ASSERT_NE(Call("ZVA_GetLastError"), kBadArgument);
        EXPECT_EQ(Call(item[0], item[1]), -1) << item;
        EXPECT_EQ(Call("ZVA_GetLastError"), kBadArgument) << item;
    }
    for (const char* entry : {"KV_StartSave", "KV_JPEGCapture", "KV_StartDownload"}) {
        EXPECT_EQ(Engine(std::string("count ") + entry), 0) << entry;
    }
    // Nothing below the Web folder, where every root lies, and nothing of that name anywhere.
    EXPECT_EQ(FilesBelow(home_.path() + "/Web"), (std::map<std::string, std::uintmax_t>{}));
    for (const auto& [name, size] : FilesBelow(home_.path())) EXPECT_EQ(name.find("escape"), std::string::npos) << name;
    EXPECT_FALSE(fs::exists(home_.path() + "/Web/RecordFiles"));
    EXPECT_FALSE(fs::exists(home_.path() + "/Web/CaptureFiles"));
    EXPECT_FALSE(fs::exists(home_.path() + "/Web/DownloadFiles"));
}

TEST_F(HostRecordingTest, TheFreeSpaceFigureReachesTheControlUntilItIsRestored) {
    StartLive();
    for (const Json& bad : {Json(-1), Json("1024"), Json(1.5), Json::array()}) {
        const Json answer = FreeSpace(bad);
        EXPECT_EQ(answer["ok"], false) << bad;
        EXPECT_EQ(answer["error"], "bad \"bytes\"") << bad;
    }
    EXPECT_EQ(host_.request(Json{{"op", "freespace"}})["error"], "missing \"bytes\"");

    ASSERT_EQ(FreeSpace(0)["ok"], true);
    EXPECT_EQ(Call("StartRecord", {1, "r"}), -2);
    EXPECT_EQ(Call("ZVA_GetLastError"), kDiskSpace);
    EXPECT_EQ(Call("JPEGCapturePicture", {0, "s"}), -2);
    // Restored: the machine's disk, which has room for a snapshot.
    ASSERT_EQ(FreeSpace(nullptr)["ok"], true);
    EXPECT_EQ(Call("JPEGCapturePicture", {0, "s"}), 0);
    EXPECT_TRUE(fs::exists(DayFolder("CaptureFiles") / "s.jpg"));
}

// The host without --virtual-clock: the support starts every host with it, so this one is started
// here, given its input at once and read to the end.
std::vector<Json> RunRealTimeHost(const TempHome& home, const std::vector<std::string>& lines) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return {};
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return {};
    }
    const std::vector<std::string> arguments = ModuleDirArguments();
    std::vector<std::string> argv = {ZELVANE_HOST_PATH, "--stdio"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        setenv("HOME", home.path().c_str(), 1);
        setenv("USERPROFILE", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
        std::vector<char*> raw;
        for (std::string& item : argv) raw.push_back(item.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (pid > 0) {
        // The requests are small enough for the pipe; the host reads them all, then ends.
        [[maybe_unused]] const ssize_t written = write(input[1], text.data(), text.size());
    }
    close(input[1]);
    std::string received;
    char chunk[4096];
    for (ssize_t count; pid > 0 && (count = read(output[0], chunk, sizeof chunk)) > 0;) {
        received.append(chunk, std::size_t(count));
    }
    close(output[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::vector<Json> answers;
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
        answers.push_back(Json::parse(received.substr(start, end - start), nullptr, false));
    }
    return answers;
}

TEST(HostFreeSpace, IsRefusedWithoutTheVirtualClock) {
    TempHome home;
    const std::vector<Json> answers =
        RunRealTimeHost(home, {R"({"id":1,"op":"freespace","bytes":0})", R"({"id":2,"op":"freespace","bytes":null})",
                               R"({"id":3,"op":"pump","ms":0})"});
    ASSERT_EQ(answers.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(answers[i]["id"], i + 1);
        EXPECT_EQ(answers[i]["ok"], false);
        EXPECT_EQ(answers[i]["error"], "\"freespace\" needs a host run with --virtual-clock");
    }
    EXPECT_EQ(answers[2]["ok"], true);
}

}  // namespace

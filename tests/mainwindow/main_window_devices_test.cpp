// The main window's device files, voice talk, choosers, folder opening and enciphering, against
// the simulated engine and a scripted chooser.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "mainwindow_test_support.h"
#include "platform/chooser.h"
#include "platform/files.h"
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Answers with the results queued, in order (cancelled when none is left), and keeps every request.
class ScriptedChooser : public plat::ChooserProvider {
public:
    // The request is recorded before the queue is looked at, so a cancelled chooser still shows up
    // in requests. An answer serves one call: queue one, call twice, and the second call is
    // cancelled, which is how the tests below produce a cancellation.
    plat::ChooserResult choose(const plat::ChooserRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return plat::ChooserResult::cancelled();
        plat::ChooserResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<plat::ChooserResult> answers;
    std::vector<plat::ChooserRequest> requests;
};

// Stands for a user who confirmed a choice. filterIndex counts from 0, so chose(path, 1) means the
// second entry of the request's filters, which for the log export is "*.xls".
plat::ChooserResult chose(const std::string& path, int filterIndex = 0) {
    plat::ChooserResult result;
    result.chosen = true;
    result.path = path;
    result.filterIndex = filterIndex;
    return result;
}

// Reads in binary mode so that the bytes come back unchanged. A file that cannot be opened gives
// an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DevicesTest : public mwtest::MainWindowTest {
protected:
    // The order matters: the user folder is checked before anything is written, and both providers
    // are replaced before the main window exists. The ASSERTs stop here on failure; gtest then
    // skips the test body but still runs TearDown.
    void SetUp() override {
        MainWindowTest::SetUp();
        home_ = GetUserFolder();
        // rfind with position 0 can match only at the start, so this is a prefix test. It has to
        // come first because tests below write .profile and .config/autostart under home_, which
        // must not be a real user's home.
        ASSERT_EQ(home_.rfind("/tmp/", 0), 0u) << "the tests write into a temporary user folder only";
        // Inside the download folder of the settings, where the page may name files itself.
        folder_ = Utf8ToLocalString(GetPluginEnv().GetLocalConfig().GetDownloadPath().c_str()) + "/exports";
        ASSERT_EQ(folder_.rfind(home_ + "/", 0), 0u);
        fs::create_directories(folder_);
        chooser_ = std::make_shared<ScriptedChooser>();
        plat::setChooserProvider(chooser_);
        // The path is ignored and the member is read at every call, so a test changes the free
        // space just by assigning freeSpace_. The lambda holds this, which is why TearDown has to
        // reset the provider before the fixture goes.
        plat::setFreeSpaceProvider([this](const std::string&) { return freeSpace_; });
        ASSERT_EQ(engine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
        ASSERT_EQ(engine().Command("reset"), 0);
        // On a virtual clock the test moves the engine's time itself, as VoiceTalkTwice does with
        // "advance 200", instead of waiting.
        ASSERT_EQ(engine().Command("clock virtual 1709632800"), 0);
        createMain(640, 480, 1);
    }

    // The base class goes first, while the engine is still initialised, and FiniLib follows.
    // remove_all takes an error_code so that a failed cleanup does not throw, and it deletes the
    // symbolic links in folder_ without following them. Anything a test puts elsewhere under home_
    // stays.
    void TearDown() override {
        MainWindowTest::TearDown();
        engine().FiniLib();
        plat::resetChooserProvider();
        plat::resetFreeSpaceProvider();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The engine belongs to the plugin environment and not to the fixture, so its counters and
    // prepared failures could outlast a test; SetUp sends "reset" for that reason.
    static CKovelLib& engine() { return GetPluginEnv().GetEngine(); }
    // The result has two uses: 0 for a command that was carried out, such as "reset" or "fail",
    // and the number asked for with "count" and "jobs".
    std::int32_t command(const std::string& text) { return engine().Command(text.c_str()); }
    std::string file(const char* name) { return folder_ + "/" + name; }

    std::string home_;
    std::string folder_;
    std::shared_ptr<ScriptedChooser> chooser_;
    // 1ull << 32 is 4294967296 bytes, ample for the exports. An empty optional stands for free
    // space that cannot be told.
    std::optional<std::uint64_t> freeSpace_ = 1ull << 32;
};

TEST_F(DevicesTest, LogExportAsksForTheFileAndTakesTheTypeFromTheFilter) {
    chooser_->answers.push_back(chose(file("log.xls"), 1));
    // The argument says file type 0, but the chosen filter has index 1 and wins: the file holds
    // "<?xml". The second export below turns this round, with argument 1 and filter 0, and gets
    // plain text.
    ASSERT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", "", 0), 0);
    ASSERT_EQ(chooser_->requests.size(), 1u);
    const plat::ChooserRequest& asked = chooser_->requests[0];
    EXPECT_EQ(asked.kind, plat::ChooserKind::SaveFile);
    EXPECT_EQ(asked.owner, mainWindow.GetHwnd());
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].description, "Text files");
    EXPECT_EQ(asked.filters[0].pattern, "*.txt");
    EXPECT_EQ(asked.filters[1].description, "Excel files");
    EXPECT_EQ(asked.filters[1].pattern, "*.xls");
    EXPECT_EQ(asked.selectedFilter, 0);
    EXPECT_EQ(asked.defaultExtension, "txt");
    EXPECT_TRUE(asked.confirmOverwrite);
    // File type 1 is the spreadsheet form.
    EXPECT_NE(readFile(file("log.xls")).find("<?xml"), std::string::npos);

    chooser_->answers.push_back(chose(file("log.txt"), 0));
    ASSERT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", "", 1), 0);
    EXPECT_EQ(readFile(file("log.txt")).find("<?xml"), std::string::npos);

    // Cancelled: 1, nothing exported.
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", "", 0), 1);
    // Three exports were asked for and two reached the engine; the cancelled one ended before it.
    EXPECT_EQ(command("count KV_ExportDeviceLog"), 2);
}

// Two kinds of refusal are told apart by the result: -1 for a bad argument and -2 for lack of
// space. Neither may reach the engine, create a file or open a chooser, which the counts, the
// empty folder and the empty request list show together.
TEST_F(DevicesTest, ExportChecksTheTargetFolderAndItsSpace) {
    // A name without a folder, and an empty request.
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", "report.txt", 0), -1);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("", file("report.txt").c_str(), 0), -1);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", "config.bin", 0), -1);
    // Clearing the code first keeps the check below from passing on a value left by an earlier
    // call.
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("", "", file("config.bin").c_str(), 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // 10 MB free is too little.
    freeSpace_ = 10000000;
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", file("config.bin").c_str(), 0), -2);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_DISK_SPACE);
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", file("report.txt").c_str(), 0), -2);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_DISK_SPACE);
    // With no figure for the free space the export is refused just as with too little: -2, not a
    // try at writing.
    freeSpace_.reset();
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", file("report.txt").c_str(), 0), -2);
    EXPECT_EQ(command("count KV_ExportDeviceLog"), 0);
    EXPECT_EQ(command("count KV_ExportDeviceConfig"), 0);
    EXPECT_TRUE(fs::is_empty(folder_));
    EXPECT_TRUE(chooser_->requests.empty());

    // The engine refuses: its value and code.
    freeSpace_ = 1ull << 32;
    ASSERT_EQ(command("fail KV_ExportDeviceConfig 1011"), 0);
    // The result is -1 as for a bad argument, so only the last error, here the engine's own 1011,
    // tells the two apart.
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", file("config.bin").c_str(), 0), -1);
    EXPECT_EQ(GetPluginLastError(), 1011);
}

TEST_F(DevicesTest, ConfigExportAndImportChoosers) {
    // One row per file type with the filter and extension the save chooser must offer. Type 7 is
    // an unknown type and falls back to the same "*.*" as type 0.
    struct Case {
        std::int32_t fileType;
        const char* pattern;
        const char* extension;
    };
    for (const Case& c : {Case{1, "*.xls", "xls"}, Case{0, "*.*", ""}, Case{7, "*.*", ""}}) {
        // Requests pile up in the chooser, so they are cleared for the size check and index 0 to
        // refer to this round. The answer queue needs no clearing, as each round uses up the one
        // it adds.
        chooser_->requests.clear();
        chooser_->answers.push_back(chose(file("config.xls")));
        ASSERT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", "", c.fileType), 0) << c.fileType;
        ASSERT_EQ(chooser_->requests.size(), 1u);
        const plat::ChooserRequest& asked = chooser_->requests[0];
        EXPECT_EQ(asked.kind, plat::ChooserKind::SaveFile);
        ASSERT_EQ(asked.filters.size(), 1u);
        EXPECT_EQ(asked.filters[0].description, c.pattern);
        EXPECT_EQ(asked.filters[0].pattern, c.pattern);
        EXPECT_EQ(asked.defaultExtension, c.extension);
    }
    EXPECT_NE(readFile(file("config.xls")).find("<DeviceConfig"), std::string::npos);
    // No answer is queued any more, so the chooser reports a cancellation and the export returns
    // 1.
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", "", 0), 1);

    // Import: an open chooser for every file; cancelled gives 1.
    chooser_->requests.clear();
    EXPECT_EQ(mainWindow.ZVA_ImportDeviceConfig("http://d/config", "", "", 0), 1);
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].kind, plat::ChooserKind::OpenFile);
    EXPECT_EQ(chooser_->requests[0].filters[0].pattern, "*.*");
    chooser_->answers.push_back(chose(file("config.xls")));
    // This reads the config.xls the loop above exported, so the import part depends on the export
    // part having run.
    EXPECT_EQ(mainWindow.ZVA_ImportDeviceConfig("http://d/config", "", "", 0), 0);
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_ImportDeviceConfig("", "", file("config.xls").c_str(), 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // A file the engine does not take.
    std::ofstream(file("other.txt")) << "not a configuration";
    EXPECT_NE(mainWindow.ZVA_ImportDeviceConfig("http://d/config", "", file("other.txt").c_str(), 0), 0);
    // The code is the engine's KV_ERR_BAD_ARGUMENT and not PLUGIN_ERROR_BAD_ARGUMENT: the name
    // passed the plugin's own checks and the engine turned down the content.
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
}

TEST_F(DevicesTest, VoiceTalkTwice) {
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_StopVoiceTalk(), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    // One of the first three arguments is empty in each entry, and each must be refused. Only the
    // first entry spells out std::tuple; the element type is deduced from it, and the other two
    // braces are converted to that type.
    for (const auto& [url, auth, first] : {std::tuple{"", "a", "p"}, {"rtsp://d/talk", "", "p"}, {"rtsp://d/talk", "a", ""}}) {
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.ZVA_StartVoiceTalk(url, auth, first, "", 0), -1);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    }
    // The main window holds one talk at a time. A second start is refused and leaves the running
    // talk alone ("jobs talk" stays 1), and stopping sets the handle back to -1. The second round
    // shows that a stopped talk leaves nothing behind that blocks a new one.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(mainWindow.ZVA_StartVoiceTalk("rtsp://d/talk", "a", "p", "q", 1), 0) << round;
        EXPECT_GE(mainWindow.GetTalkHandle(), 0);
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.ZVA_StartVoiceTalk("rtsp://d/talk", "a", "p", "q", 1), -1);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
        EXPECT_EQ(command("jobs talk"), 1);
        EXPECT_EQ(mainWindow.ZVA_StopVoiceTalk(), 0);
        EXPECT_EQ(mainWindow.GetTalkHandle(), -1);
        EXPECT_EQ(mainWindow.ZVA_StopVoiceTalk(), -1);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    }
    // One start per round. Those refused for an empty argument or a running talk did not get as
    // far as the engine.
    EXPECT_EQ(command("count KV_StartVoiceTalk"), 2);
    // The engine refuses: no talk is held.
    ASSERT_EQ(command("fail KV_StartVoiceTalk 1005"), 0);
    EXPECT_EQ(mainWindow.ZVA_StartVoiceTalk("rtsp://d/talk", "a", "p", "q", 1), -1);
    EXPECT_EQ(GetPluginLastError(), 1005);
    EXPECT_EQ(mainWindow.GetTalkHandle(), -1);
    // A talk that breaks reaches the page as an engine message without a pane; the handle stays
    // until the page stops the talk.
    ASSERT_TRUE(GetPluginEnv().AddControl(&mainWindow));
    // The callback is registered without a user pointer, so the window is found through the
    // environment, where AddControl has just entered it. Both registrations are undone below
    // before the main window is destroyed.
    engine().SetMessageHandler(PluginEngineMessageCallback, nullptr);
    ASSERT_EQ(mainWindow.ZVA_StartVoiceTalk("rtsp://d/talk", "a", "p", "q", 1), 0);
    const std::int32_t talk = mainWindow.GetTalkHandle();
    receiver.heard.clear();
    // The order is needed: the break is requested, the virtual clock moves on, "sync" lets the
    // engine finish, and pumpPending handles the message posted to the window. The record appears
    // only after that last step.
    ASSERT_EQ(command("break " + std::to_string(talk)), 0);
    ASSERT_EQ(command("advance 200"), 0);
    ASSERT_EQ(command("sync"), 0);
    plat::pumpPending();
    EXPECT_EQ(receiver.heard, (std::vector<mwtest::Heard>{valueEvent(EventKind::EngineMessage, KV_MSG_VOICE_TALK, -1, 0)}));
    EXPECT_EQ(mainWindow.GetTalkHandle(), talk);
    EXPECT_EQ(mainWindow.ZVA_StopVoiceTalk(), 0);
    engine().SetMessageHandler(nullptr, nullptr);
    GetPluginEnv().RemoveControl(&mainWindow);
    // A talk still running when the main window goes is stopped.
    ASSERT_EQ(mainWindow.ZVA_StartVoiceTalk("rtsp://d/talk", "a", "p", "q", 1), 0);
    mainWindow.Destroy();
    // This asks the engine instead of reading the window's handle, so it shows that the talk
    // itself has ended.
    EXPECT_EQ(command("jobs talk"), 0);
}

TEST_F(DevicesTest, FileAndFolderChoosers) {
    std::ofstream(file("a.jpg")) << "x";
    chooser_->answers.push_back(chose(file("a.jpg")));
    // The first argument picks the chooser: 1 for a file, 0 for a folder. The bare extension "jpg"
    // becomes "*.jpg" as both description and pattern, while a null extension gives "*.*" further
    // down. The file is created beforehand because the path is returned only if it exists.
    EXPECT_EQ(mainWindow.OpenFileBrowser(1, "jpg"), file("a.jpg"));
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].kind, plat::ChooserKind::OpenFile);
    ASSERT_EQ(chooser_->requests[0].filters.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].filters[0].description, "*.jpg");
    EXPECT_EQ(chooser_->requests[0].filters[0].pattern, "*.jpg");
    // A chosen file that does not exist gives nothing.
    chooser_->answers.push_back(chose(file("missing.jpg")));
    EXPECT_EQ(mainWindow.OpenFileBrowser(1, "jpg"), "");

    chooser_->answers.push_back(chose(folder_));
    EXPECT_EQ(mainWindow.OpenFileBrowser(0, nullptr), folder_);
    EXPECT_EQ(chooser_->requests.back().kind, plat::ChooserKind::Folder);
    EXPECT_EQ(chooser_->requests.back().title, "");
    // Cancelled.
    EXPECT_EQ(mainWindow.OpenFileBrowser(0, nullptr), "");
    EXPECT_EQ(mainWindow.OpenFileBrowser(1, nullptr), "");
    EXPECT_EQ(chooser_->requests.back().filters[0].pattern, "*.*");
}

TEST_F(DevicesTest, OpenDirectoryOpensOnlyFolders) {
    std::ofstream(file("run.sh")) << "#!/bin/sh\n";
    EXPECT_EQ(mainWindow.ZVA_OpenDirectory(nullptr), -1);
    EXPECT_EQ(mainWindow.ZVA_OpenDirectory(""), -1);
    EXPECT_EQ(mainWindow.ZVA_OpenDirectory(file("run.sh").c_str()), -1);
    EXPECT_EQ(mainWindow.ZVA_OpenDirectory(file("missing").c_str()), -1);
}

TEST_F(DevicesTest, EnciphersTheKeptText) {
    // Nothing kept yet: an empty text is enciphered.
    const std::string empty = mainWindow.ZVA_GetEncryptString();
    // Even an empty text gives a cipher that is not empty, so an empty result can stand for
    // failure, as at the end of this test.
    EXPECT_FALSE(empty.empty());
    ASSERT_EQ(mainWindow.ZVA_SetOriginalString("secret", false, ""), 0);
    const std::string cipher = mainWindow.ZVA_GetEncryptString();
    ASSERT_FALSE(cipher.empty());
    EXPECT_EQ(cipher.find("secret"), std::string::npos);
    // The flag tells which way the kept text goes. With false it is plain and the getter returns
    // the cipher; with true it is a cipher and the same getter returns the plain "secret". Reading
    // it twice shows that the text stays kept.
    ASSERT_EQ(mainWindow.ZVA_SetOriginalString(cipher.c_str(), true, ""), 0);
    EXPECT_EQ(mainWindow.ZVA_GetEncryptString(), "secret");
    EXPECT_EQ(mainWindow.ZVA_GetEncryptString(), "secret");
    EXPECT_EQ(command("count KV_GetNetworkInfo"), 2);
    // The engine refuses: no text.
    ASSERT_EQ(command("fail KV_Encrypt 1002"), 0);
    EXPECT_EQ(mainWindow.ZVA_GetEncryptString(), "");
    EXPECT_EQ(GetPluginLastError(), 1002);
}

// A page once could make the control write a device's answer over any file (~/.profile,
// ~/.config/autostart) and send any file it could name to a device. Names the page gives are taken
// only inside the settings' local folders or where the user picked them in a chooser.
TEST_F(DevicesTest, TransferNamesOutsidePickedAndLocalFoldersAreRefused) {
    // This folder lies inside the home but in no local folder, so being under the home is not
    // enough for a name to be taken.
    const std::string outside = home_ + "/elsewhere";
    fs::create_directories(outside);
    std::ofstream(outside + "/id_rsa") << "secret";
    std::ofstream(home_ + "/.profile") << "profile";
    // All three links sit inside folder_, so comparing path texts would accept them; the targets
    // have to be resolved. They lead to a folder, an existing file and a file not there yet.
    // Writing through the last would create outside/planted, which is checked below.
    fs::create_symlink(outside, folder_ + "/linked-out");
    fs::create_symlink(outside + "/id_rsa", folder_ + "/key-link");
    fs::create_symlink(outside + "/planted", folder_ + "/dangling");
    const std::string refused[] = {
        home_ + "/.profile",
        home_ + "/.config/autostart/x.desktop",
        outside + "/id_rsa",
        "/etc/passwd",
        folder_ + "/../../../.profile",
        folder_ + "/linked-out/id_rsa",
        folder_ + "/key-link",
        folder_ + "/dangling",
        folder_ + "/no/such/level/x.txt",
    };
    // The folder is made so that x.desktop is refused for its place and not because its parent is
    // missing.
    fs::create_directories(home_ + "/.config/autostart");
    for (const std::string& name : refused) {
        // The call passed as an argument runs before the lambda body, so the last error read here
        // is that call's own. Clearing it at the end prepares the next call.
        const auto expectRefused = [&](std::int32_t result, const char* method) {
            EXPECT_EQ(result, -1) << method << " " << name;
            EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << method << " " << name;
            SetPluginLastError(0);
        };
        SetPluginLastError(0);
        expectRefused(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", name.c_str(), 0), "log export");
        expectRefused(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", name.c_str(), 0), "config export");
        expectRefused(mainWindow.ZVA_ImportDeviceConfig("http://d/config", "", name.c_str(), 0), "import");
        expectRefused(mainWindow.ZVA_UploadFile("http://d/upload", "", name.c_str(), "", 0), "upload");
    }
    for (const char* call : {"count KV_ExportDeviceLog", "count KV_ExportDeviceConfig", "count KV_ImportDeviceConfig",
                             "count KV_Upload"}) {
        EXPECT_EQ(command(call), 0) << call;
    }
    EXPECT_EQ(readFile(home_ + "/.profile"), "profile");
    EXPECT_FALSE(fs::exists(home_ + "/.config/autostart/x.desktop"));
    EXPECT_FALSE(fs::exists(outside + "/planted"));
    EXPECT_TRUE(chooser_->requests.empty());

    // Inside the local folders, names the page gives are taken.
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", file("config.xls").c_str(), 0), 0);
    // The upload sends the file exported just above, and its result is a handle, so 0 or more
    // means success.
    EXPECT_EQ(mainWindow.ZVA_UploadFile("http://d/upload", "", file("config.xls").c_str(), "", 0) >= 0, true);
    // A file the user picked in the open chooser may be sent, and only that one.
    chooser_->answers.push_back(chose(outside + "/id_rsa"));
    ASSERT_EQ(mainWindow.OpenFileBrowser(1, nullptr), outside + "/id_rsa");
    EXPECT_GE(mainWindow.ZVA_UploadFile("http://d/upload", "", (outside + "/id_rsa").c_str(), "", 0), 0);
    std::ofstream(outside + "/other") << "other";
    SetPluginLastError(0);
    // Picking a file does not open its folder: id_rsa was taken, its neighbour is refused. This
    // has to come before the folder pick below, which widens what is accepted under outside.
    EXPECT_EQ(mainWindow.ZVA_UploadFile("http://d/upload", "", (outside + "/other").c_str(), "", 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // A folder the user picked takes new files below it.
    chooser_->answers.push_back(chose(outside));
    ASSERT_EQ(mainWindow.OpenFileBrowser(0, nullptr), outside);
    EXPECT_EQ(mainWindow.ZVA_ExportDeviceLog("<LogSearch/>", (outside + "/log.txt").c_str(), 0), 0);
    EXPECT_TRUE(fs::exists(outside + "/log.txt"));
    // An empty name still asks the user.
    chooser_->requests.clear();
    EXPECT_EQ(mainWindow.ZVA_ImportDeviceConfig("http://d/config", "", "", 0), 1);
    EXPECT_EQ(chooser_->requests.size(), 1u);
}

// The page sets the local folders itself (SetLocalConfig): once it could set one to "/" and then
// name any file. A local folder counts only inside the home, below a level that is no dot-folder.
TEST_F(DevicesTest, LocalFoldersThePageSetsCountOnlyInsideTheHome) {
    // The configuration belongs to the environment and outlives this test, so its text is saved
    // here and put back at the end.
    CLocalConfig& config = GetPluginEnv().GetLocalConfig();
    const std::string saved = config.GetLocalConfig();
    const std::string elsewhere = home_ + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(home_ + "/.config/autostart");
    fs::create_directories(home_ + "/Exports");
    // By its text this path is inside the home, but it resolves to "/".
    fs::create_directory_symlink("/", home_ + "/to-root");
    // The folder goes into the XML unescaped, so it must not contain characters such as & or <.
    // Setting succeeds even for "/": a folder that does not count is turned down when a name is
    // used, not when it is set.
    const auto setDownloadPath = [&](const std::string& folder) {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><LocalConfigInfo><DownloadPath>" + folder +
                                "</DownloadPath></LocalConfigInfo>";
        ASSERT_EQ(config.SetLocalConfig(xml.c_str()), 0);
    };
    // In the to-root row, with a home of /tmp/u, the name is /tmp/u/to-root/tmp/u/elsewhere/a.bin,
    // which the link turns into /tmp/u/elsewhere/a.bin. "/tmp" is refused because it lies above
    // the home, and the home itself does not count either.
    struct Case {
        std::string folder;
        std::string name;
        bool taken;
    } cases[] = {
        {"/", elsewhere + "/a.bin", false},
        {home_, elsewhere + "/a.bin", false},
        {home_ + "/.config", home_ + "/.config/autostart/x.desktop", false},
        {home_ + "/to-root", home_ + "/to-root" + elsewhere + "/a.bin", false},
        {"/tmp", elsewhere + "/a.bin", false},
        {home_ + "/Exports", home_ + "/Exports/a.bin", true},
    };
    // Four rows share elsewhere/a.bin, which works because none of them may create it. The
    // accepted row must stay last, since the check after the loop expects Exports to be the folder
    // still set.
    for (const Case& c : cases) {
        setDownloadPath(c.folder);
        SetPluginLastError(0);
        const std::int32_t result = mainWindow.ZVA_ExportDeviceConfig("http://d/config", "", c.name.c_str(), 0);
        EXPECT_EQ(result, c.taken ? 0 : -1) << c.folder;
        EXPECT_EQ(GetPluginLastError(), c.taken ? 0 : PLUGIN_ERROR_BAD_ARGUMENT) << c.folder;
        EXPECT_EQ(fs::exists(c.name), c.taken) << c.folder;
    }
    // The stored document keeps what the page set.
    EXPECT_NE(config.GetXml().find("<DownloadPath>" + home_ + "/Exports</DownloadPath>"), std::string::npos);
    // SetUp derives folder_ from the download path, so without this a later test in the same
    // process would work in home_/Exports/exports.
    ASSERT_EQ(config.SetLocalConfig(saved.c_str()), 0);
    // The link lies outside folder_, so TearDown does not remove it. If it stayed, creating it
    // again in the same home would throw.
    fs::remove(home_ + "/to-root");
}

}  // namespace

// The playback, transfer and device methods reach the main window's commands: arguments in order,
// results and last errors as the commands give them (this program runs without an engine).
#include "config/last_error.h"
#include "control_test_support.h"
#include "platform/chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Stands in for the system's file dialogs: it records each request and gives the prepared answer
// once.
class OneAnswerChooser : public plat::ChooserProvider {
public:
    plat::ChooserResult choose(const plat::ChooserRequest& request) override {
        requests.push_back(request);
        plat::ChooserResult result = answer;
        // After one use the answer falls back to cancelled, so a test has to set it again for each
        // choice that should succeed.
        answer = plat::ChooserResult::cancelled();
        return result;
    }
    plat::ChooserResult answer;
    std::vector<plat::ChooserRequest> requests;
};

class PlaybackMethodsTest : public ControlTest {};

TEST_F(PlaybackMethodsTest, ResultsAndLastErrorsOfTheCommands) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    const struct {
        const char* name;
        std::vector<Variant> args;
        Variant result;
        // Tells apart refusals that all return -1: a bad argument such as pane 64 or the target
        // "../escape", and a wrong state such as stopping a voice talk that was never started.
        std::int32_t lastError;
    } cases[] = {
        {"ZVA_Stop", {Variant(std::int32_t(64))}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_Pasue", {Variant(std::int32_t(0))}, Variant(std::int32_t(-1)), PLUGIN_ERROR_WRONG_STATE},
        {"ZVA_JPEGCapture", {Variant(std::int32_t(0)), Variant("shot")}, Variant(std::int32_t(-1)),
         PLUGIN_ERROR_WRONG_STATE},
        {"ZVA_StartDownload", {Variant("http://d/x"), Variant(""), Variant("../escape"), Variant("")},
         Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_StartDownloadEx", {Variant("http://d/x"), Variant(""), Variant("/tmp/escape"), Variant(""), Variant("")},
         Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_StopVoiceTalk", {}, Variant(std::int32_t(-1)), PLUGIN_ERROR_WRONG_STATE},
        {"ZVA_StartVoiceTalk", {Variant(""), Variant("a"), Variant("p"), Variant(""), Variant(std::int32_t(0))},
         Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_ExportDeviceConfig", {Variant(""), Variant(""), Variant("/x/y"), Variant(std::int32_t(0))},
         Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_GetEncryptString", {}, Variant(""), PLUGIN_ERROR_NO_ENGINE},
    };
    for (const auto& item : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.result) << item.name;
        EXPECT_EQ(GetPluginLastError(), item.lastError) << item.name;
    }
    // Stopping with no upgrade running counts as success, unlike ZVA_StopVoiceTalk above.
    EXPECT_EQ(hosted.call("ZVA_StopUpgrade"), Variant(std::int32_t(0)));
    EXPECT_EQ(hosted.call("ZVA_OpenDirectory", {Variant("")}), Variant(std::int32_t(-1)));
    // The refused download must not have created its target, so the refusal has to come before any
    // file is opened.
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape"));
}

TEST_F(PlaybackMethodsTest, ChoosersAnswerWithThePath) {
    // Shared ownership lets the test read the requests and change the answer while the provider is
    // installed.
    auto chooser = std::make_shared<OneAnswerChooser>();
    plat::setChooserProvider(chooser);
    HostedControl hosted;
    // No answer has been prepared yet, so the method returns an empty path. The argument 1 asks
    // for a file, and 0 further down asks for a folder.
    EXPECT_EQ(hosted.call("ZVA_ChangeSaveFilePath", {Variant(std::int32_t(1))}), Variant(""));
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].kind, plat::ChooserKind::OpenFile);
    EXPECT_EQ(chooser->requests[0].filters.at(0).pattern, "*.*");

    const std::string picture = TestHome() + "/chosen.jpg";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the method sees its path.
    std::ofstream(picture) << "x";
    chooser->answer.chosen = true;
    chooser->answer.path = picture;
    // The extension "jpg" turns into the filter pattern "*.jpg", and the chosen path comes back
    // unchanged.
    EXPECT_EQ(hosted.call("ZVA_OpenFileBrowser", {Variant(std::int32_t(1)), Variant("jpg")}), Variant(picture));
    EXPECT_EQ(chooser->requests.back().filters.at(0).pattern, "*.jpg");
    // The prepared answer was used up by the call above, so this one is cancelled and gives an
    // empty path.
    EXPECT_EQ(hosted.call("ZVA_ChangeSaveFilePath", {Variant(std::int32_t(0))}), Variant(""));
    EXPECT_EQ(chooser->requests.back().kind, plat::ChooserKind::Folder);
    // The provider is global to the platform layer; left in place, it would answer the choosers of
    // later tests.
    plat::resetChooserProvider();
    std::filesystem::remove(picture);
}

}  // namespace

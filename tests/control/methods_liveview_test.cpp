// The live view methods by channel reach the main window's live view: the device data, results
// and last errors as the commands give them, and the two reports of the all-pane commands (this
// program runs without an engine, so every start is refused with 600).
#include "config/last_error.h"
#include "control_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class LiveViewMethodsTest : public ControlTest {};

constexpr std::int32_t kGetAllWndInfo = 2;

TEST_F(LiveViewMethodsTest, ResultsAndLastErrorsOfTheCommands) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    // The call has no result, so the channel count read from the main window is what proves the
    // document arrived.
    EXPECT_EQ(hosted.call("SetServerInfo", {Variant("<?xml version=\"1.0\"?><ServerInfo><IP>d</IP><RTSPPort>554"
                                                    "</RTSPPort><TotalChannelNum>10</TotalChannelNum></ServerInfo>")}),
              Variant());
    EXPECT_EQ(hosted.control().MainWindow().GetTotalChannels(), 10);
    // The two StartRealPlay rows show the order of the checks: 64 as second argument is a bad
    // argument, while 0 passes and only then meets the missing engine. SetVolume answers 0
    // although it sets an error, and ZVA_DisableZoom has no result, so result and error are listed
    // separately.
    const struct {
        const char* name;
        std::vector<Variant> args;
        Variant result;
        std::int32_t lastError;
    } cases[] = {
        {"StartRealPlay", {Variant(std::int32_t(1)), Variant(std::int32_t(64))}, Variant(std::int32_t(-1)),
         PLUGIN_ERROR_BAD_ARGUMENT},
        {"StartRealPlay", {Variant(std::int32_t(1)), Variant(std::int32_t(0))}, Variant(std::int32_t(-1)),
         PLUGIN_ERROR_NO_ENGINE},
        {"StopRealPlay", {Variant(std::int32_t(3))}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"OpenSound", {Variant(std::int32_t(3))}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"SetVolume", {Variant(std::int32_t(3)), Variant(std::int32_t(20))}, Variant(std::int32_t(0)),
         PLUGIN_ERROR_BAD_ARGUMENT},
        {"CloseSound", {}, Variant(std::int32_t(-1)), PLUGIN_ERROR_NO_ENGINE},
        {"ZVA_CloseSound", {}, Variant(std::int32_t(-1)), PLUGIN_ERROR_NO_ENGINE},
        {"ZVA_EnableZoom", {Variant(std::int32_t(64)), Variant(std::int32_t(0))}, Variant(std::int32_t(-1)),
         PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_DisableZoom", {Variant(std::int32_t(-1))}, Variant(), PLUGIN_ERROR_BAD_ARGUMENT},
    };
    for (const auto& item : cases) {
        // Without the reset, a row that sets no error would be compared with the error left by the
        // row before it.
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.result) << item.name;
        EXPECT_EQ(GetPluginLastError(), item.lastError) << item.name;
    }
}

TEST_F(LiveViewMethodsTest, AllPaneCommandsReport) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    const struct {
        const char* name;
        // The exact number of reports counts, so one too many fails just as one too few does.
        std::size_t reports;
    } cases[] = {{"StartRealPlayAll", 2}, {"StopRealPlayAll", 1}, {"StartRecordAll", 1}, {"StopRecordAll", 1},
                 {"Nextpage", 2},         {"Frontpage", 2}};
    for (const auto& item : cases) {
        // The rows share one control and its sink; clearing keeps each count to the events of a
        // single command.
        hosted.sink().events.clear();
        EXPECT_EQ(hosted.call(item.name), Variant()) << item.name;
        // Counts by event id alone, so other events a command may raise do not disturb the number.
        const auto reports = std::count_if(hosted.sink().events.begin(), hosted.sink().events.end(),
                                           [](const RecordedEvent& e) { return e.id == kGetAllWndInfo; });
        // count_if gives a signed count; the cast avoids comparing it with the unsigned expected
        // number.
        EXPECT_EQ(static_cast<std::size_t>(reports), item.reports) << item.name;
    }
}

}  // namespace

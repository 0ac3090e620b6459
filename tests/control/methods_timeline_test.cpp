#include "config/last_error.h"
#include "control_test_support.h"
#include "platform/input.h"
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string searchResult(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CMSearchResult><matchList>" + items +
           "</matchList></CMSearchResult>";
}

std::string item(const char* start, const char* end, const char* descriptor = "recordType.meta.std-cgi.com/timing") {
    return std::string("<searchMatchItem><timeSpan><startTime>") + start + "</startTime><endTime>" + end +
           "</endTime></timeSpan><metadataMatches><metadataDescriptor>" + descriptor +
           "</metadataDescriptor></metadataMatches></searchMatchItem>";
}

class TimelineMethodsTest : public ControlTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The spans row 0 of the bar shows.
    std::size_t shown() { return hosted_.control().Timeline().Rows().at(0).Spans().size(); }
    Variant add(const std::string& document, std::int32_t wnd) {
        return hosted_.call("AddFileList", {Variant(document), Variant(wnd)});
    }

    HostedControl hosted_{Params{{"activextype", "3"}}, 700, 53};
};

TEST_F(TimelineMethodsTest, CreationGivesRowZeroSpanTypeSevenAndTheKindColours) {
    ASSERT_TRUE(hosted_.created());
    CPlayBarTimeCtrl_Base& bar = hosted_.control().Timeline();
    ASSERT_EQ(bar.Rows().size(), 1u);
    EXPECT_EQ(bar.Rows()[0].Id(), 0);
    EXPECT_EQ(bar.GetSpantype(), 7);
    EXPECT_EQ(bar.Scale().tickWidth, 58);
    EXPECT_EQ(bar.KindColor(1), 0xEC7D63u);
    EXPECT_EQ(bar.KindColor(2), 0x7E47F8u);
    EXPECT_EQ(bar.KindColor(3), 0x9BB851u);
    EXPECT_EQ(bar.KindColor(4), 0x05C7F7u);
    EXPECT_EQ(bar.KindColor(9), 0x0000FFu);
}

TEST_F(TimelineMethodsTest, ListsPerWindowAndWhatTheBarShows) {
    const std::string one = searchResult(item("2014-02-17T08:00:00Z", "2014-02-17T09:00:00Z"));
    // Two calls for window 2 leave two spans there, and the bar shows both.
    EXPECT_EQ(add(one, 2), Variant(true));
    EXPECT_EQ(add(one, 2), Variant(true));
    EXPECT_EQ(hosted_.control().FileList(2).size(), 2u);
    EXPECT_EQ(shown(), 2u);
    // Window 3 is shown when its list is added, whatever window is selected.
    EXPECT_EQ(add(searchResult(item("2014-02-17T10:00:00Z", "2014-02-17T11:00:00Z")), 3), Variant(true));
    EXPECT_EQ(shown(), 1u);
    // repaint shows the selected window's list: window 0 is empty, so the bar is cleared.
    hosted_.call("repaint");
    EXPECT_EQ(shown(), 0u);
    hosted_.control().SetSelWnd(2);
    hosted_.call("repaint");
    EXPECT_EQ(shown(), 2u);
    // Clearing window 2 leaves the bar alone until the next repaint.
    hosted_.call("clearWndFileList", {Variant(std::int32_t(2))});
    EXPECT_TRUE(hosted_.control().FileList(2).empty());
    EXPECT_EQ(shown(), 2u);
    hosted_.call("repaint");
    EXPECT_EQ(shown(), 0u);
    // A result without items for an empty window is false.
    EXPECT_EQ(add(searchResult(""), 5), Variant(false));
}

TEST_F(TimelineMethodsTest, RefusedCallsLoseNothing) {
    const std::string good = searchResult(item("2014-02-17T08:00:00Z", "2014-02-17T09:00:00Z"));
    ASSERT_EQ(add(good, 4), Variant(true));
    const struct {
        const char* what;
        std::string document;
        std::int32_t wnd;
        Variant result;
        std::int32_t error;
        std::size_t spans;  // in window 4 afterwards
    } cases[] = {
        // A document that cannot be read adds nothing; the result says the window has spans.
        {"not XML", "<<<", 4, Variant(true), PLUGIN_ERROR_XML_PARSE, 1},
        {"no search result", "<other/>", 4, Variant(true), PLUGIN_ERROR_XML_ELEMENT, 1},
        // An item with a bad time refuses the call; the items before it are kept and shown.
        {"bad time", searchResult(item("2014-02-17T10:00:00Z", "2014-02-17T11:00:00Z") + item("soon", "later")), 4,
         Variant(false), PLUGIN_ERROR_BAD_ARGUMENT, 2},
        // Windows outside 0..15 are refused.
        {"window 16", good, 16, Variant(false), PLUGIN_ERROR_BAD_ARGUMENT, 2},
        {"window -1", good, -1, Variant(false), PLUGIN_ERROR_BAD_ARGUMENT, 2},
    };
    for (const auto& c : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(add(c.document, c.wnd), c.result) << c.what;
        EXPECT_EQ(GetPluginLastError(), c.error) << c.what;
        EXPECT_EQ(hosted_.control().FileList(4).size(), c.spans) << c.what;
    }
    EXPECT_EQ(shown(), 2u);
    SetPluginLastError(0);
    hosted_.call("clearWndFileList", {Variant(std::int32_t(16))});
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
}

TEST_F(TimelineMethodsTest, MidlineSpanTypeAndMouseState) {
    hosted_.call("setMidLineTime", {Variant("2014-02-17T08:26:19Z")});
    EXPECT_EQ(hosted_.call("GetPlayBackTime"), Variant("2014-02-17 08:26:19"));
    hosted_.call("setMidLineTime", {Variant("2014-02-17 09:00:00")});
    EXPECT_EQ(hosted_.call("GetPlayBackTime"), Variant("2014-02-17 09:00:00"));
    for (const char* refused : {"not a time", "1970-01-01 00:00:00", "2040-01-01 00:00:00", ""}) {
        SetPluginLastError(0);
        hosted_.call("setMidLineTime", {Variant(refused)});
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << refused;
        EXPECT_EQ(hosted_.call("GetPlayBackTime"), Variant("2014-02-17 09:00:00")) << refused;
    }
    SetPluginLastError(0);
    hosted_.call("SetSpantype", {Variant(std::int32_t(13))});
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(hosted_.control().Timeline().GetSpantype(), 7);
    hosted_.call("SetSpantype", {Variant(std::int32_t(12))});
    EXPECT_EQ(hosted_.control().Timeline().GetSpantype(), 12);

    EXPECT_EQ(hosted_.call("GetMouseDown"), Variant(false));
    plat::injectMouseDown(plat::MouseButton::Left, {100, 30});
    plat::pumpPending();
    EXPECT_EQ(hosted_.call("GetMouseDown"), Variant(true));
    SetPluginLastError(0);
    hosted_.call("setMidLineTime", {Variant("2014-02-17 10:00:00")});
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    plat::injectMouseUp(plat::MouseButton::Left, {100, 30});
    plat::pumpPending();
    EXPECT_EQ(hosted_.call("GetMouseDown"), Variant(false));
    // The click moved the midline 250 pixels earlier (span type 12: 300 s per 116 pixels) and
    // the page heard the new time.
    ASSERT_FALSE(hosted_.sink().events.empty());
    EXPECT_EQ(hosted_.sink().events.back().id, EVENT_GetMovePlaybackTime);
    EXPECT_EQ(hosted_.sink().events.back().args.at(0), hosted_.call("GetPlayBackTime"));
    EXPECT_EQ(hosted_.call("GetPlayBackTime"), Variant("2014-02-17 08:49:13"));
}

}  // namespace

/*
 * Checks CPluginEnv through its public calls: routing engine messages to listed controls,
 * user-agent tests, the module folder, the page's Information document and the last error. The
 * routing tests add FakeControl objects, send a handle and a kind, and compare the posts each fake
 * recorded. The other tests set a value and read it back, often from a table with one row per
 * rule. The last error lives outside the environment object, so the fixture zeroes it before each
 * test.
 */
#include "config/plugin_env.h"

#include "config/last_error.h"
#include "config_test_support.h"
#include "xml/xml_node.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <map>

namespace {

using configtest::TemporaryFolder;

// A control as the router sees it: panes with play handles, a talk handle, and the posts it got.
class FakeControl : public EngineMessageTarget {
public:
    // Equality over all three fields lets a test compare whole lists of posts, so an extra,
    // missing or reordered post fails as well as a wrong value.
    struct Post {
        std::uint32_t message;
        plat::WPARAM wParam;
        plat::LPARAM lParam;
        friend bool operator==(const Post&, const Post&) = default;
    };
    int paneIndexOfPlayHandle(std::int32_t handle) const override {
        // Pane 0 is a real pane, so a handle that is not in the map has to answer -1.
        const auto found = panes.find(handle);
        return found == panes.end() ? -1 : found->second;
    }
    std::int32_t voiceTalkHandle() const override { return talk; }
    bool postToMainWindow(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        posts.push_back({message, wParam, lParam});
        return true;
    }
    std::map<std::int32_t, int> panes;  // play handle -> pane index
    // -1 matches none of the handles the tests send, so a control without a talk is never picked
    // for a talk message.
    std::int32_t talk = -1;
    std::vector<Post> posts;
};

class PluginEnvTest : public ::testing::Test {
protected:
    // googletest builds a new fixture, and with it a new env_, for each test, but the last error
    // is reached through free functions and would carry over from the test before.
    void SetUp() override { SetPluginLastError(0); }
    CPluginEnv env_;
};

TEST_F(PluginEnvTest, ControlsJoinAndLeaveTheList) {
    FakeControl a, b;
    EXPECT_FALSE(env_.AddControl(nullptr));
    EXPECT_TRUE(env_.AddControl(&a));
    EXPECT_TRUE(env_.AddControl(&b));
    EXPECT_FALSE(env_.RemoveControl(nullptr));
    EXPECT_TRUE(env_.RemoveControl(&a));
    // The first removal took the control out, so a second one finds nothing and answers false, as
    // null does.
    EXPECT_FALSE(env_.RemoveControl(&a));
    EXPECT_TRUE(env_.RemoveControl(&b));
}

TEST_F(PluginEnvTest, EngineMessagesReachTheControlThatOwnsTheHandle) {
    FakeControl first, second;
    first.panes = {{10, 0}, {11, 5}};
    second.panes = {{20, 63}, {11, 2}};  // handle 11 is the first control's: it comes first
    second.talk = 7;
    ASSERT_TRUE(env_.AddControl(&first));
    ASSERT_TRUE(env_.AddControl(&second));
    // One message and where it must land. For {11, 6}, first maps handle 11 to pane 5, so first
    // gets one post with wParam 6 and lParam 5, and second gets none although it also knows 11.
    // Kind 3 is looked up among the talk handles, the other kinds here among the play handles. A
    // null target means result -1 and no post at all.
    struct Case {
        std::int32_t handle, kind;
        int result;
        FakeControl* target;
        plat::LPARAM pane;
    } cases[] = {
        {10, 1, 0, &first, 0},  {11, 6, 0, &first, 5}, {20, 4, 0, &second, 63},
        {7, 3, 0, &second, -1},  // voice talk: found by talk handle, pane -1
        {10, 3, -1, nullptr, 0},  // a talk message for a play handle finds no talk
        {7, 1, -1, nullptr, 0},  // a talk handle is no play handle
        {99, 2, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Each row must see only its own posts, since whole lists are compared below.
        first.posts.clear();
        second.posts.clear();
        EXPECT_EQ(env_.DispatchEngineMessage(c.handle, c.kind), c.result) << c.handle << "/" << c.kind;
        const std::vector<FakeControl::Post> expected{
            {WM_PLUGIN_ENGINE_MESSAGE, plat::WPARAM(c.kind), c.pane}};
        EXPECT_EQ(first.posts, c.target == &first ? expected : std::vector<FakeControl::Post>{});
        EXPECT_EQ(second.posts, c.target == &second ? expected : std::vector<FakeControl::Post>{});
    }
    // The rows above use the constant on the expected side, so they would still pass if its value
    // changed; the literal pins it.
    EXPECT_EQ(WM_PLUGIN_ENGINE_MESSAGE, 1225u);
    ASSERT_TRUE(env_.RemoveControl(&first));
    first.posts.clear();
    // With first gone, handle 11 falls through to second, which shows it in pane 2.
    EXPECT_EQ(env_.DispatchEngineMessage(11, 1), 0);
    EXPECT_TRUE(first.posts.empty());
    EXPECT_EQ(second.posts.back().lParam, 2);
    // The fakes are locals and die before env_, so the list must not keep their addresses.
    env_.RemoveControl(&second);
}

TEST_F(PluginEnvTest, BrowserTestsArePlainSubstringSearches) {
    // The first row contains both Chrome and Safari and must count as Chrome only, so the Safari
    // test has to rule out Chrome. The lower-case row matches nothing because the searches respect
    // case. IsIE is expected to be true whatever the agent says.
    struct Case {
        const char* agent;
        bool safari, chrome, firefox;
    } cases[] = {
        {"Mozilla/5.0 AppleWebKit Chrome/120 Safari/537", false, true, false},
        {"Mozilla/5.0 AppleWebKit Version/17 Safari/605", true, false, false},
        {"Mozilla/5.0 Gecko/20100101 Firefox/121", false, false, true},
        {"chrome safari firefox", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        env_.SetUserAgent(c.agent);
        EXPECT_TRUE(env_.IsIE());
        EXPECT_EQ(env_.IsSafari(), c.safari) << c.agent;
        EXPECT_EQ(env_.IsChrome(), c.chrome) << c.agent;
        EXPECT_EQ(env_.IsFirefox(), c.firefox) << c.agent;
    }
    env_.SetUserAgent(nullptr);
    EXPECT_FALSE(env_.IsChrome());
}

TEST_F(PluginEnvTest, ModuleFolderIsTheFolderOfTheFileHoldingTheCode) {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length. The code
    // under test is linked into this program, which makes the program's own file the one that
    // holds it; for /a/b/test the folder is /a/b.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string program(self, std::size_t(n));
    EXPECT_EQ(env_.GetModuleFolder(), program.substr(0, program.rfind('/')));
    // A folder set by hand takes the place of the one found from the program file.
    env_.SetModuleFolder("/opt/zelvane");
    EXPECT_EQ(env_.GetModuleFolder(), "/opt/zelvane");
}

TEST_F(PluginEnvTest, SpecialInfoReadsThePagesInformation) {
    // The result and the last error are separate: a wrong kind or a missing Information element
    // gives -1 but leaves the error at 0, text that does not parse sets 22, and null or empty text
    // sets 5. The device type is 1 for dvr, 2 for ipc and 0 for other text. Element names ignore
    // case, but the type's text does not, so IPC gives 0.
    struct Case {
        const char* what;
        const char* xml;
        int kind;
        int result;
        int lastError;
        bool hasWebVersion;
        int deviceType;
        bool hasPlayWndType;
        int playWndType;
    } cases[] = {
        {"only PlayWndType", "<Information><PlayWndType>2</PlayWndType></Information>", 0, 0, 0, false, 0, true, 2},
        {"PlayWndType 4 ignored", "<Information><PlayWndType>4</PlayWndType></Information>", 0, 0, 0, false, 0, false, 0},
        {"PlayWndType -1 ignored", "<Information><PlayWndType>-1</PlayWndType></Information>", 0, 0, 0, false, 0, false, 0},
        {"dvr", "<?xml version=\"1.0\"?><Information><WebVersion><Type>dvr</Type><Version>V4.0</Version>"
                "<Build>230101</Build></WebVersion></Information>",
         0, 0, 0, true, 1, false, 0},
        {"ipc", "<Information><WebVersion><Type>ipc</Type></WebVersion></Information>", 0, 0, 0, true, 2, false, 0},
        {"capitals", "<Information><WebVersion><Type>IPC</Type></WebVersion></Information>", 0, 0, 0, true, 0, false, 0},
        {"element names ignore case", "<information><webversion><type>dvr</type></webversion></information>", 0, 0,
         0, true, 1, false, 0},
        {"no Information", "<Other><PlayWndType>2</PlayWndType></Other>", 0, -1, 0, false, 0, false, 0},
        {"kind 1", "<Information><PlayWndType>2</PlayWndType></Information>", 1, -1, 0, false, 0, false, 0},
        {"does not parse", "<Information></Other>", 0, -1, 22, false, 0, false, 0},
        {"no text", nullptr, 0, -1, 5, false, 0, false, 0},
        {"empty text", "", 0, -1, 5, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Values from an earlier document stay in the object, so each row needs a new one; the
        // last error is outside it and is reset by hand.
        CPluginEnv env;
        SetPluginLastError(0);
        EXPECT_EQ(env.SetSpecialInfo(c.xml, c.kind), c.result) << c.what;
        EXPECT_EQ(GetPluginLastError(), c.lastError) << c.what;
        // An ASSERT, because the next check reads through this pointer and must not run on null.
        ASSERT_EQ(env.GetWebVersion() != nullptr, c.hasWebVersion) << c.what;
        if (c.hasWebVersion) {
            EXPECT_EQ(env.GetWebVersion()->iDeviceType, c.deviceType) << c.what;
        }
        EXPECT_EQ(env.HasPlayWndType(), c.hasPlayWndType) << c.what;
        EXPECT_EQ(env.GetPlayWndType(), c.playWndType) << c.what;
        EXPECT_FALSE(env.GetReservedFlag());
    }
}

TEST_F(PluginEnvTest, WebVersionTextsAreKeptAcrossCallsAndThePlayWndTypeStays) {
    ASSERT_EQ(env_.SetSpecialInfo("<Information><WebVersion><Type>dvr</Type><Version>V1</Version><Build>B1</Build>"
                                  "</WebVersion><PlayWndType>1</PlayWndType></Information>", 0), 0);
    // The second document has no Type or Build, so dvr and B1 stay, while V2 replaces V1. Its
    // PlayWndType 9 is ignored, which leaves the earlier 1 in place.
    ASSERT_EQ(env_.SetSpecialInfo("<Information><WebVersion><Version>V2</Version></WebVersion>"
                                  "<PlayWndType>9</PlayWndType></Information>", 0), 0);
    ASSERT_NE(env_.GetWebVersion(), nullptr);
    EXPECT_EQ(env_.GetWebVersion()->iDeviceType, 1);
    EXPECT_EQ(env_.GetWebVersion()->strVersion, "V2");
    EXPECT_EQ(env_.GetWebVersion()->strBuild, "B1");
    EXPECT_EQ(env_.GetPlayWndType(), 1);
    EXPECT_TRUE(env_.HasPlayWndType());
}

TEST_F(PluginEnvTest, GetSpecialInfoGivesThePluginVersionForKindZeroOnly) {
    TemporaryFolder folder;
    env_.SetModuleFolder(folder.path().c_str());
    EXPECT_EQ(env_.GetSpecialInfo(0), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Information><PluginVersion>"
                                      "<Version>0.0.0.0</Version></PluginVersion></Information>");
    EXPECT_EQ(env_.GetSpecialInfo(1), "");
}

TEST_F(PluginEnvTest, TheLastErrorKeepsTheMostRecentFailure) {
    EXPECT_EQ(env_.SetSpecialInfo("<broken></x>", 0), -1);
    EXPECT_EQ(GetPluginLastError(), 22);
    // Success does not clear the last error, so the 22 from the broken document is still there. An
    // Information element without children counts as success.
    EXPECT_EQ(env_.SetSpecialInfo("<Information/>", 0), 0);
    EXPECT_EQ(GetPluginLastError(), 22);
}

TEST_F(PluginEnvTest, WithoutAnEngineTheEngineRequestsFailWith600) {
    ASSERT_FALSE(env_.GetEngine().IsLoaded());
    // The empty text alone does not tell a caller why; the reason is in the last error.
    EXPECT_EQ(env_.GetIpcImportErrorInfo(), "");
    EXPECT_EQ(GetPluginLastError(), 600);
}

TEST_F(PluginEnvTest, TheEnvironmentOwnsTheSettingsOfTheUser) {
    EXPECT_EQ(env_.GetLocalConfig().GetFilePath(), configtest::IsolatedHomeFolder() + "/Parvex/localconfig.xml");
    // Both calls must give the same object, so the whole process shares one environment; env_ is a
    // separate one.
    EXPECT_EQ(&GetPluginEnv(), &GetPluginEnv());
}

}  // namespace

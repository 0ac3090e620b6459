/*
 * Drives a real host process over its standard input and output, one JSON text to a line, and
 * checks the answers, the events and the exit code. Most tests go through create and call, which
 * hand back the whole answer so that refusals can be checked as well as results. Lines that are
 * not proper requests go out through sendLine and readLine instead, because request writes its own
 * id and waits for it to come back. A refused request has ok false and an error text, while a
 * method that fails by itself still has ok true and reports through its result. Tests that check
 * the exit code end with finish, which closes the host's input.
 */
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

Json create(HostProcess& host, Json params = Json::object(), int width = 800, int height = 600) {
    return host.request(Json{{"op", "create"}, {"params", params}, {"width", width}, {"height", height}});
}

// Makes no check of its own. Method arguments go as a JSON array, so a single argument is written
// in braces too, as in {4}.
Json call(HostProcess& host, int control, const std::string& method, Json args = Json::array()) {
    return host.request(Json{{"op", "call"}, {"control", control}, {"method", method}, {"args", args}});
}

class HostStdioTest : public ::testing::Test {
protected:
    TempHome home_;
    HostProcess host_{home_, ModuleDirArguments()};
};

TEST_F(HostStdioTest, CreatesAControlCallsItAndHearsItsEvents) {
    ASSERT_TRUE(host_.running());
    const Json created = create(host_, {{"wndtype", "2"}, {"needborder", "1"}});
    ASSERT_TRUE(created.value("ok", false)) << created;
    // Control numbers start at 1 in a new host, which is why the tests below can write the number
    // out.
    EXPECT_EQ(created["control"], 1);
    // Arranging at creation selected pane 0.
    ASSERT_EQ(host_.events().size(), 1u);
    EXPECT_EQ(host_.events()[0]["event"], "GetSelectWndInfo");
    EXPECT_EQ(host_.events()[0]["control"], 1);
    const std::string document = host_.events()[0]["args"][0];
    EXPECT_NE(document.find("<RealPlayInfo><SelectWnd>0</SelectWnd>"), std::string::npos) << document;

    // Results keep their automation types.
    EXPECT_EQ(call(host_, 1, "ArrangeWindow", {4}), (Json{{"id", 2}, {"ok", true}, {"result", nullptr}}));
    EXPECT_EQ(host_.events().size(), 2u);
    EXPECT_EQ(call(host_, 1, "zva_setzerochaninfo", {1, 1, 99})["result"], 0);
    EXPECT_EQ(call(host_, 1, "ZVA_GetLastError")["result"], 5);
    EXPECT_EQ(call(host_, 1, "SetLocalConfig", {"<unclosed"})["result"], false);
    EXPECT_EQ(call(host_, 1, "GetFileVersion", {"a", "b"})["result"], "");
    // The text "3" is accepted as this argument, whereas the text "four" given to ArrangeWindow is
    // refused in the bad request test.
    EXPECT_EQ(call(host_, 1, "ZVA_SetPlayModeType", {"3"})["result"], 0);
    const std::string config = call(host_, 1, "ZVA_GetLocalConfig")["result"];
    EXPECT_NE(config.find("<LocalConfigInfo>"), std::string::npos);

    // Puts outside the range succeed but are clamped: -3 reads back as 0, and 99 as 15 in the
    // present arrangement. The get in capitals shows that property names ignore case.
    EXPECT_EQ(host_.request(Json{{"op", "put"}, {"control", 1}, {"property", "m_iSelWnd"}, {"value", -3}})["ok"], true);
    EXPECT_EQ(host_.request(Json{{"op", "get"}, {"control", 1}, {"property", "M_ISELWND"}})["value"], 0);
    host_.request(Json{{"op", "put"}, {"control", 1}, {"property", "m_iSelWnd"}, {"value", 99}});
    EXPECT_EQ(host_.request(Json{{"op", "get"}, {"control", 1}, {"property", "m_iSelWnd"}})["value"], 15);

    EXPECT_TRUE(host_.request(Json{{"op", "resize"}, {"control", 1}, {"width", 640}, {"height", 480}})["ok"]);
    EXPECT_TRUE(host_.request(Json{{"op", "pump"}, {"ms", 1000}})["ok"]);
    EXPECT_TRUE(host_.request(Json{{"op", "destroy"}, {"control", 1}})["ok"]);
    // The host must leave by itself with code 0 once its input is closed.
    EXPECT_EQ(host_.finish(), 0);
}

TEST_F(HostStdioTest, TwoControlsEachHearTheirOwnEvents) {
    ASSERT_EQ(create(host_)["control"], 1);
    ASSERT_EQ(create(host_, {{"wndtype", "3"}})["control"], 2);
    // Drops the events from creating the controls, so the one counted below can come only from
    // arranging.
    host_.events().clear();
    call(host_, 2, "ZVA_ArrangeWindow", {2});
    call(host_, 1, "ZVA_ArrangeWindow", {9});  // ignored: no event
    ASSERT_EQ(host_.events().size(), 1u);
    EXPECT_EQ(host_.events()[0]["control"], 2);
    EXPECT_EQ(host_.events()[0]["event"], "GetSelectWndInfo");
}

TEST_F(HostStdioTest, BadRequestsGetAnErrorAndTheHostAnswersTheNextLine) {
    ASSERT_EQ(create(host_)["control"], 1);
    // A cut off object, bare text, valid JSON that is no object, an object without an op, and
    // bytes that are not UTF-8. The last could not go through request, since dump throws on such
    // text.
    const std::string malformed[] = {"{\"id\":1,\"op\":", "garbage", "[1,2,3]", "\"text\"", "{\"id\":\"x\"}",
                                     std::string("{\"op\":\"call\",\"text\":\"\xff\xfe\"}")};
    for (const std::string& line : malformed) {
        // readLine takes whatever line comes next, so this relies on no event being on its way.
        host_.sendLine(line);
        // With exceptions off, an empty or unreadable line gives a discarded value, and the test
        // stops there if the host has died.
        const Json answer = Json::parse(host_.readLine(), nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << line;
        EXPECT_EQ(answer["ok"], false) << line;
        EXPECT_TRUE(answer["error"].is_string()) << line;
    }
    // These are all readable objects with one thing wrong: an unknown name, a missing member, a
    // wrong type or count, or a value out of range. The number 4294967296 is 2 to the power 32;
    // cut to 32 bits it would turn into 0, a valid looking pane, so it has to be refused.
    const Json bad[] = {
        {{"op", "launch"}},
        {{"op", "call"}, {"control", 1}, {"method", "NoSuchMethod"}},
        {{"op", "call"}, {"control", 1}, {"method", "ArrangeWindow"}, {"args", {1, 2}}},
        {{"op", "call"}, {"control", 1}, {"method", "ArrangeWindow"}, {"args", {"four"}}},
        {{"op", "call"}, {"control", 1}, {"method", "ArrangeWindow"}, {"args", {Json::array()}}},
        {{"op", "call"}, {"control", 1}, {"method", "ZVA_Stop"}, {"args", {4294967296LL}}},
        {{"op", "call"}, {"control", 1}, {"method", 5}},
        {{"op", "call"}, {"control", 1}, {"method", "ZVA_Stop"}, {"args", "1"}},
        {{"op", "call"}, {"control", 7}, {"method", "ZVA_Stop"}},
        {{"op", "call"}, {"control", "1"}, {"method", "ZVA_Stop"}},
        {{"op", "get"}, {"control", 1}, {"property", "m_iNoSuch"}},
        {{"op", "put"}, {"control", 1}, {"property", "m_iSelWnd"}},
        {{"op", "create"}, {"width", -5}},
        {{"op", "create"}, {"width", 1000000}},
        {{"op", "create"}, {"params", "wndtype=2"}},
        {{"op", "input"}, {"control", 1}, {"type", "teleport"}, {"x", 1}, {"y", 1}},
        {{"op", "input"}, {"control", 1}, {"type", "mousemove"}},
        {{"op", "input"}, {"control", 1}, {"type", "keydown"}, {"key", "NoSuchKey"}},
        {{"op", "pump"}, {"ms", -1}},
        {{"op", "resize"}, {"control", 1}, {"width", 10}},
        {{"op", "snapshot"}, {"control", 1}, {"path", home_.path() + "/no/such/folder/x.png"}},
        {{"op", "engine"}},
        {{"op", "frame"}, {"control", 1}},  // pictures travel only over the WebSocket
    };
    for (const Json& request : bad) {
        const Json answer = host_.request(request);
        EXPECT_EQ(answer["ok"], false) << request;
        EXPECT_TRUE(answer["error"].is_string()) << request;
    }
    // Pane indexes and channels out of range are the methods' own failures, not the protocol's.
    EXPECT_EQ(call(host_, 1, "ZVA_Stop", {64})["result"], -1);
    EXPECT_EQ(call(host_, 1, "StopRealPlay", {-7})["result"], -1);
    // A huge text argument is just a text.
    const std::string huge(4 << 20, 'x');
    EXPECT_EQ(call(host_, 1, "GetFileVersion", {huge, huge})["result"], "");
    EXPECT_EQ(call(host_, 1, "ZVA_SetTextOverlay", {huge})["result"], -1);

    EXPECT_TRUE(host_.request(Json{{"op", "destroy"}, {"control", 1}})["ok"]);
    EXPECT_EQ(host_.request(Json{{"op", "destroy"}, {"control", 1}})["error"], "no control 1");
    EXPECT_EQ(call(host_, 1, "ZVA_GetLastError")["error"], "no control 1");
    // Still serving.
    EXPECT_EQ(create(host_)["control"], 2);
    EXPECT_EQ(host_.finish(), 0);
}

// Requests nested thousands of levels deep once overflowed the host's stack; they get an error
// answer like any unreadable line, and a request at the bound is still served.
TEST_F(HostStdioTest, DeeplyNestedRequestsAreRefusedAndTheHostGoesOn) {
    ASSERT_EQ(create(host_)["control"], 1);
    // A depth of 2 gives [[]], so depth counts the arrays alone, without the object around them.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The depth sits in the id, in the creation parameters, in the method arguments, and last in
    // objects that are never closed.
    const std::string lines[] = {
        "{\"id\":" + nested(50000) + ",\"op\":\"pump\",\"ms\":0}",
        "{\"op\":\"create\",\"params\":{\"wndtype\":" + nested(50000) + "}}",
        "{\"op\":\"call\",\"control\":1,\"method\":\"ZVA_Stop\",\"args\":" + nested(50000) + "}",
        std::string(50000, '{'),
    };
    for (const std::string& line : lines) {
        host_.sendLine(line);
        const Json answer = Json::parse(host_.readLine(), nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << line.substr(0, 80);
        EXPECT_EQ(answer["ok"], false);
        // The line was refused before its id could be used, so the answer carries null. request
        // would pass over such an answer and go on waiting, hence the direct reading here.
        EXPECT_TRUE(answer["id"].is_null());
        EXPECT_TRUE(answer["error"].is_string());
    }
    // Sixty-four levels in all (the request object and 63 arrays) are within the bound: echoed.
    host_.sendLine("{\"id\":" + nested(63) + ",\"op\":\"pump\",\"ms\":0}");
    const Json echoed = Json::parse(host_.readLine());
    EXPECT_EQ(echoed["ok"], true);
    // dump writes no white space, so the echoed id can be compared with the text that was sent.
    EXPECT_EQ(echoed["id"].dump(), nested(63));
    // One array more makes 65 levels with the request object, the first depth to be refused.
    host_.sendLine("{\"id\":" + nested(64) + ",\"op\":\"pump\",\"ms\":0}");
    EXPECT_EQ(Json::parse(host_.readLine())["error"], "nested deeper than 64 levels");
    EXPECT_EQ(call(host_, 1, "ZVA_GetLastError")["ok"], true);
    EXPECT_EQ(host_.finish(), 0);
}

TEST_F(HostStdioTest, InputReachesTheControlAndSnapshotsWritePictures) {
    ASSERT_EQ(create(host_, {{"wndtype", "2"}}, 400, 300)["control"], 1);
    for (const char* type : {"mousemove", "lbuttondown", "lbuttonup", "lbuttondblclk", "rbuttonup"}) {
        const Json answer = host_.request(Json{{"op", "input"}, {"control", 1}, {"type", type}, {"x", 250}, {"y", 50}});
        EXPECT_EQ(answer["ok"], true) << type;
        EXPECT_EQ(answer["posted"], true) << type;
    }
    EXPECT_EQ(host_.request(Json{{"op", "input"}, {"control", 1}, {"type", "wheel"}, {"x", 5}, {"y", 5}, {"delta", -120}})["ok"],
              true);
    EXPECT_EQ(host_.request(Json{{"op", "input"}, {"control", 1}, {"type", "keydown"}, {"key", "Escape"}})["ok"], true);
    // Lets the host handle the posted input before the picture is taken.
    host_.settle();
    const std::string path = home_.path() + "/control.png";
    const Json answer = host_.request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}});
    ASSERT_EQ(answer["ok"], true) << answer;
    EXPECT_EQ(answer["width"], 400);
    EXPECT_EQ(answer["height"], 300);
    std::ifstream file(path, std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(file), {});
    // Stops here if the file is missing or too short to hold the eight byte PNG signature compared
    // next.
    ASSERT_GE(head.size(), 8u);
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(HostStdioTest, TheTimelineFormHasNoGrid) {
    ASSERT_EQ(create(host_, {{"activextype", "3"}}, 700, 53)["control"], 1);
    // No grid: nothing was arranged or selected.
    EXPECT_TRUE(host_.events().empty());
    EXPECT_EQ(call(host_, 1, "SetSpantype", {7})["result"], nullptr);
    const Json answer = host_.request(Json{{"op", "snapshot"}, {"control", 1}, {"path", home_.path() + "/bar.png"}});
    EXPECT_EQ(answer["width"], 700);
    EXPECT_EQ(answer["height"], 53);
}

TEST_F(HostStdioTest, EngineRequestsReachTheLoadedEngine) {
    // The engine does not know this text, yet the request itself succeeds: the engine's own number
    // is passed on as the result.
    const Json answer = host_.request(Json{{"op", "engine"}, {"text", "no-such-command"}});
    ASSERT_EQ(answer["ok"], true) << answer;
    EXPECT_TRUE(answer["result"].is_number_integer());
    // The control's own engine calls reach the same engine.
    ASSERT_EQ(create(host_)["control"], 1);
    const std::string network = call(host_, 1, "ZVA_GetInfo", {0})["result"];
    EXPECT_FALSE(network.empty());
    EXPECT_EQ(call(host_, 1, "ZVA_CloseSound")["result"], 0);
    // The library carries its version record: the page is told a real version.
    const std::string version = call(host_, 1, "ZVA_GetSpecialInfo", {0})["result"];
    EXPECT_NE(version.find("<Version>"), std::string::npos) << version;
    EXPECT_EQ(version.find("<Version>0.0.0.0</Version>"), std::string::npos) << version;
}

TEST(HostWithoutEngine, TheControlRunsAndEngineRequestsAreRefused) {
    TempHome home;
    const std::string folder = home.path() + "/control";
    std::filesystem::create_directory(folder);
    // Copying the control library alone into a new folder gives the host a module folder with no
    // engine in it.
    std::filesystem::copy_file(ZELVANE_MODULE_DIR "/libzelvane.so", folder + "/libzelvane.so");
    HostProcess host(home, {"--module-dir", folder});
    ASSERT_EQ(host.request(Json{{"op", "create"}})["control"], 1);
    const Json refused = host.request(Json{{"op", "engine"}, {"text", "sync"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "no engine is loaded");
    // The same kind of call gives 0 when an engine is loaded. Here the method fails with -1 and
    // leaves 600 as the last error, while the protocol answer stays a normal one.
    EXPECT_EQ(call(host, 1, "CloseSound")["result"], -1);
    EXPECT_EQ(call(host, 1, "ZVA_GetLastError")["result"], 600);
    EXPECT_EQ(host.finish(), 0);
}

TEST(HostRegistry, RegistersTheControlWhenItsProgIdIsUnknown) {
    TempHome home;
    {
        HostProcess host(home, {});
        ASSERT_EQ(host.request(Json{{"op", "create"}})["control"], 1) << "the host could not load the control";
        // finish waits for the process to exit, so the registry file is complete before it is read
        // below.
        EXPECT_EQ(host.finish(), 0);
    }
    std::ifstream registry(home.path() + "/.config/zelvane/registry.ini");
    const std::string text(std::istreambuf_iterator<char>(registry), {});
    EXPECT_NE(text.find("[Zelvane.ZelvaneCtrl.1\\CLSID]"), std::string::npos) << text;
    // The second run finds the registration.
    HostProcess again(home, {});
    EXPECT_EQ(again.request(Json{{"op", "create"}})["control"], 1);
}

TEST(HostRegistry, AnUnknownProgIdEndsTheHost) {
    TempHome home;
    // With no class to be found for this name, the host has to give up with code 1 and not wait
    // for requests.
    HostProcess host(home, {"--progid", "Nobody.Nothing.1", "--module-dir", ""});
    EXPECT_EQ(host.finish(), 1);
}

}  // namespace

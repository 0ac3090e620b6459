// The binding: loading and sharing the engine, missing engines and exports, and the uniform
// wrappers' failure tests.
#include "config/last_error.h"
#include "engine/kovel_lib.h"
#include "engine_test_support.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace enginetest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Written to the last error before a call: if it is still there afterwards, the call did not touch
// the error.
constexpr std::int32_t sentinelError = 77;
// The code the engine is told to fail with. It differs from the marker above, so the two outcomes
// cannot be confused.
constexpr std::int32_t injectedCode = 1234;

TEST(KovelLibLoad, TwoUsersShareOneLoadedEngine) {
    CKovelLib first, second;
    ASSERT_EQ(first.InitLib(simFolder().c_str()), 0);
    ASSERT_EQ(second.InitLib(simFolder().c_str()), 0);
    // The engine counts its own calls, so this shows that the second InitLib joined the loaded
    // engine and did not initialise it again.
    EXPECT_EQ(first.Command("count KV_InitLib"), 1);

    EXPECT_EQ(first.FiniLib(), 0);
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_TRUE(engineMapped(simFolder()));
    // The first user has left, but the engine must not have been shut down while the second still
    // uses it.
    EXPECT_EQ(second.Command("count KV_FiniLib"), 0);

    EXPECT_EQ(second.FiniLib(), 0);
    EXPECT_FALSE(second.IsLoaded());
    // The last user's FiniLib also releases the library, so nothing keeps it mapped. One more
    // FiniLib answers -1, which means a user that has left cannot be counted out twice.
    EXPECT_FALSE(engineMapped(simFolder()));
    EXPECT_EQ(second.FiniLib(), -1);
}

TEST(KovelLibLoad, FiniLibWithoutInitLibChangesNothing) {
    CKovelLib lib;
    SetPluginLastError(sentinelError);
    EXPECT_EQ(lib.FiniLib(), -1);
    EXPECT_EQ(GetPluginLastError(), sentinelError);
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(KovelLibLoad, WithoutEngineEveryCallFailsWith600) {
    // The folder has no library in it, so loading fails at the first step.
    ScratchFolder empty;
    CKovelLib lib;
    // The loader reports its errors on standard output. Capturing it keeps the test log readable
    // and lets the text be checked for both the failure and the file name.
    testing::internal::CaptureStdout();
    EXPECT_EQ(lib.InitLib(empty.path().c_str()), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr("LoadLibrary error: "));
    EXPECT_THAT(printed, HasSubstr("libkovel.so"));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_FALSE(lib.IsLoaded());

    int dummy = 0;
    char buffer[1024] = {};
    // The wrappers return integers of different types, and std::int64_t lets one table hold them
    // all without changing a value. The addresses and paths are mere fillers, since with no engine
    // loaded nothing is passed on.
    const std::vector<std::pair<const char*, std::function<std::int64_t()>>> calls = {
        {"Play", [&] { return lib.Play("rtsp://a/channels/101", "", 0, &dummy, "", "", 0); }},
        {"Stop", [&] { return lib.Stop(0); }},
        {"Pause", [&] { return lib.Pause(0); }},
        {"StartSave", [&] { return lib.StartSave(0, "/tmp/x.mp4", 2); }},
        {"JPEGCapture", [&] { return lib.JPEGCapture(0, "/tmp/x.jpg"); }},
        {"StartDownload", [&] { return lib.StartDownload("file:///x", "", "/tmp/x", ""); }},
        {"StartVoiceTalk", [&] { return lib.StartVoiceTalk("u", "a", "p", "", 0); }},
        {"Encrypt", [&] { return lib.Encrypt(1, "x", buffer, nullptr, 0, 0); }},
        {"GetNetworkInfo", [&] { return lib.GetNetworkInfo(buffer); }},
        {"CloseSound", [&] { return lib.CloseSound(); }},
        {"Command", [&] { return lib.Command("streams"); }},
    };
    for (const auto& [name, call] : calls) {
        // The error is cleared before each call, so each wrapper has to report the missing engine
        // itself and cannot pass on what an earlier one left behind.
        SetPluginLastError(0);
        EXPECT_EQ(call(), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE) << name;
    }
    SetPluginLastError(0);
    // Readings answer 0 and not -1 when there is no engine. As 0 can also be a real reading, a
    // caller has to look at the last error to tell the two apart.
    EXPECT_EQ(lib.GetVolume(0), 0);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_EQ(lib.GetPlayedTime(0), 0);
    EXPECT_EQ(lib.GetRecordFileSize(0), 0u);
    // GetLastError gives the no-engine code as its own result, since there is no engine to ask.
    EXPECT_EQ(lib.GetLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_EQ(lib.FiniLib(), -1);
}

TEST(KovelLibLoad, AnEngineWithoutEncryptWorksOtherwise) {
    CKovelLib lib;
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib.InitLib(variantFolder("without-encrypt").c_str()), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr("GetProcAddress error: "));
    // The comma before the name and the line end after it pin down the whole export name, so a
    // longer name that merely contains it would not match.
    EXPECT_THAT(printed, HasSubstr(", KV_Encrypt\n"));
    // Only exports that are missing may be reported; KV_Play is present in this variant.
    EXPECT_THAT(printed, Not(HasSubstr("KV_Play")));

    char output[1024] = {};
    std::int32_t length = 0;
    // One missing export disables only its own wrapper, which fails as if no engine were loaded
    // and leaves the output buffer empty.
    EXPECT_EQ(lib.Encrypt(1, "secret", output, &length, 0, 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_STREQ(output, "");

    // The other functions must still reach the engine, so a missing optional export does not make
    // InitLib fail.
    EXPECT_EQ(lib.GetNetworkInfo(output), 0);
    EXPECT_THAT(std::string(output), HasSubstr("<NetworkInfo>"));
    EXPECT_EQ(lib.SetDisplayBuf(6), 0);
    EXPECT_EQ(lib.FiniLib(), 0);
}

TEST(KovelLibLoad, MissingGetVolumeReadsZeroWith600) {
    CKovelLib lib;
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib.InitLib(variantFolder("without-volume").c_str()), 0);
    // The text is not needed here, but the capture has to be ended before another one can start.
    testing::internal::GetCapturedStdout();
    SetPluginLastError(0);
    // A missing volume export gives the same 0 as a silent stream would, so the error code carries
    // the difference.
    EXPECT_EQ(lib.GetVolume(0), 0);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_EQ(lib.FiniLib(), 0);
}

TEST(KovelLibLoad, MissingInitLibLeavesTheEngineUnloaded) {
    CKovelLib lib;
    testing::internal::CaptureStdout();
    // Unlike KV_Encrypt, KV_InitLib is required. Without it InitLib fails and undoes the load, so
    // the binding stays unloaded and the library does not remain mapped.
    EXPECT_EQ(lib.InitLib(variantFolder("without-init").c_str()), -1);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(", KV_InitLib\n"));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(engineMapped(variantFolder("without-init")));
    EXPECT_EQ(lib.Stop(0), -1);
    // A failed InitLib counts no user, so there is nothing for FiniLib to end.
    EXPECT_EQ(lib.FiniLib(), -1);
}

TEST(KovelLibLoad, FailingInitLibGivesTheEnginesCodeAndUnloads) {
    // Hold the engine ourselves to arm the failure before the binding loads it.
    const std::string path = simFolder() + "/" + kKovelLibraryName;
    // Opening the same file twice in a process gives the same loaded library with one more
    // reference. A failure armed through this handle is therefore met by the binding when it loads
    // the engine.
    void* own = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    // The pointer type comes from the declaration of KV_Command, so it follows the engine's header
    // if the signature changes.
    auto command = reinterpret_cast<decltype(KV_Command)*>(dlsym(own, "KV_Command"));
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command("fail KV_InitLib 1005"), 0);

    CKovelLib lib;
    EXPECT_EQ(lib.InitLib(simFolder().c_str()), -1);
    // The 1005 armed above comes back as KV_ERR_CONNECT. The binding must fetch the code before it
    // lets go of the engine, because afterwards it could only report that there is none.
    EXPECT_EQ(GetPluginLastError(), KV_ERR_CONNECT);
    EXPECT_FALSE(lib.IsLoaded());
    // The library is still mapped through the test's own handle, yet the binding must treat itself
    // as unloaded.
    EXPECT_EQ(lib.Stop(0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);

    // This has to come before dlclose: the function pointer is valid only while the library is
    // mapped.
    command("reset");
    dlclose(own);
    // Closing the test's handle unmaps the library only if the failed InitLib gave back its own
    // reference, so this check would reveal one left behind.
    EXPECT_FALSE(engineMapped(simFolder()));
}

TEST(KovelLibLoad, WithoutTheEnginesLastErrorFailuresRead600) {
    CKovelLib lib;
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib.InitLib(variantFolder("without-last-error").c_str()), 0);
    testing::internal::GetCapturedStdout();
    // The engine itself works and refuses the handle, but the variant has no export to ask for the
    // reason, so the wrapper falls back to the no-engine code. Here 600 does not mean that the
    // engine is unloaded.
    EXPECT_NE(lib.Stop(12345), 0);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_EQ(lib.GetLastError(), PLUGIN_ERROR_NO_ENGINE);
    EXPECT_EQ(lib.FiniLib(), 0);
}

// How each wrapper tells a failure, checked by making the engine return a chosen value.
enum class FailTest { Negative, NonZero, None, NonZeroAsMinusOne };

// One row of the wrapper table. The export name goes into the engine's text commands, so it must
// be spelled exactly as the engine exports it, odd spellings included. The call returns
// std::int64_t so that results of different types can be compared with one expected value.
struct WrapperCase {
    const char* exportName;
    FailTest test;
    std::function<std::int64_t(CKovelLib&)> call;
};

// Builds the table with one row for each engine function under test. The variables are static
// because the calls run after this function has returned: the lambdas capture nothing, and the
// pointers they pass must still be valid then.
std::vector<WrapperCase> wrapperCases() {
    static int window = 0;
    static char buffer[1024];
    static KV_FECParam param{};
    static std::int32_t a = 0, b = 0, dateTime[6] = {};
    static float fx = 0, fy = 0;
    static const float pair[2] = {0.5f, 0.5f};
    static const std::int32_t region[4] = {0, 0, 10, 10};
    // The arguments only have to be acceptable to the wrappers, since the engine's result is
    // forced by the test. The record size is converted to std::int32_t because it is unsigned: a
    // forced -1 would otherwise arrive as 4294967295 and miss the expected -1.
    return {
        {"KV_Play", FailTest::Negative, [](CKovelLib& l) { return l.Play("rtsp://h/channels/101", "", 0, &window, "", "", 0); }},
        {"KV_Stop", FailTest::NonZero, [](CKovelLib& l) { return l.Stop(0); }},
        {"KV_ResetPlayWnd", FailTest::NonZero, [](CKovelLib& l) { return l.ResetPlayWnd(0, &window); }},
        {"KV_Pause", FailTest::NonZero, [](CKovelLib& l) { return l.Pause(0); }},
        {"KV_FEC_Play", FailTest::Negative, [](CKovelLib& l) { return l.FEC_Play(0, &window, &param, 1, 256); }},
        {"KV_FEC_UpDateParam", FailTest::NonZeroAsMinusOne, [](CKovelLib& l) { return l.FEC_UpDateParam(0, 1, &param); }},
        {"KV_FEC_GetParam", FailTest::NonZero, [](CKovelLib& l) { return l.FEC_GetParam(0, 1, &param); }},
        {"KV_FEC_TestScan", FailTest::NonZero, [](CKovelLib& l) { return l.FEC_TestScan(0, 1, &fx, &fx, &fy, 1); }},
        {"KV_FEC_PTZ2Window", FailTest::NonZero, [](CKovelLib& l) { return l.FEC_PTZ2Window(0, 1, pair, pair, pair, &fx, &fy); }},
        {"KV_Resume", FailTest::NonZero, [](CKovelLib& l) { return l.Resume(0); }},
        {"KV_Fast", FailTest::NonZero, [](CKovelLib& l) { return l.Fast(0); }},
        {"KV_Slow", FailTest::NonZero, [](CKovelLib& l) { return l.Slow(0); }},
        {"KV_FrameForward", FailTest::NonZero, [](CKovelLib& l) { return l.FrameForward(0); }},
        {"KV_ChangeRange", FailTest::NonZero, [](CKovelLib& l) { return l.ChangeRange(0, "", ""); }},
        {"KV_RefreshPlay", FailTest::NonZero, [](CKovelLib& l) { return l.RefreshPlay(0); }},
        {"KV_StartSave", FailTest::NonZero, [](CKovelLib& l) { return l.StartSave(0, "/tmp/none.mp4", 2); }},
        {"KV_SwitchFile", FailTest::NonZero, [](CKovelLib& l) { return l.SwitchFile(0, "/tmp/none_2.mp4"); }},
        {"KV_StopSave", FailTest::NonZero, [](CKovelLib& l) { return l.StopSave(0); }},
        {"KV_JPEGCapture", FailTest::NonZero, [](CKovelLib& l) { return l.JPEGCapture(0, "/tmp/none.jpg"); }},
        {"KV_OpenSound", FailTest::NonZero, [](CKovelLib& l) { return l.OpenSound(0); }},
        {"KV_CloseSound", FailTest::NonZero, [](CKovelLib& l) { return l.CloseSound(); }},
        {"KV_GetVolume", FailTest::None, [](CKovelLib& l) { return l.GetVolume(0); }},
        {"KV_SetVolume", FailTest::NonZero, [](CKovelLib& l) { return l.SetVolume(0, 100); }},
        {"KV_FECRigisterDrawFun", FailTest::NonZero, [](CKovelLib& l) { return l.FECRigisterDrawFun(0, 1, nullptr, nullptr); }},
        {"KV_RigisterDrawFun", FailTest::NonZero, [](CKovelLib& l) { return l.RigisterDrawFun(0, nullptr, nullptr); }},
        {"KV_EnableIVS", FailTest::NonZero, [](CKovelLib& l) { return l.EnableIVS(0, 1); }},
        {"KV_SetDisplayBuf", FailTest::NonZero, [](CKovelLib& l) { return l.SetDisplayBuf(6); }},
        {"KV_GetPlayedTime", FailTest::None, [](CKovelLib& l) { return l.GetPlayedTime(0); }},
        {"KV_GetOSDTime", FailTest::NonZero, [](CKovelLib& l) { return l.GetOSDTime(0, dateTime); }},
        {"KV_GetRecordFileSize", FailTest::None, [](CKovelLib& l) { return std::int32_t(l.GetRecordFileSize(0)); }},
        {"KV_StartDownload", FailTest::Negative, [](CKovelLib& l) { return l.StartDownload("file:///x", "", "/tmp/none", ""); }},
        {"KV_StopDownload", FailTest::NonZero, [](CKovelLib& l) { return l.StopDownload(0); }},
        {"KV_GetDownloadStatus", FailTest::NonZero, [](CKovelLib& l) { return l.GetDownloadStatus(0, &a, &b); }},
        {"KV_SetMessageHandler", FailTest::NonZero, [](CKovelLib& l) { return l.SetMessageHandler(nullptr, nullptr); }},
        {"KV_StartUpgrade", FailTest::Negative, [](CKovelLib& l) { return l.StartUpgrade("http://h/u", "http://h/s", "", "/tmp/none"); }},
        {"KV_StopUpgrade", FailTest::NonZero, [](CKovelLib& l) { return l.StopUpgrade(0); }},
        {"KV_UpgradeStatus", FailTest::NonZero, [](CKovelLib& l) { return l.UpgradeStatus(0, &a, &b); }},
        {"KV_ExportDeviceLog", FailTest::NonZero, [](CKovelLib& l) { return l.ExportDeviceLog("<r/>", "/tmp/none.txt", 0); }},
        {"KV_ExportDeviceConfig", FailTest::NonZero, [](CKovelLib& l) { return l.ExportDeviceConfig("http://h", "", "/tmp/none"); }},
        {"KV_ImportDeviceConfig", FailTest::NonZero, [](CKovelLib& l) { return l.ImportDeviceConfig("http://h", "", "/tmp/none"); }},
        {"KV_StartVoiceTalk", FailTest::Negative, [](CKovelLib& l) { return l.StartVoiceTalk("http://h", "a", "p", "", 0); }},
        {"KV_StopVoiceTalk", FailTest::NonZero, [](CKovelLib& l) { return l.StopVoiceTalk(0); }},
        {"KV_Upload", FailTest::NonZero, [](CKovelLib& l) { return l.Upload("http://h", "", "/tmp/none", "", 0); }},
        {"KV_Download", FailTest::NonZero, [](CKovelLib& l) { return l.Download("http://h", "", "/tmp/none", "", 0); }},
        {"KV_SetDisplayCallBack", FailTest::NonZero, [](CKovelLib& l) { return l.SetDisplayCallBack(0, nullptr, nullptr); }},
        {"KV_SetDisplayRegion", FailTest::NonZero, [](CKovelLib& l) { return l.SetDisplayRegion(0, 0, region, nullptr, 1); }},
        {"KV_GetPictureSize", FailTest::NonZero, [](CKovelLib& l) { return l.GetPictureSize(0, &a, &b); }},
        {"KV_ReversePlay", FailTest::Negative, [](CKovelLib& l) { return l.ReversePlay("rtsp://h/tracks/101", "", 0, &window, "", ""); }},
        {"KV_Encrypt", FailTest::Negative, [](CKovelLib& l) { return l.Encrypt(1, "x", buffer, nullptr, 0, 0); }},
        {"KV_GetNetworkInfo", FailTest::Negative, [](CKovelLib& l) { return l.GetNetworkInfo(buffer); }},
        {"KV_GetIpcImportErrorInfo", FailTest::Negative, [](CKovelLib& l) { return l.GetIpcImportErrorInfo(buffer); }},
    };
}

TEST(KovelLibWrappers, EachWrapperAppliesItsFailureTest) {
    SimEngine engine;
    ASSERT_TRUE(engine.loaded());
    const auto cases = wrapperCases();
    EXPECT_EQ(cases.size(), 51u);  // every engine function but KV_InitLib, KV_FiniLib, KV_GetLastError
    for (const WrapperCase& c : cases) {
        // A value that the wrapper takes as a failure, and one it takes as success.
        struct Probe {
            // What the engine is told to return, followed by what the wrapper must make of it and
            // whether it must store the engine's error code.
            std::int32_t engineResult;
            std::int64_t expected;
            bool setsError;
        };
        std::vector<Probe> probes;
        // The probes mark the borders between the rules. Under Negative, -3 fails and is passed on
        // unchanged, while 5 is a valid result. Under NonZero even a positive 1 is a failure.
        // NonZeroAsMinusOne turns that 1 into -1. Under None, -1 is an ordinary reading and must
        // leave the last error alone.
        switch (c.test) {
        case FailTest::Negative: probes = {{-1, -1, true}, {-3, -3, true}, {5, 5, false}}; break;
        case FailTest::NonZero: probes = {{1, 1, true}, {-1, -1, true}, {0, 0, false}}; break;
        case FailTest::NonZeroAsMinusOne: probes = {{1, -1, true}, {0, 0, false}}; break;
        case FailTest::None: probes = {{-1, -1, false}, {7, 7, false}}; break;
        }
        for (const Probe& probe : probes) {
            // For KV_Stop the first command reads "fail KV_Stop 1234 result 1". It is sent again
            // for each probe because the forced result changes.
            ASSERT_EQ(engine.command(std::string("fail ") + c.exportName + " " + std::to_string(injectedCode) +
                                     " result " + std::to_string(probe.engineResult)),
                      0);
            SetPluginLastError(sentinelError);
            EXPECT_EQ(c.call(engine.lib()), probe.expected) << c.exportName << " engine gave " << probe.engineResult;
            // A failure must replace the marker 77 with the engine's 1234, and a success must
            // leave 77 in place, so a wrapper that sets or clears the error on success is caught
            // too.
            EXPECT_EQ(GetPluginLastError(), probe.setsError ? injectedCode : sentinelError)
                << c.exportName << " engine gave " << probe.engineResult;
        }
        // Each probe must reach the engine exactly once, which gives 3 calls for KV_Stop and 2 for
        // KV_GetVolume. A wrapper that retried or answered by itself would break the count, and so
        // would an extra call made while loading.
        EXPECT_EQ(engine.command(std::string("count ") + c.exportName), std::int32_t(probes.size())) << c.exportName;
    }
}

TEST(KovelLibWrappers, StatusReadsArePresetWhenTheEngineWritesNothing) {
    SimEngine engine;
    ASSERT_TRUE(engine.loaded());
    // 9 differs from both preset values, so the checks below pass only if the wrapper has written
    // to the outputs.
    std::int32_t status = 9, progress = 9;
    // No download has the handle 4242, so the engine refuses the call. A caller that ignores the
    // -1 then reads status 1 and progress 0 and not whatever its variables held before.
    EXPECT_EQ(engine.lib().GetDownloadStatus(4242, &status, &progress), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_HANDLE);
    // Back to 9, because the values left by the first call are the ones expected from the second
    // and would let it pass without writing anything.
    status = progress = 9;
    EXPECT_EQ(engine.lib().UpgradeStatus(4242, &status, &progress), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(progress, 0);
}

}  // namespace
}  // namespace enginetest

/*
 * Takes CLocalConfig through its life on real files: the constructor reads or creates the settings
 * file under the user folder, SetLocalConfig parses, applies and saves a text, and GetLocalConfig
 * reads the file again. SettingsXml spells out the exact text expected from the object, and the
 * same text after a byte order mark is expected on disk. The user folder comes from the
 * environment, so it must be set before an object is constructed. The last error is shared state
 * that outlives each call, so tests set it to 0 before a step whose error they check.
 */
#include "config/local_config.h"

#include "config/last_error.h"
#include "config_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using configtest::ReadFile;
using configtest::ScopedEnvironment;
using configtest::TemporaryFolder;
using configtest::WriteFile;

// The UTF-8 byte order mark. It stands at the start of a saved file but is not part of the text
// that GetXml returns.
const std::string kBom = "\xEF\xBB\xBF";

// The settings text for a user folder with the given values.
std::string SettingsXml(const std::string& user, int protocol = 0, int stream = 0, int package = 1,
                        int playWnd = 0, int buffers = 2, const std::string& record = "", int ivs = 1) {
    // Texts are put in without escaping, so values passed to SettingsXml must not contain
    // characters such as & or <.
    auto element = [](const char* name, const std::string& text) {
        return std::string("<") + name + ">" + text + "</" + name + ">";
    };
    // The result is compared byte for byte, so the order of the elements and spellings such as
    // PackgeSize and SecenPics must match what CLocalConfig writes. An empty record argument
    // stands for the default folder.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><LocalConfigInfo>" +
           element("ProtocolType", std::to_string(protocol)) + element("StreamType", std::to_string(stream)) +
           element("PackgeSize", std::to_string(package)) + element("PlayWndType", std::to_string(playWnd)) +
           element("BuffNumberType", std::to_string(buffers)) +
           element("RecordPath", record.empty() ? user + "/Web/RecordFiles" : record) +
           element("CapturePath", user + "/Web/CaptureFiles") +
           element("PlaybackFilePath", user + "/Web/PlaybackFiles") +
           element("PlaybackPicPath", user + "/Web/PlaybackPics") +
           element("DownloadPath", user + "/Web/DownloadFiles") +
           element("SnapScenePicPath", user + "/Web/SecenPics") +
           element("SnapViewPicPath", user + "/Web/ViewPics") + element("IVSMode", std::to_string(ivs)) +
           "</LocalConfigInfo>";
}

// Makes a settings text with just the given elements. Elements left out keep their current values
// in SetLocalConfig, which lets a test change one setting at a time.
std::string Wrapped(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><LocalConfigInfo>" + children + "</LocalConfigInfo>";
}

class LocalConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to happen before a test constructs its CLocalConfig, which would otherwise work in
        // the folder shared by the whole run.
        env_.Set("USERPROFILE", user_.path().c_str());
        SetPluginLastError(0);
    }
    std::string settingsFile() const { return user_ / "Parvex/localconfig.xml"; }
    TemporaryFolder user_;
    // Declared after user_ and so destroyed before it: the old environment is back before the
    // folder it pointed to is removed.
    ScopedEnvironment env_;
};

TEST_F(LocalConfigTest, FirstUseWritesTheDefaultsIntoAHiddenSettingsFolder) {
    CLocalConfig config;
    const std::string& u = user_.path();
    EXPECT_EQ(config.GetXml(), SettingsXml(u));
    // GetXml gives the text of the current members, while this call goes through the file just
    // written. Equal results show that the defaults survive being saved and read.
    EXPECT_EQ(config.GetLocalConfig(), SettingsXml(u));
    EXPECT_EQ(ReadFile(settingsFile()), kBom + SettingsXml(u));
    // The settings folder has no leading dot. It is hidden by its name on a line of the .hidden
    // list in the folder above.
    EXPECT_EQ(ReadFile(user_ / ".hidden"), "Parvex\n");
    EXPECT_EQ(config.GetFilePath(), settingsFile());
    EXPECT_EQ(config.GetWebFolder(), u + "/Web");
    EXPECT_EQ(config.GetRecordPath(), u + "/Web/RecordFiles");
    EXPECT_EQ(config.GetPlaybackFilePath(), u + "/Web/PlaybackFiles");
    EXPECT_EQ(config.GetCapturePath(), u + "/Web/CaptureFiles");
    EXPECT_EQ(config.GetPlaybackPicPath(), u + "/Web/PlaybackPics");
    EXPECT_EQ(config.GetDownloadPath(), u + "/Web/DownloadFiles");
    EXPECT_EQ(config.GetSnapScenePicPath(), u + "/Web/SecenPics");
    EXPECT_EQ(config.GetSnapViewPicPath(), u + "/Web/ViewPics");
    EXPECT_EQ(config.GetBufferCount(), 6);
    // Package type 1 means 512 MiB. Each step of the type doubles the size, from 268435456 for 0
    // to 1073741824 for 2.
    EXPECT_EQ(config.GetRecordPartSize(), 536870912u);
    // The folders named in the settings are made only when something is stored there.
    EXPECT_FALSE(std::filesystem::exists(u + "/Web"));
    EXPECT_EQ(GetPluginLastError(), 0);
}

TEST_F(LocalConfigTest, WithoutUserProfileEverythingLiesUnderHome) {
    env_.Set("USERPROFILE", nullptr);
    // The slash at the end must be dropped. Otherwise the saved paths would contain a double slash
    // and differ from SettingsXml, which is given the folder without one.
    env_.Set("HOME", (user_.path() + "/").c_str());
    CLocalConfig config;
    EXPECT_EQ(config.GetFilePath(), settingsFile());
    EXPECT_EQ(config.GetSnapViewPicPath(), user_ / "Web/ViewPics");
    EXPECT_EQ(ReadFile(settingsFile()), kBom + SettingsXml(user_.path()));
}

TEST_F(LocalConfigTest, AnExistingFolderIsNotHiddenAgainAndTheListIsKept) {
    WriteFile(user_ / ".hidden", "Other");  // no final line feed
    // The folder exists before the constructor runs, so the list is not touched, although Parvex
    // is missing from it. The name is added only when the constructor makes the folder.
    ASSERT_EQ(::mkdir((user_ / "Parvex").c_str(), 0755), 0);
    { CLocalConfig config; }
    EXPECT_EQ(ReadFile(user_ / ".hidden"), "Other");
    std::filesystem::remove_all(user_ / "Parvex");
    { CLocalConfig config; }
    // The old list ended without a line feed, so one is put in before the new name. Without it the
    // two names would run together as "OtherParvex".
    EXPECT_EQ(ReadFile(user_ / ".hidden"), "Other\nParvex\n");
    std::filesystem::remove_all(user_ / "Parvex");
    { CLocalConfig config; }
    EXPECT_EQ(ReadFile(user_ / ".hidden"), "Other\nParvex\n");  // listed once
}

// One text for SetLocalConfig and the whole state expected afterwards. The rows are filled by
// position, so the order of the fields must not change without changing every row.
struct SetCase {
    const char* what;
    std::string xml;
    int result;
    int lastError;
    // Values after the call, not values in the text. An object with default settings has 0, 0, 1,
    // 0, 2 and 1 here, so a row with these numbers expects that nothing was taken.
    int protocol, stream, package, playWnd, buffers, ivs;
    std::uint32_t partSize;
    std::string record;  // "" = the default
};

TEST_F(LocalConfigTest, SetLocalConfigTakesWhatIsInRangeAndNothingElse) {
    // A value out of range is skipped and the call still returns 0. Numbers are read from the
    // front, as atoi does: "  3xyz" gives 3, and "on" gives 0, which is in range for IVSMode and
    // therefore taken. Numbers too large for an int must not wrap round into the range. Only text
    // that does not parse makes the call fail.
    const SetCase cases[] = {
        {"package 2", Wrapped("<PackgeSize>2</PackgeSize>"), 0, 0, 0, 0, 2, 0, 2, 1, 1073741824u, ""},
        {"package 0", Wrapped("<PackgeSize>0</PackgeSize>"), 0, 0, 0, 0, 0, 0, 2, 1, 268435456u, ""},
        {"package 3 ignored", Wrapped("<PackgeSize>3</PackgeSize>"), 0, 0, 0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"ivs 7", Wrapped("<IVSMode>7</IVSMode>"), 0, 0, 0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"ivs -1", Wrapped("<IVSMode>-1</IVSMode>"), 0, 0, 0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"ivs 0", Wrapped("<IVSMode>0</IVSMode>"), 0, 0, 0, 0, 1, 0, 2, 0, 536870912u, ""},
        {"ivs word reads 0", Wrapped("<IVSMode>on</IVSMode>"), 0, 0, 0, 0, 1, 0, 2, 0, 536870912u, ""},
        {"protocol 5, stream 3 ignored", Wrapped("<ProtocolType>5</ProtocolType><StreamType>3</StreamType>"), 0, 0,
         0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"upper ends", Wrapped("<ProtocolType>4</ProtocolType><StreamType>2</StreamType><PlayWndType>3</PlayWndType>"
                               "<BuffNumberType>3</BuffNumberType>"),
         0, 0, 4, 2, 1, 3, 3, 1, 536870912u, ""},
        {"atoi reading", Wrapped("<ProtocolType>  3xyz</ProtocolType><StreamType>+1</StreamType>"), 0, 0, 3, 1, 1, 0,
         2, 1, 536870912u, ""},
        {"huge numbers", Wrapped("<ProtocolType>99999999999999999999</ProtocolType>"
                                 "<IVSMode>-99999999999999999999</IVSMode>"),
         0, 0, 0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"empty and missing texts", Wrapped("<RecordPath></RecordPath><ProtocolType/><StreamType>  </StreamType>"), 0,
         0, 0, 0, 1, 0, 2, 1, 536870912u, ""},
        {"letter case of names", Wrapped("<recordpath>/r</recordpath><PROTOCOLTYPE>2</PROTOCOLTYPE>"), 0, 0, 2, 0, 1,
         0, 2, 1, 536870912u, "/r"},
        {"repeated element: the first counts", Wrapped("<ProtocolType>1</ProtocolType><ProtocolType>2</ProtocolType>"),
         0, 0, 1, 0, 1, 0, 2, 1, 536870912u, ""},
        {"no declaration", "<LocalConfigInfo><StreamType>1</StreamType></LocalConfigInfo>", 0, 0, 0, 1, 1, 0, 2, 1,
         536870912u, ""},
        {"no LocalConfigInfo", "<?xml version=\"1.0\"?><Other><ProtocolType>2</ProtocolType></Other>", 0, 0, 0, 0, 1,
         0, 2, 1, 536870912u, ""},
        {"unknown elements dropped", Wrapped("<Extra>1</Extra><StreamType>2</StreamType>"), 0, 0, 0, 2, 1, 0, 2, 1,
         536870912u, ""},
        {"does not parse", Wrapped("<ProtocolType>2</A></B>"), -1, 22, 0, 0, 1, 0, 2, 1, 536870912u, ""},
    };
    for (const SetCase& c : cases) {
        // Removing the folder makes each case start from the defaults; otherwise the constructor
        // would read what the case before had saved.
        std::filesystem::remove_all(user_ / "Parvex");
        CLocalConfig config;
        SetPluginLastError(0);
        EXPECT_EQ(config.SetLocalConfig(c.xml.c_str()), c.result) << c.what;
        EXPECT_EQ(GetPluginLastError(), c.lastError) << c.what;
        EXPECT_EQ(config.GetProtocolType(), c.protocol) << c.what;
        EXPECT_EQ(config.GetStreamType(), c.stream) << c.what;
        EXPECT_EQ(config.GetPackgeSize(), c.package) << c.what;
        EXPECT_EQ(config.GetRecordPartSize(), c.partSize) << c.what;
        EXPECT_EQ(config.GetPlayWndType(), c.playWnd) << c.what;
        EXPECT_EQ(config.GetBuffNumberType(), c.buffers) << c.what;
        EXPECT_EQ(config.GetIVSMode(), c.ivs) << c.what;
        const std::string expected = SettingsXml(user_.path(), c.protocol, c.stream, c.package, c.playWnd, c.buffers,
                                                 c.record, c.ivs);
        EXPECT_EQ(config.GetXml(), expected) << c.what;
        // This holds for the refused text too: the constructor has already saved the defaults, and
        // the failed call leaves that file as it was.
        EXPECT_EQ(ReadFile(settingsFile()), kBom + expected) << c.what;
    }
}

TEST_F(LocalConfigTest, SetLocalConfigWithoutTextIsRefused) {
    CLocalConfig config;
    // The cast gives both list elements the type const char*; with a bare nullptr the type of the
    // list could not be deduced.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        SetPluginLastError(0);
        EXPECT_EQ(config.SetLocalConfig(text), -1);
        // Missing text has its own error, 5, so a caller can tell it from text that does not
        // parse, which gives 22.
        EXPECT_EQ(GetPluginLastError(), 5);
    }
}

TEST_F(LocalConfigTest, BufferCountFollowsTheBufferNumberType) {
    CLocalConfig config;
    // The count is looked up, not calculated: the steps 1, 3, 6 and 15 follow no single factor.
    // The pairs cover the whole accepted range of the type.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 6}, {3, 15}};
    for (const auto& [type, count] : cases) {
        ASSERT_EQ(config.SetLocalConfig(Wrapped("<BuffNumberType>" + std::to_string(type) + "</BuffNumberType>").c_str()), 0);
        EXPECT_EQ(config.GetBufferCount(), count) << type;
    }
}

TEST_F(LocalConfigTest, EditsMadeOutsideArePickedUpByEveryRead) {
    CLocalConfig config;
    // Written without a byte order mark, so the reader must accept a file that lacks one.
    WriteFile(settingsFile(), Wrapped("<ProtocolType>3</ProtocolType><DownloadPath>/downloads</DownloadPath>"
                                      "<Comment>kept in the file</Comment>"));
    const std::string text = config.GetLocalConfig();
    EXPECT_EQ(config.GetProtocolType(), 3);
    EXPECT_EQ(config.GetDownloadPath(), "/downloads");
    EXPECT_NE(text.find("<ProtocolType>3</ProtocolType>"), std::string::npos);
    // The returned text is built from the known settings, not copied from the file, so an unknown
    // element does not appear in it.
    EXPECT_EQ(text.find("Comment"), std::string::npos);
    // Reading does not rewrite a file that holds settings.
    EXPECT_NE(ReadFile(settingsFile()).find("kept in the file"), std::string::npos);
}

TEST_F(LocalConfigTest, BadSettingsFilesAreSetAsideAndReplacedByTheCurrentSettings) {
    // setAside expects the old content under the name ending in .bad, and rewritten expects the
    // current settings in its place. An empty file is rewritten but not set aside, as it holds
    // nothing to keep.
    struct Case {
        const char* what;
        std::string content;
        bool setAside;
        bool rewritten;
        int protocol;
    } cases[] = {
        {"cut inside an end tag", Wrapped("<ProtocolType>2</ProtocolType>").substr(0, 78), true, true, 0},
        // Cut between elements: what came before the cut is read, the file stays.
        {"cut after an element", Wrapped("<ProtocolType>3</ProtocolType><StreamType>2</StreamType>").substr(0, 97),
         false, false, 3},
        {"binary", std::string("\x00\x01\x02\xFF<<>>&&\x00zz", 12), true, true, 0},
        {"not settings", "<Something/>", true, true, 0},
        {"huge", Wrapped("<ProtocolType>2</ProtocolType>") + "<!--" + std::string(CLocalConfig::kMaxFileSize, 'x') + "-->",
         true, true, 0},
        {"empty", "", false, true, 0},
    };
    // The cut positions follow from the text: the declaration and root tag take 55 bytes and the
    // ProtocolType element 30 more. A cut at 78 falls inside its end tag. A cut at 97 keeps that
    // element whole plus the start tag of StreamType, so the protocol becomes 3 and the stream
    // type has no new value.
    for (const Case& c : cases) {
        std::filesystem::remove_all(user_ / "Parvex");
        CLocalConfig config;
        // Stream type 1 is not the default, so the checks can tell whether the replacement holds
        // the current settings or the defaults.
        ASSERT_EQ(config.SetLocalConfig(Wrapped("<StreamType>1</StreamType>").c_str()), 0);
        WriteFile(settingsFile(), c.content);
        SetPluginLastError(0);
        const std::string text = config.GetLocalConfig();
        EXPECT_EQ(text, SettingsXml(user_.path(), c.protocol, 1)) << c.what;
        EXPECT_EQ(config.GetStreamType(), 1) << c.what;
        EXPECT_EQ(config.GetProtocolType(), c.protocol) << c.what;
        EXPECT_EQ(ReadFile(settingsFile()), c.rewritten ? kBom + text : c.content) << c.what;
        EXPECT_EQ(std::filesystem::exists(settingsFile() + ".bad"), c.setAside) << c.what;
        if (c.setAside) {
            EXPECT_EQ(ReadFile(settingsFile() + ".bad"), c.content) << c.what;
        }
        // Recovering from a bad file is not reported as an error, whether or not the file had to
        // be replaced.
        EXPECT_EQ(GetPluginLastError(), 0) << c.what;
    }
}

TEST_F(LocalConfigTest, FailuresToSaveKeepTheNewValuesAndSetTheLastError) {
    // The settings folder name is taken by a file: the file cannot be written.
    WriteFile(user_ / "Parvex", "a file");
    CLocalConfig config;
    // The constructor already tries to save the defaults and fails. It reports this through the
    // last error, since it has no result to return.
    EXPECT_EQ(GetPluginLastError(), 11);
    SetPluginLastError(0);
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<ProtocolType>2</ProtocolType>").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), 11);
    // The values are applied before the save and are not taken back when it fails, so the object
    // works with the new settings although the call returned -1.
    EXPECT_EQ(config.GetProtocolType(), 2);
    EXPECT_EQ(ReadFile(user_ / "Parvex"), "a file");

    // A folder where the file should be.
    std::filesystem::remove(user_ / "Parvex");
    ASSERT_TRUE(std::filesystem::create_directories(settingsFile()));
    SetPluginLastError(0);
    // The folder can be neither read as settings nor replaced by a file, so the text comes from
    // the values in memory and the failed save sets error 11.
    EXPECT_EQ(config.GetLocalConfig(), config.GetXml());
    EXPECT_EQ(GetPluginLastError(), 11);
    EXPECT_TRUE(std::filesystem::is_directory(settingsFile()));
}

TEST_F(LocalConfigTest, ASettingsFolderThatCannotBeMadeGivesLastError603) {
    // The parent of the settings folder is missing too, and it is not created along the way. Error
    // 603 marks this case, while 11 means that the folder step passed but the file could not be
    // written.
    env_.Set("USERPROFILE", (user_ / "missing").c_str());
    CLocalConfig config;
    EXPECT_EQ(GetPluginLastError(), 603);
    SetPluginLastError(0);
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<StreamType>2</StreamType>").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), 603);
    EXPECT_EQ(config.GetStreamType(), 2);
    // The default paths are still formed from the missing folder, as they are plain text until
    // something is stored there.
    EXPECT_EQ(config.GetRecordPath(), user_ / "missing/Web/RecordFiles");
}

TEST_F(LocalConfigTest, AReadOnlySettingsFileIsLeftAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "the super-user may write any file";
    CLocalConfig config;
    // Replacing a file by a rename needs write permission on its folder only, so the mode of the
    // file alone would not prevent it. The -1 below shows that a read-only file is respected all
    // the same.
    ASSERT_EQ(::chmod(settingsFile().c_str(), 0444), 0);
    const std::string before = ReadFile(settingsFile());
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<StreamType>2</StreamType>").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), 11);
    EXPECT_EQ(ReadFile(settingsFile()), before);
}

TEST_F(LocalConfigTest, AFailedWriteLeavesThePreviousFileWhole) {
    CLocalConfig config;
    ASSERT_EQ(config.SetLocalConfig(Wrapped("<StreamType>1</StreamType>").c_str()), 0);
    const std::string before = ReadFile(settingsFile());
    // The temporary file cannot be made: its name is taken by a folder.
    ASSERT_TRUE(std::filesystem::create_directory(settingsFile() + ".tmp"));
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<StreamType>2</StreamType>").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), 11);
    // The new text goes to the temporary name first, so a failure there happens before the old
    // settings are touched.
    EXPECT_EQ(ReadFile(settingsFile()), before);
}

// The temporary file was once opened by name: a link planted under its name had the settings
// written into the link's target. What lies there is removed, and the file made anew.
TEST_F(LocalConfigTest, WhateverLiesUnderTheTemporaryNameIsReplacedNotWrittenThrough) {
    CLocalConfig config;
    // Stands for a file of the user that a planted link points at. It is written anew for each
    // case, so one damaged case cannot hide another.
    const std::string victim = user_ / "victim";
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; both paths are
        // handed in instead.
        void (*plant)(const std::string& temporary, const std::string& victim);
    } cases[] = {
        {"link to a file", [](const std::string& t, const std::string& v) { std::filesystem::create_symlink(v, t); }},
        {"dangling link", [](const std::string& t, const std::string& v) {
             std::filesystem::create_symlink(v + ".new", t);
         }},
        {"file left by a crash", [](const std::string& t, const std::string&) { WriteFile(t, "half a file"); }},
    };
    int streamType = 0;
    for (const Case& c : cases) {
        WriteFile(victim, "untouched");
        c.plant(settingsFile() + ".tmp", victim);
        // Gives 1, 2 and then 0, so each case saves a value that differs from the one before. A
        // save that left the old file in place would be noticed.
        streamType = (streamType + 1) % 3;
        const std::string text = Wrapped("<StreamType>" + std::to_string(streamType) + "</StreamType>");
        EXPECT_EQ(config.SetLocalConfig(text.c_str()), 0) << c.what;
        EXPECT_EQ(ReadFile(victim), "untouched") << c.what;
        // For the dangling link, writing through it would create this file, while victim itself
        // would stay unchanged and show nothing.
        EXPECT_FALSE(std::filesystem::exists(victim + ".new")) << c.what;
        // symlink_status looks at the link itself. A plain exists follows it and would report a
        // dangling link as gone while it was still there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(settingsFile() + ".tmp"))) << c.what;
        EXPECT_EQ(ReadFile(settingsFile()), kBom + config.GetXml()) << c.what;
        EXPECT_NE(config.GetXml().find("<StreamType>" + std::to_string(streamType) + "</StreamType>"), std::string::npos);
    }
}

// A settings file that is no regular file once hung the control (a FIFO) or aborted it (a link to
// /dev/zero). Such files are not read; the current settings replace them.
TEST_F(LocalConfigTest, OnlyRegularSettingsFilesAreRead) {
    struct Case {
        const char* what;
        // The functions return nothing because ASSERT_EQ leaves by a plain return. It ends only
        // the lambda, not the test around it.
        void (*plant)(const std::string& path);
    } cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"link to a folder", [](const std::string& path) { std::filesystem::create_directory_symlink("/", path); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(user_ / "Parvex");
        // The folder is made by hand because the odd file must be in place before the constructor
        // looks for settings.
        ASSERT_TRUE(std::filesystem::create_directory(user_ / "Parvex"));
        c.plant(settingsFile());
        // Reaching the next line is part of the test: opening the FIFO could wait for ever, and
        // reading /dev/zero never comes to an end.
        CLocalConfig config;
        EXPECT_EQ(config.GetXml(), SettingsXml(user_.path())) << c.what;
        // Looks at the name itself, so a link that merely leads to a regular file would not pass.
        // The planted entry has to be gone.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settingsFile()))) << c.what;
        EXPECT_EQ(ReadFile(settingsFile()), kBom + config.GetXml()) << c.what;
        // Unlike a damaged regular file, such an entry holds no settings worth keeping, so no .bad
        // copy is expected.
        EXPECT_FALSE(std::filesystem::exists(settingsFile() + ".bad")) << c.what;
    }
    // A link to a regular settings file is still read.
    std::filesystem::remove(settingsFile());
    // Protocol type 3 differs from the default 0, so the value can only come from the file behind
    // the link.
    WriteFile(user_ / "elsewhere.xml", SettingsXml(user_.path(), 3));
    std::filesystem::create_symlink(user_ / "elsewhere.xml", settingsFile());
    EXPECT_EQ(CLocalConfig().GetProtocolType(), 3);
}

// Settings larger than the reader takes were once saved and reported as a success, then lost at
// the next start. They are refused, and the members and the file stay as they were.
TEST_F(LocalConfigTest, SettingsTooLargeToReadBackAreRefused) {
    CLocalConfig config;
    ASSERT_EQ(config.SetLocalConfig(Wrapped("<StreamType>1</StreamType>").c_str()), 0);
    const std::string before = ReadFile(settingsFile());
    // The fill alone is as long as the largest file allowed, so the settings around it are sure to
    // pass the limit.
    const std::string fill(CLocalConfig::kMaxFileSize, 'r');
    SetPluginLastError(0);
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<StreamType>2</StreamType><RecordPath>/" + fill + "</RecordPath>").c_str()),
              -1);
    EXPECT_EQ(GetPluginLastError(), 5);
    // The text also held a valid stream type 2. It is not taken either: the size is settled before
    // any member changes, unlike a failed save, which keeps the new values.
    EXPECT_EQ(config.GetStreamType(), 1);
    EXPECT_EQ(config.GetRecordPath(), user_ / "Web/RecordFiles");
    EXPECT_EQ(config.GetXml(), SettingsXml(user_.path(), 0, 1));
    EXPECT_EQ(ReadFile(settingsFile()), before);

    // Settings that just fit are kept, and read back whole at the next start.
    const std::size_t room = CLocalConfig::kMaxFileSize - kBom.size() - SettingsXml(user_.path()).size() +
                             (user_ / "Web/RecordFiles").size();
    // room is the length a record path may have: the limit less the mark and the default text,
    // plus the default path that it replaces. With a limit of 1000, 600 bytes of mark and text and
    // a default path of 40, it would be 440. One byte of it is the leading slash.
    const std::string longest = "/" + std::string(room - 1, 'r');
    ASSERT_EQ(config.SetLocalConfig(Wrapped("<RecordPath>" + longest + "</RecordPath>").c_str()), 0);
    // The stream type is 1 by now while room was worked out with 0, but both are one digit, so the
    // file comes to exactly the limit.
    EXPECT_EQ(ReadFile(settingsFile()).size(), CLocalConfig::kMaxFileSize);
    EXPECT_EQ(CLocalConfig().GetRecordPath(), longest);
    // One more letter passes the limit, so the largest accepted size is kMaxFileSize itself and
    // the byte order mark counts towards it.
    EXPECT_EQ(config.SetLocalConfig(Wrapped("<RecordPath>" + longest + "r</RecordPath>").c_str()), -1);
}

}  // namespace

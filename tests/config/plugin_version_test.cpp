/*
 * Checks how versions are compared, read from files and turned into an answer on whether the
 * plugin needs an update. The comparison and the change from commas to points are tested on plain
 * texts first. VersionCheckTest then fills a temporary folder with copies of a stamped library,
 * builds XML lists of required versions and runs the update check against that folder. Expected
 * values come from the project's version, so the tests hold when it changes.
 */
#include "config/plugin_version.h"

#include "config_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using configtest::TemporaryFolder;
using configtest::WriteFile;

// "1.0.0.1" -> "1, 0, 0, 1", as the build writes it.
std::string CommaVersion(std::string dotted) {
    // Always gives four parts: missing ones become 0 and further ones are dropped, so "1.2" gives
    // "1, 2, 0, 0".
    std::string out;
    int parts = 0;
    for (std::size_t start = 0; parts < 4; ++parts) {
        const std::size_t dot = dotted.find('.', start);
        out += (parts ? ", " : "") + (start < dotted.size() ? dotted.substr(start, dot - start) : std::string("0"));
        // At the last part start moves to the end of the text, which makes the remaining rounds
        // add "0". For "1.2", start goes 0, 2, 3, and 3 is the length.
        start = dot == std::string::npos ? dotted.size() : dot + 1;
    }
    return out;
}

TEST(CompareVersions, PartByPartLikeAtoi) {
    // The comparison ends with the shorter list, so an empty or null text, having no parts, comes
    // out equal to the text beside it.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1, 0, 0, 5", "1, 0, 0, 6", -1},
        {"1, 0, 0, 5", "1, 0, 0, 5", 0},
        {"1, 0, 0, 5", "1, 0, 0, 4", 1},
        {"1, 0, 0, 5", "1.0.0.6", 0},   // points make one part: 1
        {"0, 0, 0, 0", "1.0.0.6", -1},
        {"1, 2", "1, 2, 5", 0},         // one list ends first
        {"2, 0", "10, 0", -1},          // numbers, not texts
        {"1,,3", "1, 0, 3", 0},         // an empty part is 0
        {"1, 0,", "1, 0, 1", 0},        // nothing after a final comma adds no part
        {"1, x5", "1, 0", 0},           // no digits read as 0
        {" 7abc", "7", 0},
        {"-1", "0", -1},
        {"", "1", 0},
        {nullptr, "1", 0},
        {"99999999999999999999", "2147483647", 0},  // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " vs " << c.b;
        // Swapping the texts must flip the sign, and equal pairs must stay 0, so each row tests
        // both directions.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << (c.a ? c.a : "null");
    }
}

TEST(DottedVersion, DropsSpacesAndTurnsCommasIntoPoints) {
    EXPECT_EQ(DottedVersion("1, 0, 0, 5"), "1.0.0.5");
    // Spaces go on either side of a part, and an empty part survives as two points in a row.
    EXPECT_EQ(DottedVersion(" 2 ,3,, 4 "), "2.3..4");
    EXPECT_EQ(DottedVersion(""), "");
    EXPECT_EQ(DottedVersion(nullptr), "");
}

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops with a clear failure here, since copy_file would throw on a missing probe. Both
        // copies carry the same version, so a row can ask for a different one of each file.
        ASSERT_TRUE(std::filesystem::exists(CONFIG_VERSION_PROBE));
        std::filesystem::copy_file(CONFIG_VERSION_PROBE, folder_ / kControlFileName);
        std::filesystem::copy_file(CONFIG_VERSION_PROBE, folder_ / "libkovel.so");
        WriteFile(folder_ / "plain.txt", "no version record");
    }
    static std::string Required(const std::string& files, const char* platform = "win32") {
        // Each element inside Platform is named after a file, and its text is the version required
        // of that file.
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><FileVersion><Platform name=\"") + platform +
               "\">" + files + "</Platform></FileVersion>";
    }
    // The check reports problems on standard output, so every call is captured, and the text is
    // passed on only when a test asks for it.
    bool check(const std::string& xml, std::string* output = nullptr) {
        ::testing::internal::CaptureStdout();
        const bool result = CheckPluginUpdate(xml.c_str(), folder_.path());
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return result;
    }
    const std::string installed_ = CommaVersion(CONFIG_PROJECT_VERSION);
    TemporaryFolder folder_;
};

TEST_F(VersionCheckTest, TheBuildStampsTheProjectVersion) {
    ASSERT_STRNE(CONFIG_PROJECT_VERSION, "");
    EXPECT_EQ(ReadVersionString(folder_ / kControlFileName, "FileVersion"), installed_);
    // A file without a record, a missing file and a field that is not found all read as four
    // zeros, so a caller cannot tell them apart.
    EXPECT_EQ(ReadVersionString(folder_ / "plain.txt", "FileVersion"), "0, 0, 0, 0");
    EXPECT_EQ(ReadVersionString(folder_ / "missing.so", "FileVersion"), "0, 0, 0, 0");
    EXPECT_EQ(ReadVersionString(folder_ / kControlFileName, "ProductVersion"), "0, 0, 0, 0");
}

TEST_F(VersionCheckTest, AnOlderListedFileAsksForAnUpdate) {
    // The probe's version is the project's, such as 1, 0, 0, 1; a digit more on its last number
    // makes a newer one.
    ASSERT_EQ(CompareVersions(installed_.c_str(), "0"), 1);
    const std::string newer = installed_ + "9";
    struct Case {
        const char* what;
        std::string files;
        bool expected;
    } cases[] = {
        {"newer required", "<libzelvane.so>" + newer + "</libzelvane.so>", true},
        {"same", "<libzelvane.so>" + installed_ + "</libzelvane.so>", false},
        {"older required", "<libzelvane.so>0, 0, 0, 1</libzelvane.so>", false},
        {"points read as one number", "<libzelvane.so>" + DottedVersion(newer.c_str()) + "</libzelvane.so>", false},
        {"second file older", "<libzelvane.so>0, 1</libzelvane.so><libkovel.so>" + newer + "</libkovel.so>", true},
        {"missing file", "<Missing.so>0, 0, 0, 1</Missing.so>", true},
        {"missing file, zero required", "<Missing.so>0, 0, 0, 0</Missing.so>", false},
        {"file without record", "<plain.txt>1</plain.txt>", true},
        {"names leaving the folder are skipped", "<../x/libzelvane.so>9</../x/libzelvane.so>", false},
        {"no files listed", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(check(Required(c.files)), c.expected) << c.what;
}

TEST_F(VersionCheckTest, DocumentsWithoutTheExpectedElementsAnswerFalseWithAMessage) {
    struct Case {
        std::string xml;
        const char* printed;
    } cases[] = {
        {"<FileVersion></Platform>", "XML parseString error:7\n"},
        {"<Other/>", "XML FileVersion node not found\n"},
        {Required("<libzelvane.so>99</libzelvane.so>", "linux"), "XML Platform node not found\n"},
        {"<FileVersion><Platform><libzelvane.so>99</libzelvane.so></Platform></FileVersion>",
         "XML Platform node not found\n"},
        {Required("<libzelvane.so>99</libzelvane.so>", "WIN32"), ""},  // attribute values ignore case
    };
    for (const Case& c : cases) {
        std::string output;
        const bool result = check(c.xml, &output);
        // Only the last row prints nothing, and it is the one that gets as far as comparing
        // versions: 99 is newer, so it must answer true.
        EXPECT_EQ(result, std::string(c.printed).empty()) << c.xml;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and allows more output after it.
        EXPECT_EQ(output.rfind(c.printed, 0), 0u) << c.xml << " printed " << output;
    }
    // Called directly because the helper takes a std::string, which cannot carry null.
    EXPECT_FALSE(CheckPluginUpdate(nullptr, folder_.path()));
    EXPECT_FALSE(CheckPluginUpdate("", folder_.path()));
    // The same list would ask for an update in a real folder, where the missing file counts as
    // zeros; an empty folder name answers false instead.
    EXPECT_FALSE(CheckPluginUpdate(Required("<Missing.so>9</Missing.so>").c_str(), ""));
}

TEST_F(VersionCheckTest, PluginVersionDocumentCarriesTheControlFilesVersion) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Information><PluginVersion><Version>";
    const std::string tail = "</Version></PluginVersion></Information>";
    EXPECT_EQ(BuildPluginVersion(folder_.path()), head + DottedVersion(installed_.c_str()) + tail);
    // Without a control file the document is still complete, with zeros as its version.
    TemporaryFolder empty;
    EXPECT_EQ(BuildPluginVersion(empty.path()), head + "0.0.0.0" + tail);
}

}  // namespace

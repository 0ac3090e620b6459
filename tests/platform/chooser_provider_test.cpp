/*
 * Runs the file chooser through a replaceable provider and through the zenity program, without
 * ever opening a dialog. Each test gets its own temporary directory, where a shell script named
 * zenity can be installed ahead of the system directories in PATH. The chooser then starts that
 * script, which writes its arguments to a file, prints a prepared answer and exits with a prepared
 * status. Tests compare the recorded arguments with the request, and the result with the answer.
 * Changes to the environment are undone when the fixture is destroyed, after TearDown has removed
 * the directory.
 */
#include "platform/chooser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace plat {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Only the first change of a name saves its old value, so a test may set PATH many times and
    // still get back the value from before the test. A null value removes the variable.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // An empty optional means the variable did not exist before the test, so it is removed here
    // and not set to an empty string.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Gives the prepared answer to each call and keeps a copy of the request, so a test can check both
// how often it was asked and with what.
class ScriptedChooser : public ChooserProvider {
public:
    ChooserResult choose(const ChooserRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::vector<ChooserRequest> requests;
    ChooserResult answer;
};

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zelvane-chooser-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        resetChooserProvider();
        std::filesystem::remove_all(root_);
    }
    // A stand-in zenity: records its arguments one a line and answers with the given output and
    // exit status.
    void installFakeZenity(const std::string& output, int status) {
        const std::string script = root_ + "/zenity";
        // The temporary stream is closed at the end of this statement, before the script can be
        // run. The output stands between single quotes in the script, so $(...) stays literal, but
        // the text must not contain a single quote itself. The redirection empties the arguments
        // file on each run, so it holds the last run only.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << root_
                              << "/args'\nprintf '%s' '" << output << "'\nexit " << status << "\n";
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        env_.set("PATH", (root_ + ":/usr/bin:/bin").c_str());
    }
    // Gives an empty list when the script never ran, because the file does not exist then.
    std::vector<std::string> recordedArguments() const {
        std::ifstream in(root_ + "/args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string root_;
    ScopedEnvironment env_;
};

TEST_F(ChooserTest, AScriptedProviderAnswersUntilReset) {
    auto scripted = std::make_shared<ScriptedChooser>();
    scripted->answer = {true, "/data/report.xls", 1};
    setChooserProvider(scripted);
    ChooserRequest request;
    request.kind = ChooserKind::SaveFile;
    request.filters = {{"Text files", "*.txt"}, {"Excel files", "*.xls"}};
    const ChooserResult result = showChooser(request);
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, "/data/report.xls");
    EXPECT_EQ(result.filterIndex, 1);
    ASSERT_EQ(scripted->requests.size(), 1u);
    EXPECT_EQ(scripted->requests[0].filters.size(), 2u);

    // The test's own pointer keeps the scripted provider alive after the reset. Its request count
    // staying at 1 shows that the second call went elsewhere.
    resetChooserProvider();
    env_.set("DISPLAY", nullptr);
    env_.set("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(showChooser(request).chosen);
    EXPECT_EQ(scripted->requests.size(), 1u);
}

TEST_F(ChooserTest, WithoutDisplayOrZenityTheDefaultCancels) {
    // This script would succeed if it were started, so the missing arguments file proves that the
    // display is checked before anything is run.
    installFakeZenity("/should/not/be/used", 0);
    env_.set("DISPLAY", nullptr);
    env_.set("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(ZenityChooser().choose({}).chosen);
    EXPECT_TRUE(recordedArguments().empty());

    env_.set("DISPLAY", ":0");
    // PATH holds only the temporary directory, so a zenity installed on the machine cannot be
    // found once the script is gone.
    env_.set("PATH", root_.c_str());
    ASSERT_EQ(::unlink((root_ + "/zenity").c_str()), 0);
    EXPECT_FALSE(ZenityChooser().choose({}).chosen);
}

TEST_F(ChooserTest, ZenityIsRunWithAnArgumentVector) {
    // A file name that a shell would have expanded reaches the chooser and comes back unchanged.
    installFakeZenity("/tmp/a $(touch x) b.txt\n", 0);
    env_.set("DISPLAY", ":0");
    ChooserRequest request;
    request.kind = ChooserKind::SaveFile;
    request.title = "Save $HOME;";
    // The preselected filter, index 1, must come first in the arguments. The bar in its name
    // becomes a slash, because zenity uses the bar to separate name and patterns.
    request.filters = {{"Text files", "*.txt"}, {"Excel | files", "*.xls"}};
    request.selectedFilter = 1;
    request.confirmOverwrite = true;
    request.initialFolder = root_;
    const ChooserResult result = ZenityChooser().choose(request);
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, "/tmp/a $(touch x) b.txt");
    // The index refers to the order in the request: .txt belongs to filter 0, although that filter
    // was passed to zenity second.
    EXPECT_EQ(result.filterIndex, 0);
    EXPECT_EQ(recordedArguments(),
              (std::vector<std::string>{"--file-selection", "--title=Save $HOME;", "--save",
                                        "--confirm-overwrite", "--filename=" + root_ + "/",
                                        "--file-filter=Excel / files | *.xls",
                                        "--file-filter=Text files | *.txt"}));
}

TEST_F(ChooserTest, ZenityAnswersAreMappedToResults) {
    env_.set("DISPLAY", ":0");
    struct Case {
        ChooserKind kind;
        const char* output;
        int status;
        bool chosen;
        std::string path;
        int filterIndex;
    } cases[] = {
        {ChooserKind::SaveFile, "/d/log", 0, true, "/d/log.txt", 0},      // default extension added
        {ChooserKind::SaveFile, "/d/log.xls", 0, true, "/d/log.xls", 1},  // filter from the name
        {ChooserKind::OpenFile, "/d/pic.bmp", 0, true, "/d/pic.bmp", 0},  // no match: preselected
        {ChooserKind::Folder, "/d/folder\n", 0, true, "/d/folder", -1},
        {ChooserKind::OpenFile, "", 1, false, "", -1},                    // cancelled
        {ChooserKind::OpenFile, "/d/x.txt", 5, false, "", -1},            // zenity failed
        {ChooserKind::OpenFile, "", 0, false, "", -1},                    // nothing chosen
    };
    // Each round overwrites the script. A nonzero status cancels even when a path was printed, as
    // in the case with status 5, and status 0 with no output cancels too.
    for (const Case& c : cases) {
        installFakeZenity(c.output, c.status);
        ChooserRequest request;
        request.kind = c.kind;
        request.filters = {{"Text files", "*.txt"}, {"Excel files", "*.xls"}};
        request.defaultExtension = "txt";
        const ChooserResult result = ZenityChooser().choose(request);
        EXPECT_EQ(result.chosen, c.chosen) << c.output;
        EXPECT_EQ(result.path, c.path) << c.output;
        EXPECT_EQ(result.filterIndex, c.filterIndex) << c.output;
    }
    // These are the arguments of the last case, a plain open: no title, folder or save options
    // appear when the request leaves them unset.
    EXPECT_EQ(recordedArguments(), (std::vector<std::string>{"--file-selection", "--file-filter=Text files | *.txt",
                                                            "--file-filter=Excel files | *.xls"}));
}

TEST_F(ChooserTest, EveryFileFilterMatchesAnyName) {
    const std::vector<FileFilter> filters{{"*.jpg", "*.jpg"}, {"*.*", "*.*"}};
    // The first matching filter wins, so the .jpg name gives 0 although *.* would match as well. A
    // name without a dot still matches *.*, and with no filters the last argument comes back.
    EXPECT_EQ(matchingFilter(filters, "/a/b.jpg", -1), 0);
    EXPECT_EQ(matchingFilter(filters, "/a/noextension", -1), 1);
    EXPECT_EQ(matchingFilter({}, "/a/b.jpg", 7), 7);
    EXPECT_EQ(ZenityChooser::arguments({ChooserKind::OpenFile, nullptr, "", {{"All", "*.*"}}, 0, "", false, ""}),
              (std::vector<std::string>{"--file-selection", "--file-filter=All | *"}));
}

}  // namespace
}  // namespace plat

/*
 * Tests Registry, a tree of keys with named string values kept in one text file, by writing
 * through its calls and reading the results back. Each test works on a file in a fresh temporary
 * folder, which is deleted afterwards, so no test sees another's entries. Some tests go round the
 * class and touch the file or the environment directly, to check what is stored on disk, how
 * damaged or unreadable files are treated and where the default file lies.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place with a unique ending.
        char pattern[] = "/tmp/zelvane-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The folders config and zelvane are not created here, so the first successful write has
        // to make them.
        file_ = root_ + "/config/zelvane/registry.ini";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Reads the raw text without going through Registry. A file that cannot be opened gives an
    // empty string.
    std::string contents() const {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_;
    std::string file_;
};

TEST_F(RegistryTest, ValuesAreSetReadAndReplacedIgnoringLetterCase) {
    Registry registry(file_);
    // A missing value is an empty optional, which differs from a value stored as an empty string.
    EXPECT_FALSE(registry.getValue("CLSID\\{1}", "").has_value());
    ASSERT_TRUE(registry.setValue("CLSID\\{1}\\InprocServer32", "", "/opt/libzelvane.so"));
    ASSERT_TRUE(registry.setValue("CLSID\\{1}\\InprocServer32", "ThreadingModel", "Apartment"));
    EXPECT_EQ(registry.getValue("clsid\\{1}\\inprocserver32", ""), "/opt/libzelvane.so");
    // Leading, doubled and trailing backslashes do not change which key a path names.
    EXPECT_EQ(registry.getValue("\\CLSID\\\\{1}\\InprocServer32\\", "threadingmodel"), "Apartment");
    ASSERT_TRUE(registry.setValue("CLSID\\{1}\\INPROCSERVER32", "THREADINGMODEL", "Both"));
    // Replacing a value keeps its place and its first spelling: the name stays ThreadingModel
    // although the last write used capitals.
    EXPECT_EQ(registry.values("CLSID\\{1}\\InprocServer32"),
              (std::vector<std::pair<std::string, std::string>>{{"", "/opt/libzelvane.so"},
                                                                {"ThreadingModel", "Both"}}));
    // Parents exist as keys of their own.
    EXPECT_TRUE(registry.keyExists("CLSID"));
    EXPECT_TRUE(registry.keyExists("CLSID\\{1}"));
    EXPECT_FALSE(registry.keyExists("CLSID\\{2}"));
    // The empty path stands for the root, which lists keys but accepts no values.
    EXPECT_FALSE(registry.setValue("", "x", "y"));
}

TEST_F(RegistryTest, SubKeysListOneLevelInCreationOrder) {
    Registry registry(file_);
    ASSERT_TRUE(registry.createKey("CLSID\\{B}\\Implemented Categories\\{X}"));
    ASSERT_TRUE(registry.createKey("CLSID\\{A}"));
    ASSERT_TRUE(registry.createKey("Zelvane.ZelvaneCtrl.1"));
    // CLSID appears once although two of the created paths run through it.
    EXPECT_EQ(registry.subKeys(""), (std::vector<std::string>{"CLSID", "Zelvane.ZelvaneCtrl.1"}));
    // {B} was created before {A}, so a sorted listing would fail here.
    EXPECT_EQ(registry.subKeys("clsid"), (std::vector<std::string>{"{B}", "{A}"}));
    EXPECT_EQ(registry.subKeys("CLSID\\{B}"), (std::vector<std::string>{"Implemented Categories"}));
    EXPECT_TRUE(registry.subKeys("CLSID\\{A}").empty());
    // A missing key and a key without children both give an empty list; keyExists is what tells
    // them apart.
    EXPECT_TRUE(registry.subKeys("Missing").empty());
}

TEST_F(RegistryTest, DeleteKeyTakesTheWholeSubtreeAndNothingElse) {
    Registry registry(file_);
    ASSERT_TRUE(registry.setValue("CLSID\\{1}\\InprocServer32", "", "a"));
    ASSERT_TRUE(registry.setValue("CLSID\\{1}\\ProgID", "", "Zelvane.ZelvaneCtrl.1"));
    ASSERT_TRUE(registry.setValue("CLSID\\{10}", "", "keep: shares a prefix, not a level"));
    ASSERT_TRUE(registry.deleteKey("clsid\\{1}"));
    EXPECT_FALSE(registry.keyExists("CLSID\\{1}"));
    EXPECT_FALSE(registry.keyExists("CLSID\\{1}\\ProgID"));
    EXPECT_EQ(registry.getValue("CLSID\\{10}", ""), "keep: shares a prefix, not a level");
    // The key is already gone, so a second delete reports false. The empty path is refused as
    // well, so the whole tree cannot be deleted by that route.
    EXPECT_FALSE(registry.deleteKey("CLSID\\{1}"));
    EXPECT_FALSE(registry.deleteKey(""));
}

TEST_F(RegistryTest, DeleteValueRemovesOneValue) {
    Registry registry(file_);
    ASSERT_TRUE(registry.setValue("K", "a", "1"));
    ASSERT_TRUE(registry.setValue("K", "b", "2"));
    EXPECT_TRUE(registry.deleteValue("k", "A"));
    // False here proves that the delete above, spelled with other letter case, removed this very
    // value.
    EXPECT_FALSE(registry.deleteValue("K", "a"));
    EXPECT_FALSE(registry.deleteValue("Missing", "b"));
    EXPECT_EQ(registry.values("K"), (std::vector<std::pair<std::string, std::string>>{{"b", "2"}}));
}

TEST_F(RegistryTest, AwkwardNamesAndValuesSurviveTheFile) {
    Registry registry(file_);
    const std::string key = "Odd [key] 100%";
    const std::string name = "@=#;[name%";
    // The text "%41" must come back as three characters; a percent decoder given it unescaped
    // would return "A". The line breaks must likewise not split the entry.
    const std::string value = "line one\nline two\r\t%41 = still = value";
    ASSERT_TRUE(registry.setValue(key, name, value));
    ASSERT_TRUE(registry.setValue(key, "", ""));
    // A second object on the same file, so the values have to come from disk and not from the
    // first object's memory.
    Registry again(file_);
    EXPECT_EQ(again.getValue(key, name), value);
    EXPECT_EQ(again.getValue(key, ""), "");
    EXPECT_EQ(again.values(key).size(), 2u);
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFilesAndIgnoreForeignLines) {
    Registry registry(file_);
    ASSERT_TRUE(registry.setValue("K", "a", "1"));
    {
        // The inner block closes the stream, so the appended lines are in the file before the next
        // setValue.
        std::ofstream out(file_, std::ios::app);
        out << "garbage without equals\n[unclosed\n= value without a key name\n[]\nname=x\n";
    }
    // This write has to keep the entry a, which was stored earlier, while the malformed lines
    // disappear from the file, as the last check confirms.
    ASSERT_TRUE(registry.setValue("K", "b", "2"));
    EXPECT_EQ(registry.getValue("K", "a"), "1");
    EXPECT_EQ(registry.getValue("K", "b"), "2");
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/config/zelvane")) {
        const std::string name = entry.path().filename();
        // A lock file may remain beside the registry; a file with another name would be a leftover
        // of the write.
        EXPECT_TRUE(name == "registry.ini" || name == "registry.ini.lock") << name;
    }
    EXPECT_EQ(contents().find("garbage"), std::string::npos);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverOverwritten) {
    // A folder where the file should be cannot be read as a file, even by the super-user.
    ASSERT_TRUE(std::filesystem::create_directories(file_));
    Registry registry(file_);
    // A failed read must fail the write too: taking the file for an empty registry would replace
    // its entries with this single value.
    EXPECT_FALSE(registry.setValue("K", "a", "1"));
    EXPECT_FALSE(registry.getValue("K", "a").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(RegistryTest, DefaultPathFollowsXdgConfigHomeThenHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, because changing the environment may invalidate the pointers
    // that getenv returned.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Registry::defaultPath(), "/xdg/config/zelvane/registry.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
    EXPECT_EQ(Registry::defaultPath(), "/home/someone/.config/zelvane/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::defaultPath(), "/home/someone/.config/zelvane/registry.ini");
    // The old pointers serve only to tell unset from empty. XDG_CONFIG_HOME needs no else branch,
    // as it was unset just above.
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
}  // namespace plat

/*
 * Exercises the path helpers against a real directory tree, because links, missing parents and
 * folder kinds depend on the file system. Each test gets its own new directory under /tmp from the
 * fixture, fills it through the small helpers and addresses everything relative to it, so tests
 * leave no entries for each other. The free-space provider is the one piece of process-wide state
 * they touch, and teardown puts it back before the tree is deleted.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plat {
namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvane-files-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array and is copied into root_ only afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // Runs even when a test stops at a failed ASSERT, so a provider that captured that test's
        // locals by reference is not left installed.
        resetFreeSpaceProvider();
        std::filesystem::remove_all(root_);
    }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    void writeFile(const std::string& name, const std::string& content = "x") const {
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before the next call looks at it.
        std::ofstream(path(name)) << content;
    }
    std::string root_;
};

TEST_F(FilesTest, ExistsAndIsFolderTellFilesFoldersAndLinksApart) {
    writeFile("file");
    ASSERT_EQ(makeFolder(path("folder")), MakeFolderResult::Created);
    ASSERT_EQ(::symlink(path("folder").c_str(), path("folder-link").c_str()), 0);
    // The target is never created. Both queries follow links, so this name counts as absent
    // although the link itself is there.
    ASSERT_EQ(::symlink(path("gone").c_str(), path("dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool exists;
        bool folder;
    } cases[] = {{"file", true, false}, {"folder", true, true},     {"folder-link", true, true},
                 {"dangling", false, false}, {"missing", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(exists(path(c.name)), c.exists) << c.name;
        EXPECT_EQ(isFolder(path(c.name)), c.folder) << c.name;
    }
    EXPECT_FALSE(exists(""));
    EXPECT_FALSE(isFolder(""));
}

TEST_F(FilesTest, MakeFolderReportsCreatedAlreadyThereAndFailed) {
    writeFile("file");
    EXPECT_EQ(makeFolder(path("a")), MakeFolderResult::Created);
    EXPECT_EQ(makeFolder(path("a")), MakeFolderResult::AlreadyThere);
    // AlreadyThere only means that the name is taken, here by a regular file; a caller that needs
    // a folder must also ask isFolder.
    EXPECT_EQ(makeFolder(path("file")), MakeFolderResult::AlreadyThere);
    EXPECT_EQ(makeFolder(path("file/below")), MakeFolderResult::Failed);
    // Only the last level is created: a missing parent is a failure and is not made on the way.
    EXPECT_EQ(makeFolder(path("missing/below")), MakeFolderResult::Failed);
    EXPECT_EQ(makeFolder(""), MakeFolderResult::Failed);
}

TEST_F(FilesTest, RenameReplacesAndRemoveTakesFilesAndEmptyFolders) {
    writeFile("old", "new content");
    writeFile("target", "old content");
    EXPECT_TRUE(rename(path("old"), path("target")));
    EXPECT_FALSE(exists(path("old")));
    std::ifstream in(path("target"));
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "new content");
    // The first rename consumed the source, so a second one has nothing to move.
    EXPECT_FALSE(rename(path("old"), path("other")));

    ASSERT_EQ(makeFolder(path("full")), MakeFolderResult::Created);
    writeFile("full/inside");
    // Removal is not recursive; the folder has to be emptied first, after which the same call
    // succeeds.
    EXPECT_FALSE(remove(path("full")));
    EXPECT_TRUE(remove(path("full/inside")));
    EXPECT_TRUE(remove(path("full")));
    EXPECT_FALSE(remove(path("full")));
}

TEST_F(FilesTest, ListFolderGivesEveryEntryWithItsKind) {
    writeFile("file");
    ASSERT_EQ(makeFolder(path("folder")), MakeFolderResult::Created);
    ASSERT_EQ(::symlink(path("folder").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("gone").c_str(), path("dangling").c_str()), 0);
    auto entries = listFolder(root_);
    ASSERT_TRUE(entries.has_value());
    // Directory order is unspecified, so sorting by name is what makes the indexes below
    // meaningful. The count of four also shows that "." and ".." are left out.
    std::sort(entries->begin(), entries->end(), [](auto& a, auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0].name, "dangling");
    // The kind describes what a link leads to, so a dangling one is Other while a link to a folder
    // is Folder. Code walking a tree must look at isLink too if it is not to follow links.
    EXPECT_EQ((*entries)[0].kind, EntryKind::Other);
    EXPECT_TRUE((*entries)[0].isLink);
    EXPECT_EQ((*entries)[1].name, "file");
    EXPECT_EQ((*entries)[1].kind, EntryKind::File);
    EXPECT_FALSE((*entries)[1].isLink);
    EXPECT_EQ((*entries)[2].name, "folder");
    EXPECT_EQ((*entries)[2].kind, EntryKind::Folder);
    EXPECT_EQ((*entries)[3].name, "link");
    EXPECT_EQ((*entries)[3].kind, EntryKind::Folder);
    EXPECT_TRUE((*entries)[3].isLink);

    EXPECT_FALSE(listFolder(path("missing")).has_value());
    EXPECT_FALSE(listFolder(path("file")).has_value());
}

TEST_F(FilesTest, FileIdentitySeesThroughLinks) {
    ASSERT_EQ(makeFolder(path("folder")), MakeFolderResult::Created);
    ASSERT_EQ(::symlink(path("folder").c_str(), path("link").c_str()), 0);
    const auto folder = fileIdentity(path("folder"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(fileIdentity(path("link")), folder);
    EXPECT_NE(fileIdentity(root_), folder);
    EXPECT_FALSE(fileIdentity(path("missing")).has_value());
}

TEST_F(FilesTest, FreeSpaceComesFromTheVolumeOrFromAReplacedProvider) {
    const auto real = freeSpace(root_);
    ASSERT_TRUE(real.has_value());
    // Other processes write to the same volume meanwhile: the two readings agree to within 64 MiB.
    const auto direct = systemFreeSpace(root_);
    ASSERT_TRUE(direct.has_value());
    // The values are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    const std::uint64_t apart = *real > *direct ? *real - *direct : *direct - *real;
    EXPECT_LT(apart, std::uint64_t(64) << 20);
    EXPECT_FALSE(freeSpace(path("missing/folder")).has_value());

    std::string asked;
    setFreeSpaceProvider([&](const std::string& p) -> std::optional<std::uint64_t> {
        asked = p;
        return 1234;
    });
    EXPECT_EQ(freeSpace(root_), 1234u);
    EXPECT_EQ(asked, root_);
    resetFreeSpaceProvider();
    // Cleared so that a further call to the replaced provider would show up as a path in it.
    asked.clear();
    EXPECT_TRUE(freeSpace(root_).has_value());
    EXPECT_EQ(asked, "");
}

}  // namespace
}  // namespace plat

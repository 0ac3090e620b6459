// Day folders and files that a planted symbolic link cannot redirect: a day level that is a link,
// a name through a linked folder, a file name that is a link and a ".part" link are refused or
// replaced, and the links' targets stay untouched.
#include "platform/file_nofollow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

class FileNoFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvane-nofollow-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(path("root"));
        std::filesystem::create_directories(path("elsewhere"));
        writeFile("elsewhere/victim", "precious");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    void writeFile(const std::string& name, const std::string& content) const { std::ofstream(path(name)) << content; }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(path(target).c_str(), path(name).c_str()), 0);
    }
    std::string root_;
};

TEST_F(FileNoFollowTest, DayLevelsAreCreatedBelowTheFolderAndALinkedLevelIsRefused) {
    std::filesystem::create_directories(path("root/2024-01-02"));
    link("elsewhere", "root/2024-01-03");
    writeFile("root/2024-01-04", "a file");
    struct Case {
        const char* relative;
        BelowFolderResult result;
    } cases[] = {
        {"2024-01-01", BelowFolderResult::Ok},          // created
        {"2024-01-02", BelowFolderResult::Ok},          // already there
        {"2024-01-03", BelowFolderResult::Link},
        {"2024-01-03/deeper", BelowFolderResult::Link},  // nothing created through the link
        {"2024-01-04", BelowFolderResult::Failed},      // a file, not a folder
        {"a/b/c", BelowFolderResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(makeFoldersBelow(path("root"), c.relative), c.result);
    }
    EXPECT_TRUE(std::filesystem::is_directory(path("root/2024-01-01")));
    EXPECT_TRUE(std::filesystem::is_directory(path("root/a/b/c")));
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere/deeper")));
    // The folder itself is the user's setting: a link there is followed.
    link("root", "root-link");
    EXPECT_EQ(makeFoldersBelow(path("root-link"), "2024-02-01"), BelowFolderResult::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(path("root/2024-02-01")));
}

TEST_F(FileNoFollowTest, NamesThroughALinkOrThatAreALinkAreFound) {
    std::filesystem::create_directories(path("root/sub"));
    link("elsewhere", "root/linked");
    link("elsewhere/victim", "root/file.mp4");
    link("elsewhere/victim", "root/sub/file.jpg");
    link("elsewhere/nothing", "root/dangling.mp4");
    struct Case {
        const char* name;
        BelowFolderResult result;
    } cases[] = {
        {"new.mp4", BelowFolderResult::Ok},
        {"sub/new.mp4", BelowFolderResult::Ok},
        {"missing/new.mp4", BelowFolderResult::Ok},  // left to the file's creation
        {"linked/new.mp4", BelowFolderResult::Link},
        {"file.mp4", BelowFolderResult::Link},
        {"sub/file.jpg", BelowFolderResult::Link},
        {"dangling.mp4", BelowFolderResult::Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkNoLinkBelow(path("root"), c.name), c.result);
    }
}

TEST_F(FileNoFollowTest, FilesAreCreatedExclusivelyAndNeverThroughALink) {
    writeFile("root/old.mp4", "old content");
    ASSERT_EQ(::link(path("elsewhere/victim").c_str(), path("root/hard.mp4").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("root/fifo.mp4").c_str(), 0644), 0);
    link("elsewhere/victim", "root/link.mp4");
    link("elsewhere/planted", "root/dangling.mp4");
    struct Case {
        const char* name;
        bool replace;
        int error;  // 0: opened
    } cases[] = {
        {"root/new.mp4", false, 0},
        {"root/old.mp4", false, EEXIST},
        {"root/old.mp4", true, 0},  // an existing regular file is emptied
        {"root/link.mp4", true, ELOOP},
        {"root/dangling.mp4", true, ELOOP},
        {"root/hard.mp4", true, EINVAL},  // shares its content with another name
        {"root/fifo.mp4", true, EINVAL},  // and does not wait for a reader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = createFileNoFollow(path(c.name), c.replace);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
            EXPECT_EQ(read(c.name), "new");
        } else {
            EXPECT_EQ(fd, -c.error);
            if (fd >= 0) ::close(fd);
        }
    }
    EXPECT_EQ(read("elsewhere/victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere/planted")));

    // A ".part" link planted beside a target is removed, not written through.
    link("elsewhere/victim", "root/download.bin.part");
    int fd = createPartFile(path("root/download.bin.part"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "part", 4), 4);
    ::close(fd);
    EXPECT_FALSE(std::filesystem::is_symlink(path("root/download.bin.part")));
    EXPECT_EQ(read("root/download.bin.part"), "part");
    EXPECT_EQ(read("elsewhere/victim"), "precious");
}

}  // namespace
}  // namespace plat

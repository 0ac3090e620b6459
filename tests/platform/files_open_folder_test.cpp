/*
 * Checks how a folder is handed to the desktop's opener without starting a real one. The fixture
 * writes a small xdg-open script into a private bin folder, and each test points PATH at the
 * folder it wants searched. The script sends its first argument and its argument count into a
 * FIFO, which reported() drains after the call. PATH belongs to the whole process, so it is saved
 * first and restored in teardown.
 */
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plat {
namespace {

class OpenFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvane-open-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* path = std::getenv("PATH");
        // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
        savedPath_ = path ? path : "";
        ASSERT_TRUE(std::filesystem::create_directory(root_ + "/bin"));
        ASSERT_TRUE(std::filesystem::create_directory(root_ + "/some folder"));
        std::ofstream(root_ + "/file.sh") << "#!/bin/sh\n";
        // The FIFO must exist before the script runs; otherwise the script's redirection would
        // create an ordinary file of that name.
        ASSERT_EQ(::mkfifo((root_ + "/opened").c_str(), 0600), 0);
        // The stand-in xdg-open reports the argument it got through the FIFO.
        std::ofstream(root_ + "/bin/xdg-open") << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" << root_
                                               << "/opened'\n";
        ASSERT_EQ(::chmod((root_ + "/bin/xdg-open").c_str(), 0755), 0);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    // What the stand-in reported; empty when it reported nothing within a generous guard time.
    std::string reported() const {
        // Without O_NONBLOCK this open would wait for a writer, and hang for good if the script
        // was never started.
        const int fd = ::open((root_ + "/opened").c_str(), O_RDONLY | O_NONBLOCK);
        std::string text;
        pollfd p{fd, POLLIN, 0};
        // The 10000 ms limit applies to each wait, not to the whole loop.
        while (fd >= 0 && ::poll(&p, 1, 10000) > 0) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                // A read of zero bytes after some text means that the writer has closed its end,
                // so the report is complete.
                if (!text.empty()) break;
                continue;  // the writer has not opened the FIFO yet
            }
            text.append(buffer, std::size_t(n));
        }
        if (fd >= 0) ::close(fd);
        return text;
    }
    std::string root_;
    std::string savedPath_;
};

TEST_F(OpenFolderTest, OnlyExistingFoldersAreOpened) {
    ::setenv("PATH", (root_ + "/bin").c_str(), 1);
    EXPECT_EQ(openFolder(""), ShellOpenResult::NotFolder);
    EXPECT_EQ(openFolder(root_ + "/missing"), ShellOpenResult::NotFolder);
    // The file exists, but being a regular file it is refused rather than passed on to be opened.
    EXPECT_EQ(openFolder(root_ + "/file.sh"), ShellOpenResult::NotFolder);
}

TEST_F(OpenFolderTest, TheFolderGoesToXdgOpenAsOneAbsoluteArgument) {
    ::setenv("PATH", (root_ + "/bin").c_str(), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    const ShellOpenResult result = openFolder("some folder/../some folder");
    // Restored before the checks, so the working directory is back even if one of them fails.
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, ShellOpenResult::Opened);
    // The ".." is folded away and the relative path made absolute. The count of 1 shows that the
    // space did not split the path into two arguments.
    EXPECT_EQ(reported(), root_ + "/some folder|1");
}

TEST_F(OpenFolderTest, WithoutXdgOpenTheCallFails) {
    ::setenv("PATH", (root_ + "/some folder").c_str(), 1);
    // The searched folder exists but is empty, and root_ is a real folder, so the missing opener
    // is what yields Failed here, not NotFolder.
    EXPECT_EQ(openFolder(root_), ShellOpenResult::Failed);
}

}  // namespace
}  // namespace plat

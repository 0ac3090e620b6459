// Shared by the test programs: the whole program runs with its user folder, home and configuration
// home in a fresh temporary folder (the local settings file is made there), so that no test touches
// the real home folder. Each test support file keeps one static IsolatedHome, made before any test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class IsolatedHome {
public:
    // pattern is a mkdtemp pattern such as "/tmp/zelvane-pane-home-XXXXXX".
    explicit IsolatedHome(std::string pattern) {
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        ::setenv("USERPROFILE", folder_.c_str(), 1);
        ::setenv("HOME", folder_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ + "/.config").c_str(), 1);
    }
    ~IsolatedHome() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace testsupport

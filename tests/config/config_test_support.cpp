// Every config test program runs with its user folder, home and configuration home in a fresh
// temporary folder, set before any test (or static object) can look: the tests never touch the
// real home folder.
#include "config_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string makeTemporaryFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
    // afterwards holds the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

struct IsolatedHome {
    IsolatedHome() : folder(makeTemporaryFolder("zelvane-config-home")) {
        ::setenv("USERPROFILE", folder.c_str(), 1);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        ::unsetenv("ZELVANE_FIRMWARE_HEADER_KEY");
    }
    ~IsolatedHome() {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

// Constructed during static initialisation and destroyed after main; if mkdtemp fails here, the
// exception ends the program before a test runs.
const IsolatedHome isolatedHome;

}  // namespace

namespace configtest {

const std::string& IsolatedHomeFolder() { return isolatedHome.folder; }

TemporaryFolder::TemporaryFolder() : path_(makeTemporaryFolder("zelvane-config")) {}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them its entries could not be
    // listed or removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Plain joining: unlike std::filesystem::path, a name with a leading slash still stays below the
// folder.
std::string TemporaryFolder::operator/(const std::string& name) const { return path_ + "/" + name; }

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so a name set twice ends at its first saved value: a changed to b, then c,
    // goes back to b, then a.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // Copied before setenv, which may invalidate the pointer from getenv; nullopt marks a variable
    // that was not set, as opposed to an empty one.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

}  // namespace configtest

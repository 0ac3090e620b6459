// Helpers shared by the config tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace configtest {

// The temporary folder that USERPROFILE, HOME and XDG_CONFIG_HOME point at for the whole run.
const std::string& IsolatedHomeFolder();

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Sets (nullptr: unsets) environment variables and puts the old values back at the end of the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void Set(const char* name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace configtest

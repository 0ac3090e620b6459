// Opening a folder in the user's file manager through xdg-open. Only existing folders are opened:
// a file is never opened or run this way.
#pragma once

#include <string>

namespace plat {

enum class ShellOpenResult {
    Opened,     // xdg-open was started with the folder
    NotFolder,  // empty path, missing, or not a folder
    Failed,     // xdg-open could not be started
};

// Starts xdg-open with the folder's absolute path and returns without waiting for it to finish
// (the started program is not a child that needs reaping).
ShellOpenResult openFolder(const std::string& path);

}  // namespace plat

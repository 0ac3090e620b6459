// Which local files the page may name for device transfers. A page must not make the control write
// a device's answer over the user's files (~/.profile, ~/.config/autostart) or send any file it can
// name (~/.ssh/id_rsa, /etc/passwd) to a device. A path given by the page is taken only when the user
// picked it (or a folder above it) in one of this control's choosers, or when it lies inside one of
// the local folders of the settings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CPickedPaths {
public:
    // Keeps a path the user picked in a chooser: a file (which may not exist yet, for a save
    // chooser) or a folder, whose contents are then allowed too.
    void Remember(const std::string& path);

    // Whether the path may be read or written for the page: it names a picked file, or lies inside
    // a picked folder or one of the given folders. Paths are compared after resolving links and
    // "." and ".." levels, so a link or a "../" out of an allowed folder does not count as inside;
    // the last level may be new (a file to be written) but not a dangling link.
    bool Allows(const std::string& path, const std::vector<std::string>& folders) const;

    // The last picks kept; older ones are forgotten.
    static constexpr std::size_t kMaxRemembered = 64;

private:
    struct Pick {
        std::string resolved;
        bool folder = false;
    };
    std::vector<Pick> m_vecPicks;
};

// Whether a local folder of the settings may stand for the user's leave to name files in it. The
// page sets those folders itself (SetLocalConfig), so a folder counts only when it lies inside the
// user's home, below a first level that is not one of the home's dot-folders (~/.config, ~/.ssh,
// ~/.local): "/", the home itself, its dot-folders and folders elsewhere do not. Both are resolved
// first, so a link inside the home that leads out does not widen it; a folder that does not exist
// does not count.
bool IsTransferFolder(const std::string& folder, const std::string& home);

// The path with its links and "." and ".." levels resolved, or "" when it cannot be: its folder
// must exist, and a last level that exists must resolve too (a dangling link does not).
std::string ResolvedPath(const std::string& path);

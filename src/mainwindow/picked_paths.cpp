/*
 * Decides by resolved path whether a file may be used for a transfer. Picks are resolved when
 * remembered, and a requested path is resolved when asked about, so both sides are compared
 * without links or dot levels. A path that cannot be resolved becomes an empty string, which is
 * neither remembered nor allowed.
 */
#include "mainwindow/picked_paths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

std::string realPath(const std::string& path) {
    // With a null buffer realpath allocates the result, so it has to be freed here.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string result = real;
    std::free(real);
    return result;
}

// Whether path lies inside folder (both resolved).
bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size()) return false;
    if (folder == "/") return true;
    // The slash test stops a sibling from matching: "/home/ab" starts with "/home/a", but its
    // character 7 is 'b'.
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    if (path.empty()) return {};
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) return realPath(path);  // "" for a dangling link
    // A file still to be written: its folder resolves, its name is a plain one.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    // "new.txt" gives ".", "/new.txt" gives "/", and "/a/new.txt" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string resolved = realPath(folder);
    if (resolved.empty()) return {};
    return resolved == "/" ? "/" + name : resolved + "/" + name;
}

bool IsTransferFolder(const std::string& folder, const std::string& home) {
    const std::string resolvedHome = realPath(home);
    // A home that is the root would make every folder a transfer folder.
    if (resolvedHome.empty() || resolvedHome == "/") return false;
    const std::string resolved = realPath(folder);
    if (!inside(resolved, resolvedHome)) return false;
    // The first character below the home: for home "/home/a" and "/home/a/.ssh/x" it is index 8, a
    // dot, so the folder is refused.
    return resolved[resolvedHome.size() + 1] != '.';
}

void CPickedPaths::Remember(const std::string& path) {
    Pick pick;
    pick.resolved = ResolvedPath(path);
    if (pick.resolved.empty()) return;
    struct stat st{};
    // Settled at pick time: a path that does not exist yet counts as a file.
    pick.folder = ::stat(pick.resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // The 65th pick pushes out the oldest; a repeated pick takes a new slot.
    if (m_vecPicks.size() >= kMaxRemembered) m_vecPicks.erase(m_vecPicks.begin());
    m_vecPicks.push_back(std::move(pick));
}

bool CPickedPaths::Allows(const std::string& path, const std::vector<std::string>& folders) const {
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty()) return false;
    for (const Pick& pick : m_vecPicks) {
        if (resolved == pick.resolved || (pick.folder && inside(resolved, pick.resolved))) return true;
    }
    for (const std::string& folder : folders) {
        if (inside(resolved, realPath(folder))) return true;
    }
    return false;
}

/*
 * Provides text conversion, folder and disk helpers, and a recursive search for a firmware file by
 * model. FindUpgradeFile resolves the chosen folder, takes the header key once and lets
 * searchFolder walk the tree; each candidate's first bytes are read, descrambled in memory and
 * compared with the model. One UpgradeSearch passes through the whole recursion, carrying the
 * visited folders and the remaining entry budget. The only state kept between calls is the
 * explicitly set key, which a mutex guards.
 */
#include "config/file_utils.h"

#include "platform/codepage.h"
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

namespace {

std::unique_ptr<char[]> copyOf(const std::string& text) {
    // The extra byte holds the terminating zero, which the memcpy takes along from c_str().
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers, which is what GetUserFolder's
    // fallbacks rely on.
    return value ? value : "";
}

std::string userDatabaseHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no size, hence the fixed fallback.
    std::string buffer(suggested > 0 ? std::size_t(suggested) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves result null, so both
    // are tested. pw_dir points into buffer; returning it as a std::string copies it before the
    // buffer is freed.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    return {};
}

std::mutex keyMutex;
std::optional<UpgradeHeaderKey> explicitKey;  // guarded by keyMutex

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<UpgradeHeaderKey> keyFromEnvironment() {
    const std::string text = environmentValue("ZELVANE_FIRMWARE_HEADER_KEY");
    // Two digits make one key byte, high half first: "1f" gives 1 * 16 + 15 = 31. A wrong length
    // or a single bad digit discards the whole value, never just part of it.
    if (text.size() != 32) return std::nullopt;
    UpgradeHeaderKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = std::uint8_t(high * 16 + low);
    }
    return key;
}

// Reads the header of a regular file; nothing when it cannot be opened or is too short.
std::optional<std::array<std::uint8_t, kUpgradeHeaderSize>> readHeader(const std::string& path) {
    // Non-blocking, so that a FIFO or device in the folder cannot stall the search.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::array<std::uint8_t, kUpgradeHeaderSize> header{};
    struct stat st{};
    std::size_t done = 0;
    // The check is made on the open descriptor, so it describes the very file that is read, even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (done < header.size()) {
            // A read may deliver fewer bytes than asked, so the loop continues at done until the
            // header is full, the file ends or an error other than an interrupted call occurs.
            const ssize_t n = ::read(fd, header.data() + done, header.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
    ::close(fd);
    if (done < header.size()) return std::nullopt;
    return header;
}

// A walk of the chosen folder: its real path (links inside must resolve below it), the folders
// seen, and what is left of the entry budget.
struct UpgradeSearch {
    std::string model;
    UpgradeHeaderKey key{};
    std::string root;  // real path of the chosen folder, ending with "/"
    std::set<plat::FileIdentity> visited;
    std::size_t entriesLeft = 0;
};

// Whether a link leads to a place below the chosen folder; links that leave it are not followed,
// so a link to "/" or /proc/self/root cannot turn the search into a walk of the whole system.
bool staysInside(const UpgradeSearch& search, const std::string& link) {
    // realpath resolves every link in the path and fails for a dangling one. Its result is
    // allocated with malloc and must be freed here.
    char* real = ::realpath(link.c_str(), nullptr);
    if (!real) return false;
    // The added slash makes the comparison stop at whole names: with root "/data/fw/", a target
    // "/data/fw2/" does not match. Requiring a longer target also refuses a link to the root
    // itself.
    const std::string target = std::string(real) + "/";
    std::free(real);
    return target.size() > search.root.size() && target.compare(0, search.root.size(), search.root) == 0;
}

// Returns true only when *found has been set; false covers an unreadable folder, one already seen,
// no match and a spent budget alike.
bool searchFolder(UpgradeSearch& search, const std::string& folder, int depth, std::string* found) {
    const std::optional<plat::FileIdentity> identity = plat::fileIdentity(folder);
    // Recording the folder's identity before its entries are walked ends loops made by links and
    // spares a second walk of a folder reached by two paths.
    if (!identity || !search.visited.insert(*identity).second) return false;
    const auto entries = plat::listFolder(folder);
    if (!entries) return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const plat::FolderEntry& entry : *entries) {
        // The budget is shared by all levels, so once it reaches 0 in a subfolder, each caller
        // stops at its next entry as well.
        if (search.entriesLeft == 0) return false;
        --search.entriesLeft;
        const std::string path = prefix + entry.name;
        if (entry.kind != plat::EntryKind::Folder && entry.kind != plat::EntryKind::File) continue;
        if (entry.isLink && !staysInside(search, path)) continue;
        if (entry.kind == plat::EntryKind::Folder) {
            // The chosen folder has depth 0, so a folder at depth 15 may still enter one at 16,
            // but that one enters no further.
            if (entry.name[0] != '.' && depth < kUpgradeSearchMaxDepth &&
                searchFolder(search, path, depth + 1, found))
                return true;
            continue;
        }
        auto header = readHeader(path);
        if (!header) continue;
        // Only the copy in memory is changed. The comparison after it is exact, so letter case
        // counts and a model longer than kUpgradeModelLength cannot match.
        DescrambleUpgradeHeader(header->data(), header->size(), search.key);
        if (UpgradeHeaderModel(header->data()) == search.model) {
            *found = path;
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<char[]> Utf8ToLocal(const char* utf8) {
    if (!utf8 || !*utf8) return nullptr;
    return copyOf(plat::utf8ToLocal(utf8));
}

std::unique_ptr<char[]> LocalToUtf8(const char* local) {
    if (!local || !*local) return nullptr;
    return copyOf(plat::localToUtf8(local));
}

std::string LocalToUtf8String(const char* local) {
    if (!local || !*local) return {};
    return plat::localToUtf8(local);
}

std::string Utf8ToLocalString(const char* utf8) {
    if (!utf8 || !*utf8) return {};
    return plat::utf8ToLocal(utf8);
}

std::string GetUserFolder() {
    if (std::string profile = environmentValue("USERPROFILE"); !profile.empty()) return profile;
    if (std::string home = environmentValue("HOME"); !home.empty()) return home;
    if (std::string home = userDatabaseHome(); !home.empty()) return home;
    return "/tmp";
}

int MakeDirs(const char* path) {
    if (!path || !*path) return -1;
    const std::string folder = path;
    if (folder.size() > kMaxPathLength) return -1;
    if (plat::isFolder(folder)) return 0;
    // The closing slash lets the loop treat the last level like the others: "/a/b/" yields the
    // prefixes "", "/a" and "/a/b".
    const std::string working = folder.back() == '/' ? folder : folder + "/";
    for (std::size_t slash = working.find('/'); slash != std::string::npos;
         slash = working.find('/', slash + 1)) {
        const std::string prefix = working.substr(0, slash);
        if (prefix.empty() || plat::isFolder(prefix)) continue;  // the root, or doubled slashes
        if (plat::makeFolder(prefix) == plat::MakeFolderResult::Failed) return -1;
    }
    // Asked again because a file bearing the last name does not stop the loop, yet is no folder.
    return plat::isFolder(folder) ? 0 : -1;
}

std::uint64_t GetFreeSpace(const char* path) {
    if (!path || !*path) return 0;
    // A volume that cannot be asked looks like a full one to the caller.
    return plat::freeSpace(path).value_or(0);
}

char* ToLower(char* text) {
    if (!text) return text;
    for (char* c = text; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    return text;
}

UpgradeHeaderKey DefaultUpgradeHeaderKey() {
    UpgradeHeaderKey key{};
    // The text has exactly 16 characters, so the copy fills the key and leaves out the terminating
    // zero.
    std::memcpy(key.data(), "Zelvane firmware", key.size());
    return key;
}

UpgradeHeaderKey GetUpgradeHeaderKey() {
    {
        // The lock covers just the explicit key, which is returned by value; the environment is
        // read after it is released.
        std::lock_guard lock(keyMutex);
        if (explicitKey) return *explicitKey;
    }
    return keyFromEnvironment().value_or(DefaultUpgradeHeaderKey());
}

void SetUpgradeHeaderKey(const UpgradeHeaderKey& key) {
    std::lock_guard lock(keyMutex);
    explicitKey = key;
}

void ResetUpgradeHeaderKey() {
    std::lock_guard lock(keyMutex);
    explicitKey.reset();
}

void DescrambleUpgradeHeader(std::uint8_t* header, std::size_t size, const UpgradeHeaderKey& key) {
    if (!header) return;
    // The key shifts by one entry per 16-byte row: byte 0 uses entry 0, byte 17 uses (1 + 1) = 2,
    // and byte 31 wraps to (15 + 1) mod 16 = 0.
    for (std::size_t i = 0; i < size; ++i) header[i] ^= key[((i % 16) + (i / 16)) % 16];
}

std::string UpgradeHeaderModel(const std::uint8_t* header) {
    const char* model = reinterpret_cast<const char*>(header + kUpgradeModelOffset);
    // strnlen bounds the text when all 18 bytes are used and no zero follows. The header must
    // therefore have at least 44 + 18 = 62 bytes.
    return std::string(model, ::strnlen(model, kUpgradeModelLength));
}

int FindUpgradeFile(const char* folder, const char* model, std::string* path) {
    return FindUpgradeFile(folder, model, path, kUpgradeSearchMaxEntries);
}

int FindUpgradeFile(const char* folder, const char* model, std::string* path, std::size_t maxEntries) {
    if (!folder || !*folder || !model || !*model || !path) return -1;
    char* real = ::realpath(folder, nullptr);
    if (!real) return -1;
    UpgradeSearch search;
    search.model = model;
    search.key = GetUpgradeHeaderKey();
    search.entriesLeft = maxEntries;
    search.root = real;
    std::free(real);
    // staysInside needs the trailing slash; the real path "/" already has it.
    if (search.root.back() != '/') search.root += '/';
    std::string found;
    // The walk starts from the folder as the caller wrote it, so the found path keeps that
    // spelling, while root serves only to judge links. On failure *path is left untouched.
    if (!searchFolder(search, folder, 0, &found)) return -1;
    *path = found;
    return 0;
}

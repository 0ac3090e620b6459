/*
 * Keeps a tree of keys with named text values in one ini-like file, with backslash-separated key
 * paths. Nothing is cached: each query loads the file anew, and each change runs through modify,
 * which locks, loads, edits the list in memory and stores all of it. Queries take no lock; they
 * rely on store replacing the file by a rename, so they see either the old or the new content. Key
 * paths are normalised before use, and keys and names compare without regard to ASCII case.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plat {

namespace {

// path is normalised and never empty, and no two keys in a list have equal paths when case is
// ignored; load and ensureKey keep this. The value with the empty name is the key's default value.
struct Key {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
};
using Keys = std::vector<Key>;

// Only A to Z are folded, independent of the locale; bytes of UTF-8 letters beyond ASCII must
// match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Drops leading, trailing and doubled separators: "\A\\B\" is "A\B".
std::string normalisedKey(const std::string& key) {
    // A separator is dropped when nothing or another separator precedes it, so at most one can be
    // left at the end. A key of separators alone becomes empty, which the callers treat as no key
    // or as the root.
    std::string out;
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// True when path lies strictly below key; then rest is what follows key's separator.
bool isBelow(const std::string& path, const std::string& key, std::string* rest = nullptr) {
    // The empty key is the root, and every non-empty path lies below it.
    if (key.empty()) {
        if (rest) *rest = path;
        return !path.empty();
    }
    // The size test guarantees a character after the separator and keeps the index in range. For
    // key "A", "A\B" passes, while "AB\C" fails because its second character is no separator.
    if (path.size() <= key.size() + 1 || path[key.size()] != '\\') return false;
    if (!equalNoCase(path.substr(0, key.size()), key)) return false;
    if (rest) *rest = path.substr(key.size() + 1);
    return true;
}

// Writes control characters, '%' and the characters in special as '%' and two hex digits, so a
// line feed becomes "%0A" and cannot break the line format. '%' itself is always encoded, or
// decoded would misread a literal "%41" as "A".
std::string encoded(const std::string& text, const std::string& special) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative, count as
        // control characters and index hex out of range.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || special.find(c) != std::string::npos) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands, so hand-written text such as
        // "50%" survives.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Brackets would be confused with the ones that enclose a key's path.
const char* const keySpecials = "[]";
// '=' would end the name early, '[', '#' and ';' at the start would make the line a header or a
// comment, and a lone '@' stands for the default value.
const char* const nameSpecials = "=@[#;";

// The keys of the file; an empty list for a missing file, nothing for a file that exists but
// cannot be read (a change must then not overwrite it).
std::optional<Keys> load(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a file that is certainly absent counts as empty; any other failure to open must
        // stop a change from replacing it.
        if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return Keys{};
        return std::nullopt;
    }
    Keys keys;
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        // Accepts files with CRLF line ends. A carriage return that belongs to a value is stored
        // as "%0D", so it is not lost here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Cleared first, so that the values under a malformed header are skipped rather than
            // added to the key before it.
            current = nullptr;
            if (line.size() < 2 || line.back() != ']') continue;
            const std::string keyPath = normalisedKey(decoded(line.substr(1, line.size() - 2)));
            if (keyPath.empty()) continue;
            // A header that repeats a key, even in other case, continues that key, which keeps
            // paths unique.
            for (Key& k : keys)
                if (equalNoCase(k.path, keyPath)) current = &k;
            if (!current) {
                keys.push_back(Key{keyPath, {}});
                // This pointer would dangle once keys grows, but the list grows only here, where
                // it is set anew.
                current = &keys.back();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string::npos) continue;
        const std::string rawName = line.substr(0, equals);
        // The raw text is tested before decoding: a value really named "@" is written as "%40" and
        // so stays apart from the default value.
        const std::string name = rawName == "@" ? std::string() : decoded(rawName);
        const std::string value = decoded(line.substr(equals + 1));
        bool replaced = false;
        // When a name is repeated within a key, the last value wins and the first spelling of the
        // name stays.
        for (auto& v : current->values)
            if (equalNoCase(v.first, name)) {
                v.second = value;
                replaced = true;
            }
        if (!replaced) current->values.emplace_back(name, value);
    }
    // A read error ends the loop just like the end of the file; passing on the partial list would
    // let the next change erase the rest.
    if (in.bad()) return std::nullopt;
    return keys;
}

// Writes keys and values in list order. Since load skips comments, those added by hand are gone
// after the next change.
std::string serialised(const Keys& keys) {
    std::ostringstream out;
    out << "# Zelvane component registry\n";
    for (const Key& k : keys) {
        out << '[' << encoded(k.path, keySpecials) << "]\n";
        for (const auto& [name, value] : k.values)
            out << (name.empty() ? std::string("@") : encoded(name, nameSpecials)) << '='
                << encoded(value, "") << '\n';
    }
    return out.str();
}

bool makeParentFolders(const std::string& filePath) {
    // The search starts at 1 to pass over the root's slash. "/a/b/r.ini" creates "/a" and "/a/b";
    // the last part has no slash after it and is left to the caller.
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        const std::string prefix = filePath.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// write may take only part of the text, so the loop goes on from what is done and repeats a call
// that a signal interrupted.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target. Being in the same
// folder keeps both on one file system, which rename needs. On failure the old file stays
// untouched and the temporary one is removed.
bool store(const std::string& path, const Keys& keys) {
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, serialised(keys));
    // fsync comes before the rename so that the new name does not point to data that never reached
    // the disk. The call stands left of ok so that it, like close below, runs even after a failed
    // write; otherwise the descriptor would leak.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// Runs change on the loaded keys under the file's lock and stores the result when change says so.
// change returns false when there is nothing to do (which the operation then reports).
template <typename Change>
bool modify(const std::string& path, Change change) {
    // The folders must exist before the lock file, which lives beside the registry file, can be
    // created.
    if (path.empty() || !makeParentFolders(path)) return false;
    // The lock needs a file of its own: store puts a new file in the registry file's place, so a
    // lock on that one would stay with the replaced file.
    const std::string lockPath = path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool ok = false;
    // Loading happens after the lock is requested, so that the change builds on what the previous
    // writer stored. An unreadable file or a change that returns false leaves the file as it was.
    if (std::optional<Keys> keys = load(path)) ok = change(*keys) && store(path, *keys);
    ::close(lockFd);  // releases the lock
    return ok;
}

// Returns the entry for key, adding it and its missing ancestors; "A\B\C" adds "A", "A\B" and
// "A\B\C". key must be normalised and not empty. The reference holds only until keys grows again.
Key& ensureKey(Keys& keys, const std::string& key) {
    // Parents first, so that a listing of any level finds its children.
    Key* found = nullptr;
    for (std::size_t end = 0; end != std::string::npos;) {
        // Searching from end + 1 passes over index 0, where a normalised key has no separator.
        // After the last one find gives npos, so substr yields the whole key and the loop ends.
        end = key.find('\\', end + 1);
        const std::string level = key.substr(0, end);
        found = nullptr;
        for (Key& k : keys)
            if (equalNoCase(k.path, level)) found = &k;
        if (!found) {
            keys.push_back(Key{level, {}});
            found = &keys.back();
        }
    }
    return *found;
}

const Key* findKey(const Keys& keys, const std::string& key) {
    for (const Key& k : keys)
        if (equalNoCase(k.path, key)) return &k;
    return nullptr;
}

// HOME takes precedence over the user database; empty when neither gives a folder.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, hence the fallback size. The entry's strings
    // point into this buffer, so the folder is returned as a std::string copy.
    std::string buffer(size > 0 ? std::size_t(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    return {};
}

}  // namespace

Registry::Registry(std::string filePath) : filePath_(std::move(filePath)) {}

std::string Registry::defaultPath() {
    // A relative XDG_CONFIG_HOME is ignored, since it would make the path depend on the current
    // folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/zelvane/registry.ini";
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return home + "/.config/zelvane/registry.ini";
}

// Also true when the key exists already; the file is then rewritten with the same keys.
bool Registry::createKey(const std::string& key) {
    const std::string k = normalisedKey(key);
    if (k.empty()) return false;
    return modify(filePath_, [&](Keys& keys) {
        ensureKey(keys, k);
        return true;
    });
}

bool Registry::keyExists(const std::string& key) const {
    const std::string k = normalisedKey(key);
    const std::optional<Keys> keys = load(filePath_);
    if (!keys || k.empty()) return false;
    if (findKey(*keys, k)) return true;
    // A hand-written file may list "A\B" without "A"; the parent then still counts as existing, in
    // line with what subKeys shows.
    for (const Key& other : *keys)
        if (isBelow(other.path, k)) return true;
    return false;
}

bool Registry::setValue(const std::string& key, const std::string& name, const std::string& value) {
    const std::string k = normalisedKey(key);
    if (k.empty()) return false;
    return modify(filePath_, [&](Keys& keys) {
        Key& target = ensureKey(keys, k);
        for (auto& v : target.values)
            if (equalNoCase(v.first, name)) {
                // Replaces the text only; the name keeps the spelling it was first stored with.
                v.second = value;
                return true;
            }
        target.values.emplace_back(name, value);
        return true;
    });
}

// Nothing is returned alike for an unreadable file, a missing key and a missing value; an empty
// string means that the value exists and is empty.
std::optional<std::string> Registry::getValue(const std::string& key, const std::string& name) const {
    const std::optional<Keys> keys = load(filePath_);
    if (!keys) return std::nullopt;
    const Key* k = findKey(*keys, normalisedKey(key));
    if (!k) return std::nullopt;
    for (const auto& v : k->values)
        if (equalNoCase(v.first, name)) return v.second;
    return std::nullopt;
}

bool Registry::deleteValue(const std::string& key, const std::string& name) {
    const std::string k = normalisedKey(key);
    return modify(filePath_, [&](Keys& keys) {
        for (Key& target : keys) {
            if (!equalNoCase(target.path, k)) continue;
            for (auto it = target.values.begin(); it != target.values.end(); ++it)
                if (equalNoCase(it->first, name)) {
                    // erase invalidates the iterators, so the loops must be left at once.
                    target.values.erase(it);
                    return true;
                }
        }
        return false;
    });
}

bool Registry::deleteKey(const std::string& key) {
    const std::string k = normalisedKey(key);
    if (k.empty()) return false;
    return modify(filePath_, [&](Keys& keys) {
        const std::size_t before = keys.size();
        // Takes the whole subtree: deleting "A\B" removes "A\B" and "A\B\C" but leaves "A\BC",
        // because isBelow asks for the separator.
        std::erase_if(keys, [&](const Key& other) { return equalNoCase(other.path, k) || isBelow(other.path, k); });
        return keys.size() != before;
    });
}

// Lists the direct children, once each, in file order; an empty key lists the top level.
std::vector<std::string> Registry::subKeys(const std::string& key) const {
    std::vector<std::string> names;
    const std::optional<Keys> keys = load(filePath_);
    if (!keys) return names;
    const std::string k = normalisedKey(key);
    for (const Key& other : *keys) {
        std::string rest;
        if (!isBelow(other.path, k, &rest)) continue;
        // Only the first level below key counts: for key "A", the path "A\B\C" leaves "B\C" and
        // yields "B", even if "A\B" has no entry of its own. Without a separator find gives npos
        // and the whole rest is the child.
        const std::string child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const std::string& n : names) seen = seen || equalNoCase(n, child);
        if (!seen) names.push_back(child);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> Registry::values(const std::string& key) const {
    const std::optional<Keys> keys = load(filePath_);
    if (!keys) return {};
    const Key* k = findKey(*keys, normalisedKey(key));
    // The result is a copy, as the loaded list goes away on return. A missing key looks the same
    // as one without values; keyExists tells them apart.
    return k ? k->values : std::vector<std::pair<std::string, std::string>>{};
}

}  // namespace plat

/*
 * Keeps encoded archives as files whose names come from a hash, and copies them in and out of the
 * cache folder. Taking and storing build the name with the same function, so a stored file is
 * found again only for the same description and GStreamer version. Errors go into error codes: a
 * failed take reports false, a failed store is silent.
 */
#include "archive_cache.h"

#include <gst/gst.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace devsim {

namespace {

// FNV-1a, 64 bits: stable across runs and builds, unlike std::hash.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // unsigned char keeps bytes above 127 from being sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::string archiveCacheFile(const std::string& folder, const std::string& description) {
    gchar* version = gst_version_string();
    const std::uint64_t key = fnv1a(std::string(version) + "\n" + description);
    g_free(version);
    char name[40];
    std::snprintf(name, sizeof name, "archive-%016llx.mp4", static_cast<unsigned long long>(key));
    return (std::filesystem::path(folder) / name).string();
}

bool takeCachedArchive(const std::string& folder, const std::string& description, const std::string& path) {
    std::error_code error;
    const std::string cached = archiveCacheFile(folder, description);
    // An empty file counts as missing.
    if (!std::filesystem::is_regular_file(cached, error) || std::filesystem::file_size(cached, error) == 0 || error)
        return false;
    std::filesystem::copy_file(cached, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        // Removes what a broken copy may have left, so that the caller doesn't find half an
        // archive at path.
        std::filesystem::remove(path, error);
        return false;
    }
    return true;
}

void storeCachedArchive(const std::string& folder, const std::string& description, const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return;
    const std::string cached = archiveCacheFile(folder, description);
    // The process id keeps simulators that store the same archive at once from writing into each
    // other's copy.
    const std::string temporary = cached + "." + std::to_string(getpid()) + ".part";
    std::filesystem::copy_file(path, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) std::filesystem::rename(temporary, cached, error);
    if (error) std::filesystem::remove(temporary, error);
}

}  // namespace devsim

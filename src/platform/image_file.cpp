/*
 * Picks a decoder by a file's leading bytes and replaces files on disk by renaming. The loader
 * closes its handle before passing the path on, so the chosen decoder opens the file again and
 * reads it from the start. The writer lets a callback fill a temporary file beside the target and
 * renames it once writing, flushing and closing have succeeded.
 */
#include "platform/image_file.h"

#include "platform/image_jpeg.h"
#include "platform/image_png.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

LoadedImage loadImageFile(const std::string& path) {
    LoadedImage result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        result.status = ImageStatus::Missing;
        result.message = std::strerror(errno);
        return result;
    }
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return loadJpeg(path);
    if (got == 8 && std::memcmp(head, pngSignature, 8) == 0) return loadPng(path);
    result.status = got == 0 ? ImageStatus::Truncated : ImageStatus::Unsupported;
    result.message = got == 0 ? "empty file" : "neither JPEG nor PNG";
    return result;
}

bool writeFileAtomically(const std::string& path, bool (*writer)(std::FILE*, const void*), const void* context) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // Process id and counter keep concurrent writers of one path on separate names; O_EXCL makes
    // open fail rather than reuse an existing file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = writer(file, context);
    // Flush and close run even when the writer failed, since the handle must be released; buffered
    // data may fail to reach the disk only here.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace plat

/*
 * Turns a surface into JPEG data in memory or a JPEG file on disk, both through the platform's
 * file encoder at one shared quality.
 */
#include "sim_jpeg.h"

#include "engine/kovel_api.h"
#include "platform/image_jpeg.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace sim {
namespace {
constexpr int jpegQuality = 90;
}  // namespace

std::vector<unsigned char> encodeJpeg(const plat::Surface& surface) {
    // The platform's encoder writes files: encode into a private temporary file and read it back.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/zelvane-sim-XXXXXX";
    // mkstemp creates the file and writes its unique name into the pattern, which is why the later
    // steps use the pattern as the path.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    std::vector<unsigned char> data;
    if (plat::writeJpeg(surface, pattern, jpegQuality)) {
        std::ifstream in(pattern, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(pattern.c_str());
    return data;
}

std::int32_t writeJpegFile(const std::string& fileName, const plat::Surface& surface, bool diskFull) {
    if (diskFull) return KV_ERR_DISK_FULL;
    // Cleared first, since an old ENOSPC would make a failure that sets no errno look like a full
    // disk.
    errno = 0;
    if (plat::writeJpeg(surface, fileName, jpegQuality)) return 0;
    return errno == ENOSPC || errno == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE;
}

}  // namespace sim

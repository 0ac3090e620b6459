// Loading pictures from files into surfaces, and what went wrong when it fails. Loaders never
// throw and never crash on bad input: missing, truncated and corrupt files come back as a status.
#pragma once

#include "platform/surface.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace plat {

enum class ImageStatus {
    Ok,
    Missing,      // no such file, or not readable
    Corrupt,      // not a picture of the format, or damaged
    Truncated,    // the data ends before the picture does
    TooLarge,     // more than maxImagePixels pixels
    Unsupported,  // neither JPEG nor PNG
};

// Pictures beyond this many pixels (2^26, 8192 x 8192) are refused rather than allocated.
constexpr std::int64_t maxImagePixels = std::int64_t(1) << 26;

struct LoadedImage {
    std::shared_ptr<Surface> surface;  // opaque pixels for JPEG; PNG keeps its alpha
    ImageStatus status = ImageStatus::Corrupt;
    std::string message;  // the decoder's words, for traces
    explicit operator bool() const { return status == ImageStatus::Ok && surface != nullptr; }
};

// Loads a JPEG or PNG file, told apart by its first bytes (not by its name).
LoadedImage loadImageFile(const std::string& path);

// Writes data to path through a temporary file in the same folder that is renamed over path
// once complete, so a failed write leaves an earlier file of that name untouched. Used by the
// encoders; writer gets the open temporary file and returns whether it wrote everything.
bool writeFileAtomically(const std::string& path, bool (*writer)(std::FILE* file, const void* context),
                         const void* context);

}  // namespace plat

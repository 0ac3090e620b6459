// JPEG files through libjpeg-turbo.
#pragma once

#include "platform/image_file.h"
#include "platform/surface.h"

#include <string>

namespace plat {

// Decodes a baseline or progressive JPEG (greyscale, colour or CMYK) into an opaque surface.
// A file that ends early is Truncated; damaged data that the decoder cannot get past is Corrupt.
LoadedImage loadJpeg(const std::string& path);

// Writes the surface as a colour JPEG of the quality (1..100), alpha ignored. False, and no
// file left behind, for an empty surface, a quality out of range or a failed write.
bool writeJpeg(const Surface& surface, const std::string& path, int quality);

}  // namespace plat

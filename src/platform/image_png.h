// PNG files through libpng.
#pragma once

#include "platform/image_file.h"
#include "platform/surface.h"

#include <string>

namespace plat {

// Decodes any PNG (palette, grey, colour, with or without alpha, 1 to 16 bits, interlaced) into
// a surface of 8-bit straight alpha. Missing data is Truncated, a bad checksum or stream Corrupt.
LoadedImage loadPng(const std::string& path);

// Writes the surface as an 8-bit RGBA PNG. False, and no file left behind, for an empty surface
// or a failed write.
bool writePng(const Surface& surface, const std::string& path);

}  // namespace plat

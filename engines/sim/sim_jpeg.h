// JPEG snapshots of the simulated picture.
#pragma once

#include "platform/surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The surface's pixels as JPEG data (quality 90), for pictures the device hands out; empty on
// failure.
std::vector<unsigned char> encodeJpeg(const plat::Surface& surface);
// Writes the surface as a JPEG file; 0, or KV_ERR_FILE, or KV_ERR_DISK_FULL (also when the disk is
// simulated full). A failed write leaves no partial file.
std::int32_t writeJpegFile(const std::string& fileName, const plat::Surface& surface, bool diskFull);

}  // namespace sim

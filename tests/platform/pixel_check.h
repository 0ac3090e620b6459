// Helpers for drawing tests: pictures of small surfaces as text, comparisons that name the first
// differing pixel, and golden scenes kept as PNG files in tests/platform/golden/.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace plat::test {

// The surface as rows of characters, one per pixel, from the legend; pixels missing from the
// legend show as '?'. Rows end with '\n'.
std::string pixelArt(const Surface& surface, const std::map<Pixel, char>& legend);

// The smallest rectangle holding every pixel that differs from the background; empty if none.
Rect inkBounds(const Surface& surface, Pixel background);

// Success when every channel of every pixel is within the tolerance; otherwise the first
// differing coordinate (row by row), both pixels and the count of differing pixels.
::testing::AssertionResult pixelsMatch(const Surface& actual, const Surface& expected, int tolerance);

// Compares the surface with tests/platform/golden/<name>.png within the tolerance. On a mismatch
// it writes <name>.actual.png and <name>.diff.png (differing pixels red over a faded copy) into
// the working folder. With ZELVANE_UPDATE_GOLDEN=1 in the environment it rewrites the golden
// file instead and passes.
::testing::AssertionResult matchesGolden(const Surface& actual, const std::string& name, int tolerance);

}  // namespace plat::test

/*
 * Renders surfaces as text, finds the drawn area and compares surfaces under one measure,
 * channelDistance. pixelsMatch counts with that measure and the diff picture colours with it, so
 * both agree on which pixels differ. matchesGolden either replaces the stored picture or loads it
 * and passes it to pixelsMatch, adding pictures to the failure when they disagree.
 */
#include "pixel_check.h"

#include "platform/image_png.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace plat::test {
namespace {

// The largest difference among the four 8-bit channels, not their sum. For 0xFF102030 and
// 0xFF122B30 the differences are 0, 2, 11 and 0, so the result is 11: tolerance 11 accepts the
// pair and 10 does not.
int channelDistance(Pixel a, Pixel b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting, so that a smaller channel minus a larger one goes
        // negative instead of wrapping round.
        const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

std::string hex(Pixel p) {
    std::ostringstream out;
    // Leading zeros are not padded: a pixel of 0x00FF0000 prints as 0xFF0000.
    out << "0x" << std::hex << std::uppercase << p;
    return out.str();
}

// Built from the source path known at compile time, so the source tree has to be present when the
// tests run.
std::filesystem::path goldenFolder() { return std::filesystem::path(__FILE__).parent_path() / "golden"; }

}  // namespace

std::string pixelArt(const Surface& surface, const std::map<Pixel, char>& legend) {
    std::string out;
    for (std::int32_t y = 0; y < surface.height(); ++y) {
        for (std::int32_t x = 0; x < surface.width(); ++x) {
            const auto it = legend.find(surface.at(x, y));
            out += it == legend.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

Rect inkBounds(const Surface& surface, Pixel background) {
    // Starts inside out, so the first differing pixel sets all four sides. A single one at (3, 2)
    // gives left 3, top 2, right 4, bottom 3, with right and bottom exclusive.
    Rect r{surface.width(), surface.height(), 0, 0};
    for (std::int32_t y = 0; y < surface.height(); ++y)
        for (std::int32_t x = 0; x < surface.width(); ++x)
            if (surface.at(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    // Without any ink the inside-out start values are still there; they are replaced by a default
    // Rect.
    return r.isEmpty() ? Rect{} : r;
}

::testing::AssertionResult pixelsMatch(const Surface& actual, const Surface& expected, int tolerance) {
    // Sizes are compared first because the loop below reads both surfaces at the same coordinates.
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    int differing = 0;
    std::ostringstream first;
    for (std::int32_t y = 0; y < actual.height(); ++y)
        for (std::int32_t x = 0; x < actual.width(); ++x)
            if (channelDistance(actual.at(x, y), expected.at(x, y)) > tolerance) {
                // The old count is tested, so only the first difference is described while the
                // counting goes on.
                if (differing++ == 0)
                    first << "first difference at (" << x << ", " << y << "): " << hex(actual.at(x, y)) << ", expected "
                          << hex(expected.at(x, y));
            }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << first.str() << "; " << differing << " pixels differ by more than "
                                         << tolerance;
}

::testing::AssertionResult matchesGolden(const Surface& actual, const std::string& name, int tolerance) {
    const auto golden = goldenFolder() / (name + ".png");
    // An unset variable gives null, which must be ruled out before a string is made from it.
    // Values other than exactly "1" leave the comparison on.
    if (const char* update = std::getenv("ZELVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        if (!writePng(actual, golden.string()))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    const LoadedImage expected = loadPng(golden.string());
    if (!expected)
        return ::testing::AssertionFailure() << "cannot read " << golden << " (" << expected.message
                                             << "); regenerate with ZELVANE_UPDATE_GOLDEN=1";
    auto result = pixelsMatch(actual, *expected.surface, tolerance);
    if (result) return result;
    Surface diff(actual.width(), actual.height());
    for (std::int32_t y = 0; y < diff.height(); ++y)
        for (std::int32_t x = 0; x < diff.width(); ++x) {
            const Pixel a = actual.at(x, y);
            const bool differs = channelDistance(a, expected.surface->at(x, y)) > tolerance;
            // Each colour channel becomes c / 4 + 192, so 0 gives 192, 100 gives 217 and 255 gives
            // 255. No channel overflows into the next, and green and blue stay too high to be
            // mistaken for the red mark.
            const Pixel faded = 0xFF000000 | ((((a >> 16) & 0xFF) / 4 + 0xC0) << 16) |
                                ((((a >> 8) & 0xFF) / 4 + 0xC0) << 8) | ((a & 0xFF) / 4 + 0xC0);
            diff.set(x, y, differs ? 0xFFFF0000 : faded);
        }
    writePng(actual, name + ".actual.png");
    writePng(diff, name + ".diff.png");
    // Appends to the failure from pixelsMatch, so its coordinate and count stay in the message.
    return result << " (wrote " << name << ".actual.png and " << name << ".diff.png in "
                  << std::filesystem::current_path() << ")";
}

}  // namespace plat::test

// fontconfig loses a few bytes once while it parses the system's configuration files (inside
// the library, on the first font lookup); the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The translucent painter's polygon and rectangle fills, exactly: the edge-table scan conversion
// and the wide blending loops against a plain per-row scan and blendOver pixel by pixel, plus a
// table of the cases where the two could part (edges on sample points, the surface's border,
// the fill rules, shapes one pixel wide, alpha 0 and 255).
#include "pixel_check.h"

#include "platform/graphics.h"
#include "platform/pixel_blend.h"
#include "platform/polygon_raster.h"
#include "platform/span_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Helpers in a namespace of their own: the test program compiles several files as one unit.
namespace plat::fill_test {
namespace {

using test::pixelArt;

constexpr Pixel grey = 0xFF646464;

// Coverage by the definition: for every row, every edge's crossing worked out afresh, sorted, and
// the runs between crossings taken by the fill rule.
std::vector<std::uint8_t> referenceCoverage(std::span<const Contour> contours, FillMode mode, std::int32_t width,
                                            std::int32_t height) {
    std::vector<std::uint8_t> covered(std::size_t(width) * std::size_t(height), 0);
    struct Crossing {
        double x;
        int direction;
    };
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<Crossing> crossings;
        for (const Contour& c : contours) {
            if (c.size() < 3) continue;
            for (std::size_t i = 0; i < c.size(); ++i) {
                PointF a = c[i], b = c[(i + 1) % c.size()];
                if (a.y == b.y) continue;
                int direction = +1;
                if (a.y > b.y) {
                    std::swap(a, b);
                    direction = -1;
                }
                if (y < a.y || y >= b.y) continue;
                crossings.push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), direction});
            }
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += mode == FillMode::Alternate ? 1 : crossings[i].direction;
            if (mode == FillMode::Alternate ? winding % 2 == 0 : winding == 0) continue;
            for (std::int32_t x = 0; x < width; ++x) {
                if (x >= crossings[i].x && x < crossings[i + 1].x) covered[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 1;
            }
        }
    }
    return covered;
}

std::vector<std::uint8_t> rasterCoverage(std::span<const Contour> contours, FillMode mode, std::int32_t width,
                                         std::int32_t height) {
    std::vector<std::uint8_t> covered(std::size_t(width) * std::size_t(height), 0);
    std::int32_t lastRow = -1;
    rasterizePolygonRows(contours, mode, width, height, [&](std::int32_t y, std::span<const Span> spans) {
        EXPECT_GT(y, lastRow) << "rows in order";
        lastRow = y;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_LT(spans[i].begin, spans[i].end);
            if (i > 0) {
                EXPECT_LT(spans[i - 1].end, spans[i].begin) << "spans apart, left to right";
            }
            for (std::int32_t x = spans[i].begin; x < spans[i].end; ++x) {
                EXPECT_EQ(covered[std::size_t(y) * std::size_t(width) + std::size_t(x)]++, 0) << x << ", " << y;
            }
        }
    });
    return covered;
}

// Contours of whole-number points (stepped in integers), of halves (on and between sample
// points), of any points, of whole numbers so large that most of the contour lies far outside,
// of points a hair off whole numbers (crossings where roundings could part), or a mix of these.
enum class Grid { Whole, Halves, Any, Far, NearWhole, Mixed };

double randomCoordinate(std::mt19937& random, std::int32_t extent, Grid grid) {
    if (grid == Grid::Mixed) grid = Grid(random() % 5);
    if (grid == Grid::Far) return double(std::int32_t(random() % (1u << 21)) - (1 << 20));
    const double v = std::uniform_real_distribution<double>(-6.0, extent + 6.0)(random);
    switch (grid) {
    case Grid::Whole: return std::round(v);
    case Grid::Halves: return std::round(v * 2) / 2;
    case Grid::NearWhole: return std::round(v) + std::ldexp(double(int(random() % 9) - 4), -40 - int(random() % 12));
    default: return v;
    }
}

Contour randomContour(std::mt19937& random, std::int32_t width, std::int32_t height) {
    const Grid grid = Grid(random() % 6);
    Contour c(3 + random() % 7);
    for (PointF& p : c) p = {randomCoordinate(random, width, grid), randomCoordinate(random, height, grid)};
    return c;
}

TEST(PolygonRaster, EdgeTableCoversWhatThePerRowScanCovers) {
    std::mt19937 random(20261225);
    constexpr std::int32_t width = 29, height = 17;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<Contour> contours;
        const int count = 1 + int(random() % 3);
        for (int i = 0; i < count; ++i) contours.push_back(randomContour(random, width, height));
        for (const FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
            ASSERT_EQ(rasterCoverage(contours, mode, width, height), referenceCoverage(contours, mode, width, height))
                << "trial " << trial << (mode == FillMode::Winding ? " winding" : " alternate");
        }
    }
}

// A surface of mostly opaque pixels with some translucent and transparent ones among them, so
// the wide loops meet both kinds inside one step.
std::shared_ptr<Surface> mixedTarget(std::mt19937& random, std::int32_t width, std::int32_t height) {
    auto s = std::make_shared<Surface>(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            Pixel p = random() | 0xFF000000u;
            if (random() % 8 == 0) p = random() & (random() % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu);
            s->set(x, y, p);
        }
    }
    return s;
}

Pixel randomColour(std::mt19937& random) {
    const Pixel alphas[] = {0x00, 0x01, 0x40, 0x80, 0x96, 0xFE, 0xFF};
    const Pixel alpha = random() % 2 ? alphas[random() % 7] : random() % 256;
    return (alpha << 24) | (random() & 0xFFFFFF);
}

void copyPixels(const Surface& from, Surface& to) {
    std::copy_n(from.pixels(), std::size_t(from.width()) * std::size_t(from.height()), to.pixels());
}

// What a fill must give: blendOver on every covered pixel, nothing elsewhere.
std::unique_ptr<Surface> referenceFill(const Surface& before, const std::vector<std::uint8_t>& covered, Pixel colour) {
    auto expected = std::make_unique<Surface>(before.width(), before.height());
    copyPixels(before, *expected);
    for (std::int32_t y = 0; y < before.height(); ++y)
        for (std::int32_t x = 0; x < before.width(); ++x)
            if (covered[std::size_t(y) * std::size_t(before.width()) + std::size_t(x)])
                expected->set(x, y, blendOver(before.at(x, y), colour));
    return expected;
}

TEST(PolygonFill, PolygonsAndRectanglesBlendExactlyAsPixelByPixel) {
    std::mt19937 random(7);
    constexpr std::int32_t width = 53, height = 21;  // rows longer than a wide step, not a multiple of one
    for (int trial = 0; trial < 600; ++trial) {
        const auto target = mixedTarget(random, width, height);
        Surface before(width, height);
        copyPixels(*target, before);
        const Pixel colour = randomColour(random);
        const FillMode mode = trial % 2 ? FillMode::Winding : FillMode::Alternate;
        const Contour shape = randomContour(random, width, height);
        Graphics g(target);
        ASSERT_TRUE(g.fillPolygon(ArgbBrush(colour), shape, mode));
        const Contour shapes[] = {shape};
        ASSERT_TRUE(test::pixelsMatch(*target, *referenceFill(before, referenceCoverage(shapes, mode, width, height), colour), 0))
            << "polygon, trial " << trial;

        copyPixels(before, *target);
        const Grid grid = Grid(random() % 3);
        const double x = randomCoordinate(random, width, grid), y = randomCoordinate(random, height, grid);
        const double w = std::abs(randomCoordinate(random, width, grid) - x);
        const double h = std::abs(randomCoordinate(random, height, grid) - y);
        ASSERT_TRUE(g.fillRectangle(ArgbBrush(colour), x, y, w, h));
        const Contour box[] = {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
        ASSERT_TRUE(test::pixelsMatch(*target, *referenceFill(before, referenceCoverage(box, FillMode::Alternate, width, height), colour), 0))
            << "rectangle, trial " << trial;
    }
}

// Every alpha, colour channel value and opaque target value through every wide loop this
// processor has, against blendOver; the rows start off the vector alignment and end in a tail.
TEST(SpanBlend, EveryLoopMatchesBlendOverForEveryAlphaAndChannelValue) {
    std::vector<std::string> kernels = {"scalar", "sse2", "avx2", "avx512"};
    constexpr std::int32_t count = 256 + 3;
    std::vector<Pixel> targets(count + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const Pixel d = Pixel(i % 256);
        targets[std::size_t(i) + 1] = 0xFF000000u | (d << 16) | ((255 - d) << 8) | ((d * 37) & 0xFF);
    }
    targets[40] = 0x80123456;  // a translucent and a transparent target inside wide steps
    targets[77] = 0x00ABCDEF;
    std::vector<Pixel> expected(targets.size()), actual(targets.size());
    for (Pixel alpha = 0; alpha < 256; ++alpha) {
        for (Pixel s = 0; s < 256; ++s) {
            const Pixel colour = (alpha << 24) | (s << 16) | (((s * 101) & 0xFF) << 8) | (255 - s);
            for (std::size_t i = 0; i < targets.size(); ++i) expected[i] = blendOver(targets[i], colour);
            const SpanBlender blender(colour);
            for (const std::string& kernel : kernels) {
                actual = targets;
                if (!blender.blendWith(kernel.c_str(), actual.data() + 1, count)) continue;  // not on this processor
                ASSERT_EQ(actual[0], targets[0]) << "nothing before the run";
                if (std::equal(actual.begin() + 1, actual.end(), expected.begin() + 1)) continue;
                const auto first = std::mismatch(actual.begin() + 1, actual.end(), expected.begin() + 1);
                const std::size_t i = std::size_t(first.first - actual.begin());
                FAIL() << kernel << " alpha " << alpha << " colour " << std::hex << colour << " target " << targets[i]
                       << ": " << actual[i] << " instead of " << expected[i];
            }
        }
    }
    EXPECT_FALSE(SpanBlender(0x80FFFFFF).blendWith("none", actual.data(), 1));
    const std::string chosen = SpanBlender::kernelName();
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), chosen), kernels.end()) << chosen;
}

struct FillCase {
    const char* name;
    std::vector<PointF> points;
    FillMode mode;
    Pixel colour;
    const char* art;  // '.' the grey target, '#' the colour laid over it
};

TEST(PolygonFill, EdgeCases) {
    constexpr double huge = 1e308;
    const FillCase cases[] = {
        {"left and top edges on samples are in, right and bottom out", {{1, 1}, {3, 1}, {3, 4}, {1, 4}},
         FillMode::Alternate, 0x80FF0000,
         "......\n"
         ".##...\n"
         ".##...\n"
         ".##...\n"
         "......\n"},
        {"fractional edges cover the samples inside", {{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {0.5, 2.5}},
         FillMode::Alternate, 0x80FF0000,
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n"
         "......\n"},
        {"diagonal edge", {{0, 0}, {5, 0}, {0, 5}}, FillMode::Alternate, 0x80FF0000,
         "#####.\n"
         "####..\n"
         "###...\n"
         "##....\n"
         "#.....\n"},
        {"clipped at every border", {{-3, -2}, {9, -2}, {9, 8}, {-3, 8}}, FillMode::Alternate, 0x80FF0000,
         "######\n"
         "######\n"
         "######\n"
         "######\n"
         "######\n"},
        {"clipped at the left and bottom", {{-2, 3}, {2, 3}, {2, 7}, {-2, 7}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "......\n"
         "......\n"
         "##....\n"
         "##....\n"},
        {"clipped at the right and top", {{4, -1}, {8, -1}, {8, 2}, {4, 2}}, FillMode::Winding, 0x80FF0000,
         "....##\n"
         "....##\n"
         "......\n"
         "......\n"
         "......\n"},
        {"wholly outside", {{6, 0}, {9, 0}, {9, 5}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"one pixel wide column", {{2, 0}, {3, 0}, {3, 5}, {2, 5}}, FillMode::Alternate, 0x80FF0000,
         "..#...\n"
         "..#...\n"
         "..#...\n"
         "..#...\n"
         "..#...\n"},
        {"one pixel wide row at the bottom border", {{0, 4}, {6, 4}, {6, 5}, {0, 5}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "######\n"},
        {"sliver between two sample columns covers nothing", {{2.2, 0}, {2.8, 0}, {2.8, 5}, {2.2, 5}},
         FillMode::Alternate, 0x80FF0000,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"sliver over one sample column", {{1.5, 1}, {2.5, 1}, {2.5, 4}, {1.5, 4}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "..#...\n"
         "..#...\n"
         "..#...\n"
         "......\n"},
        // One outline around two overlapping boxes, both the same way round: the overlap is
        // crossed twice, so the even-odd rule leaves it and the winding rule fills it.
        {"self-intersecting outline, even-odd",
         {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}, {2, 1}, {6, 1}, {6, 5}, {2, 5}, {2, 1}}, FillMode::Alternate,
         0x80FF0000,
         "####..\n"
         "##..##\n"
         "##..##\n"
         "..####\n"
         "..####\n"},
        {"self-intersecting outline, winding",
         {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}, {2, 1}, {6, 1}, {6, 5}, {2, 5}, {2, 1}}, FillMode::Winding,
         0x80FF0000,
         "####..\n"
         "######\n"
         "######\n"
         "..####\n"
         "..####\n"},
        {"alpha 255 copies the colour", {{1, 1}, {5, 1}, {5, 3}, {1, 3}}, FillMode::Alternate, 0xFF00FF00,
         "......\n"
         ".####.\n"
         ".####.\n"
         "......\n"
         "......\n"},
        {"alpha 0 changes nothing", {{0, 0}, {6, 0}, {6, 5}, {0, 5}}, FillMode::Alternate, 0x00FF0000,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        // Axis-aligned sides far outside are still exact; a slanted side whose ends are too far
        // apart to subtract has no crossings that are numbers, and the shape is refused.
        {"far-away vertical sides", {{-huge, 1}, {huge, 1}, {huge, 3}, {-huge, 3}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "######\n"
         "######\n"
         "......\n"
         "......\n"},
        {"far-away slanted side", {{-huge, 0}, {huge, 4}, {0, 4}}, FillMode::Alternate, 0x80FF0000,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
    };
    for (const FillCase& c : cases) {
        auto s = std::make_shared<Surface>(6, 5);
        s->fill(grey);
        Graphics g(s);
        ASSERT_TRUE(g.fillPolygon(ArgbBrush(c.colour), c.points, c.mode)) << c.name;
        EXPECT_EQ(pixelArt(*s, {{grey, '.'}, {blendOver(grey, c.colour), '#'}}), c.art) << c.name;
    }
}

// The rectangle call gives what the polygon through its corners gives, at the borders too.
TEST(PolygonFill, RectangleCases) {
    struct RectangleCase {
        double x, y, width, height;
        const char* art;
    };
    const RectangleCase cases[] = {
        {1, 1, 3, 2, "......\n.###..\n.###..\n......\n......\n"},
        {0.5, 0.2, 1, 1, "......\n.#....\n......\n......\n......\n"},
        {-4, -4, 5, 5, "#.....\n......\n......\n......\n......\n"},
        {5, 4, 9, 9, "......\n......\n......\n......\n.....#\n"},
        {2, 0, 0, 5, "......\n......\n......\n......\n......\n"},
        {-1e308, 2, 1.5e308, 1, "......\n......\n######\n......\n......\n"},
        {0, std::nan(""), 6, 5, "......\n......\n......\n......\n......\n"},
    };
    for (const RectangleCase& c : cases) {
        auto s = std::make_shared<Surface>(6, 5);
        s->fill(grey);
        Graphics g(s);
        ASSERT_TRUE(g.fillRectangle(ArgbBrush(0x80FF0000), c.x, c.y, c.width, c.height));
        EXPECT_EQ(pixelArt(*s, {{grey, '.'}, {blendOver(grey, 0x80FF0000), '#'}}), c.art) << c.x << ", " << c.y;
    }
    auto s = std::make_shared<Surface>(2, 2);
    EXPECT_FALSE(Graphics(s).fillRectangle(ArgbBrush(0x80FF0000), 0, 0, -1, 1));
}

}  // namespace
}  // namespace plat::fill_test

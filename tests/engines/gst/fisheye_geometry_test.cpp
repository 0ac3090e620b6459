// The dewarping arithmetic of the GStreamer engine: the lens model, the views of the three
// mountings, drags and sweeps, and the lookup tables and remap that render the views.
#include "fisheye_geometry.h"
#include "fisheye_remap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace kovel::fec;

namespace {

constexpr Mount mounts[] = {Mount::wall, Mount::ceiling, Mount::table};

double determinant(Vec3 a, Vec3 b, Vec3 c) {
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

Vec3 unit(Vec3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

TEST(FisheyeLens, KnownDirectionsLandWhereTheEquidistantLensPutsThem) {
    struct Case {
        Vec3 direction;
        double aspect, u, v;
    } cases[] = {
        {{0, 0, 1}, 1.0, 0.5, 0.5},           // the axis: the centre
        {{1, 0, 1}, 1.0, 0.75, 0.5},          // 45 degrees to the right: half the radius
        {{0, 1, 0}, 1.0, 0.5, 1.0},           // 90 degrees down: on the circle
        {{-1, 0, 1}, 16.0 / 9, 0.5 - 0.25 * 9 / 16, 0.5},  // a wide picture: the circle fits its height
    };
    for (const Case& c : cases) {
        double u, v;
        pictureAt(c.direction, c.aspect, &u, &v);
        EXPECT_NEAR(u, c.u, 1e-9);
        EXPECT_NEAR(v, c.v, 1e-9);
        const Vec3 back = directionAt(c.u, c.v, c.aspect);
        const Vec3 d = unit(c.direction);
        EXPECT_NEAR(back.x, d.x, 1e-9);
        EXPECT_NEAR(back.y, d.y, 1e-9);
        EXPECT_NEAR(back.z, d.z, 1e-9);
    }
}

TEST(FisheyeViews, APtzViewCentreShowsItsCentreAndStraightLinesStayStraight) {
    const ViewParams centres[] = {{0.5f, 0.5f, 0.0f, 0}, {0.75f, 0.5f, 0.5f, 0}, {0.3f, 0.8f, 1.0f, 0}, {0.9f, 0.4f, 0.2f, 0}};
    for (Mount mount : mounts) {
        for (const ViewParams& p : centres) {
            SCOPED_TRACE(testing::Message() << "mount " << int(mount) << " centre " << p.centreX << "," << p.centreY);
            double u, v;
            viewToPicture(ViewMode::ptz, mount, p, 16.0 / 9, 1.0, 0.5, 0.5, &u, &v);
            EXPECT_NEAR(u, p.centreX, 1e-6);
            EXPECT_NEAR(v, p.centreY, 1e-6);
            // Three points of one straight line in the view look in directions of one plane through
            // the lens: a straight line of the scene.
            const double line[3][2] = {{0.1, 0.2}, {0.5, 0.45}, {0.9, 0.7}};
            Vec3 d[3];
            for (int i = 0; i < 3; ++i) {
                viewToPicture(ViewMode::ptz, mount, p, 16.0 / 9, 1.0, line[i][0], line[i][1], &u, &v);
                d[i] = directionAt(u, v, 1.0);
            }
            EXPECT_NEAR(determinant(d[0], d[1], d[2]), 0.0, 1e-6);
        }
    }
}

TEST(FisheyeViews, UpInAViewFollowsTheMounting) {
    // A view below the picture's centre, looking up inside the view: on a wall the picture's up, on a
    // ceiling towards the circle's edge, on a table towards the centre.
    struct Case {
        Mount mount;
        double expectedSign;  // of the picture's v change
    } cases[] = {{Mount::wall, -1}, {Mount::ceiling, +1}, {Mount::table, -1}};
    const ViewParams p{0.5f, 0.7f, 0.5f, 0};
    for (const Case& c : cases) {
        double u, v;
        viewToPicture(ViewMode::ptz, c.mount, p, 1.0, 1.0, 0.5, 0.3, &u, &v);
        EXPECT_NEAR(u, 0.5, 1e-6);
        EXPECT_GT((v - 0.7) * c.expectedSign, 0.01) << int(c.mount);
    }
}

TEST(FisheyeViews, ZoomNarrowsTheViewAndIsHeldWithinZeroToOne) {
    EXPECT_NEAR(ptzHalfWidthTangent(0), M_PI / 4, 1e-12);
    EXPECT_NEAR(ptzHalfWidthTangent(1), M_PI / 12, 1e-12);
    EXPECT_EQ(ptzHalfWidthTangent(-3), ptzHalfWidthTangent(0));
    EXPECT_EQ(ptzHalfWidthTangent(40), ptzHalfWidthTangent(1));
    EXPECT_EQ(ptzHalfWidthTangent(NAN), ptzHalfWidthTangent(0));
}

TEST(FisheyeLens, OnlyPicturesWithARoundCircleOfSomeSizeAreDewarped) {
    const struct {
        int width, height, parN, parD;
        bool dewarpable;
    } cases[] = {
        {64, 64, 1, 1, true},     {2048, 1536, 1, 1, true}, {1920, 1080, 0, 0, true},  // no ratio given
        {63, 640, 1, 1, false},   {640, 48, 1, 1, false},   {1024, 1024, 4, 3, false},  // an ellipse
        {1024, 1024, 10, 11, true}, {1024, 1024, 8, 9, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureDewarpable(c.width, c.height, c.parN, c.parD), c.dewarpable)
            << c.width << "x" << c.height << " pixels " << c.parN << ":" << c.parD;
    }
}

TEST(FisheyeViews, PanoramasUnrollTheCircleAndTurnWithTheAngle) {
    const ViewParams still{0.5f, 0.5f, 0, 0};
    double u, v;
    // Ceiling: the top row is the horizon, the middle column the picture's bottom.
    viewToPicture(ViewMode::panorama, Mount::ceiling, still, 4.0, 1.0, 0.5, 0.0, &u, &v);
    EXPECT_NEAR(u, 0.5, 1e-6);
    EXPECT_NEAR(v, 1.0, 1e-6);
    viewToPicture(ViewMode::panorama, Mount::ceiling, still, 4.0, 1.0, 0.5, 1.0, &u, &v);
    EXPECT_NEAR(std::hypot(u - 0.5, v - 0.5), 0.5 * 15.0 / 90, 1e-6);
    // A quarter turn of the angle shows what stood a quarter of the width further on.
    const ViewParams turned{0.5f, 0.5f, 0, float(M_PI / 2)};
    double tu, tv;
    viewToPicture(ViewMode::panorama, Mount::ceiling, turned, 4.0, 1.0, 0.5, 0.3, &tu, &tv);
    viewToPicture(ViewMode::panorama, Mount::ceiling, still, 4.0, 1.0, 0.75, 0.3, &u, &v);
    EXPECT_NEAR(tu, u, 1e-6);
    EXPECT_NEAR(tv, v, 1e-6);
    // Wall: 180 degrees across the middle row, edge to edge.
    viewToPicture(ViewMode::panorama, Mount::wall, still, 2.0, 1.0, 0.0, 0.5, &u, &v);
    EXPECT_NEAR(u, 0.0, 1e-6);
    viewToPicture(ViewMode::panorama, Mount::wall, still, 2.0, 1.0, 1.0, 0.5, &u, &v);
    EXPECT_NEAR(u, 1.0, 1e-6);
}

TEST(FisheyeDrags, AMoveInsideAViewTurnsItThatWay) {
    const float centre[2] = {0.5f, 0.5f};
    const float start[2] = {0.5f, 0.5f};
    float x, y;
    moveInView(Mount::wall, 0, 1.0, 1.0, centre, start, start, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    const float right[2] = {0.6f, 0.5f};
    moveInView(Mount::wall, 0, 1.0, 1.0, centre, start, right, &x, &y);
    EXPECT_GT(x, 0.54f);
    EXPECT_NEAR(y, 0.5f, 1e-6);
    // Zooming in makes the same move smaller.
    float zx, zy;
    moveInView(Mount::wall, 1, 1.0, 1.0, centre, start, right, &zx, &zy);
    EXPECT_LT(zx - 0.5f, (x - 0.5f) / 2);
    // Moves off the picture stop at its edge.
    const float far[2] = {50.0f, -50.0f};
    moveInView(Mount::wall, 0, 1.0, 1.0, centre, start, far, &x, &y);
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 1.0f);
    EXPECT_GE(y, 0.0f);
    EXPECT_LE(y, 1.0f);
}

TEST(FisheyeSweeps, ACeilingSweepCirclesTheCentreAndAWallSweepPansToAndFro) {
    Sweep sweep;
    float x = 0.75f, y = 0.5f;
    for (int i = 0; i < 50; ++i) {
        float nx = 0.75f, ny = 0.5f;  // the control passes the same start centre each time
        sweepStep(Mount::ceiling, sweep, 0.01f, &nx, &ny);
        EXPECT_NEAR(std::hypot(nx - 0.5f, ny - 0.5f), 0.25f, 1e-5);
        x = nx;
        y = ny;
    }
    EXPECT_NEAR(std::atan2(y - 0.5f, x - 0.5f), 50 * 0.01 / 0.25, 1e-4);
    // Another start centre starts afresh.
    float nx = 0.5f, ny = 0.8f;
    sweepStep(Mount::ceiling, sweep, 0.01f, &nx, &ny);
    EXPECT_NEAR(std::atan2(ny - 0.5f, nx - 0.5f), M_PI / 2 + 0.01 / 0.3, 1e-4);

    Sweep pan;
    float minX = 1, maxX = 0;
    for (int i = 0; i < 400; ++i) {
        float px = 0.5f, py = 0.5f;
        sweepStep(Mount::wall, pan, 0.01f, &px, &py);
        EXPECT_NEAR(py, 0.5f, 1e-5);
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
    }
    EXPECT_NEAR(maxX, 0.5f + 0.5f * 60 / 90, 0.01f);
    EXPECT_NEAR(minX, 0.5f - 0.5f * 60 / 90, 0.01f);
}

namespace {

// The exact source position (continuous picture pixels) of a view pixel.
void exactSource(ViewMode mode, Mount mount, const ViewParams& p, int vw, int vh, int pw, int ph, double x, double y,
                 double* sx, double* sy) {
    double u, v;
    viewToPicture(mode, mount, p, double(vw) / vh, double(pw) / ph, x / vw, y / vh, &u, &v);
    *sx = u * pw;
    *sy = v * ph;
}

// The position a table entry blends from, in continuous picture pixels.
void tablePosition(const PlaneTable& plane, int stride, int x, int y, double* sx, double* sy) {
    const std::size_t k = std::size_t(y) * std::size_t(plane.width) + std::size_t(x);
    const int offset = plane.offsets[k];
    *sx = offset % stride + (plane.weights[k] & 0xFF) / 256.0 + 0.5;
    *sy = offset / stride + (plane.weights[k] >> 8) / 256.0 + 0.5;
}

}  // namespace

TEST(FisheyeTables, TheMeshTableFollowsTheExactMappingWithinAQuarterPixel) {
    struct Case {
        ViewMode mode;
        Mount mount;
        ViewParams params;
        int width, height;
    } cases[] = {
        {ViewMode::ptz, Mount::ceiling, {0.7f, 0.4f, 0.3f, 0}, 1280, 720},
        {ViewMode::ptz, Mount::wall, {0.5f, 0.5f, 0.0f, 0}, 640, 480},
        {ViewMode::panorama, Mount::ceiling, {0.5f, 0.5f, 0.0f, 1.0f}, 1600, 400},
        {ViewMode::wide, Mount::table, {0.5f, 0.5f, 0.0f, 0.0f}, 800, 400},
    };
    const int pw = 2048, ph = 2048, stride = 2048;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " mount " << int(c.mount));
        Mesh mesh;
        buildMesh(c.mode, c.mount, c.params, c.width, c.height, pw, ph, mesh);
        RemapTable table;
        buildRemapTable(mesh, c.width, c.height, pw, ph, stride, stride / 2, table);
        ASSERT_EQ(table.luma.offsets.size(), std::size_t(c.width) * c.height);
        double worst = 0;
        for (int y = 1; y < c.height; y += 37) {
            for (int x = 3; x < c.width; x += 41) {
                double ex, ey, tx, ty;
                exactSource(c.mode, c.mount, c.params, c.width, c.height, pw, ph, x + 0.5, y + 0.5, &ex, &ey);
                if (ex < 1 || ey < 1 || ex > pw - 1 || ey > ph - 1) continue;  // held at the edge
                tablePosition(table.luma, stride, x, y, &tx, &ty);
                worst = std::max(worst, std::hypot(ex - tx, ey - ty));
            }
        }
        EXPECT_LT(worst, 0.25);
    }
}

TEST(FisheyeRemap, TheVectorPathMatchesThePlainOneAndBlendsBilinearly) {
    // A plane whose value grows by one every four samples across: a bilinear blend gives back the
    // position it was asked for, within rounding.
    const int pw = 512, ph = 384, stride = 520;
    std::vector<std::uint8_t> plane(std::size_t(stride) * ph);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < stride; ++x) plane[std::size_t(y) * stride + x] = std::uint8_t(std::min(x, pw - 1) / 4 + y % 7);
    // A view that reaches past the circle, so that edge entries are covered too.
    Mesh mesh;
    buildMesh(ViewMode::ptz, Mount::wall, {0.95f, 0.9f, 0.0f, 0}, 301, 203, pw, ph, mesh);
    RemapTable table;
    buildRemapTable(mesh, 301, 203, pw, ph, stride, stride, table);
    std::vector<std::uint8_t> fast(std::size_t(301) * 203), plain(fast.size());
    remapPlane(table.luma, plane.data(), stride, fast.data(), 301, RemapPath::fastest);
    remapPlane(table.luma, plane.data(), stride, plain.data(), 301, RemapPath::plain);
    EXPECT_EQ(fast, plain) << "vector path in use: " << remapUsesAvx2();
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const int x = int(random() % 301), y = int(random() % 203);
        double sx, sy;
        tablePosition(table.luma, stride, x, y, &sx, &sy);
        const double across = (sx - 0.5) / 4;  // the blended value of x / 4 at the position
        const int wholeRow = int(sy - 0.5);
        const double rowPart = (sy - 0.5) - wholeRow;
        const double down = (wholeRow % 7) * (1 - rowPart) + ((wholeRow + 1) % 7) * rowPart;
        // x / 4 is a staircase, not a line: allow its step.
        EXPECT_NEAR(double(plain[std::size_t(y) * 301 + x]), across + down, 1.5) << x << "," << y;
    }
}

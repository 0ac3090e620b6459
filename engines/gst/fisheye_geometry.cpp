#include "fisheye_geometry.h"

#include <algorithm>
#include <cmath>

namespace kovel::fec {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double halfPi = pi / 2;
// Panoramas of a ceiling or table mounting show from the horizon (90 degrees off the axis) to this
// angle near the axis, where the circle's centre is too squeezed to unroll.
constexpr double panoramaInnerAngle = 15 * pi / 180;
// A pan on a wall mounting sweeps this far to each side of where it started.
constexpr double wallSweepAmplitude = pi / 3;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalised(Vec3 a) {
    const double l = length(a);
    return l > 0 ? (1 / l) * a : Vec3{0, 0, 1};
}

// Up in the world, in camera directions.
Vec3 worldUp(Mount mount) {
    switch (mount) {
        case Mount::ceiling: return {0, 0, -1};
        case Mount::table: return {0, 0, 1};
        case Mount::wall: break;
    }
    return {0, -1, 0};
}

// The part of a that is square to the unit vector f, or nothing when a is (nearly) along f.
bool squareTo(Vec3 a, Vec3 f, Vec3* out) {
    const Vec3 p = a + (-dot(a, f)) * f;
    if (length(p) < 1e-6) return false;
    *out = normalised(p);
    return true;
}

struct PtzBasis {
    Vec3 forward, right, down;
    double halfWidth, halfHeight;  // tangents
};

PtzBasis ptzBasis(Mount mount, const ViewParams& params, double viewAspect, double pictureAspect) {
    PtzBasis b;
    b.forward = directionAt(params.centreX, params.centreY, pictureAspect);
    Vec3 up;
    // Straight along the axis of a ceiling or table mounting the world's up gives no direction;
    // the picture's up does, and then its far edge.
    if (!squareTo(worldUp(mount), b.forward, &up) && !squareTo({0, -1, 0}, b.forward, &up))
        squareTo({0, 0, 1}, b.forward, &up);
    b.right = cross(b.forward, up);
    b.down = -1 * up;
    b.halfWidth = ptzHalfWidthTangent(params.zoom);
    b.halfHeight = b.halfWidth / (viewAspect > 0 ? viewAspect : 1);
    return b;
}

Vec3 ptzRay(const PtzBasis& b, double s, double t) {
    return b.forward + ((2 * s - 1) * b.halfWidth) * b.right + ((2 * t - 1) * b.halfHeight) * b.down;
}

// A direction from its angle off the axis and its bearing in the picture.
Vec3 polar(double offAxis, double bearing) {
    const double r = std::sin(offAxis);
    return {r * std::cos(bearing), r * std::sin(bearing), std::cos(offAxis)};
}

// A direction on a wall mounting from its turn to the right and its rise.
Vec3 yawPitch(double yaw, double pitch) {
    return {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

Vec3 unrolled(ViewMode mode, Mount mount, float angle, double viewAspect, double s, double t) {
    const double aspect = viewAspect > 0 ? viewAspect : 1;
    if (mount == Mount::wall) {
        const double across = mode == ViewMode::panorama ? pi : 2 * pi / 3;
        const double high = std::min(across / aspect, 5 * pi / 6);
        return yawPitch(angle + across * (s - 0.5), high * (0.5 - t));
    }
    const double around = mode == ViewMode::panorama ? 2 * pi : pi;
    // Ceiling: the middle column looks at the picture's bottom, the top row at the horizon; a
    // table sees the world mirrored and upside down.
    const double rise = halfPi - (halfPi - panoramaInnerAngle) * t;
    if (mount == Mount::ceiling) return polar(rise, angle + around * (s - 0.5) + halfPi);
    return polar(halfPi - (rise - panoramaInnerAngle), angle - around * (s - 0.5) - halfPi);
}

}  // namespace

Mount mountOf(std::int32_t placeType) {
    if (placeType == 2) return Mount::ceiling;
    if (placeType == 3) return Mount::table;
    return Mount::wall;
}

bool validViewMode(std::int32_t mode) { return mode == 256 || mode == 512 || mode == 768; }

Vec3 directionAt(double u, double v, double pictureAspect) {
    // In picture heights: the centre at (aspect / 2, 1 / 2), the radius half the shorter side.
    const double radius = std::min(pictureAspect, 1.0) / 2;
    const double dx = (u - 0.5) * pictureAspect, dy = v - 0.5;
    const double r = std::hypot(dx, dy) / radius;
    if (r < 1e-12) return {0, 0, 1};
    const double offAxis = r * halfPi;
    const double k = std::sin(offAxis) / (r * radius);
    return {dx * k, dy * k, std::cos(offAxis)};
}

void pictureAt(const Vec3& direction, double pictureAspect, double* u, double* v) {
    const Vec3 d = normalised(direction);
    const double radius = std::min(pictureAspect, 1.0) / 2;
    const double sideways = std::hypot(d.x, d.y);
    const double offAxis = std::atan2(sideways, d.z);
    const double r = offAxis / halfPi * radius;
    double dx = 0, dy = 0;
    if (sideways > 1e-12) {
        dx = d.x / sideways * r;
        dy = d.y / sideways * r;
    }
    *u = 0.5 + dx / pictureAspect;
    *v = 0.5 + dy;
}

bool pictureDewarpable(int width, int height, int pixelAspectNumerator, int pixelAspectDenominator) {
    if (width < minimumPictureSide || height < minimumPictureSide) return false;
    if (pixelAspectNumerator <= 0 || pixelAspectDenominator <= 0) return true;
    const double ratio = double(pixelAspectNumerator) / pixelAspectDenominator;
    return ratio >= 0.9 && ratio <= 1.0 / 0.9;
}

double ptzHalfWidthTangent(float zoom) {
    const double z = std::isfinite(zoom) ? std::clamp(double(zoom), 0.0, 1.0) : 0.0;
    return (pi / 4) / (1 + 2 * z);
}

void viewToPicture(ViewMode mode, Mount mount, const ViewParams& params, double viewAspect, double pictureAspect,
                   double s, double t, double* u, double* v) {
    if (mode == ViewMode::ptz) {
        const PtzBasis b = ptzBasis(mount, params, viewAspect, pictureAspect);
        pictureAt(ptzRay(b, s, t), pictureAspect, u, v);
        return;
    }
    pictureAt(unrolled(mode, mount, params.angle, viewAspect, s, t), pictureAspect, u, v);
}

void moveInView(Mount mount, float zoom, double viewAspect, double pictureAspect, const float centre[2],
                const float start[2], const float end[2], float* newX, float* newY) {
    ViewParams params;
    params.centreX = centre[0];
    params.centreY = centre[1];
    params.zoom = zoom;
    double u, v;
    viewToPicture(ViewMode::ptz, mount, params, viewAspect, pictureAspect, 0.5 + double(end[0]) - start[0],
                  0.5 + double(end[1]) - start[1], &u, &v);
    *newX = float(std::clamp(u, 0.0, 1.0));
    *newY = float(std::clamp(v, 0.0, 1.0));
}

void sweepStep(Mount mount, Sweep& sweep, float step, float* x, float* y) {
    if (!sweep.started || sweep.startX != *x || sweep.startY != *y) {
        sweep.started = true;
        sweep.startX = *x;
        sweep.startY = *y;
        sweep.phase = 0;
    }
    // Distances in picture units of a square picture; the centre is what the sweep turns around.
    const double dx = double(*x) - 0.5, dy = double(*y) - 0.5;
    double radius = std::hypot(dx, dy);
    if (mount == Mount::wall) {
        sweep.phase += step / 0.25;
        const Vec3 d = directionAt(sweep.startX, sweep.startY, 1.0);
        const double yaw = std::atan2(d.x, d.z) + wallSweepAmplitude * std::sin(sweep.phase / wallSweepAmplitude);
        const double pitch = std::asin(std::clamp(-d.y, -1.0, 1.0));
        double u, v;
        pictureAt(yawPitch(yaw, pitch), 1.0, &u, &v);
        *x = float(u);
        *y = float(v);
        return;
    }
    const double bearing = radius < 0.05 ? 0.0 : std::atan2(dy, dx);
    if (radius < 0.05) radius = 0.25;  // from the centre the sweep takes a middle circle
    radius = std::min(radius, 0.5);
    sweep.phase = std::remainder(sweep.phase + step / radius, 2 * pi);
    *x = float(0.5 + radius * std::cos(bearing + sweep.phase));
    *y = float(0.5 + radius * std::sin(bearing + sweep.phase));
}

void sizeMesh(int viewWidth, int viewHeight, Mesh& mesh) {
    mesh.step = std::max(mesh.step, 1);
    mesh.columns = (viewWidth + mesh.step - 1) / mesh.step + 1;
    mesh.rows = (viewHeight + mesh.step - 1) / mesh.step + 1;
    const std::size_t count = std::size_t(mesh.columns) * std::size_t(mesh.rows);
    mesh.x.resize(count);
    mesh.y.resize(count);
}

void buildMesh(ViewMode mode, Mount mount, const ViewParams& params, int viewWidth, int viewHeight, int pictureWidth,
               int pictureHeight, Mesh& mesh) {
    sizeMesh(viewWidth, viewHeight, mesh);
    buildMeshRows(mode, mount, params, viewWidth, viewHeight, pictureWidth, pictureHeight, mesh, 0, mesh.rows);
}

void buildMeshRows(ViewMode mode, Mount mount, const ViewParams& params, int viewWidth, int viewHeight,
                   int pictureWidth, int pictureHeight, Mesh& mesh, int firstRow, int lastRow) {
    const int step = mesh.step;
    const double viewAspect = double(viewWidth) / viewHeight;
    const double pictureAspect = double(pictureWidth) / pictureHeight;
    const bool ptz = mode == ViewMode::ptz;
    const PtzBasis basis = ptz ? ptzBasis(mount, params, viewAspect, pictureAspect) : PtzBasis{};
    for (int j = std::max(firstRow, 0); j < std::min(lastRow, mesh.rows); ++j) {
        const double t = double(j) * step / viewHeight;
        for (int i = 0; i < mesh.columns; ++i) {
            const double s = double(i) * step / viewWidth;
            const Vec3 ray = ptz ? ptzRay(basis, s, t) : unrolled(mode, mount, params.angle, viewAspect, s, t);
            double u, v;
            pictureAt(ray, pictureAspect, &u, &v);
            const std::size_t k = std::size_t(j) * std::size_t(mesh.columns) + std::size_t(i);
            mesh.x[k] = float(u * pictureWidth);
            mesh.y[k] = float(v * pictureHeight);
        }
    }
}

}  // namespace kovel::fec

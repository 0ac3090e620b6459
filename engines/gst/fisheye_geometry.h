// The dewarping geometry: an equidistant fisheye lens of 180 degrees whose circle is centred in the
// picture and touches its shorter sides, the three mountings and the three view projections. Pure
// arithmetic, shared by the views' lookup tables, KV_FEC_PTZ2Window and KV_FEC_TestScan.
//
// Coordinates: the picture and a view are both given in unit coordinates (0..1 across and down);
// camera directions have x to the right of the picture, y down the picture and z along the lens'
// axis. A picture point at distance r (0 at the centre, 1 on the circle) from the centre looks at
// the angle r * 90 degrees from the axis.
//
// Mountings (the placeType of KV_FEC_Play): 1 on a wall (the lens looks ahead, up is the picture's
// up), 2 on a ceiling (the lens looks down, up in a view points to the circle's edge), 3 on a table
// (the lens looks up, up in a view points to the circle's centre). View modes: 256 PTZ (a normal
// perspective picture around the view centre, its width narrowing with the zoom), 512 wide (half
// of the panorama, turned by the angle), 768 panorama (on a wall 180 degrees across; on a ceiling
// or table the whole circle unrolled, turned by the angle).
#pragma once

#include <cstdint>
#include <vector>

namespace kovel::fec {

enum class Mount : std::int32_t { wall = 1, ceiling = 2, table = 3 };
// Any other placeType counts as a wall mounting.
Mount mountOf(std::int32_t placeType);

enum class ViewMode : std::int32_t { ptz = 256, wide = 512, panorama = 768 };
bool validViewMode(std::int32_t mode);

// What an update applies (offset 0 of the parameter record).
constexpr std::int32_t applyZoom = 2;
constexpr std::int32_t applyAngle = 4;
constexpr std::int32_t applyPosition = 8;

// The view's own parameters: centre on the picture (unit), zoom 0..1, angle in radians.
struct ViewParams {
    float centreX = 0.5f;
    float centreY = 0.5f;
    float zoom = 0.0f;
    float angle = 0.0f;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Direction seen at a picture point (unit coordinates of a picture of the given aspect,
// width / height).
Vec3 directionAt(double u, double v, double pictureAspect);
// The picture point (unit coordinates) that shows a direction.
void pictureAt(const Vec3& direction, double pictureAspect, double* u, double* v);

// Whether a decoded picture can be dewarped: both sides at least minimumPictureSide pixels (below
// that the circle is too small to show anything) and square pixels, within a tenth (with other
// pixels the lens' circle is stored as an ellipse). A pixel aspect ratio of 0 counts as square.
constexpr int minimumPictureSide = 64;
bool pictureDewarpable(int width, int height, int pixelAspectNumerator, int pixelAspectDenominator);

// Tangent of half the horizontal field of view of a PTZ view at a zoom (held within 0..1).
double ptzHalfWidthTangent(float zoom);

// The view point (unit coordinates of a view of aspect width / height) to the picture point.
void viewToPicture(ViewMode mode, Mount mount, const ViewParams& params, double viewAspect, double pictureAspect,
                   double s, double t, double* u, double* v);

// KV_FEC_PTZ2Window: a movement from start to end inside a PTZ view (unit coordinates of the view)
// around centre turns the view by the same amount: the new centre is the picture point the view
// showed at (0.5, 0.5) + (end - start).
void moveInView(Mount mount, float zoom, double viewAspect, double pictureAspect, const float centre[2],
                const float start[2], const float end[2], float* newX, float* newY);

// KV_FEC_TestScan: the centre after one step of a sweep that starts at the given centre. On a
// ceiling or table the centre circles the lens' axis at its distance from the picture's centre,
// step being the arc travelled (in picture widths); on a wall the view pans to and fro across 120
// degrees at the same speed. A start centre other than the sweep's own starts a fresh sweep.
struct Sweep {
    bool started = false;
    float startX = 0, startY = 0;
    double phase = 0;  // radians travelled
};
void sweepStep(Mount mount, Sweep& sweep, float step, float* x, float* y);

// The source position (continuous picture pixels: pixel k covers [k, k+1)) of every node of a grid
// over a view of viewWidth x viewHeight pixels, nodes every gridStep view pixels from the top left
// corner (at continuous view positions i * gridStep), one node beyond the last whole step.
struct Mesh {
    int step = 8;
    int columns = 0;  // nodes across
    int rows = 0;
    std::vector<float> x;  // rows * columns
    std::vector<float> y;
};
void buildMesh(ViewMode mode, Mount mount, const ViewParams& params, int viewWidth, int viewHeight, int pictureWidth,
               int pictureHeight, Mesh& mesh);
// The same in parts: sizeMesh sets the mesh's shape for the view, buildMeshRows fills the node
// rows [firstRow, lastRow) (parts of one mesh may be filled on different threads).
void sizeMesh(int viewWidth, int viewHeight, Mesh& mesh);
void buildMeshRows(ViewMode mode, Mount mount, const ViewParams& params, int viewWidth, int viewHeight,
                   int pictureWidth, int pictureHeight, Mesh& mesh, int firstRow, int lastRow);

}  // namespace kovel::fec

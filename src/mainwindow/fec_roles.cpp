/*
 * Maps a fisheye arrangement number to the pane roles that CMainWindow::LayoutFec copies into its
 * panes. fecRolesOf fills a fresh FecRoles in a switch and lets ptzViewsAround number the PTZ
 * views around the pane that takes the boxes. Fields a case leaves alone keep -1 or false, meaning
 * no such role. A source pane equal to the view count lies behind the grid panes, as pane 4 does
 * in arrangement 7.
 */
#include "mainwindow/fec_roles.h"

namespace {

constexpr std::int32_t kPtz = 0;
constexpr std::int32_t kWide = 1;
constexpr std::int32_t kPanorama = 2;
constexpr std::int32_t kWholePicture = 3;

// A PTZ view of a box; it highlights its box number when the arrangement shows the boxes.
FecPaneRole ptzView(std::int32_t boxId, bool highlight) {
    return {kPtz, boxId, false, false, highlight};
}

// The pane that shows and takes the boxes.
FecPaneRole boxPane(std::int32_t viewType) {
    return {viewType, -1, true, true, false};
}

// PTZ views on every grid pane but skip, numbered 1, 2, ... in pane order.
void ptzViewsAround(FecRoles* roles, std::int32_t paneCount, std::int32_t skip, bool highlight) {
    // The number advances only on panes that get a view, so the boxes have no gaps: with 4 panes
    // and skip 1, panes 0, 2 and 3 get boxes 1, 2 and 3. A skip of -1 matches no pane, so none is
    // left out.
    std::int32_t box = 1;
    for (std::int32_t i = 0; i < paneCount; ++i) {
        if (i != skip) {
            roles->panes[i] = ptzView(box++, highlight);
        }
    }
}

}  // namespace

bool fecRolesOf(std::int32_t arrangement, FecRoles* roles) {
    // Built in a local copy, so a false return leaves the caller's roles untouched.
    FecRoles r;
    switch (arrangement) {
    case 0:
        r.sourcePane = 0;
        r.panes[0] = {kWholePicture, -1, false, false, false};
        break;
    case 1:
        r.sourcePane = 1;
        r.panoramaPane = 0;
        r.panes[0] = {kPanorama, -1, false, false, false};
        break;
    case 2:
        r.sourcePane = 1;
        r.panes[0] = ptzView(1, false);
        break;
    case 3:
        r.sourcePane = 1;
        r.widePane = 0;
        r.panes[0] = {kWide, -1, false, false, false};
        break;
    case 4:
        r.sourcePane = 3;
        r.panoramaPane = 0;
        r.panes[0] = boxPane(kPanorama);
        ptzViewsAround(&r, 3, 0, true);
        break;
    case 5:
        r.sourcePane = 1;
        r.fisheyePane = 1;
        r.panes[1] = boxPane(kWholePicture);
        ptzViewsAround(&r, 4, 1, true);
        break;
    case 6:
        r.sourcePane = 4;
        r.panoramaPane = 1;
        r.panes[1] = boxPane(kPanorama);
        ptzViewsAround(&r, 4, 1, true);
        break;
    case 7:
        r.sourcePane = 4;
        ptzViewsAround(&r, 4, -1, false);
        break;
    case 8:
        r.sourcePane = 4;
        r.fisheyePane = 4;
        r.panes[4] = boxPane(kWholePicture);
        ptzViewsAround(&r, 9, 4, true);
        break;
    case 9:
        r.sourcePane = 9;
        r.panoramaPane = 4;
        r.panes[4] = boxPane(kPanorama);
        ptzViewsAround(&r, 9, 4, true);
        break;
    case 10:
        r.sourcePane = 9;
        ptzViewsAround(&r, 9, -1, false);
        break;
    default:
        return false;
    }
    *roles = r;
    return true;
}

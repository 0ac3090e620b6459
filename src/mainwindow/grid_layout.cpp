/*
 * Computes pane rectangles and counts by integer division, with no state of its own.
 * CMainWindow::CellOf asks gridCell for the plain layouts and fecCell for the fisheye ones, while
 * panesPerPage, pageCount and fecPaneCount give the counts that bound its loops and pages. The
 * index is not range-checked: one past the end of a square raster comes out in a row below it.
 */
#include "mainwindow/grid_layout.h"

std::int32_t panesPerPage(std::int32_t type) {
    if (!isValidLayoutType(type)) {
        return 0;
    }
    // These two are not squares. The largest count is therefore 49, from type 7, which stays
    // within kPaneCount.
    if (type == 6 || type == 8) {
        return type;
    }
    return type * type;
}

std::int32_t pageCount(std::int32_t totalChannels, std::int32_t type) {
    // 20 channels in layout 4 give 20 / 16 = 1 full page and one more for the 4 left over, so 2.
    const std::int32_t perPage = panesPerPage(type);
    if (perPage == 0 || totalChannels <= 0) {
        return 0;
    }
    // Rounded up without forming totalChannels + perPage - 1, which overflows near INT_MAX.
    return totalChannels / perPage + (totalChannels % perPage != 0 ? 1 : 0);
}

namespace {

// Layout 6: one double pane top left, pane 1 beside it, pane 2 below that, panes 3..5 along the
// bottom row of a 3 x 3 raster.
PaneCell sixPaneCell(std::int32_t index, std::int32_t width, std::int32_t height) {
    const std::int32_t c = width / 3;
    const std::int32_t r = height / 3;
    // Width 101 gives columns of 33 and a remainder of 2, hence a left margin of 1.
    const std::int32_t ox = (width - 3 * c) / 2;
    const std::int32_t oy = (height - 3 * r) / 2;
    if (index == 0) {
        return {ox, oy, 2 * c, 2 * r};
    }
    if (index == 1) {
        return {ox + 2 * c, oy, c, r};
    }
    // Adding 3 turns the pane index into a raster cell counted row by row: index 2 becomes cell 5
    // (column 2, row 1), index 3 becomes cell 6 (column 0, row 2).
    return {((index + 3) % 3) * c + ox, ((index + 3) / 3) * r + oy, c, r};
}

// Layout 8: one triple pane top left, panes 1 and 2 down its right side, panes 3..7 along the
// right column and bottom row of a 4 x 4 raster.
PaneCell eightPaneCell(std::int32_t index, std::int32_t width, std::int32_t height) {
    const std::int32_t c = width / 4;
    const std::int32_t r = height / 4;
    const std::int32_t ox = (width % 4) / 2;
    const std::int32_t oy = (height % 4) / 2;
    if (index == 0) {
        return {ox, oy, 3 * c, 3 * r};
    }
    if (index == 1) {
        return {ox + 3 * c, oy, c, r};
    }
    if (index == 2) {
        return {ox + 3 * c, oy + r, c, r};
    }
    // Index 3 becomes cell 11 (column 3, row 2), index 4 cell 12 (column 0, row 3) and index 7
    // cell 15, the bottom right corner.
    return {((index + 8) % 4) * c + ox, ((index + 8) / 4) * r + oy, c, r};
}

}  // namespace

PaneCell gridCell(std::int32_t type, std::int32_t index, std::int32_t width, std::int32_t height) {
    if (!isValidLayoutType(type)) {
        return {0, 0, width, height};
    }
    if (type == 6) {
        return sixPaneCell(index, width, height);
    }
    if (type == 8) {
        return eightPaneCell(index, width, height);
    }
    const std::int32_t n = type;
    const std::int32_t c = width / n;
    const std::int32_t r = height / n;
    // For type 4 and width 403 a column is 100 and the margin 3 / 2 = 1, so index 5 (column 1, row
    // 1) starts at x = 101.
    return {(width % n) / 2 + (index % n) * c, (index / n) * r + (height % n) / 2, c, r};
}

std::int32_t fecPaneCount(std::int32_t arrangement) {
    switch (arrangement) {
    case 4:
        return 3;
    case 5:
    case 6:
    case 7:
        return 4;
    case 8:
    case 9:
    case 10:
        return 9;
    default:
        return 1;
    }
}

PaneCell fecCell(std::int32_t viewCount, std::int32_t index, std::int32_t width, std::int32_t height) {
    switch (viewCount) {
    case 2:
        if (index == 0) {
            // Halving drops an odd pixel: height 101 gives two halves of 50 and leaves the last
            // row uncovered.
            return {0, 0, width, height / 2};
        }
        return {0, height / 2, width, height / 2};
    case 3:
        if (index == 0) {
            return {0, 0, width, height / 2};
        }
        if (index == 1) {
            return {0, height / 2, width / 2, height / 2};
        }
        return {width / 2, height / 2, width / 2, height / 2};
    case 4: {
        const std::int32_t c = width / 2;
        const std::int32_t r = height / 2;
        // No margin is added here. The source pane of arrangement 7 comes with index 4, which
        // gives row 2, just below the four views.
        return {(index % 2) * c, (index / 2) * r, c, r};
    }
    case 9: {
        const std::int32_t c = width / 3;
        const std::int32_t r = height / 3;
        return {(index % 3) * c + (width - 3 * c) / 2, (index / 3) * r + (height - 3 * r) / 2, c, r};
    }
    default:
        return {0, 0, width, height};
    }
}

// The cell arithmetic of the pane grid and of the fisheye arrangements: where each pane goes for a
// layout type in a client area. Pure integer functions, division truncating towards zero; the
// remainder of a division becomes an outer margin, half before (rounded down), and cells touch.
#pragma once

#include <cstdint>

// A pane's cell: position in the main window's client area and size.
struct PaneCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PaneCell&, const PaneCell&) = default;
};

// Number of grid layout types (1..kLayoutTypeCount) and of panes.
constexpr std::int32_t kLayoutTypeCount = 8;
constexpr std::int32_t kPaneCount = 64;

// True for a grid layout type 1..8.
constexpr bool isValidLayoutType(std::int32_t type) { return type >= 1 && type <= kLayoutTypeCount; }

// Panes shown by layout type 1..8: type x type, except 6 (6 panes) and 8 (8 panes); 0 for any
// other type.
std::int32_t panesPerPage(std::int32_t type);

// Pages needed for totalChannels channels at panesPerPage(type) per page, rounded up; 0 for an
// invalid type or no channels.
std::int32_t pageCount(std::int32_t totalChannels, std::int32_t type);

// Cell of pane index in a width x height area for grid layout type 1..8. Layouts 6 and 8 hold one
// large pane (2 x 2 cells of a 3 x 3 raster, 3 x 3 cells of a 4 x 4 raster) and single panes
// around it. An invalid type gives the whole area.
PaneCell gridCell(std::int32_t type, std::int32_t index, std::int32_t width, std::int32_t height);

// Number of grid panes (views) of fisheye arrangement 0..11: 3 for 4; 4 for 5, 6, 7; 9 for 8, 9,
// 10; 1 for all others.
std::int32_t fecPaneCount(std::int32_t arrangement);

// True for the arrangements (2, 7, 10) whose source pane sits in the cell after the views.
constexpr bool fecArrangementHasSourcePane(std::int32_t arrangement) {
    return arrangement == 2 || arrangement == 7 || arrangement == 10;
}

// Cell of pane index for a fisheye arrangement of viewCount panes in a width x height area:
// 2 stacked halves, 3 as one top half and two bottom quarters, 4 as 2 x 2, 9 as 3 x 3 (centred),
// any other count the whole area.
PaneCell fecCell(std::int32_t viewCount, std::int32_t index, std::int32_t width, std::int32_t height);

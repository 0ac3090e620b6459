// The roles that the panes of a fisheye arrangement play: which pane carries the camera stream,
// which shows the whole fisheye picture, the wide view or the panorama, and what each grid pane
// shows (view type, box number, whether it takes and paints the boxes, whether it highlights).
#pragma once

#include <array>
#include <cstdint>

struct FecPaneRole {
    std::int32_t viewType = -1;  // -1 none, 0 PTZ view, 1 wide view, 2 panorama, 3 whole fisheye picture
    std::int32_t boxId = -1;     // 1..9 for a PTZ view
    bool boxInteractive = false;
    bool boxesVisible = false;
    bool highlightEnabled = false;
};

struct FecRoles {
    std::int32_t sourcePane = -1;
    std::int32_t fisheyePane = -1;
    std::int32_t widePane = -1;
    std::int32_t panoramaPane = -1;
    std::array<FecPaneRole, 9> panes{};  // the grid panes 0..fecPaneCount(arrangement)-1
};

// The roles of arrangement 0..10; false for 11 (which changes no role) and any other value.
bool fecRolesOf(std::int32_t arrangement, FecRoles* roles);

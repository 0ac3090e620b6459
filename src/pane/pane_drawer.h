// CPaneDrawer: everything a pane draws over its video and feeds with the mouse, and the further
// operations the pane calls on each of its editors. The editors (detection regions, overlays, IVS
// rules, 3D zoom) and the fisheye view input implement these; the pane holds them and routes
// painting and input to them by play mode.
//
// Threads: Draw and the other drawing operations are called on an engine render thread from the
// pane's draw callback, while the video window's surface is locked; every other operation is
// called on the user-interface thread. An implementation guards what the two share with its own
// CPluginLock.
//
// Points are video pixels: pane coordinates minus the video rectangle's top left corner; width and
// height are those of the video rectangle (for Draw: the pane's client size).
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>

class CPaneDrawer {
public:
    virtual ~CPaneDrawer() = default;
    // Paints over the video frame that was just rendered into the device context.
    virtual void Draw(plat::HDC dc, std::int32_t width, std::int32_t height) = 0;
    // The left button went down, went up, or the mouse moved (the pane decides when it forwards
    // a move).
    virtual void OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void OnMouseUp(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) = 0;
};

// The record the 3D zoom drawer reports a finished rectangle with: status 1 when text holds the
// zoom document (valid only during the call).
struct ZoomResultRecord {
    std::int32_t status = 0;
    const char* text = nullptr;
};
using ZoomResultCallback = void (*)(const ZoomResultRecord* record, void* user);

// The digital 3D zoom: draws the rectangle being dragged out in play mode 0.
class PaneZoomDrawer : public CPaneDrawer {
public:
    // Switches the zoom on in mode, reporting results to callback with user. playHandle is the
    // stream the chosen rectangle is shown of (mode 0), else -1. False when it is already on.
    virtual bool Enable(std::int32_t mode, ZoomResultCallback callback, void* user, std::int32_t playHandle) = 0;
    // Switches the zoom off and shows the whole picture again; 0 on success, -1 on failure.
    virtual std::int32_t Disable() = 0;
};

// The detection region editor (play modes 1, 2, 3).
class PaneRegionEditor : public CPaneDrawer {
public:
    // A double click while region drawing is on (motion detection): selects the whole grid.
    virtual void OnDoubleClick() = 0;
    // Region drawing switched on (non-zero) or off by the page.
    virtual void SetDrawStatus(std::int32_t flag) = 0;
    // The page's region document: the edited document back (UTF-8, owned by the editor until the
    // next call; nullptr when there is none), a document in (0, or -1 with the last error set),
    // and clearing every region (0).
    virtual const char* GetRegionInfo() = 0;
    virtual std::int32_t SetRegionInfo(const char* text) = 0;
    virtual std::int32_t ClearRegion() = 0;
};

// The overlay editor (play modes 4, 5) and the fisheye boxes it draws in play mode 7.
class PaneOverlayEditor : public CPaneDrawer {
public:
    // The boxes of the dewarped views over the whole fisheye picture or a panorama, on a surface
    // of width x height (1 x 1: fractions of the device context's size).
    virtual void DrawFishBoxes(plat::HDC dc, std::int32_t width, std::int32_t height) = 0;
    // The number of one box in a PTZ view.
    virtual void DrawBoxNumber(plat::HDC dc, std::int32_t width, std::int32_t height, std::int32_t boxId) = 0;
};

// The IVS rule editor on the snapshot canvas (play modes 6, 8, 9). Its mouse work depends on the
// pane's IVS sub-mode (0 select and move rules, 1 drag out a rectangle, 2 draw polygons), so the
// pane calls these operations rather than the CPaneDrawer ones.
class PaneRuleEditor : public CPaneDrawer {
public:
    // The drawing steps: polygons (modes 6, 9), coloured lines (mode 6), direction lines (mode 8).
    virtual void DrawPolygons(plat::HDC dc, std::int32_t width, std::int32_t height) = 0;
    virtual void DrawColouredLines(plat::HDC dc, std::int32_t width, std::int32_t height) = 0;
    virtual void DrawDirectionLines(plat::HDC dc, std::int32_t width, std::int32_t height) = 0;
    // Sub-mode 0: selects the rule under the point; true on a hit. Then drags it, and ends the drag.
    virtual bool HitTest(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void DragRule(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void EndRuleDrag(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    // Sub-mode 1: the fixed corner, the moving corner, the end of the drag.
    virtual void BeginRect(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void DragRect(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void EndRect(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    // Sub-mode 2: adds a polygon point; tells whether the mouse hovers over a polygon point.
    virtual void AddPolygonPoint(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual bool HoverTest(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    // The pane's sub-mode changed to mode (-1, 1 or 2).
    virtual void ChangeMode(std::int32_t mode) = 0;

    // The rule documents (UTF-8): 0, or -1 with the last error set and the rules unchanged; a
    // null text empties the list. The getters give the written document.
    virtual std::int32_t SetSnapLineInfo(const char* text) = 0;
    virtual std::string GetSnapLineInfo() = 0;
    virtual std::int32_t SetSnapPolygonInfo(const char* text) = 0;
    virtual std::string GetSnapPolygonInfo() = 0;
    // Empties the line list; 0. Removes the polygons of type 0 or 1, or all of them for 2; 0, or
    // -1 for any other type.
    virtual std::int32_t ClearLines() = 0;
    virtual std::int32_t ClearPolygons(std::int32_t type) = 0;
    // The id and line type of the line the last hit test picked; false when none is picked.
    virtual bool GetSelectedLine(std::int32_t* id, std::int32_t* lineType) = 0;

    // The snapshot canvas (user-interface thread only). Loads the picture file stretched to
    // width x height in a bitmap compatible with reference: 0, or -1 when the file does not exist
    // (the canvas stays); a file that is no readable picture gives 0 and an undrawn canvas.
    virtual std::int32_t LoadCanvas(const std::string& path, plat::HDC reference, std::int32_t width,
                                    std::int32_t height) = 0;
    // Copies the canvas onto target at its origin, width x height; false without a canvas.
    virtual bool ShowCanvas(plat::HDC target, std::int32_t width, std::int32_t height) = 0;
};

// The input of the fisheye views (play mode 7): a drag steers the view, the wheel zooms it.
class PaneFisheyeInput {
public:
    virtual ~PaneFisheyeInput() = default;
    virtual void OnButtonDown(plat::Point dragStart, std::int32_t width, std::int32_t height) = 0;
    virtual void OnDrag(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void OnButtonUp(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void OnWheel(std::int32_t delta) = 0;
    // The pane's fisheye scan (6) and cruise (7) timers fired.
    virtual void OnTimer(std::uintptr_t /*timerId*/) {}
};

// The editors of one pane; a null entry is an editor that is not there (its modes draw nothing and
// take no input).
struct PaneEditors {
    PaneRegionEditor* region = nullptr;
    PaneOverlayEditor* overlay = nullptr;
    PaneRuleEditor* rules = nullptr;
    PaneZoomDrawer* zoom = nullptr;
    PaneFisheyeInput* fisheye = nullptr;
};

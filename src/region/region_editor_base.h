// CRegionEditorBase: the detection region editor's input and scripting side. It contains the
// region model, takes the pane's mouse in video pixels (draws new regions, picks, moves and
// resizes them) and serves the page's region methods. CRegionEditor adds the painting.
//
// Threads: everything here runs on the user-interface thread except Draw, which the engine calls
// on a render thread. m_Lock guards what Draw reads: the model (its list, cells, sizes, kind,
// display mode and current region), the new record and the show-new flag; they are written only
// with it held. The rubber band, the picked record, the points and the other flags belong to the
// user-interface thread alone.
#pragma once

#include "pane/pane_drawer.h"
#include "region/region_geometry.h"
#include "region/region_model.h"
#include "window/plugin_lock.h"

#include <cstdint>

class CRegionEditorBase : public PaneRegionEditor {
public:
    CRegionEditorBase() = default;
    ~CRegionEditorBase() override = default;

    void OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnMouseUp(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) override;

    // The reply document for the kind read last, owned by the model (valid until the next
    // reply); a region being drawn is finished first. nullptr for an unknown kind.
    const char* GetRegionInfo() override;
    // Reads a region document; 0 or -1 with the last error set.
    std::int32_t SetRegionInfo(const char* text) override;
    // Empties the regions and the cells; a drawing in progress goes on. 0.
    std::int32_t ClearRegion() override;
    // Region drawing on (its low byte non-zero) or off; forgets the hovered handle.
    void SetDrawStatus(std::int32_t flag) override;
    // The motion grid's double click: selects every cell of the grid (kind 6 only).
    void SelectAllCells();
    void OnDoubleClick() override { SelectAllCells(); }

    // Read access for tests and the pane, on the user-interface thread.
    const CRegionModel& Model() const { return m_Model; }
    std::int32_t GetHandle() const { return m_iHandle; }
    bool IsDrawing() const { return m_bDrawing; }
    bool IsPicked() const { return m_bPicked; }
    bool IsShowingNew() const { return m_bShowNew; }
    std::uint8_t GetDrawStatus() const { return m_byDrawStatus; }

protected:
    // The model's sizes as the conversions take them (lock held or user-interface thread).
    region::RegionSpace Space() const;
    // Ends the drawing of a new region: appended when it has extent and the maximum allows.
    void FinishDrawing();
    // The handle of the current region under a region point, or 0; sets the cursor on a hit.
    std::int32_t HoverHandle(plat::Point regionPoint);
    // Moves or resizes the picked region by the pointer's movement since the press.
    void Drag(plat::Point point, std::int32_t width, std::int32_t height);
    // Selects the grid cells under a grid record (kind 6); never clears one.
    void SelectCells(const RegionRecord& record);

    CRegionModel m_Model;
    plat::Rect m_rcRubber;            // the box being drawn, in video pixels
    RegionRecord m_stNewRecord;       // the region being drawn; during a drag its last accepted position
    bool m_bShowNew = false;          // the new record is painted over the list
    plat::Point m_ptDown;             // video point of the last press
    plat::Point m_ptLast;             // last valid video point seen by a move
    bool m_bDrawing = false;          // a new region is being drawn
    mutable CPluginLock m_Lock;
    bool m_bPicked = false;           // a region was picked at the press and follows the mouse
    RegionRecord m_stPicked;          // the picked region as it was at the press
    std::uint8_t m_byDrawStatus = 0;  // new regions are drawn only while it is non-zero
    bool m_bButtonDown = false;
    std::int32_t m_iHandle = 0;       // 0 none, 1 to 9: the part of the current region under the pointer
};

// Handles: which part of the current region the pointer is over.
enum RegionHandle : std::int32_t {
    REGION_HANDLE_NONE = 0,
    REGION_HANDLE_LEFT = 1,
    REGION_HANDLE_UPPER_LEFT = 2,
    REGION_HANDLE_LOWER_LEFT = 3,
    REGION_HANDLE_RIGHT = 4,
    REGION_HANDLE_UPPER_RIGHT = 5,
    REGION_HANDLE_LOWER_RIGHT = 6,
    REGION_HANDLE_TOP = 7,
    REGION_HANDLE_BOTTOM = 8,
    REGION_HANDLE_INSIDE = 9,
};

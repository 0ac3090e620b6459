// COverlayEditorBase: the data and logic of a pane's overlay editor. It holds the on-screen-display
// layout (text overlays, edited in play modes 4 and 5) and the fisheye boxes (play mode 7), the
// mouse hit tests and drags of both, and the conversions between pane pixels, video pixels and
// unit coordinates. COverlayEditor adds the painting.
//
// Threads: the lists are read by the painting on engine render threads and changed on the
// user-interface thread; m_lock guards m_overlays and m_fishBoxes, and every change of either is
// made under it. Lookups work on copies taken under the lock. Everything else (the current item
// and box, the drag state) belongs to the user-interface thread.
//
// Points handed in by the pane are in pane pixels of a width x height area (the pane's video
// rectangle); a size below 1 is taken as 1, so nothing divides by zero.
#pragma once

#include "overlay/overlay_items.h"
#include "pane/pane_drawer.h"
#include "platform/types.h"
#include "window/plugin_lock.h"

#include <cstdint>
#include <string>

class COverlayEditorBase : public PaneOverlayEditor {
public:
    COverlayEditorBase() = default;
    ~COverlayEditorBase() override = default;
    COverlayEditorBase(const COverlayEditorBase&) = delete;
    COverlayEditorBase& operator=(const COverlayEditorBase&) = delete;

    // Text overlay hit test: the first item (in list order, enabled or not) under the point
    // becomes the current item and starts a drag.
    void OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) override;
    // Ends a drag.
    void OnMouseUp(plat::Point point, std::int32_t width, std::int32_t height) override;
    // While dragging: moves the current item by the mouse's travel, snapped to 16 video pixels,
    // each coordinate only while the item stays inside the picture.
    void OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) override;
    // Whether a text overlay drag was running; clears it.
    bool EndItemDrag();
    bool IsDraggingItem() const { return m_bItemDrag; }

    // The text overlay document of the list (and the editor's cached copy of it).
    virtual std::string GetTextOverlayXml();
    // Reads a text overlay document into the list: 0, or -1 with last error 22 (not XML) or 23
    // (no OSD element), the list unchanged. A null text empties the list and gives 0.
    virtual std::int32_t SetTextOverlayXml(const char* text);
    virtual void ClearTextOverlays();
    // The editor's own form of the box list (fish_box_list_xml.h), under the lock: the document of
    // the list (and the editor's cached copy of it), and reading one in (a null text empties the
    // list and gives 0).
    virtual std::string GetFishBoxListXml();
    virtual std::int32_t SetFishBoxListXml(const char* text);
    virtual void ClearFishBoxes();
    // Copies of the lists, taken under the lock.
    OverlayList CopyTextOverlays();
    FishBoxList CopyFishBoxes();

    // Fisheye boxes. width x height is the pane's size; where a box is held inside the pane a
    // size below 1 counts as 352 x 288. Operations taking an id ignore ids outside 1 to 9, except
    // SetFishBox, which stores any id (0 for ids below 1).
    std::int32_t GetCurrentBoxId() const { return m_currentBox.id; }
    void SetFishBox(std::int32_t id, float x, float y, float zoom, bool show, std::int32_t width,
                    std::int32_t height, bool clamp);
    // Every box held inside the pane and stored again, shown only for id, which becomes current.
    void ShowOnlyFishBox(std::int32_t id, std::int32_t width, std::int32_t height);
    // The box of that id held inside the pane and shown; the others unchanged.
    void ShowFishBox(std::int32_t id, std::int32_t width, std::int32_t height);
    void MoveFishBox(std::int32_t id, UnitPoint point, std::int32_t width, std::int32_t height);
    void MoveFishBoxZoom(std::int32_t id, UnitPoint point, float zoom, std::int32_t width, std::int32_t height);
    void SetFishBoxZoom(std::int32_t id, float zoom);
    // 0.5 for a missing box (or an id outside 1 to 9).
    float GetFishBoxZoom(std::int32_t id);
    // (0, 0) for a missing box.
    UnitPoint GetFishBoxPos(std::int32_t id);
    UnitPoint GetCurrentBoxPos() const { return {m_currentBox.x, m_currentBox.y}; }
    void MoveCurrentBox(UnitPoint point, std::int32_t width, std::int32_t height);
    // Box hit test, the box standing last in the list first; a hit becomes current and starts a
    // drag. True on a hit.
    bool BoxMouseDown(plat::Point point, std::int32_t width, std::int32_t height);
    bool IsDraggingBox() const { return m_bBoxDrag; }
    // While dragging a box: where the mouse has taken its centre, in unit coordinates (not held
    // inside the pane); otherwise (0, 0).
    UnitPoint DraggedBoxPoint(plat::Point point, std::int32_t width, std::int32_t height) const;
    // While dragging a box: as MoveCurrentBox.
    void DragCurrentBox(UnitPoint point, std::int32_t width, std::int32_t height);
    void UpdateBoxDragOrigin(std::int32_t width, std::int32_t height);
    // The point held so that a 32-pixel box around it stays inside the pane.
    static UnitPoint ClampBoxCentre(UnitPoint point, std::int32_t width, std::int32_t height);

    // Conversions; integer results truncate, video sizes are the text overlay list's.
    plat::Point PaneToVideo(plat::Point point, std::int32_t width, std::int32_t height);
    plat::Point VideoToPane(plat::Point point, std::int32_t width, std::int32_t height);
    plat::Rect VideoRectToPane(std::int32_t x, std::int32_t y, std::int64_t cx, std::int64_t cy, std::int32_t width,
                               std::int32_t height);
    static UnitPoint PaneToUnit(plat::Point point, std::int32_t width, std::int32_t height);
    static plat::Point UnitToPane(UnitPoint point, std::int32_t width, std::int32_t height);
    // The rectangle of a box of cx x cy pane pixels centred at centre, on a drawing surface of
    // surfaceWidth x surfaceHeight (1 x 1: the painting is in pane pixels) over a pane of
    // width x height.
    static plat::Rect UnitBoxToRect(UnitPoint centre, std::int32_t cx, std::int32_t cy, std::int32_t surfaceWidth,
                                    std::int32_t surfaceHeight, std::int32_t width, std::int32_t height);
    // The same conversions on a given video size (the painting uses them under the lock).
    static plat::Rect VideoRectToPane(std::int32_t x, std::int32_t y, std::int64_t cx, std::int64_t cy,
                                      std::int32_t width, std::int32_t height, std::int32_t videoWidth,
                                      std::int32_t videoHeight);

protected:
    CPluginLock m_lock;
    OverlayList m_overlays;   // guarded by m_lock
    FishBoxList m_fishBoxes;  // guarded by m_lock

private:
    // The list's video size, read under the lock.
    plat::Size VideoSize();
    // Stores a box under the lock.
    void StoreBox(const FishBox& box);
    // The box of that id from a copy of the list; false when missing.
    bool FindBox(std::int32_t id, FishBox* box);

    OverlayItem m_currentItem;
    bool m_bItemDrag = false;
    FishBox m_currentBox;
    bool m_bBoxDrag = false;
    plat::Point m_ptMouseDown;
    plat::Point m_ptDragOrigin;
};

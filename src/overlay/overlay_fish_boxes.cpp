// The overlay editor's fisheye boxes: storing, showing, moving, the hit test and the drag.
#include "overlay/overlay_editor_base.h"
#include "overlay/overlay_lock_guard.h"

#include <algorithm>

namespace {

// The pane size that holding a box inside the pane assumes for a size below 1.
constexpr std::int32_t kClampFallbackWidth = 352;
constexpr std::int32_t kClampFallbackHeight = 288;

// The bounds themselves are allowed values.
float HoldWithin(float value, float low, float high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

}  // namespace

// Half a box is turned into a share of the pane and kept free on each side. With a 32-pixel box
// and a 640-pixel width, 16 / 640 = 0.025, so x is held within 0.025 and 0.975.
UnitPoint COverlayEditorBase::ClampBoxCentre(UnitPoint point, std::int32_t width, std::int32_t height) {
    const float w = static_cast<float>(width < 1 ? kClampFallbackWidth : width);
    const float h = static_cast<float>(height < 1 ? kClampFallbackHeight : height);
    const float half = static_cast<float>(kFishBoxSize) / 2;
    return {HoldWithin(point.x, half / w, 1 - half / w), HoldWithin(point.y, half / h, 1 - half / h)};
}

void COverlayEditorBase::StoreBox(const FishBox& box) {
    OverlayLockGuard guard(m_lock);
    m_fishBoxes.Store(box);
}

// The match points into the local copy of the list, so it is copied out before that copy
// disappears. On a miss, *box keeps its value.
bool COverlayEditorBase::FindBox(std::int32_t id, FishBox* box) {
    const FishBoxList list = CopyFishBoxes();
    const FishBox* found = list.Find(id);
    if (!found) return false;
    *box = *found;
    return true;
}

void COverlayEditorBase::SetFishBox(std::int32_t id, float x, float y, float zoom, bool show, std::int32_t width,
                                    std::int32_t height, bool clamp) {
    // Starts from a default box rather than the stored one, so fields not set here take their
    // defaults instead of keeping earlier values.
    FishBox box;
    box.id = id <= 0 ? 0 : id;
    box.show = show;
    const UnitPoint centre = clamp ? ClampBoxCentre({x, y}, width, height) : UnitPoint{x, y};
    box.x = centre.x;
    box.y = centre.y;
    box.zoom = zoom;
    StoreBox(box);
}

void COverlayEditorBase::ShowOnlyFishBox(std::int32_t id, std::int32_t width, std::int32_t height) {
    if (!IsFishBoxId(id)) return;
    // All boxes change under a single lock, so a frame cannot be painted with only some of them
    // switched. The boxes are edited in place, as StoreBox would take the lock again.
    OverlayLockGuard guard(m_lock);
    for (FishBox& box : m_fishBoxes.boxes) {
        const UnitPoint centre = ClampBoxCentre({box.x, box.y}, width, height);
        box.x = centre.x;
        box.y = centre.y;
        box.show = box.id == id;
        // Copied last, so the current box has the held centre and the show flag. If the id is not
        // in the list, every box ends up hidden and the current box stays as it was.
        if (box.show) m_currentBox = box;
    }
}

// Works on a copy and stores it back, taking the lock once for each step. Nothing is lost in
// between as long as changes come from the user-interface thread alone. The current box is not
// updated.
void COverlayEditorBase::ShowFishBox(std::int32_t id, std::int32_t width, std::int32_t height) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return;
    const UnitPoint centre = ClampBoxCentre({box.x, box.y}, width, height);
    box.x = centre.x;
    box.y = centre.y;
    box.show = true;
    StoreBox(box);
}

void COverlayEditorBase::MoveFishBox(std::int32_t id, UnitPoint point, std::int32_t width, std::int32_t height) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return;
    const UnitPoint centre = ClampBoxCentre(point, width, height);
    box.x = centre.x;
    box.y = centre.y;
    StoreBox(box);
}

// Position and zoom go in with one store, so no frame shows the new place with the old zoom.
void COverlayEditorBase::MoveFishBoxZoom(std::int32_t id, UnitPoint point, float zoom, std::int32_t width,
                                         std::int32_t height) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return;
    const UnitPoint centre = ClampBoxCentre(point, width, height);
    box.x = centre.x;
    box.y = centre.y;
    box.zoom = zoom;
    StoreBox(box);
}

void COverlayEditorBase::SetFishBoxZoom(std::int32_t id, float zoom) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return;
    box.zoom = zoom;
    StoreBox(box);
}

float COverlayEditorBase::GetFishBoxZoom(std::int32_t id) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return kFishBoxDefaultZoom;
    return box.zoom;
}

UnitPoint COverlayEditorBase::GetFishBoxPos(std::int32_t id) {
    FishBox box;
    if (!IsFishBoxId(id) || !FindBox(id, &box)) return {};
    return {box.x, box.y};
}

void COverlayEditorBase::MoveCurrentBox(UnitPoint point, std::int32_t width, std::int32_t height) {
    const UnitPoint centre = ClampBoxCentre(point, width, height);
    m_currentBox.x = centre.x;
    m_currentBox.y = centre.y;
    // The whole current box is stored, zoom and show flag included, not just its centre.
    StoreBox(m_currentBox);
}

bool COverlayEditorBase::BoxMouseDown(plat::Point point, std::int32_t width, std::int32_t height) {
    m_bBoxDrag = false;
    if (width < 1 || height < 1) return false;
    FishBoxList list = CopyFishBoxes();
    // DrawFishBoxes paints in list order, so the last box lies on top and must be tested first.
    // Reversing the copy leaves the list's own order alone.
    std::reverse(list.boxes.begin(), list.boxes.end());
    const UnitPoint unit = PaneToUnit(point, width, height);
    const float halfX = static_cast<float>(kFishBoxSize) / 2 / static_cast<float>(width);
    const float halfY = static_cast<float>(kFishBoxSize) / 2 / static_cast<float>(height);
    for (const FishBox& box : list.boxes) {
        if (!box.show) continue;
        // The edges do not count as a hit. With a 32-pixel box at 0.5 on a 640-pixel pane, halfX
        // is 0.025 and only pane x between 304 and 336 hits.
        if (box.x - halfX < unit.x && unit.x < box.x + halfX && box.y - halfY < unit.y && unit.y < box.y + halfY) {
            m_currentBox = box;
            m_bBoxDrag = true;
            // The text overlay drag uses these same two fields, so they describe the latest press
            // that hit something, of either kind.
            m_ptMouseDown = point;
            m_ptDragOrigin = UnitToPane({box.x, box.y}, width, height);
            return true;
        }
    }
    return false;
}

UnitPoint COverlayEditorBase::DraggedBoxPoint(plat::Point point, std::int32_t width, std::int32_t height) const {
    if (!m_bBoxDrag) return {};
    // Adds the travel since the press to the box's starting centre, so the box does not jump to
    // the pointer. With an origin of 320, a press at 325 and the mouse at 357 on a 640-pixel pane,
    // x is 352 / 640 = 0.55.
    return PaneToUnit({m_ptDragOrigin.x + point.x - m_ptMouseDown.x, m_ptDragOrigin.y + point.y - m_ptMouseDown.y},
                      width, height);
}

// Does nothing outside a drag. The point may lie beyond the pane, as DraggedBoxPoint can give it;
// MoveCurrentBox holds it inside.
void COverlayEditorBase::DragCurrentBox(UnitPoint point, std::int32_t width, std::int32_t height) {
    if (m_bBoxDrag) MoveCurrentBox(point, width, height);
}

void COverlayEditorBase::UpdateBoxDragOrigin(std::int32_t width, std::int32_t height) {
    // The origin is in pixels of one particular pane size, so it is worked out again from the unit
    // centre, which does not depend on that size.
    m_ptDragOrigin = UnitToPane({m_currentBox.x, m_currentBox.y}, width, height);
}

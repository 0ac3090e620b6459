// The overlay editor's text overlay side: conversions, hit test and drag, and the documents.
#include "overlay/overlay_editor_base.h"

#include "overlay/fish_box_list_xml.h"
#include "overlay/overlay_lock_guard.h"
#include "overlay/text_overlay_xml.h"

#include <algorithm>
#include <climits>

namespace {

std::int32_t AtLeastOne(std::int32_t value) { return value < 1 ? 1 : value; }

// Values outside the 32-bit range stop at its ends instead of wrapping to the other sign.
std::int32_t ToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Integer conversions truncate towards zero.
std::int32_t Scale(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
    // Multiplying before dividing keeps the precision: 101 * 352 / 704 gives 50, whereas dividing
    // first would give 0. The product of two 32-bit values fits in 64 bits. The denominator must
    // not be 0, which callers ensure through AtLeastOne.
    return ToInt32(value * numerator / denominator);
}

}  // namespace

// Takes the lock itself, as do the conversions built on it, so code that already holds the lock
// should use the VideoRectToPane form with an explicit video size.
plat::Size COverlayEditorBase::VideoSize() {
    OverlayLockGuard guard(m_lock);
    return {AtLeastOne(m_overlays.videoWidth), AtLeastOne(m_overlays.videoHeight)};
}

plat::Point COverlayEditorBase::PaneToVideo(plat::Point point, std::int32_t width, std::int32_t height) {
    const plat::Size video = VideoSize();
    return {Scale(point.x, video.cx, AtLeastOne(width)), Scale(point.y, video.cy, AtLeastOne(height))};
}

// Truncation makes a round trip lossy: with a 704-pixel video on a 352-pixel pane, video x 101
// becomes pane 50, and PaneToVideo turns that into 100.
plat::Point COverlayEditorBase::VideoToPane(plat::Point point, std::int32_t width, std::int32_t height) {
    const plat::Size video = VideoSize();
    return {Scale(point.x, width, video.cx), Scale(point.y, height, video.cy)};
}

plat::Rect COverlayEditorBase::VideoRectToPane(std::int32_t x, std::int32_t y, std::int64_t cx, std::int64_t cy,
                                               std::int32_t width, std::int32_t height) {
    const plat::Size video = VideoSize();
    return VideoRectToPane(x, y, cx, cy, width, height, video.cx, video.cy);
}

plat::Rect COverlayEditorBase::VideoRectToPane(std::int32_t x, std::int32_t y, std::int64_t cx, std::int64_t cy,
                                               std::int32_t width, std::int32_t height, std::int32_t videoWidth,
                                               std::int32_t videoHeight) {
    const std::int32_t vw = AtLeastOne(videoWidth);
    const std::int32_t vh = AtLeastOne(videoHeight);
    // The far edges are converted as positions rather than adding a scaled size, so rectangles
    // that touch in the video also touch on the pane. The sums are made in 64 bits because cx and
    // cy are.
    return {Scale(x, width, vw), Scale(y, height, vh), Scale(x + cx, width, vw), Scale(y + cy, height, vh)};
}

UnitPoint COverlayEditorBase::PaneToUnit(plat::Point point, std::int32_t width, std::int32_t height) {
    return {static_cast<float>(point.x) / static_cast<float>(AtLeastOne(width)),
            static_cast<float>(point.y) / static_cast<float>(AtLeastOne(height))};
}

plat::Point COverlayEditorBase::UnitToPane(UnitPoint point, std::int32_t width, std::int32_t height) {
    return {ToInt32(static_cast<std::int64_t>(static_cast<float>(width) * point.x)),
            ToInt32(static_cast<std::int64_t>(static_cast<float>(height) * point.y))};
}

plat::Rect COverlayEditorBase::UnitBoxToRect(UnitPoint centre, std::int32_t cx, std::int32_t cy,
                                             std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                                             std::int32_t width, std::int32_t height) {
    const float w = static_cast<float>(AtLeastOne(width));
    const float h = static_cast<float>(AtLeastOne(height));
    float centreX, centreY, sizeX, sizeY;
    // If either surface side is 1, the result is in pane pixels. For a 32-pixel box centred at 0.5
    // on a 640-pixel pane that gives 304 to 336; on a 1280-pixel surface the centre is 640 and the
    // size 64, giving 608 to 672.
    if (surfaceWidth != 1 && surfaceHeight != 1) {
        centreX = static_cast<float>(surfaceWidth) * centre.x;
        centreY = static_cast<float>(surfaceHeight) * centre.y;
        sizeX = static_cast<float>(cx) * static_cast<float>(surfaceWidth) / w;
        sizeY = static_cast<float>(cy) * static_cast<float>(surfaceHeight) / h;
    } else {
        centreX = w * centre.x;
        centreY = h * centre.y;
        sizeX = static_cast<float>(cx);
        sizeY = static_cast<float>(cy);
    }
    auto truncate = [](float value) { return ToInt32(static_cast<std::int64_t>(value)); };
    return {truncate(centreX - sizeX / 2), truncate(centreY - sizeY / 2), truncate(centreX + sizeX / 2),
            truncate(centreY + sizeY / 2)};
}

void COverlayEditorBase::OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) {
    m_bItemDrag = false;
    const plat::Point video = PaneToVideo(point, width, height);
    // The search runs on a copy, so the lock is not held while VideoToPane takes it again below.
    const OverlayList list = CopyTextOverlays();
    for (const OverlayItem& item : list.items) {
        // Summed in 64 bits, so a long text or an x near the 32-bit limit cannot wrap.
        const std::int64_t right = std::int64_t(item.x) + kOverlayCharWidth * OverlayTextLength(item.text);
        const bool insideX = item.x <= video.x && video.x < right;
        const bool insideY = item.y < video.y && video.y < std::int64_t(item.y) + kOverlayItemHeight;
        if (insideX && insideY) {
            // This is a copy of the item; OnMouseMove changes the copy and stores it back into the
            // list.
            m_currentItem = item;
            m_bItemDrag = true;
            m_ptMouseDown = point;
            // The origin is kept in pane pixels, the same unit as the mouse positions, so the
            // travel can be added to it directly.
            m_ptDragOrigin = VideoToPane({item.x, item.y}, width, height);
            return;
        }
    }
}

void COverlayEditorBase::OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!m_bItemDrag) return;
    // Each move starts again from the origin and the total travel since the press, so snapping and
    // truncation do not add up over many moves.
    const plat::Point pane{ToInt32(std::int64_t(m_ptDragOrigin.x) + point.x - m_ptMouseDown.x),
                           ToInt32(std::int64_t(m_ptDragOrigin.y) + point.y - m_ptMouseDown.y)};
    const plat::Point video = PaneToVideo(pane, width, height);
    // Integer division drops the remainder: with a snap of 16, video x 45 becomes 45 / 16 * 16 =
    // 32.
    const std::int32_t x = video.x / kOverlaySnap * kOverlaySnap;
    const std::int32_t y = video.y / kOverlaySnap * kOverlaySnap;
    // A point left of or above the pane truncates towards 0 but stays invalid: only a point
    // inside the picture moves the item.
    if (video.x >= 0 && x >= 0 && x < m_currentItem.videoWidth) m_currentItem.x = x;
    // The whole height of the item has to fit, while across only its left edge must lie inside the
    // picture. The axes are tested separately, so an item blocked on one can still slide along the
    // other.
    if (video.y >= 0 && y >= 0 && std::int64_t(y) + kOverlayItemHeight <= m_currentItem.videoHeight) {
        m_currentItem.y = y;
    }
    // Taken only now because PaneToVideo above takes and releases the lock itself.
    OverlayLockGuard guard(m_lock);
    m_overlays.Store(m_currentItem);
}

void COverlayEditorBase::OnMouseUp(plat::Point /*point*/, std::int32_t /*width*/, std::int32_t /*height*/) {
    EndItemDrag();
}

// Reads the flag before clearing it, so only the first call after a drag gives true.
bool COverlayEditorBase::EndItemDrag() {
    const bool dragging = m_bItemDrag;
    m_bItemDrag = false;
    return dragging;
}

std::string COverlayEditorBase::GetTextOverlayXml() {
    OverlayLockGuard guard(m_lock);
    m_overlays.xml = WriteTextOverlayXml(m_overlays);
    // The returned string is built before the guard is destroyed, so the cached copy is still
    // locked while it is read.
    return m_overlays.xml;
}

std::int32_t COverlayEditorBase::SetTextOverlayXml(const char* text) {
    OverlayLockGuard guard(m_lock);
    if (!text) {
        m_overlays.items.clear();
        return 0;
    }
    return ReadTextOverlayXml(text, m_overlays);
}

void COverlayEditorBase::ClearTextOverlays() {
    OverlayLockGuard guard(m_lock);
    // Only the items go; the list's video size stays and the conversions keep using it.
    m_overlays.items.clear();
}

std::string COverlayEditorBase::GetFishBoxListXml() {
    OverlayLockGuard guard(m_lock);
    m_fishBoxes.xml = WriteFishBoxListXml(m_fishBoxes);
    return m_fishBoxes.xml;
}

std::int32_t COverlayEditorBase::SetFishBoxListXml(const char* text) {
    OverlayLockGuard guard(m_lock);
    if (!text) {
        m_fishBoxes.boxes.clear();
        return 0;
    }
    // The reader adds to the list without emptying it first, so boxes whose ids do not occur in
    // the document remain.
    return ReadFishBoxListXml(text, m_fishBoxes);
}

void COverlayEditorBase::ClearFishBoxes() {
    OverlayLockGuard guard(m_lock);
    m_fishBoxes.boxes.clear();
}

OverlayList COverlayEditorBase::CopyTextOverlays() {
    OverlayLockGuard guard(m_lock);
    return m_overlays;
}

// The copy is complete before the guard releases the lock, so callers can search it without
// holding the lock.
FishBoxList COverlayEditorBase::CopyFishBoxes() {
    OverlayLockGuard guard(m_lock);
    return m_fishBoxes;
}

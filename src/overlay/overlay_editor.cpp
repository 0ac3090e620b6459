/*
 * Paints text overlays and fisheye boxes onto a device context, scaling video pixels or unit
 * coordinates to the drawing surface. The painting methods set up colours, and fonts where needed,
 * through small scope objects whose destructors put the previous state back. Draw and the long
 * form of DrawFishBoxes hold the editor's lock while they walk their list, so a change from
 * another thread waits until that list is painted. The short forms measure the pane from the
 * device context and pass on to the long ones.
 */
#include "overlay/overlay_editor.h"

#include "overlay/overlay_lock_guard.h"
#include "overlay/text_overlay_xml.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/graphics.h"
#include "platform/text.h"

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// The pitch-and-family value every overlay font is made with.
constexpr std::uint32_t kFontPitchAndFamily = 80;

// Height and width are the caller's; the face name is null and the other attributes are zero, so
// the system picks the typeface from the pitch and family.
plat::HFONT MakeFont(std::int32_t height, std::int32_t width) {
    return plat::createFont(height, width, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kFontPitchAndFamily, nullptr);
}

// The leading part of a UTF-8 text holding at most count characters.
std::string_view FirstCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0) return {};
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // just before a lead byte and never splits a character. For "aéb" and a count of 2, the
        // bytes of a and é are kept and the cut comes at b, the third lead byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
    }
    return text;
}

// Sets transparent text in a colour and gives the previous state back on destruction.
class TextState {
public:
    TextState(plat::HDC dc, plat::COLORREF color)
        : dc_(dc), mode_(plat::setBkMode(dc, plat::TRANSPARENT)), color_(plat::setTextColor(dc, color)) {}
    // A mode of 0 means setting it failed, so there is no earlier mode to put back.
    ~TextState() {
        plat::setTextColor(dc_, color_);
        if (mode_) plat::setBkMode(dc_, mode_);
    }
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

private:
    plat::HDC dc_;
    std::int32_t mode_;
    plat::COLORREF color_;
};

// Selects a font made for one paint and frees it after putting the previous font back.
class PaintFont {
public:
    PaintFont(plat::HDC dc, std::int32_t height, std::int32_t width) : dc_(dc), font_(MakeFont(height, width)) {
        if (font_) previous_ = plat::selectObject(dc_, font_);
    }
    // The previous font must go back first, because GDI does not delete an object properly while
    // it is selected into a device context.
    ~PaintFont() {
        if (previous_) plat::selectObject(dc_, previous_);
        if (font_) plat::deleteObject(font_);
    }
    PaintFont(const PaintFont&) = delete;
    PaintFont& operator=(const PaintFont&) = delete;

private:
    plat::HDC dc_;
    plat::HFONT font_;
    plat::HGDIOBJ previous_ = nullptr;
};

// Both sides are at least 1, even without a context or surface, so callers can divide by them.
plat::Size SurfaceSize(plat::HDC dc) {
    const auto surface = dc ? dc->surface() : nullptr;
    if (!surface) return {1, 1};
    return {surface->width() < 1 ? 1 : surface->width(), surface->height() < 1 ? 1 : surface->height()};
}

}  // namespace

COverlayEditor::COverlayEditor() : m_hRedBrush(plat::createSolidBrush(kOverlayColor)) {}

COverlayEditor::~COverlayEditor() {
    if (m_hRedBrush) plat::deleteObject(m_hRedBrush);
}

void COverlayEditor::Draw(plat::HDC dc, std::int32_t width, std::int32_t height) {
    if (!dc) return;
    const plat::HGDIOBJ previousBrush = plat::selectObject(dc, m_hRedBrush);
    TextState text(dc, kOverlayColor);
    // The time is read once, so all date and time items of one frame show the same moment.
    const std::time_t now = std::time(nullptr);
    const bool utf8 = plat::systemCodePageIsUtf8();
    {
        OverlayLockGuard guard(m_lock);
        const std::int32_t videoWidth = m_overlays.videoWidth;
        const std::int32_t videoHeight = m_overlays.videoHeight;
        for (const OverlayItem& item : m_overlays.items) {
            if (!item.enabled || item.text.empty()) continue;
            // The frame is sized from the stored text, not from the converted or formatted one.
            // OnMouseDown uses the same width, so the area that can be grabbed matches the frame.
            const std::int64_t length = OverlayTextLength(item.text);
            // This form takes the video size as arguments; the shorter one would read it through
            // VideoSize and take the lock a second time.
            plat::Rect frame = VideoRectToPane(item.x, item.y, kOverlayCharWidth * length, kOverlayItemHeight, width,
                                               height, videoWidth, videoHeight);
            plat::frameRect(dc, frame, m_hRedBrush);
            // This string owns the bytes that shown may point to, so it has to live until drawText
            // has returned.
            std::string converted;
            std::string_view shown;
            if (item.kind == OVERLAY_DATETIME) {
                converted = FormatOverlayTime(item, now);
                shown = converted;
            } else if (utf8) {
                shown = item.text;
            } else {
                converted = plat::localToUtf8(item.text);
                shown = converted;
            }
            // Only the characters whose cells start inside the picture can show; a very long text
            // is cut there rather than laid out in full for every frame.
            const std::int64_t visible = item.x < videoWidth ? (std::int64_t(videoWidth) - item.x) / kOverlayCharWidth + 2 : 0;
            // An item starting at or beyond the right edge has a visible count of 0 and gets an
            // empty text.
            shown = FirstCharacters(shown, visible);
            plat::drawText(dc, shown, &frame, plat::DT_LEFT | plat::DT_TOP | plat::DT_INTERNAL);
        }
    }
    if (previousBrush) plat::selectObject(dc, previousBrush);
}

void COverlayEditor::DrawFishBoxes(plat::HDC dc, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                                   std::int32_t width, std::int32_t height) {
    if (!dc) return;
    const std::int32_t w = width < 1 ? 1 : width;
    const std::int32_t h = height < 1 ? 1 : height;
    const bool panePixels = surfaceWidth == 1 && surfaceHeight == 1;
    // Font sizes are given in pane pixels and scaled to the surface. With a 1920 x 1080 surface
    // over a 960 x 540 pane the height is 1080 * 20 / 540 = 40 and the width 1920 * 10 / 960 = 20.
    PaintFont font(dc, panePixels ? 20 : surfaceHeight * 20 / h, panePixels ? 10 : surfaceWidth * 10 / w);
    TextState text(dc, kOverlayColor);
    plat::Graphics graphics(dc);
    const plat::ArgbBrush fill(kFishBoxFill);
    OverlayLockGuard guard(m_lock);
    for (const FishBox& box : m_fishBoxes.boxes) {
        if (!box.show) continue;
        plat::Rect rect =
            UnitBoxToRect({box.x, box.y}, kFishBoxSize, kFishBoxSize, surfaceWidth, surfaceHeight, width, height);
        // The fifth point repeats the first to close the outline.
        const std::array<plat::PointF, 5> corners{{{double(rect.left), double(rect.top)},
                                                   {double(rect.right), double(rect.top)},
                                                   {double(rect.right), double(rect.bottom)},
                                                   {double(rect.left), double(rect.bottom)},
                                                   {double(rect.left), double(rect.top)}}};
        graphics.fillPolygon(fill, corners);
        const std::string number = std::to_string(box.id);
        // The number is drawn after the fill so that it lies on top of the translucent square.
        // Vertical centring takes effect only together with the single-line flag.
        plat::drawText(dc, number, &rect, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    }
}

// Reads nothing from the lists, only its arguments, so it takes no lock.
void COverlayEditor::DrawBoxNumber(plat::HDC dc, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                                   std::int32_t width, std::int32_t height, std::int32_t boxId) {
    if (!dc || !IsFishBoxId(boxId)) return;
    const std::int32_t w = width < 1 ? 1 : width;
    const std::int32_t h = height < 1 ? 1 : height;
    const bool panePixels = surfaceWidth == 1;
    PaintFont font(dc, panePixels ? 30 : surfaceHeight * 30 / h, panePixels ? 20 : surfaceWidth * 20 / w);
    TextState text(dc, kOverlayColor);
    const float half = static_cast<float>(kFishBoxSize) / 2;
    // A centre half a box from the left and top puts the rectangle's corner at (0, 0). With a
    // 32-pixel box and a 640-pixel pane the centre is 16 / 640 = 0.025; on a 1280-pixel surface
    // that is 32, the scaled size is 64, and the box spans 0 to 64.
    plat::Rect rect = UnitBoxToRect({half / static_cast<float>(w), half / static_cast<float>(h)}, kFishBoxSize,
                                    kFishBoxSize, surfaceWidth, surfaceHeight, width, height);
    const std::string number = std::to_string(boxId);
    plat::drawText(dc, number, &rect, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
}

// Here width and height are the surface size, and the pane size comes from the context. A null
// context gives a 1 x 1 pane and is then turned away by the long form.
void COverlayEditor::DrawFishBoxes(plat::HDC dc, std::int32_t width, std::int32_t height) {
    const plat::Size pane = SurfaceSize(dc);
    DrawFishBoxes(dc, width, height, pane.cx, pane.cy);
}

void COverlayEditor::DrawBoxNumber(plat::HDC dc, std::int32_t width, std::int32_t height, std::int32_t boxId) {
    const plat::Size pane = SurfaceSize(dc);
    DrawBoxNumber(dc, width, height, pane.cx, pane.cy, boxId);
}

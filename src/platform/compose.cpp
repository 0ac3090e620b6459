#include "platform/compose.h"

#include "platform/window_table.h"

#include <algorithm>

namespace plat {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Copies the window's surface to `origin` of the target, inside `clip` (target coordinates), then
// its visible children on top.
void composeInto(Surface& target, const detail::WindowRecord& record, Point origin, const Rect& clip) {
    {
        Surface& source = *record.surface;
        SurfaceLock lock(source.mutex());
        const Rect placed{origin.x, origin.y, origin.x + source.width(), origin.y + source.height()};
        const Rect area = intersect(placed, clip);
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            const Pixel* from = source.row(y - origin.y) + (area.left - origin.x);
            std::copy(from, from + area.width(), target.row(y) + area.left);
        }
        source.takeDirty();
    }
    for (HWND child : record.children) {
        const detail::WindowRecord* c = detail::findWindow(child);
        if (!c || !c->visible()) continue;
        const Point childOrigin{origin.x + c->rect.left, origin.y + c->rect.top};
        const Rect childArea{childOrigin.x, childOrigin.y, childOrigin.x + c->rect.width(),
                             childOrigin.y + c->rect.height()};
        const Rect childClip = intersect(clip, childArea);
        if (!childClip.isEmpty()) composeInto(target, *c, childOrigin, childClip);
    }
}

}  // namespace

std::unique_ptr<Surface> composeWindowTree(HWND window) {
    const detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return nullptr;
    const std::int32_t width = record->rect.width();
    const std::int32_t height = record->rect.height();
    auto composed = std::make_unique<Surface>(width, height);
    composeInto(*composed, *record, Point{0, 0}, Rect{0, 0, width, height});
    return composed;
}

}  // namespace plat

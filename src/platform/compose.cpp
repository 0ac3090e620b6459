/*
 * Flattens a window and its visible descendants into one surface, and summarises the same tree as
 * a stamp without copying pixels. Both entry points look the window up in the window table and
 * recurse through the children in list order, skipping handles that are not found and windows that
 * are not visible, so later children end up on top. Composing locks one source surface at a time.
 */
#include "platform/compose.h"

#include "platform/window_table.h"

#include <algorithm>

namespace plat {

namespace {

// Disjoint inputs give an inverted rectangle, not a zero one: spans 0..5 and 8..10 yield left 8,
// right 5. The child clip is therefore tested with isEmpty() before it is used.
Rect intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Copies the window's surface to `origin` of the target, inside `clip` (target coordinates), then
// its visible children on top.
void composeInto(Surface& target, const detail::WindowRecord& record, Point origin, const Rect& clip) {
    {
        // This scope ends before the children are visited, so the parent's lock is not held while
        // a child's is taken.
        Surface& source = *record.surface;
        SurfaceLock lock(source.mutex());
        const Rect placed{origin.x, origin.y, origin.x + source.width(), origin.y + source.height()};
        const Rect area = intersect(placed, clip);
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            // `area` is in target coordinates; subtracting the origin turns it into a source
            // position. With origin.x 10 and area.left 15, copying starts at source column 5.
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

// FNV-1a over 64-bit words: a summary that changes with any of the words it saw.
void mix(std::uint64_t& hash, std::uint64_t word) {
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (word >> shift) & 0xFF;
        hash *= 0x100000001B3ull;
    }
}

void summarise(const detail::WindowRecord& record, TreeState& state) {
    mix(state.stamp, record.id);
    mix(state.stamp, record.surface->generation());
    state.changedAtMs = std::max(state.changedAtMs, record.surface->changedAtMs());
    for (HWND child : record.children) {
        const detail::WindowRecord* c = detail::findWindow(child);
        if (!c || !c->visible()) continue;
        // The casts through uint32 keep a negative coordinate in its own half: a top of -1 becomes
        // 0xFFFFFFFF in the low word instead of sign-extending over left.
        mix(state.stamp, (std::uint64_t(std::uint32_t(c->rect.left)) << 32) | std::uint32_t(c->rect.top));
        mix(state.stamp, (std::uint64_t(std::uint32_t(c->rect.right)) << 32) | std::uint32_t(c->rect.bottom));
        summarise(*c, state);
    }
    mix(state.stamp, 0xFFFFFFFFull);  // closes the list, so moving a window between levels shows
}

}  // namespace

TreeState windowTreeState(HWND window) {
    const detail::WindowRecord* record = detail::findWindow(window);
    if (!record) return {};
    TreeState state;
    state.stamp = 0xCBF29CE484222325ull;
    // The root adds only its size, because composition places it at 0,0 wherever it stands.
    mix(state.stamp, (std::uint64_t(std::uint32_t(record->rect.width())) << 32) | std::uint32_t(record->rect.height()));
    summarise(*record, state);
    return state;
}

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

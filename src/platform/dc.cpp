/*
 * Keeps the drawing state of device contexts and counts selections of pens, brushes, fonts and
 * bitmaps, so that an object stays usable while it is selected. select() swaps one object, save()
 * retains a second set for the copy on the stack, restore() makes a saved set current again, and
 * the destructor releases the current set and those still on the stack. The free functions that
 * act on a device context test it for null and then forward to these methods or to state().
 */
#include "platform/dc.h"

#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/window_surface.h"

#include <new>

namespace plat {

// surface_ is declared before lock_, so it is filled first; the lock must be taken through the
// member because the parameter has been moved from.
DeviceContext::Locked::Locked(std::shared_ptr<Surface> surface)
    : surface_(std::move(surface)), lock_(surface_->mutex()) {}

// The body runs before the members are destroyed, so the surface is marked dirty while still
// locked. lock_ is then destroyed before surface_, so the mutex outlives the unlocking.
DeviceContext::Locked::~Locked() { surface_->markDirty(); }

DeviceContext::DeviceContext(Kind kind, std::shared_ptr<Surface> surface, HWND window)
    : kind_(kind), window_(window), surface_(std::move(surface)) {
    state_.pen = static_cast<HPEN>(getStockObject(BLACK_PEN));
    state_.brush = static_cast<HBRUSH>(getStockObject(WHITE_BRUSH));
    state_.font = static_cast<HFONT>(getStockObject(SYSTEM_FONT));
    if (kind_ == Kind::Memory) state_.bitmap = defaultBitmap();
}

DeviceContext::~DeviceContext() {
    releaseState(state_);
    for (const State& s : saved_) releaseState(s);
}

std::shared_ptr<Surface> DeviceContext::surface() const {
    // The surface is looked up on each call, so selecting another bitmap redirects the next
    // drawing call.
    if (kind_ == Kind::Memory) return state_.bitmap ? state_.bitmap->surface() : defaultBitmap()->surface();
    return surface_;
}

void DeviceContext::retainState(const State& s) {
    retainSelection(s.pen);
    retainSelection(s.brush);
    retainSelection(s.font);
    retainSelection(s.bitmap);
}

void DeviceContext::releaseState(const State& s) {
    releaseSelection(s.pen);
    releaseSelection(s.brush);
    releaseSelection(s.font);
    releaseSelection(s.bitmap);
}

namespace {

// Puts the object into the slot and returns what it held. The previous object stays alive unless
// it was deleted while selected, in which case the caller does not use it again.
template <typename T>
HGDIOBJ replaceSelection(T*& slot, HGDIOBJ object) {
    T* previous = slot;
    // Reselecting the current object leaves its count untouched. Otherwise the new object is
    // retained before the old one is released, and the slot no longer points at the old one when
    // that release happens.
    if (previous == object) return previous;
    retainSelection(object);
    slot = static_cast<T*>(object);
    releaseSelection(previous);
    return previous;
}

}  // namespace

HGDIOBJ DeviceContext::select(HGDIOBJ object) {
    if (!object) return nullptr;
    switch (object->kind()) {
    case GdiObject::Kind::Pen: return replaceSelection(state_.pen, object);
    case GdiObject::Kind::Brush: return replaceSelection(state_.brush, object);
    case GdiObject::Kind::Font: return replaceSelection(state_.font, object);
    case GdiObject::Kind::Bitmap:
        // Window and surface contexts draw on a fixed surface_, so a bitmap selected there would
        // have no effect; it is refused and the state stays as it was.
        if (kind_ != Kind::Memory) return nullptr;
        return replaceSelection(state_.bitmap, object);
    }
    return nullptr;
}

std::int32_t DeviceContext::save() {
    try {
        // The push comes before the retains, so a failed allocation returns 0 with no counts to
        // undo.
        saved_.push_back(state_);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    retainState(state_);
    return std::int32_t(saved_.size());
}

bool DeviceContext::restore(std::int32_t level) {
    const std::int32_t depth = std::int32_t(saved_.size());
    // Turns a level into an index in saved_. With three saves, level -1 gives 2 (the last save),
    // level 1 gives 0 (the first) and level -4 gives -1, which is refused.
    const std::int32_t target = level > 0 ? level - 1 : depth + level;
    if (level == 0 || target < 0 || target >= depth) return false;
    releaseState(state_);
    state_ = saved_[std::size_t(target)];  // its retains move to the current state
    // Saves above the target are dropped and need their own releases. The target entry is removed
    // without one, since its retains now belong to state_.
    for (std::size_t i = std::size_t(target) + 1; i < saved_.size(); ++i) releaseState(saved_[i]);
    saved_.resize(std::size_t(target));
    return true;
}

HDC getDC(HWND window) {
    auto surface = windowSurface(window);
    if (!surface) return nullptr;
    return new (std::nothrow) DeviceContext(DeviceContext::Kind::Window, std::move(surface), window);
}

std::int32_t releaseDC(HWND window, HDC dc) {
    // The kind test keeps memory and surface contexts out, even when the caller passes the null
    // window they hold; those are freed with deleteDC.
    if (!dc || dc->kind() != DeviceContext::Kind::Window || dc->window() != window) return 0;
    delete dc;
    return 1;
}

HDC createSurfaceDC(std::shared_ptr<Surface> surface) {
    if (!surface) return nullptr;
    return new (std::nothrow) DeviceContext(DeviceContext::Kind::Surface, std::move(surface));
}

HDC createCompatibleDC(HDC) {
    return new (std::nothrow) DeviceContext(DeviceContext::Kind::Memory, nullptr);
}

HBITMAP createCompatibleBitmap(HDC, std::int32_t width, std::int32_t height) {
    // The negative test comes first, so -1 x 0 gives null, while 0 x 50 becomes 1 x 1.
    if (width < 0 || height < 0) return nullptr;
    if (width == 0 || height == 0) return createBitmap(1, 1);
    return createBitmap(width, height);
}

HGDIOBJ selectObject(HDC dc, HGDIOBJ object) {
    if (!dc) return nullptr;
    return dc->select(object);
}

bool deleteDC(HDC dc) {
    if (!dc) return false;
    delete dc;
    return true;
}

std::int32_t saveDC(HDC dc) { return dc ? dc->save() : 0; }

bool restoreDC(HDC dc, std::int32_t level) { return dc && dc->restore(level); }

COLORREF setTextColor(HDC dc, COLORREF color) {
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->state().textColor;
    // Drops the top byte, so a colour stored here, and later returned as the previous one, has
    // only its three colour bytes.
    dc->state().textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF getTextColor(HDC dc) { return dc ? dc->state().textColor : CLR_INVALID; }

COLORREF setBkColor(HDC dc, COLORREF color) {
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->state().backgroundColor;
    dc->state().backgroundColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF getBkColor(HDC dc) { return dc ? dc->state().backgroundColor : CLR_INVALID; }

std::int32_t setBkMode(HDC dc, std::int32_t mode) {
    // 0 is free to signal failure because neither accepted mode has that value.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const std::int32_t previous = dc->state().backgroundMode;
    dc->state().backgroundMode = mode;
    return previous;
}

std::int32_t getBkMode(HDC dc) { return dc ? dc->state().backgroundMode : 0; }

HGDIOBJ getCurrentObject(HDC dc, GdiObject::Kind kind) {
    if (!dc) return nullptr;
    switch (kind) {
    case GdiObject::Kind::Pen: return dc->state().pen;
    case GdiObject::Kind::Brush: return dc->state().brush;
    case GdiObject::Kind::Font: return dc->state().font;
    case GdiObject::Kind::Bitmap: return dc->state().bitmap;
    }
    return nullptr;
}

}  // namespace plat

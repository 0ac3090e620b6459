/*
 * Makes brushes, pens and bitmaps, hands out the stock objects and decides when an object is
 * freed. One mutex guards the selection count and delete mark of all objects, so a delete on one
 * thread and a deselection on another agree on which of them frees the object. Each
 * retainSelection needs exactly one matching releaseSelection; otherwise a marked object is freed
 * too early or not at all.
 */
#include "platform/gdi_objects.h"

#include "platform/draw_constants.h"
#include "platform/font.h"

#include <mutex>
#include <new>

namespace plat {
namespace {

// Guards the selection count and the pending-delete mark of every object.
std::mutex& selectionMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr std::int64_t maxBitmapPixels = std::int64_t(1) << 26;

}  // namespace

Pen::Pen(std::int32_t style, std::int32_t width, COLORREF color, Lifetime lifetime)
    : GdiObject(Kind::Pen, lifetime), style_(style), width_(width < 1 ? 1 : width), color_(color & 0x00FFFFFF) {}

bool Pen::isNull() const { return style_ == PS_NULL; }

Bitmap::Bitmap(std::int32_t width, std::int32_t height, Lifetime lifetime)
    : GdiObject(Kind::Bitmap, lifetime), surface_(std::make_shared<Surface>(width, height)) {
    surface_->fill(0xFF000000);
}

HBRUSH createSolidBrush(COLORREF color) {
    return new (std::nothrow) Brush(Brush::Style::Solid, color);
}

HPEN createPen(std::int32_t style, std::int32_t width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) return nullptr;
    if (width < 0) return nullptr;
    return new (std::nothrow) Pen(style, width, color);
}

HBITMAP createBitmap(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Widened before multiplying, as 65536 x 65536 would overflow 32 bits. The limit is inclusive:
    // 8192 x 8192 is exactly 2^26 and passes.
    if (std::int64_t(width) * std::int64_t(height) > maxBitmapPixels) return nullptr;
    // The constructor allocates the surface separately, so a nothrow new would not catch that
    // failure.
    try {
        return new Bitmap(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HGDIOBJ getStockObject(std::int32_t id) {
    using L = GdiObject::Lifetime;
    // Built on the first call and kept in static storage. The Stock lifetime makes deleteObject
    // and releaseSelection return early, so delete never reaches them.
    static Brush white(Brush::Style::Solid, rgb(255, 255, 255), L::Stock);
    static Brush lightGray(Brush::Style::Solid, rgb(192, 192, 192), L::Stock);
    static Brush gray(Brush::Style::Solid, rgb(128, 128, 128), L::Stock);
    static Brush darkGray(Brush::Style::Solid, rgb(64, 64, 64), L::Stock);
    static Brush black(Brush::Style::Solid, rgb(0, 0, 0), L::Stock);
    static Brush hollow(Brush::Style::Null, 0, L::Stock);
    static Pen whitePen(PS_SOLID, 1, rgb(255, 255, 255), L::Stock);
    static Pen blackPen(PS_SOLID, 1, rgb(0, 0, 0), L::Stock);
    static Pen nullPen(PS_NULL, 1, 0, L::Stock);
    switch (id) {
    case WHITE_BRUSH: return &white;
    case LTGRAY_BRUSH: return &lightGray;
    case GRAY_BRUSH: return &gray;
    case DKGRAY_BRUSH: return &darkGray;
    case BLACK_BRUSH: return &black;
    case NULL_BRUSH: return &hollow;
    case WHITE_PEN: return &whitePen;
    case BLACK_PEN: return &blackPen;
    case NULL_PEN: return &nullPen;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: return stockFont(id);
    default: return nullptr;
    }
}

HBITMAP defaultBitmap() {
    static Bitmap one(1, 1, GdiObject::Lifetime::Stock);
    return &one;
}

void retainSelection(GdiObject* object) {
    if (!object || object->isStock()) return;
    std::lock_guard<std::mutex> guard(selectionMutex());
    ++object->selections_;
}

void releaseSelection(GdiObject* object) {
    if (!object || object->isStock()) return;
    bool destroy = false;
    {
        std::lock_guard<std::mutex> guard(selectionMutex());
        // A surplus release stops at zero instead of going negative.
        if (object->selections_ > 0) --object->selections_;
        destroy = object->selections_ == 0 && object->deletePending_;
    }
    // Decided under the lock but carried out after it, so the destructor runs without the mutex
    // held.
    if (destroy) delete object;
}

bool deleteObject(HGDIOBJ object) {
    if (!object) return false;
    if (object->isStock()) return true;
    {
        std::lock_guard<std::mutex> guard(selectionMutex());
        // With a pen selected twice, this only sets the mark; the releases take the count from 2
        // to 1 to 0, and the last one deletes.
        if (object->selections_ > 0) {
            object->deletePending_ = true;
            return true;
        }
    }
    delete object;
    return true;
}

}  // namespace plat

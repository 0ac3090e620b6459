// Drawing objects: brushes, pens and memory bitmaps (fonts are in font.h), handed out as the
// pointer handles of types.h. Objects are created by the calls below and freed by deleteObject.
// Stock objects live for the whole process: deleting one does nothing.
//
// An object may be selected into several device contexts (and into their saved states) at once,
// also on other threads: an editor makes its pen on the user-interface thread and the engine's
// render thread selects it while it draws. Deleting an object that is still selected only marks
// it; it is freed when the last device context lets go of it, so a device context never points
// at freed memory.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>

namespace plat {

class GdiObject {
public:
    enum class Kind { Brush, Pen, Font, Bitmap };
    enum class Lifetime { Owned, Stock };

    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;

    Kind kind() const { return kind_; }
    bool isStock() const { return lifetime_ == Lifetime::Stock; }

protected:
    GdiObject(Kind kind, Lifetime lifetime) : kind_(kind), lifetime_(lifetime) {}

private:
    friend void retainSelection(GdiObject* object);
    friend void releaseSelection(GdiObject* object);
    friend bool deleteObject(GdiObject* object);

    const Kind kind_;
    const Lifetime lifetime_;
    int selections_ = 0;          // guarded by the selection mutex in gdi_objects.cpp
    bool deletePending_ = false;  // guarded by the selection mutex in gdi_objects.cpp
};

class Brush final : public GdiObject {
public:
    enum class Style { Solid, Null };

    Brush(Style style, COLORREF color, Lifetime lifetime = Lifetime::Owned)
        : GdiObject(Kind::Brush, lifetime), style_(style), color_(color & 0x00FFFFFF) {}

    Style style() const { return style_; }
    bool isNull() const { return style_ == Style::Null; }
    COLORREF color() const { return color_; }

private:
    const Style style_;
    const COLORREF color_;
};

class Pen final : public GdiObject {
public:
    // Width 0 is a one-pixel pen, as the system has it.
    Pen(std::int32_t style, std::int32_t width, COLORREF color, Lifetime lifetime = Lifetime::Owned);

    std::int32_t style() const { return style_; }
    bool isNull() const;
    std::int32_t width() const { return width_; }
    COLORREF color() const { return color_; }

private:
    const std::int32_t style_;
    const std::int32_t width_;
    const COLORREF color_;
};

// A memory bitmap: a surface that a memory device context draws on once the bitmap is selected.
class Bitmap final : public GdiObject {
public:
    // A new bitmap is opaque black. Negative sizes are taken as 0.
    Bitmap(std::int32_t width, std::int32_t height, Lifetime lifetime = Lifetime::Owned);

    const std::shared_ptr<Surface>& surface() const { return surface_; }
    std::int32_t width() const { return surface_->width(); }
    std::int32_t height() const { return surface_->height(); }

private:
    std::shared_ptr<Surface> surface_;
};

// A solid brush of the colour (the top byte of the COLORREF is ignored).
HBRUSH createSolidBrush(COLORREF color);

// A pen of PS_SOLID, PS_INSIDEFRAME or PS_NULL; null for any other style or a negative width.
HPEN createPen(std::int32_t style, std::int32_t width, COLORREF color);

// A memory bitmap of the size, opaque black; null when the size is not positive or too large
// (more than 2^26 pixels).
HBITMAP createBitmap(std::int32_t width, std::int32_t height);

// One of the stock objects of draw_constants.h (brushes, pens, fonts); null for an unknown id, or
// for a stock font when no font could be found.
HGDIOBJ getStockObject(std::int32_t id);

// Frees an object made by the calls above. False for null; true and nothing done for a stock
// object; an object still selected into a device context is freed when it is deselected.
bool deleteObject(HGDIOBJ object);

// The 1 x 1 bitmap that a new memory device context holds before one is selected.
HBITMAP defaultBitmap();

// Selection bookkeeping for device contexts: every device context state that holds an object
// retains it and releases it when it stops holding it. Null and stock objects are ignored.
void retainSelection(GdiObject* object);
void releaseSelection(GdiObject* object);

}  // namespace plat

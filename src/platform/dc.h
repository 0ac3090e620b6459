// Device contexts: what a drawing call draws on (a window's surface, a given surface, or the
// bitmap selected into a memory device context) and the state it draws with: pen, brush, font,
// text colour, background colour and mode, current position. The state can be saved and restored.
//
// A device context belongs to the thread that uses it; several device contexts may draw on one
// surface from different threads, because every drawing call holds the surface's lock while it
// touches pixels and marks the surface dirty afterwards.
#pragma once

#include "platform/gdi_objects.h"
#include "platform/surface.h"
#include "platform/types.h"
#include "platform/window_surface.h"  // createSurfaceDC

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class DeviceContext {
public:
    enum class Kind { Window, Surface, Memory };

    // The drawing state that saveDC keeps.
    struct State {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        HFONT font = nullptr;
        HBITMAP bitmap = nullptr;  // memory device contexts only
        COLORREF textColor = 0x000000;
        COLORREF backgroundColor = 0xFFFFFF;
        std::int32_t backgroundMode = 2;  // OPAQUE
        Point position;
    };

    // The surface of a locked device context, for one drawing call. Marks it dirty when done.
    class Locked {
    public:
        explicit Locked(std::shared_ptr<Surface> surface);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Surface& operator*() const { return *surface_; }
        Surface* operator->() const { return surface_.get(); }

    private:
        std::shared_ptr<Surface> surface_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

    DeviceContext(Kind kind, std::shared_ptr<Surface> surface, HWND window = nullptr);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    Kind kind() const { return kind_; }
    HWND window() const { return window_; }
    // The surface drawn on; for a memory device context that of the selected bitmap.
    std::shared_ptr<Surface> surface() const;
    Locked lock() const { return Locked(surface()); }

    const State& state() const { return state_; }
    State& state() { return state_; }

    // Replaces the selected object of the kind; returns the previous one, null on a kind mismatch.
    HGDIOBJ select(HGDIOBJ object);
    std::int32_t save();
    bool restore(std::int32_t level);

private:
    void retainState(const State& state);
    void releaseState(const State& state);

    const Kind kind_;
    const HWND window_;
    std::shared_ptr<Surface> surface_;  // null for a memory device context
    State state_;
    std::vector<State> saved_;
};

// A device context on a window's client surface; null for a stale or null window.
HDC getDC(HWND window);
// Frees a device context from getDC; 1 when released, 0 when it is not that window's.
std::int32_t releaseDC(HWND window, HDC dc);

// A memory device context holding a 1 x 1 bitmap until another is selected. The reference device
// context (which may be null) only states the format, and all surfaces have the same one.
HDC createCompatibleDC(HDC reference);
// A bitmap for memory device contexts, opaque black; a zero size gives 1 x 1 as the system does,
// a negative or too large one null.
HBITMAP createCompatibleBitmap(HDC reference, std::int32_t width, std::int32_t height);

// Selects a pen, brush, font or bitmap; returns the object it replaces, null on failure (null
// arguments, or a bitmap into a device context that is not a memory one).
HGDIOBJ selectObject(HDC dc, HGDIOBJ object);
// Frees any device context; the objects it held are released (and freed if already deleted).
bool deleteDC(HDC dc);

// Pushes the drawing state; returns the new depth (1 for the first save), 0 on failure.
std::int32_t saveDC(HDC dc);
// Pops back to a depth: a positive level is absolute, a negative one relative (-1: the last save).
bool restoreDC(HDC dc, std::int32_t level);

// Colours and background mode of text; each returns the previous value, CLR_INVALID or 0 on a
// null device context. setBkMode refuses values other than TRANSPARENT and OPAQUE.
COLORREF setTextColor(HDC dc, COLORREF color);
COLORREF getTextColor(HDC dc);
COLORREF setBkColor(HDC dc, COLORREF color);
COLORREF getBkColor(HDC dc);
std::int32_t setBkMode(HDC dc, std::int32_t mode);
std::int32_t getBkMode(HDC dc);

// The selected object of a kind (pen, brush, font, bitmap); null on a null device context.
HGDIOBJ getCurrentObject(HDC dc, GdiObject::Kind kind);

}  // namespace plat

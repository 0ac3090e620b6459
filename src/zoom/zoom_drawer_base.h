// CZoomDrawerBase: the digital 3D zoom of one pane in play mode 0. While zoom is on, a drag with
// the left button draws a rubber-band rectangle; releasing it either shows that part of the
// picture enlarged to the pane (mode 0, through the engine's display region) or reports the
// rectangle to the page as a Set3DZoom document for the camera's own zoom (mode 1). Any other
// mode only draws the rectangle. CZoomDrawer adds the painting.
//
// Threads: Enable, Disable and the mouse run on the user-interface thread; Draw runs on an engine
// render thread and reads only the rectangle being dragged, which m_lock guards. The report is
// made on the user-interface thread inside the mouse-up handling. The lock is never held across
// a call into the engine or the page.
//
// Points are pane pixels of a width x height area, as the pane hands them over.
#pragma once

#include "pane/pane_drawer.h"
#include "platform/types.h"
#include "window/plugin_lock.h"

#include <cstdint>

class CZoomDrawerBase : public PaneZoomDrawer {
public:
    CZoomDrawerBase() = default;
    ~CZoomDrawerBase() override = default;
    CZoomDrawerBase(const CZoomDrawerBase&) = delete;
    CZoomDrawerBase& operator=(const CZoomDrawerBase&) = delete;

    // False when zoom is on already; otherwise keeps the mode, the receiver of reports and the
    // play handle whose display region mode 0 sets (-1: none).
    bool Enable(std::int32_t mode, ZoomResultCallback callback, void* user, std::int32_t playHandle) override;
    // Zoom off: the whole picture shown again (when there is a play handle), the receiver dropped.
    // The engine's result (0 without a play handle).
    std::int32_t Disable() override;

    void OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnMouseUp(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) override;

    bool IsEnabled() const { return m_bEnabled; }
    bool IsZoomed() const { return m_bZoomed; }
    std::int32_t GetMode() const { return m_iMode; }
    // The region shown last, in picture pixels.
    plat::Rect GetLastRegion() const { return m_rectLast; }
    // The rectangle being dragged (all 0 when none), read under the lock.
    plat::Rect GetDragRect();

private:
    // Mode 0: shows the region the drag selects, or the whole picture.
    void EZoom(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height);
    // Mode 1: hands the Set3DZoom document to the receiver.
    void Report(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height);
    // Shows the whole picture of the stream again; 0 or -1.
    static std::int32_t ShowWholePicture(std::int32_t playHandle);

    bool m_bEnabled = false;
    bool m_bZoomed = false;
    std::int32_t m_iMode = 0;
    ZoomResultCallback m_pfnCallback = nullptr;
    void* m_pCallbackUser = nullptr;
    plat::Point m_ptDown;
    plat::Point m_ptCurrent;
    std::int32_t m_lPlayHandle = -1;
    plat::Rect m_rectLast;

protected:
    CPluginLock m_lock;
    plat::Rect m_rectDrag;  // guarded by m_lock
};

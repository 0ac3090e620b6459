#include "zoom/zoom_drawer_base.h"

#include "config/plugin_env.h"
#include "zoom/zoom_region.h"

#include <algorithm>
#include <string>

namespace {

class ZoomLockGuard {
public:
    explicit ZoomLockGuard(CPluginLock& lock) : lock_(lock) { lock_.Lock(); }
    ~ZoomLockGuard() { lock_.Unlock(); }
    ZoomLockGuard(const ZoomLockGuard&) = delete;
    ZoomLockGuard& operator=(const ZoomLockGuard&) = delete;

private:
    CPluginLock& lock_;
};

}  // namespace

bool CZoomDrawerBase::Enable(std::int32_t mode, ZoomResultCallback callback, void* user, std::int32_t playHandle) {
    ZoomLockGuard guard(m_lock);
    if (m_bEnabled) return false;
    m_iMode = mode;
    m_pfnCallback = callback;
    m_pCallbackUser = user;
    m_lPlayHandle = playHandle;
    m_bEnabled = true;
    return true;
}

std::int32_t CZoomDrawerBase::Disable() {
    std::int32_t playHandle = -1;
    {
        ZoomLockGuard guard(m_lock);
        m_bEnabled = false;
        playHandle = m_lPlayHandle;
        m_pfnCallback = nullptr;
        m_pCallbackUser = nullptr;
        m_lPlayHandle = -1;
        m_bZoomed = false;
        m_rectDrag = {};
    }
    // The engine is asked outside the lock: it may render the shown frame again at once, and a
    // render thread that holds the engine's renderer may be waiting for the lock in Draw.
    // Without a play handle (the camera's zoom) no region was ever set, and asking the engine
    // about handle -1 would only fail and overwrite the last error.
    return playHandle != -1 ? ShowWholePicture(playHandle) : 0;
}

plat::Rect CZoomDrawerBase::GetDragRect() {
    ZoomLockGuard guard(m_lock);
    return m_rectDrag;
}

std::int32_t CZoomDrawerBase::ShowWholePicture(std::int32_t playHandle) {
    return GetPluginEnv().GetEngine().SetDisplayRegion(playHandle, 0, nullptr, nullptr, 1) == 0 ? 0 : -1;
}

void CZoomDrawerBase::OnMouseDown(plat::Point point, std::int32_t /*width*/, std::int32_t /*height*/) {
    if (!m_bEnabled) return;
    {
        ZoomLockGuard guard(m_lock);
        m_rectDrag = {};
    }
    m_ptDown = point;
    // A release outside the pane before any move takes the last accepted point: that is the
    // press, not a point left over from an earlier drag.
    m_ptCurrent = point;
}

void CZoomDrawerBase::OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!m_bEnabled) return;
    if (point.x >= 0 && point.x < width) m_ptCurrent.x = point.x;
    if (point.y >= 0 && point.y <= height) m_ptCurrent.y = point.y;
    const plat::Rect rect{std::min(m_ptCurrent.x, m_ptDown.x), std::min(m_ptCurrent.y, m_ptDown.y),
                          std::max(m_ptCurrent.x, m_ptDown.x), std::max(m_ptCurrent.y, m_ptDown.y)};
    ZoomLockGuard guard(m_lock);
    m_rectDrag = rect;
}

void CZoomDrawerBase::OnMouseUp(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!m_bEnabled) return;
    const plat::Point up{point.x >= 0 && point.x <= width ? point.x : m_ptCurrent.x,
                         point.y >= 0 && point.y <= height ? point.y : m_ptCurrent.y};
    if (m_iMode == 0) {
        EZoom(m_ptDown, up, width, height);
    } else if (m_iMode == 1) {
        Report(m_ptDown, up, width, height);
    }
    ZoomLockGuard guard(m_lock);
    m_rectDrag = {};
}

void CZoomDrawerBase::EZoom(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height) {
    if (m_lPlayHandle == -1) return;
    CKovelLib& engine = GetPluginEnv().GetEngine();
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    if (engine.GetPictureSize(m_lPlayHandle, &pictureWidth, &pictureHeight) != 0 || pictureWidth < 1 ||
        pictureHeight < 1) {
        return;
    }
    const EZoomStep step =
        NextEZoomRegion(down, up, width, height, pictureWidth, pictureHeight, m_bZoomed, m_rectLast);
    if (step.showRegion) {
        const std::int32_t region[4] = {step.region.left, step.region.top, step.region.right, step.region.bottom};
        // Only a region the engine shows counts as zoomed, so that the next drag is taken inside
        // what the pane really shows.
        m_bZoomed = engine.SetDisplayRegion(m_lPlayHandle, 0, region, nullptr, 1) == 0;
    } else {
        ShowWholePicture(m_lPlayHandle);
        m_bZoomed = false;
    }
}

void CZoomDrawerBase::Report(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height) {
    const std::string document = Set3DZoomDocument(down, up, width, height);
    ZoomResultCallback callback = nullptr;
    void* user = nullptr;
    {
        ZoomLockGuard guard(m_lock);
        callback = m_pfnCallback;
        user = m_pCallbackUser;
    }
    // The receiver is called outside the lock: it reaches the page, whose handler may stop the
    // stream and so wait for a render thread that is waiting for this lock in Draw.
    if (callback) {
        const ZoomResultRecord record{1, document.c_str()};
        callback(&record, user);
    }
}

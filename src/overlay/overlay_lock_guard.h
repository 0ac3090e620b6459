// Holds a CPluginLock for a scope.
#pragma once

#include "window/plugin_lock.h"

class OverlayLockGuard {
public:
    explicit OverlayLockGuard(CPluginLock& lock) : lock_(lock) { lock_.Lock(); }
    ~OverlayLockGuard() { lock_.Unlock(); }
    // A copy would call Unlock a second time for one Lock.
    OverlayLockGuard(const OverlayLockGuard&) = delete;
    OverlayLockGuard& operator=(const OverlayLockGuard&) = delete;

private:
    // Held by reference, so the lock must outlive the guard.
    CPluginLock& lock_;
};

#include "window/plugin_lock.h"

std::int32_t CPluginLock::Lock() {
    m_csLock.lock();
    return 0;
}

std::int32_t CPluginLock::TryLock() { return m_csLock.try_lock() ? 0 : -1; }

std::int32_t CPluginLock::Unlock() {
    m_csLock.unlock();
    return 0;
}

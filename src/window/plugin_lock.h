// CPluginLock: the lock an on-video drawer holds around the data that the media engine's draw
// callbacks read on the engine's threads. Re-entrant for the thread that holds it.
#pragma once

#include <cstdint>
#include <mutex>

class CPluginLock {
public:
    CPluginLock() = default;
    ~CPluginLock() = default;
    CPluginLock(const CPluginLock&) = delete;
    CPluginLock& operator=(const CPluginLock&) = delete;

    // Waits for the lock; returns 0.
    std::int32_t Lock();
    // Takes the lock without waiting: 0 when taken, -1 when another thread holds it.
    std::int32_t TryLock();
    // Lets go of one level of the lock; returns 0.
    std::int32_t Unlock();

private:
    std::recursive_mutex m_csLock;
};

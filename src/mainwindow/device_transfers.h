// DeviceTransfers: runs the device file transfers of one main window (the log and configuration
// exports, the configuration import, the upload), which wait on the device for seconds.
//
// A call made synchronously runs its transfer on the caller's thread, as it always did. A call
// made asynchronously (the host's way, docs/control.md) offers a completion first: the transfer
// then goes to a worker thread, the call returns at once, and the completion gets the result on
// the user-interface thread, from the message loop, when the transfer ends. Meanwhile the
// control answers everything else.
//
// Order and re-entrancy: a window runs one transfer at a time; a second one waits behind the
// first, and completions come in call order. Abandon (the window's destruction) drops the
// transfers that wait and every completion not yet delivered; the one that runs is left to end on
// its worker (the engine bounds its time), its result dropped. The worker copies what it needs,
// so it never touches the window; WaitForDeviceTransfers lets the module end wait for workers
// before the engine goes.
//
// Threads: everything but the worker runs on the user-interface thread. Shared state (below) is
// guarded by its mutex.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class DeviceTransfers {
public:
    // The transfer: runs on the worker, touches nothing of the window, gives the method's result.
    using Job = std::function<std::int32_t()>;
    // Gets the result on the user-interface thread; the process-wide last error is the one the
    // transfer set (when it set one) at that moment.
    using Completion = std::function<void(std::int32_t result)>;

    DeviceTransfers();
    ~DeviceTransfers();  // abandons
    DeviceTransfers(const DeviceTransfers&) = delete;
    DeviceTransfers& operator=(const DeviceTransfers&) = delete;

    // The window that is posted message (with no parameters) when transfers ended; its procedure
    // calls DeliverFinished. Without one, every transfer runs on the caller's thread.
    void SetNotifyWindow(plat::HWND window, std::uint32_t message);

    // For one call: the next Run queues its job for completion instead of running it. Withdraw
    // takes the offer back after the call and tells whether Run took it (the call is pending).
    void OfferCompletion(Completion completion);
    bool WithdrawOffer();

    // Runs job here and gives its result, or, when a completion is offered, queues it and gives
    // kPending (the result the caller then ignores).
    std::int32_t Run(Job job);
    static constexpr std::int32_t kPending = -1;

    // Calls the completions of the transfers that ended, in call order.
    void DeliverFinished();
    // Drops waiting transfers and undelivered completions; the window may be used again after.
    void Abandon();
    // Transfers queued or running whose completion is still to come.
    std::size_t Outstanding() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    Completion offered_;
    bool offerTaken_ = false;
};

// Waits until the workers of every window have ended; the module end calls it before the engine
// is finished. Also the number of workers running now.
void WaitForDeviceTransfers();
std::size_t RunningDeviceTransfers();

#include "mainwindow/device_transfers.h"

#include "config/last_error.h"
#include "platform/message_loop.h"
#include "window/plugin_trace.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The workers of every window, counted so that the module end can wait for them. Never destroyed:
// a worker may still count down while the process runs its exit handlers.
struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;  // guarded by mutex
};

Workers& workers() {
    static Workers* all = new Workers;
    return *all;
}

}  // namespace

struct DeviceTransfers::Shared {
    struct Waiting {
        Job job;
        Completion completion;
    };
    struct Ended {
        Completion completion;
        std::int32_t result = 0;
        std::int32_t error = 0;  // the last error the transfer set, 0 for none
    };

    std::mutex mutex;
    plat::HWND window = nullptr;  // guarded by mutex, as is everything below
    std::uint32_t message = 0;
    std::deque<Waiting> waiting;
    std::deque<Ended> ended;
    bool workerRunning = false;
    bool jobRunning = false;
    bool abandoned = false;
};

namespace {

using Shared = DeviceTransfers::Shared;

void work(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Shared::Waiting next;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->abandoned || shared->waiting.empty()) {
                shared->workerRunning = false;
                shared->jobRunning = false;
                break;
            }
            next = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            shared->jobRunning = true;
        }
        ClearThreadLastError();
        std::int32_t result = -1;
        try {
            result = next.job();
        } catch (const std::exception&) {
            PluginTrace("DeviceTransfers: the transfer failed with an exception");
        }
        const std::int32_t error = GetThreadLastError();
        next.job = nullptr;  // its copies of the call's texts go here, on the worker
        plat::HWND window = nullptr;
        std::uint32_t message = 0;
        {
            std::lock_guard lock(shared->mutex);
            shared->jobRunning = false;
            if (shared->abandoned) continue;  // the window is gone: the result goes nowhere
            shared->ended.push_back({std::move(next.completion), result, error});
            window = shared->window;
            message = shared->message;
        }
        // A window destroyed meanwhile takes no message; its Abandon dropped the result anyway.
        plat::postMessage(window, message, 0, 0);
    }
    Workers& all = workers();
    std::lock_guard lock(all.mutex);
    --all.running;
    all.ended.notify_all();
}

}  // namespace

DeviceTransfers::DeviceTransfers() : shared_(std::make_shared<Shared>()) {}

DeviceTransfers::~DeviceTransfers() { Abandon(); }

void DeviceTransfers::SetNotifyWindow(plat::HWND window, std::uint32_t message) {
    std::lock_guard lock(shared_->mutex);
    shared_->window = window;
    shared_->message = message;
}

void DeviceTransfers::OfferCompletion(Completion completion) {
    offered_ = std::move(completion);
    offerTaken_ = false;
}

bool DeviceTransfers::WithdrawOffer() {
    offered_ = nullptr;
    const bool taken = offerTaken_;
    offerTaken_ = false;
    return taken;
}

std::int32_t DeviceTransfers::Run(Job job) {
    bool startWorker = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!offered_ || !shared_->window) {
            startWorker = false;
        } else {
            shared_->waiting.push_back({std::move(job), std::move(offered_)});
            offered_ = nullptr;
            offerTaken_ = true;
            startWorker = !shared_->workerRunning;
            shared_->workerRunning = true;
            if (!startWorker) return kPending;  // the running worker takes it next
        }
    }
    if (!offerTaken_) return job();
    Workers& all = workers();
    {
        std::lock_guard lock(all.mutex);
        ++all.running;
    }
    try {
        std::thread(work, shared_).detach();
        return kPending;
    } catch (const std::system_error&) {
        // No thread to be had: the transfer runs here after all, as a synchronous call would.
        {
            std::lock_guard lock(all.mutex);
            --all.running;
            all.ended.notify_all();
        }
        Shared::Waiting waiting;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->workerRunning = false;
            waiting = std::move(shared_->waiting.back());
            shared_->waiting.pop_back();
        }
        offerTaken_ = false;
        return waiting.job();
    }
}

void DeviceTransfers::DeliverFinished() {
    // A completion may destroy the window (and so this object): the state is held here, and each
    // round asks it again whether it was abandoned.
    const std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        Shared::Ended ended;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->abandoned || shared->ended.empty()) return;
            ended = std::move(shared->ended.front());
            shared->ended.pop_front();
        }
        if (ended.error != 0) SetPluginLastError(ended.error);
        if (ended.completion) ended.completion(ended.result);
    }
}

void DeviceTransfers::Abandon() {
    std::deque<Shared::Waiting> waiting;
    std::deque<Shared::Ended> ended;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        shared_->window = nullptr;
        waiting.swap(shared_->waiting);
        ended.swap(shared_->ended);
    }
    shared_ = std::make_shared<Shared>();
    offered_ = nullptr;
    offerTaken_ = false;
}

std::size_t DeviceTransfers::Outstanding() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->waiting.size() + shared_->ended.size() + (shared_->jobRunning ? 1 : 0);
}

void WaitForDeviceTransfers() {
    Workers& all = workers();
    std::unique_lock lock(all.mutex);
    all.ended.wait(lock, [&] { return all.running == 0; });
}

std::size_t RunningDeviceTransfers() {
    Workers& all = workers();
    std::lock_guard lock(all.mutex);
    return all.running;
}

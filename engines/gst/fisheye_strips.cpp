#include "fisheye_strips.h"

#include <algorithm>

namespace kovel::fec {

StripPool::StripPool(int helpers) {
    for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { work(); });
}

StripPool::~StripPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int StripPool::defaultHelpers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : int(std::min(3u, cores - 1));
}

void StripPool::drain() {
    std::unique_lock lock(mutex_);
    while (job_ && next_ < count_) {
        const std::function<void(int)>* job = job_;
        const int index = next_++;
        ++inFlight_;
        lock.unlock();
        (*job)(index);
        lock.lock();
        if (--inFlight_ == 0 && next_ >= count_) done_.notify_all();
    }
}

void StripPool::run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    if (threads_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        ++round_;
    }
    wake_.notify_all();
    drain();
    // Only the jobs under way are waited for: a helper that wakes late finds the round over.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return next_ >= count_ && inFlight_ == 0; });
    job_ = nullptr;
}

void StripPool::work() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        drain();
    }
}

namespace {
// Rows of a strip: small enough that a strip's table entries stay in the cache between the build
// and the remap, large enough that handing strips out costs little. Even, as the chroma rows of a
// strip are half its luma rows.
constexpr int stripRows = 32;
constexpr int meshRowsPerPart = 8;
}  // namespace

void dewarpInStrips(StripPool& pool, const ViewFrame& f, Mesh& mesh, RemapTable& table) {
    if (f.build) {
        sizeMesh(f.width, f.height, mesh);
        sizeRemapTable(f.width, f.height, f.pictureWidth, f.pictureHeight, f.lumaStride, f.chromaStride, table);
        pool.run((mesh.rows + meshRowsPerPart - 1) / meshRowsPerPart, [&](int part) {
            buildMeshRows(f.mode, f.mount, f.params, f.width, f.height, f.pictureWidth, f.pictureHeight, mesh,
                          part * meshRowsPerPart, (part + 1) * meshRowsPerPart);
        });
    }
    const int chromaWidth = table.chroma.width, chromaHeight = table.chroma.height;
    pool.run((f.height + stripRows - 1) / stripRows, [&](int strip) {
        const int first = strip * stripRows, last = std::min(f.height, first + stripRows);
        if (f.build) fillRemapRows(mesh, table, first, last);
        const int chromaFirst = first / 2, chromaLast = last >= f.height ? chromaHeight : last / 2;
        remapRows(table.luma, f.source[0], f.lumaStride, f.out[0], f.width, first, last);
        remapRows(table.chroma, f.source[1], f.chromaStride, f.out[1], chromaWidth, chromaFirst, chromaLast);
        remapRows(table.chroma, f.source[2], f.chromaStride, f.out[2], chromaWidth, chromaFirst, chromaLast);
    });
}

}  // namespace kovel::fec

// A small pool of helper threads that a fisheye source's dewarp thread shares its work with: the
// rows of a view's lookup table and of its remap are cut into strips, and the dewarp thread and
// the helpers take strips until none is left. A parameter change (a drag step) then waits for a
// part of the table build and the remap instead of all of it, and several views of one source do
// not queue behind one thread.
//
// Threads: run() is called by one thread at a time (the pool's owner). Each job sees what the
// caller wrote before run() and the caller sees everything the jobs wrote once run() returns.
#pragma once

#include "fisheye_geometry.h"
#include "fisheye_remap.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kovel::fec {

class StripPool {
public:
    // helpers threads besides the caller (0: run() does everything itself).
    explicit StripPool(int helpers);
    ~StripPool();
    StripPool(const StripPool&) = delete;
    StripPool& operator=(const StripPool&) = delete;

    // Calls job(i) for every i in [0, count), on the caller and the helpers; returns when all are
    // done.
    void run(int count, const std::function<void(int)>& job);
    int helpers() const { return int(threads_.size()); }

    // The helpers a source's pool gets on this machine: up to three, fewer on small machines.
    static int defaultHelpers();

private:
    void work();
    // Takes and runs jobs of the current round until none is left.
    void drain();

    std::mutex mutex_;               // guards the members up to threads_
    std::condition_variable wake_;   // a new round or the end
    std::condition_variable done_;   // the last job of the round finished
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    int next_ = 0;                   // the next job index of the round
    int inFlight_ = 0;               // jobs being run
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// One frame of a view: the picture's three 4:2:0 planes remapped into the view's planes (chroma
// half the view's size rounded up, rows as wide as the plane). With build set, the mesh and the
// table are first made for the view's parameters and sizes: the mesh's rows in parts, then the
// table strip by strip, each strip remapped while its entries are still in the cache.
struct ViewFrame {
    bool build = false;
    ViewMode mode = ViewMode::ptz;
    Mount mount = Mount::wall;
    ViewParams params;
    int pictureWidth = 0, pictureHeight = 0;
    const std::uint8_t* source[3] = {nullptr, nullptr, nullptr};
    int lumaStride = 0, chromaStride = 0;
    int width = 0, height = 0;
    std::uint8_t* out[3] = {nullptr, nullptr, nullptr};
};
void dewarpInStrips(StripPool& pool, const ViewFrame& frame, Mesh& mesh, RemapTable& table);

}  // namespace kovel::fec

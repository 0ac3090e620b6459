// The engine's fisheye functions: dewarped views of a stream opened with the fisheye flag of
// KV_Play (see fisheye_source.h), their parameters, drags inside a PTZ view and scan steps.
#include "engine/kovel_api.h"
#include "engine_state.h"
#include "fisheye_source.h"
#include "play_stream.h"

#include <cmath>
#include <mutex>

namespace kovel {
std::shared_ptr<PlayStream> findPlayStream(int handle);  // kovel_exports.cpp
}

using namespace kovel;

namespace {

int fail(int code) {
    setLastError(code);
    return -1;
}

bool finitePair(const float* pair) { return pair && std::isfinite(pair[0]) && std::isfinite(pair[1]); }

// The view of a source, or null with the last error set: the source must be a playing fisheye
// source and the view one of its own.
std::shared_ptr<FisheyeView> viewOf(int sourceHandle, int viewHandle, std::shared_ptr<FisheyeSource>* sourceOut = nullptr) {
    if (!isInitialised()) {
        fail(KV_ERR_NOT_INITIALISED);
        return nullptr;
    }
    auto source = fisheye::findSource(sourceHandle);
    auto view = source ? source->findView(viewHandle) : nullptr;
    if (!view) {
        fail(KV_ERR_BAD_HANDLE);
        return nullptr;
    }
    if (sourceOut) *sourceOut = source;
    return view;
}

double pictureAspectOf(FisheyeSource& source) {
    int width, height;
    return source.pictureSize(&width, &height) ? double(width) / height : 1.0;
}

// Scan steps and drags come from the control's window thread; the sweeps they carry are guarded
// here all the same.
std::mutex sweepMutex;

}  // namespace

extern "C" {

KV_EXPORT int32_t KV_FEC_Play(int32_t sourceHandle, KV_HWND window, KV_FECParam* param, int32_t mountType,
                              int32_t viewMode) {
    if (!isInitialised()) return fail(KV_ERR_NOT_INITIALISED);
    auto stream = findPlayStream(sourceHandle);
    if (!stream) return fail(KV_ERR_BAD_HANDLE);
    auto source = fisheye::findSource(sourceHandle);
    if (!source) return fail(KV_ERR_WRONG_STATE);  // not opened as a fisheye source
    if (stream->failure() != 0 || stream->finished()) return fail(KV_ERR_WRONG_STATE);
    if (!window || !fec::validViewMode(viewMode)) return fail(KV_ERR_BAD_ARGUMENT);
    // A circle too small or not round cannot be dewarped (a picture that turns out so after the
    // view opened ends the view with a failure message).
    if (!source->pictureDewarpable()) return fail(KV_ERR_NOT_SUPPORTED);
    // The record's fields count as its type says; a record of type 0 (panoramas, wide views)
    // leaves the view at its defaults.
    fec::ViewParams params;
    const auto view = std::make_shared<FisheyeView>(newHandle(), sourceHandle, static_cast<plat::HWND>(window),
                                                    fec::ViewMode(viewMode), fec::mountOf(mountType), params);
    if (param && param->type != 0 && view->update(*param) != 0) return fail(KV_ERR_BAD_ARGUMENT);
    if (!source->addView(view)) return fail(source->pictureDewarpable() ? KV_ERR_WRONG_STATE : KV_ERR_NOT_SUPPORTED);
    return view->handle();
}

KV_EXPORT int32_t KV_FEC_UpDateParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param) {
    std::shared_ptr<FisheyeSource> source;
    auto view = viewOf(sourceHandle, viewHandle, &source);
    if (!view) return -1;
    if (!param) return fail(KV_ERR_BAD_ARGUMENT);
    if (int code = view->update(*param)) return fail(code);
    source->wake();
    return 0;
}

KV_EXPORT int32_t KV_FEC_GetParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param) {
    auto view = viewOf(sourceHandle, viewHandle);
    if (!view) return -1;
    if (!param) return fail(KV_ERR_BAD_ARGUMENT);
    view->read(param);
    return 0;
}

KV_EXPORT int32_t KV_FEC_TestScan(int32_t sourceHandle, int32_t viewHandle, const float* step, float* x, float* y,
                                  int32_t placeType) {
    auto view = viewOf(sourceHandle, viewHandle);
    if (!view) return -1;
    if (!step || !x || !y || !std::isfinite(*step) || !std::isfinite(*x) || !std::isfinite(*y))
        return fail(KV_ERR_BAD_ARGUMENT);
    std::lock_guard lock(sweepMutex);
    fec::sweepStep(fec::mountOf(placeType), view->sweep(), *step, x, y);
    return 0;
}

KV_EXPORT int32_t KV_FEC_PTZ2Window(int32_t sourceHandle, int32_t viewHandle, const float* centre, const float* start,
                                    const float* end, float* newX, float* newY) {
    std::shared_ptr<FisheyeSource> source;
    auto view = viewOf(sourceHandle, viewHandle, &source);
    if (!view) return -1;
    if (!finitePair(centre) || !finitePair(start) || !finitePair(end) || !newX || !newY)
        return fail(KV_ERR_BAD_ARGUMENT);
    if (view->mode() != fec::ViewMode::ptz) return fail(KV_ERR_NOT_SUPPORTED);
    fec::moveInView(view->mount(), view->params().zoom, view->aspect(), pictureAspectOf(*source), centre, start, end,
                    newX, newY);
    return 0;
}

KV_EXPORT int32_t KV_FECRigisterDrawFun(int32_t sourceHandle, int32_t viewHandle, KV_FECDrawCallback callback,
                                        void* user) {
    auto view = viewOf(sourceHandle, viewHandle);
    if (!view) return -1;
    view->setDrawCallback(callback, user);
    return 0;
}

}  // extern "C"

// Fisheye dewarping: arrangements, views, presets, cruise and scan, and the box list. They hand
// over to the main window's fisheye handling. An empty document text counts as no document.
#include "control/method_handlers.h"
#include "control/zelvane_ctrl.h"

namespace {

const char* documentOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

namespace handlers {

ZELVANE_HANDLER(ArrangeFECWindow) {
    ctrl.MainWindow().ZVA_ArrangeFECWindow(args.i4(0), documentOrNull(args.text(1)));
    return {};
}
ZELVANE_HANDLER(StartFECScan) { return ctrl.MainWindow().ZVA_StartFECScan(args.i4(0)); }
ZELVANE_HANDLER(StopFECScan) { return ctrl.MainWindow().ZVA_StopFECScan(); }
ZELVANE_HANDLER(SetCorrectionType) {
    ctrl.MainWindow().SetCorrectionType(args.i4(0));
    return {};
}
ZELVANE_HANDLER(SetPlaceType) {
    ctrl.MainWindow().ZVA_SetPlaceType(args.i4(0));
    return {};
}
ZELVANE_HANDLER(FECZoomIn) { return ctrl.MainWindow().ZVA_FECZoom(args.i4(0)); }
// The zoom-out level is the zoom-in level negated.
ZELVANE_HANDLER(FECZoomOut) {
    const std::int32_t level = args.i4(0);
    return ctrl.MainWindow().ZVA_FECZoom(level == INT32_MIN ? INT32_MAX : -level);
}
ZELVANE_HANDLER(FECPTZ) { return ctrl.MainWindow().ZVA_FECPTZ(args.i4(0), args.i4(1)); }
ZELVANE_HANDLER(FECGetPreset) { return ctrl.MainWindow().ZVA_FECGetPreset(); }
ZELVANE_HANDLER(FECSetPreset) { return ctrl.MainWindow().ZVA_FECSetPreset(documentOrNull(args.text(0))); }
ZELVANE_HANDLER(StartFECCruise) { return ctrl.MainWindow().ZVA_StartFECCruise(documentOrNull(args.text(0))); }
ZELVANE_HANDLER(StopFECCruise) { return ctrl.MainWindow().ZVA_StopFECCruise(); }
ZELVANE_HANDLER(FECGetBoxPosList) { return ctrl.MainWindow().ZVA_FECGetBoxPosList(); }

}  // namespace handlers

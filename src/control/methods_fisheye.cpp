// Fisheye dewarping: arrangements, views, presets, cruise and scan, and the box list. They hand
// over to the main window's fisheye handling, which this build does not have yet.
#include "control/method_handlers.h"
#include "control/not_yet_available.h"

namespace handlers {

ZELVANE_HANDLER(ArrangeFECWindow) { return NotYetAvailable("ZVA_ArrangeFECWindow", {}); }
ZELVANE_HANDLER(StartFECScan) { return NotYetAvailable("ZVA_StartFECScan", -1); }
ZELVANE_HANDLER(StopFECScan) { return NotYetAvailable("ZVA_StopFECScan", -1); }
ZELVANE_HANDLER(SetCorrectionType) { return NotYetAvailable("ZVA_SetCorrectionType", {}); }
ZELVANE_HANDLER(SetPlaceType) { return NotYetAvailable("ZVA_SetPlaceType", {}); }
ZELVANE_HANDLER(FECZoomIn) { return NotYetAvailable("ZVA_FECZoomIn", -1); }
// The zoom-out level is the zoom-in level negated.
ZELVANE_HANDLER(FECZoomOut) { return NotYetAvailable("ZVA_FECZoomIn", -1); }
ZELVANE_HANDLER(FECPTZ) { return NotYetAvailable("ZVA_FECPTZ", -1); }
ZELVANE_HANDLER(FECGetPreset) { return NotYetAvailable("ZVA_FECGetPreset", ""); }
ZELVANE_HANDLER(FECSetPreset) { return NotYetAvailable("ZVA_FECSetPreset", false); }
ZELVANE_HANDLER(StartFECCruise) { return NotYetAvailable("ZVA_StartFECCruise", -1); }
ZELVANE_HANDLER(StopFECCruise) { return NotYetAvailable("ZVA_StopFECCruise", -1); }
ZELVANE_HANDLER(FECGetBoxPosList) { return NotYetAvailable("ZVA_FECGetBoxPosList", ""); }

}  // namespace handlers

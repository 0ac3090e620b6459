// The editors, all on pane 0: detection regions, text overlays, IVS lines and polygons with their
// snapshot picture, and the pane's digital 3D zoom. The checks that live in the methods themselves
// are here; the editors that are not part of this build yet answer through NotYetAvailable.
#include "config/last_error.h"
#include "control/method_handlers.h"
#include "control/not_yet_available.h"
#include "control/zelvane_ctrl.h"
#include "mainwindow/main_window.h"
#include "overlay/overlay_editor.h"
#include "pane/play_window.h"

namespace {

// The text setters refuse an empty or missing document before any editor sees it.
bool refuseEmpty(const std::string& text) {
    if (!text.empty()) return false;
    SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    return true;
}

}  // namespace

namespace handlers {

// Detection regions, pane 0. A missing document reaches the editor as none: it empties the
// regions and the grid.
ZELVANE_HANDLER(GetRegionInfo) { return ctrl.MainWindow().GetRegionInfo(); }
ZELVANE_HANDLER(SetRegionInfo) {
    const std::string& text = args.text(0);
    return ctrl.MainWindow().SetRegionInfo(text.empty() ? nullptr : text.c_str());
}
ZELVANE_HANDLER(SetDrawStatus) { return ctrl.MainWindow().SetDrawStatus(args.i4(0)); }
ZELVANE_HANDLER(ClearRegion) { return ctrl.MainWindow().ClearRegion(); }

// The text overlays of pane 0, whatever pane is selected. The method table hands the document
// over in UTF-8 and turns the reply into the page's text.
ZELVANE_HANDLER(SetTextOverlay) {
    if (refuseEmpty(args.text(0))) return -1;
    return ctrl.MainWindow().GetPlayWindow(0)->GetOverlayEditor().SetTextOverlayXml(args.text(0).c_str());
}
ZELVANE_HANDLER(GetTextOverlay) {
    return ctrl.MainWindow().GetPlayWindow(0)->GetOverlayEditor().GetTextOverlayXml();
}

ZELVANE_HANDLER(SetSnapLineInfo) {
    if (refuseEmpty(args.text(0))) return -1;
    return NotYetAvailable("ZVA_SetSnapLineInfo", -1);
}
ZELVANE_HANDLER(GetSnapLineInfo) { return NotYetAvailable("ZVA_GetSnapLineInfo", ""); }
ZELVANE_HANDLER(SetSnapPolygonInfo) {
    if (refuseEmpty(args.text(0))) return -1;
    return NotYetAvailable("ZVA_SetSnapPolygonInfo", -1);
}
ZELVANE_HANDLER(GetSnapPolygonInfo) { return NotYetAvailable("ZVA_GetSnapPolygonInfo", ""); }
ZELVANE_HANDLER(SetSnapDrawMode) { return NotYetAvailable("ZVA_SetSnapDrawMode", -1); }
ZELVANE_HANDLER(ClearSnapInfo) { return NotYetAvailable("ZVA_ClearSnapInfo", -1); }
ZELVANE_HANDLER(StartSnapPicDownLoad) { return NotYetAvailable("ZVA_StartSnapPicDownLoad", -1); }
ZELVANE_HANDLER(SnapLoadImage) { return NotYetAvailable("ZVA_SnapLoadImage", -1); }
ZELVANE_HANDLER(DelSnapTestPic) { return NotYetAvailable("ZVA_DelSnapTestPic", -1); }

// The 3D zoom switch of a pane; switching off an invalid pane only sets last error 5.
ZELVANE_HANDLER(EnableZoom) { return ctrl.MainWindow().EnableZoom(args.i4(0), args.i4(1)); }
ZELVANE_HANDLER(DisableZoom) {
    ctrl.MainWindow().DisableZoom(args.i4(0));
    return {};
}

}  // namespace handlers

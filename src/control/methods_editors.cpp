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

// The IVS rule methods act on pane 0, whichever pane is selected.
CPlayWindow& snapPane(CZelvaneCtrl& ctrl) { return *ctrl.MainWindow().GetPlayWindow(0); }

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
    return snapPane(ctrl).SetSnapLineInfo(args.cstr(0));
}
ZELVANE_HANDLER(GetSnapLineInfo) { return snapPane(ctrl).GetSnapLineInfo(); }
ZELVANE_HANDLER(SetSnapPolygonInfo) {
    if (refuseEmpty(args.text(0))) return -1;
    return snapPane(ctrl).SetSnapPolygonInfo(args.cstr(0));
}
ZELVANE_HANDLER(GetSnapPolygonInfo) { return snapPane(ctrl).GetSnapPolygonInfo(); }
ZELVANE_HANDLER(SetSnapDrawMode) {
    CMainWindow& window = ctrl.MainWindow();
    if (!window.IsValidWnd(args.i4(0))) return -1;
    return window.GetPlayWindow(args.i4(0))->SetSnapDrawMode(args.i4(1));
}
ZELVANE_HANDLER(ClearSnapInfo) { return snapPane(ctrl).ClearSnapInfo(args.i4(0)); }
ZELVANE_HANDLER(StartSnapPicDownLoad) {
    return snapPane(ctrl).StartSnapPicDownLoad(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3), args.cstr(4));
}
ZELVANE_HANDLER(SnapLoadImage) { return snapPane(ctrl).SnapLoadImage(args.cstr(0)); }
ZELVANE_HANDLER(DelSnapTestPic) { return snapPane(ctrl).DelSnapTestPic(); }

// The 3D zoom switch of a pane; switching off an invalid pane only sets last error 5.
ZELVANE_HANDLER(EnableZoom) { return ctrl.MainWindow().EnableZoom(args.i4(0), args.i4(1)); }
ZELVANE_HANDLER(DisableZoom) {
    ctrl.MainWindow().DisableZoom(args.i4(0));
    return {};
}

}  // namespace handlers

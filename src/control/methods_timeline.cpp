// The timeline form: the recording lists of the 16 playback windows and the time bar.
#include "config/last_error.h"
#include "control/method_handlers.h"
#include "control/zelvane_ctrl.h"
#include "timeline/time_text.h"

namespace handlers {

ZELVANE_HANDLER(AddFileList) { return ctrl.AddFileList(args.cstr(0), args.i4(1)); }

ZELVANE_HANDLER(Repaint) {
    ctrl.RepaintTimeline();
    return {};
}

ZELVANE_HANDLER(ClearWndFileList) {
    ctrl.ClearWndFileList(args.i4(0));
    return {};
}

// A text that does not read as a time, a time outside the bar's bounds, or a call while the
// left button is held changes nothing and sets the last error (5, or 6 for the held button).
ZELVANE_HANDLER(SetMidLineTime) {
    std::int64_t time = 0;
    CPlayBarTimeCtrl_Base& bar = ctrl.Timeline();
    if (!ParseLocalTimeText(args.text(0), &time) || time < kTimelineEarliestTime || time > kTimelineLatestTime) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    } else if (!bar.SetMidLineTime(time)) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
    }
    return {};
}

ZELVANE_HANDLER(GetPlayBackTime) { return ctrl.Timeline().GetPlayBackTime(); }

ZELVANE_HANDLER(GetMouseDown) { return ctrl.Timeline().GetMouseDown(); }

// A span type outside 5..12 changes nothing and sets last error 5; the current one changes nothing.
ZELVANE_HANDLER(SetSpantype) {
    const std::int32_t spanType = args.i4(0);
    if (spanType < kSpanTypeFirst || spanType > kSpanTypeLast) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    } else {
        ctrl.Timeline().SetSpantype(spanType);
    }
    return {};
}

}  // namespace handlers

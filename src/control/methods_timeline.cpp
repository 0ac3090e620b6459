// The timeline form: the recording lists of the 16 playback windows and the time bar. The lists
// and the bar's scale, drawing and mouse handling are not part of this build yet.
#include "control/method_handlers.h"
#include "control/not_yet_available.h"

namespace handlers {

ZELVANE_HANDLER(AddFileList) { return NotYetAvailable("AddFileList", false); }
ZELVANE_HANDLER(Repaint) { return NotYetAvailable("repaint", {}); }
ZELVANE_HANDLER(ClearWndFileList) { return NotYetAvailable("clearWndFileList", {}); }
ZELVANE_HANDLER(SetMidLineTime) { return NotYetAvailable("setMidLineTime", {}); }
ZELVANE_HANDLER(GetPlayBackTime) { return NotYetAvailable("GetPlayBackTime", ""); }
ZELVANE_HANDLER(GetMouseDown) { return NotYetAvailable("GetMouseDown", false); }
ZELVANE_HANDLER(SetSpantype) { return NotYetAvailable("SetSpantype", {}); }

}  // namespace handlers

// The event codes a pane posts to its owner with WM_SUBWND_EVENT (wParam: the code, lParam: the
// pane's index unless said otherwise). The owner turns them into selection, enlarging and page
// events.
#pragma once

#include <cstdint>

// Event codes a pane posts to the main window with WM_SUBWND_EVENT.
enum SubWndEventCode : std::int32_t {
    SUBWND_SELECT = 0,           // lParam: pane index
    SUBWND_SOLO_SHOW = 1,        // hide every pane but this one
    SUBWND_SOLO_END = 2,         // show the page's panes again
    SUBWND_DOUBLE_CLICK = 3,     // enlarge, restore, or toggle the zero-channel enlargement
    SUBWND_ZERO_RESTORE = 4,     // end a zero-channel enlargement
    SUBWND_RECORD_DISK_FULL = 5, // a recording stopped for lack of disk space
    SUBWND_KEY = 6,              // lParam: the key code
    SUBWND_FEC_FIRST = 7,        // 7..15 without 11: fisheye box and highlight handling
    SUBWND_FEC_LAST = 15,
    SUBWND_SNAP_DOWNLOAD = 16,   // lParam: 0 complete, -1 failed
    SUBWND_IVS_RULE_HIT = 17,    // lParam: pane index
};

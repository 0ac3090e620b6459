/*
 * Translates an event's dispatch id into its name as a string literal the caller must not free;
 * ids outside 1 to 6 give null.
 */
#include "control/event_sink.h"

const char* EventName(std::int32_t id) {
    switch (id) {
        case EVENT_GetSelectWndInfo: return "GetSelectWndInfo";
        case EVENT_GetAllWndInfo: return "GetAllWndInfo";
        case EVENT_PluginEventHandler: return "PluginEventHandler";
        case EVENT_GetMovePlaybackTime: return "GetMovePlaybackTime";
        case EVENT_ZoomInfoCallback: return "ZoomInfoCallback";
        case EVENT_SetZeroChanEnlarge: return "SetZeroChanEnlarge";
        default: return nullptr;
    }
}

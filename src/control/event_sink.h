// The page side of the control's events: the control calls it synchronously, on the user-interface
// thread, once for every event it fires.
#pragma once

#include "control/automation_variant.h"

#include <cstdint>
#include <span>

// Dispatch ids of the six page events.
enum ZelvaneEventId : std::int32_t {
    EVENT_GetSelectWndInfo = 1,
    EVENT_GetAllWndInfo = 2,
    EVENT_PluginEventHandler = 3,
    EVENT_GetMovePlaybackTime = 4,
    EVENT_ZoomInfoCallback = 5,
    EVENT_SetZeroChanEnlarge = 6,
};

// The name of an event id, or null for an unknown id.
const char* EventName(std::int32_t id);

class ZelvaneEventSink {
public:
    virtual ~ZelvaneEventSink() = default;
    // One event: its dispatch id and its arguments (texts in UTF-8, integers as Int32).
    virtual void onEvent(std::int32_t eventId, std::span<const Variant> args) = 0;
};

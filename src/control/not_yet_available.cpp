/*
 * Leaves a trace and an error code, then passes the caller's failure value through unchanged.
 */
#include "control/not_yet_available.h"

#include "config/last_error.h"
#include "window/plugin_trace.h"

Variant NotYetAvailable(const char* operation, Variant failureValue) {
    PluginTrace("%s is not available in this build\n", operation);
    SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
    return failureValue;
}

// The process-wide last error: the code of the most recent failure, read by the page with
// ZVA_GetLastError. It is only ever overwritten, never cleared by a success.
#pragma once

#include <cstdint>

// Codes the control sets itself; any other value is an engine's code for its last failing call.
enum PluginErrorCode : std::int32_t {
    PLUGIN_ERROR_BAD_ARGUMENT = 5,
    PLUGIN_ERROR_WRONG_STATE = 6,
    PLUGIN_ERROR_CONFIG_NOT_WRITABLE = 11,
    PLUGIN_ERROR_XML_PARSE = 22,
    PLUGIN_ERROR_XML_ELEMENT = 23,
    PLUGIN_ERROR_NO_ENGINE = 600,
    PLUGIN_ERROR_DISK_SPACE = 602,
    PLUGIN_ERROR_FOLDER = 603,
};

std::int32_t GetPluginLastError();
void SetPluginLastError(std::int32_t code);

// The last code set on the calling thread since ClearThreadLastError (0: none): a worker that runs
// an engine call reads the code that call set, whatever other threads set meanwhile.
std::int32_t GetThreadLastError();
void ClearThreadLastError();

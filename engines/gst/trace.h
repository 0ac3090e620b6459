// The engine's diagnostics: a printf-style trace to standard error, written only when the
// environment variable ZELVANE_ENGINE_TRACE is set to a non-empty value other than "0".
// Authorisation texts are never passed here, and URLs only through redactURL.
#pragma once

#include "credentials.h"  // redactURL

#include <string>

namespace kovel {

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kovel

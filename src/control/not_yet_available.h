// The one place through which a scripting method answers while the operation it hands the call to
// is not part of this build yet: the last error becomes 6 (wrong state) and the method returns its
// failure value. Searching for NotYetAvailable lists every method that still waits.
#pragma once

#include "control/automation_variant.h"

// Sets last error 6 and gives failureValue back; operation names what is missing, for traces.
Variant NotYetAvailable(const char* operation, Variant failureValue);

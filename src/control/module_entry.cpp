// Module start and end of libzelvane.so: run by the loader when the library is loaded and
// unloaded (only the shared library carries this file; tests call Start and End themselves).
#include "control/module.h"

namespace {

__attribute__((constructor)) void zelvaneModuleLoaded() { zelvane_module::Start(); }
__attribute__((destructor)) void zelvaneModuleUnloaded() { zelvane_module::End(); }

}  // namespace

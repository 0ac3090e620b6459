/*
 * Caps the allocator's arenas through mallopt unless the environment already names the setting;
 * only its presence counts, so even an empty MALLOC_ARENA_MAX prevails.
 */
#include "allocator_limits.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

bool environmentSets(const char* variable, const char* tunable) {
    if (std::getenv(variable)) return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, tunable);
}

bool applyAllocatorLimits() {
    if (environmentSets("MALLOC_ARENA_MAX", "glibc.malloc.arena_max")) return false;
    return mallopt(M_ARENA_MAX, kMallocArenas) == 1;
}

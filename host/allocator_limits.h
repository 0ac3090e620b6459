// The C library allocator's arenas for the host's process, bounded once at start, before any
// thread exists. A video grid runs about a dozen threads a stream; left to itself the allocator
// gives threads arenas of their own (up to eight per core), the decoders' frames end up spread
// over them, and a stop leaves each arena holding its share: over page switches resident memory
// then grows cycle after cycle. With one arena the frames a stop frees are the ones the next
// streams get. docs/engine-gst.md has the figures the bound was chosen with.
#pragma once

// Arenas the host's threads share, whatever the number of cores.
inline constexpr int kMallocArenas = 1;

// Bounds the arenas to kMallocArenas unless the environment sets them already (MALLOC_ARENA_MAX,
// or glibc.malloc.arena_max in GLIBC_TUNABLES): a person measuring or tuning keeps the last word.
// True when the bound was set here.
bool applyAllocatorLimits();

// Whether the environment sets an allocator setting: the plain variable or its tunable.
bool environmentSets(const char* variable, const char* tunable);

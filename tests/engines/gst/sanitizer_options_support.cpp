// Leak checking for the engine's tests in the sanitizer build. GStreamer, GLib and the encoders
// the tests use to make media keep allocations for the life of the process (GLib's string and
// type tables, x265's encoder tables); they are listed here so that a leak in the engine's own code
// still fails the run. Those libraries are built without frame pointers, so the full (slow)
// unwinder is needed for the suppressions to see past their allocators.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libx265.so\n"
           "leak:g_intern_string\n"
           "leak:g_quark_from_static_string\n"
           "leak:_dl_init\n";
}

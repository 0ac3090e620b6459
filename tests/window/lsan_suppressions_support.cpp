// fontconfig keeps part of the configuration it reads for the life of the process; the leak
// checker of the sanitizer build is told so here as well as in tests/lsan.supp, so that the
// window tests pass however they are started.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

/* A small library the build stamps with the project's version record; the version tests read it. */
int zelvane_version_probe(void) { return 1; }

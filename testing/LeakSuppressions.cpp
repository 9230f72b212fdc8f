// Leaks the sanitizer must not report in any test program: fontconfig keeps its caches for the
// process's life once Qt has loaded the fonts that text drawing needs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

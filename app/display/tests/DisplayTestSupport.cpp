// Linked into every display test program.

// Leaks the sanitizer must not report: fontconfig keeps its caches for the process's life once
// Qt has loaded the fonts that text drawing needs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

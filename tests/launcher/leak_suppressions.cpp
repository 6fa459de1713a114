// Qt's font database keeps a fontconfig pattern alive until the process ends;
// that is not this program's memory to release.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

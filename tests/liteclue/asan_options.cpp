// The toolkit and Xlib keep memory until exit by design: only memory errors
// count in the sanitizer build.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

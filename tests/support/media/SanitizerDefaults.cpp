// Sanitizer options every GStreamer test needs, compiled into its executable so no test sets them.
// LeakSanitizer: GLib's type system keeps one allocation made by a library constructor for the
// whole process; the suppression needs full unwinding to see _dl_init on the stack.
// ThreadSanitizer: GLib and GStreamer are not instrumented, so their own locks are invisible to it;
// reports from inside them are ignored, and our state handed across them is annotated instead
// (ThreadAnnotations.h).

extern "C" {

__attribute__((used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

// One line per suppression, each with its reason above.
__attribute__((used)) const char* __lsan_default_suppressions() {
    return
        // GLib's type registry: allocated once by library constructors, never freed.
        "leak:_dl_init\n";
}

__attribute__((used)) const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
}

#pragma once
// ThreadSanitizer does not see GLib's locks (GLib is not instrumented), so state handed from one
// thread to another through GStreamer (an element built on the application thread and used by a
// streaming thread; a buffer filled by one of our sources and read by one of our elements after a
// queue) is marked here: Publish after the state is complete, Acquire before using it.
// Compiled to nothing outside ThreadSanitizer builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
namespace media {
inline void Publish(void* state) {
    __tsan_release(state);
}
inline void Acquire(void* state) {
    __tsan_acquire(state);
}
}  // namespace media
#else
namespace media {
inline void Publish(void*) {}
inline void Acquire(void*) {}
}  // namespace media
#endif

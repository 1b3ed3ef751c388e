// Tells ThreadSanitizer of an ordering it cannot see for itself: Qt is not
// built with it, and a call carried to another thread through Qt's event
// queue (blocking or queued) synchronises inside Qt, unseen. The sender
// calls HandOver before the call is posted, the receiver TakeOver when it
// runs, with the same token; and back again for a result. Nothing without
// the sanitizer.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

inline void HandOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace platform

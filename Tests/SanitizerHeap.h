#pragma once

// Whether a sanitizer's allocator owns the heap in this build: glibc's malloc
// and its statistics are then not the ones in use, and the sanitizer's own
// interface answers instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SPINDREL_SANITIZER_OWNS_THE_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define SPINDREL_SANITIZER_OWNS_THE_HEAP 1
 #endif
#endif

#if SPINDREL_SANITIZER_OWNS_THE_HEAP
 #include <sanitizer/allocator_interface.h>
#endif

#pragma once

// Loops that run over whole buffers are compiled twice on x86-64 Linux: once
// for every x86-64 processor and once for processors with AVX2, which work
// eight samples at a time; the loader picks the one the machine can run. Both
// do the same IEEE arithmetic in the same order (no fused multiply-adds), so
// they give the same bits. Elsewhere, and in sanitizer builds (whose runtime
// is not up yet when the loader makes that choice), there is one version.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(SPINDREL_ONE_VERSION_OF_LOOPS)
 #define SPINDREL_BUFFER_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define SPINDREL_BUFFER_LOOP
#endif

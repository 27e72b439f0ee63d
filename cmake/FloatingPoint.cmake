# How floating-point code is generated for everything that compiles the
# engine. The sound is IEEE arithmetic exactly as written: no fast-math, and no
# fused multiply-adds, which would round a vectorised loop differently from
# its scalar remainder. Floating-point exceptions are never looked at, so the
# compiler may work out both sides of a select; that is what lets the soft clip
# and the saturation run several samples at a time.
add_library(spindrel_float_flags INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(spindrel_float_flags INTERFACE -fno-trapping-math -ffp-contract=off)
endif()

# Sanitizer and fuzzer builds (clang). They instrument every target, JUCE
# included, so a sanitizer build folder compiles its own copy of the shared
# code; build only the test targets there.
#
#   SPINDREL_SANITIZE=address,undefined  the whole test suite under ASan + UBSan
#   SPINDREL_SANITIZE=thread             the threads test under TSan
#   SPINDREL_BUILD_FUZZERS=ON            the libFuzzer targets (with address,undefined)

set(SPINDREL_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(SPINDREL_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)

if(SPINDREL_SANITIZE OR SPINDREL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "Sanitizer and fuzzer builds need clang (CC=clang CXX=clang++)")
    endif()
    # The sanitizer runtimes are not up when the loader picks between the
    # versions of a multi-versioned loop, so these builds keep one version.
    add_compile_definitions(SPINDREL_ONE_VERSION_OF_LOOPS=1)
endif()

if(SPINDREL_SANITIZE)
    # Halt on the first report: a sanitizer finding must fail the test that hit it.
    add_compile_options(-fsanitize=${SPINDREL_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=${SPINDREL_SANITIZE})
endif()

if(SPINDREL_BUILD_FUZZERS)
    # Coverage for everything, so the fuzz targets can share this folder's
    # compile of the shared code with the sanitizer test run.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Our stand-in for a plug-in host: a play head, a driver that walks the
# processor through a host's call order, and block-wise rendering. Used by the
# tests, the render tool and the benchmarks.
add_library(SpindrelHost STATIC
    Host/HostPlayHead.h
    Host/HostDriver.h
    Host/PlainProcessor.h
    Host/HostDriver.cpp)
target_include_directories(SpindrelHost PUBLIC "${CMAKE_SOURCE_DIR}/Host")
target_link_libraries(SpindrelHost PUBLIC SpindrelShared)

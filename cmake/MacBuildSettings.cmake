# The macOS a Mac build is for: one universal executable for both Mac CPUs, running on the
# oldest macOS the manifest promises. Included before project(), which sets the toolchain up
# from these; each is a cache entry, so -D on the command line overrides it.
#
# A build counts as a Mac build when it is told so (-DCMAKE_SYSTEM_NAME=Darwin) or when it runs
# on a Mac without a toolchain file; a toolchain file for a Mac (the zig check) brings its own.

include("${CMAKE_CURRENT_LIST_DIR}/MacMinimum.cmake")

if(CMAKE_SYSTEM_NAME STREQUAL "Darwin" OR
   (CMAKE_HOST_APPLE AND NOT DEFINED CMAKE_SYSTEM_NAME AND NOT CMAKE_TOOLCHAIN_FILE))
    set(CMAKE_OSX_ARCHITECTURES "arm64;x86_64" CACHE STRING "The Mac CPUs to build for")
    # As with CMake's own default, the environment's MACOSX_DEPLOYMENT_TARGET is honoured.
    if(DEFINED ENV{MACOSX_DEPLOYMENT_TARGET})
        set(CMAKE_OSX_DEPLOYMENT_TARGET "$ENV{MACOSX_DEPLOYMENT_TARGET}" CACHE STRING
            "The oldest macOS to run on")
    else()
        set(CMAKE_OSX_DEPLOYMENT_TARGET "${CORVANE_MACOS_MINIMUM}" CACHE STRING
            "The oldest macOS to run on")
    endif()
endif()

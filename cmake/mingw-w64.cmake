# Cross-builds Windows x86-64 executables with MinGW-w64 (posix threads), linked statically so
# that no DLL needs to sit beside them. The tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# Named with its Debian package when missing: CMake's own message names only the compiler.
find_program(CORVANE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT CORVANE_MINGW_CXX)
    message(FATAL_ERROR "x86_64-w64-mingw32-g++-posix not found: install the Debian package "
                        "g++-mingw-w64-x86-64-posix (apt-get install -y "
                        "g++-mingw-w64-x86-64-posix), or run scripts/release.sh as root.")
endif()

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Only the cross compiler's own files: Linux's headers and libraries must never be found.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian installs wine64 outside the search path.
find_program(CORVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(CORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-start.sh;${CORVANE_WINE}")
endif()

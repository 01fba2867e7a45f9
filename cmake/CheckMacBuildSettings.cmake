# Checks that a Mac configuration asks for one universal executable (arm64 and x86_64) for the
# manifest's oldest macOS, that the command line and the environment can change that, and that
# other configurations are left alone. No Mac is needed: cmake/MacBuildSettings.cmake is run
# for each case in a script process of its own, told what a configure would know before
# project(). Run with cmake -P:  -DSOURCE_DIR=<the project>

cmake_minimum_required(VERSION 3.22)

set(module "${CMAKE_CURRENT_LIST_DIR}/MacBuildSettings.cmake")

# In a case's own process: the settings as project() would find them.
if(CORVANE_PROBE)
    include("${module}")
    list(JOIN CMAKE_OSX_ARCHITECTURES "," architectures)
    message("[${architectures}] [${CMAKE_OSX_DEPLOYMENT_TARGET}]")
    return()
endif()

if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "CheckMacBuildSettings: SOURCE_DIR is not set.")
endif()

# project() reads the settings, so they must come before it.
file(READ "${SOURCE_DIR}/CMakeLists.txt" lists)
string(FIND "${lists}" "\ninclude(cmake/MacBuildSettings.cmake)" included)
string(FIND "${lists}" "\nproject(" project)
if(included EQUAL -1 OR project EQUAL -1 OR included GREATER project)
    message(FATAL_ERROR "CMakeLists.txt does not include cmake/MacBuildSettings.cmake "
                        "before project().")
endif()

# Each case: its name, the definitions and environment it starts with (space-separated), and
# the CPUs (comma-separated) and version it must end with.
set(cases
    "a Mac configuration|-DCMAKE_SYSTEM_NAME=Darwin||[arm64,x86_64] [10.15]"
    "on a Mac without a toolchain file|-DCMAKE_HOST_APPLE=1||[arm64,x86_64] [10.15]"
    "CPUs and version from the command line|-DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_OSX_ARCHITECTURES=arm64 -DCMAKE_OSX_DEPLOYMENT_TARGET=11.0||[arm64] [11.0]"
    "version from the environment|-DCMAKE_SYSTEM_NAME=Darwin|MACOSX_DEPLOYMENT_TARGET=12.0|[arm64,x86_64] [12.0]"
    "a Linux configuration|-DCMAKE_SYSTEM_NAME=Linux||[] []"
    "on Linux without a toolchain file|||[] []"
    "on a Mac with a toolchain file|-DCMAKE_HOST_APPLE=1 -DCMAKE_TOOLCHAIN_FILE=other.cmake||[] []"
)
set(failures 0)
foreach(case IN LISTS cases)
    string(REGEX REPLACE "\\|.*" "" name "${case}")
    string(REGEX REPLACE "^[^|]*\\|([^|]*)\\|.*" "\\1" definitions "${case}")
    string(REGEX REPLACE "^[^|]*\\|[^|]*\\|([^|]*)\\|.*" "\\1" environment "${case}")
    string(REGEX REPLACE ".*\\|" "" expected "${case}")
    separate_arguments(definitions UNIX_COMMAND "${definitions}")
    separate_arguments(environment UNIX_COMMAND "${environment}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env --unset=MACOSX_DEPLOYMENT_TARGET ${environment}
                "${CMAKE_COMMAND}" ${definitions} -DCORVANE_PROBE=1 -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE result ERROR_VARIABLE settings)
    string(STRIP "${settings}" settings)
    if(NOT result EQUAL 0 OR NOT settings STREQUAL expected)
        message(SEND_ERROR "${name}: ${settings} (status ${result}), not ${expected}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "The Mac build settings are not as they should be (above).")
endif()
list(LENGTH cases count)
message(STATUS "Mac build settings: ${count} configurations ask for what they should.")

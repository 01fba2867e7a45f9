# Checks every project source of a macOS build against the manifest's minimum macOS version:
# clang-14 compiles each one again (syntax only) for that version over the cross compiler's
# macOS headers, where an API newer than the minimum is an error. Run with cmake -P:
#   -DBUILD_DIR=<a macOS x86_64 build>  -DSOURCE_DIR=<the project>  -DZIG_LIB=<zig's lib folder>
#   -DCLANG=clang++-14  -DJOBS=<parallel compiles>
# The results are kept in BUILD_DIR/availability, so an unchanged source is not checked again.

cmake_minimum_required(VERSION 3.22)

foreach(variable BUILD_DIR SOURCE_DIR ZIG_LIB CLANG JOBS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckMacAvailability: ${variable} is not set.")
    endif()
endforeach()

# The minimum version the manifest promises.
file(READ "${BUILD_DIR}/com.corvane.remote.sdPlugin/manifest.json" manifest)
string(JSON platformCount LENGTH "${manifest}" OS)
math(EXPR last "${platformCount} - 1")
set(minimum "")
foreach(index RANGE ${last})
    string(JSON platform GET "${manifest}" OS ${index} Platform)
    if(platform STREQUAL "mac")
        string(JSON minimum GET "${manifest}" OS ${index} MinimumVersion)
    endif()
endforeach()
if(NOT minimum MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "The manifest names no macOS minimum version (\"${minimum}\").")
endif()

# The system library's annotations stay on (zig turns them off for its own static libc++).
set(libc "${ZIG_LIB}/libc/include")
set(flags "-target x86_64-apple-macos${minimum} -nostdlibinc -nostdinc++ \
-isystem ${ZIG_LIB}/libcxx/include -isystem ${ZIG_LIB}/libcxxabi/include \
-isystem ${libc}/x86_64-macos.11-none -isystem ${libc}/any-macos.11-any \
-isystem ${libc}/any-macos-any -D_LIBCPP_ABI_VERSION=1 -D_LIBCPP_ABI_NAMESPACE=__1 \
-Werror=unguarded-availability -Werror=unguarded-availability-new -fsyntax-only")

set(output "${BUILD_DIR}/availability")
file(MAKE_DIRECTORY "${output}")

# The check must be able to fail: a call that needs macOS 13.3 is refused.
file(WRITE "${output}/too-new.cpp"
     "#include <charconv>\nint main() {\n    char text[32];\n"
     "    return std::to_chars(text, text + sizeof(text), 1.5).ptr == text;\n}\n")
separate_arguments(probe UNIX_COMMAND "${CLANG} ${flags} -std=c++17 ${output}/too-new.cpp")
execute_process(COMMAND ${probe} RESULT_VARIABLE probeResult OUTPUT_QUIET
                ERROR_VARIABLE probeErrors)
if(probeResult EQUAL 0 OR NOT probeErrors MATCHES "unavailable|only available")
    message(FATAL_ERROR "The availability check accepts a call that needs macOS 13.3 "
                        "under a minimum of ${minimum}: the check is not working.\n${probeErrors}")
endif()

# One make rule per source, with the headers it read and the rules themselves as prerequisites.
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(makefile "all:\n")
set(stamps "")
foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    string(JSON directory GET "${commands}" ${index} directory)
    string(JSON command GET "${commands}" ${index} command)
    string(FIND "${file}" "${SOURCE_DIR}/" inside)
    if(NOT inside EQUAL 0)
        continue()  # GoogleTest's own sources
    endif()
    if(NOT command MATCHES " -o ([^ ]+) ")
        message(FATAL_ERROR "No object file in: ${command}")
    endif()
    set(stamp "${output}/${CMAKE_MATCH_1}.checked")
    string(FIND "${command}" " " compilerEnd)
    string(SUBSTRING "${command}" ${compilerEnd} -1 command)
    set(command "${CLANG} ${flags}${command}")
    string(REGEX REPLACE " -o [^ ]+ " " " command "${command}")
    string(REPLACE " -c " " " command "${command}")
    string(REPLACE "$" "$$" command "${command}")
    get_filename_component(stampFolder "${stamp}" DIRECTORY)
    string(APPEND makefile
        "${stamp}: ${file} ${output}/Makefile\n"
        "\t@mkdir -p ${stampFolder} && cd ${directory} && "
        "${command} -MD -MF ${stamp}.d -MT ${stamp} && touch ${stamp}\n"
        "-include ${stamp}.d\n")
    list(APPEND stamps "${stamp}")
endforeach()
list(JOIN stamps " " stampList)
string(REPLACE "all:\n" "all: ${stampList}\n" makefile "${makefile}")
# Rewritten only when it changes: a changed command (or minimum) checks its sources again.
set(previous "")
if(EXISTS "${output}/Makefile")
    file(READ "${output}/Makefile" previous)
endif()
if(NOT previous STREQUAL makefile)
    file(WRITE "${output}/Makefile" "${makefile}")
endif()

list(LENGTH stamps checked)
# clang's allocations on transparent huge pages where the system offers them on request: a third
# of the page faults, and a fifth less time per source.
if(DEFINED ENV{GLIBC_TUNABLES})
    set(ENV{GLIBC_TUNABLES} "$ENV{GLIBC_TUNABLES}:glibc.malloc.hugetlb=1")
else()
    set(ENV{GLIBC_TUNABLES} "glibc.malloc.hugetlb=1")
endif()
execute_process(COMMAND make -s -k -j ${JOBS} -f "${output}/Makefile" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "A source uses an API that macOS ${minimum} lacks (above).")
endif()
message(STATUS "${checked} sources use nothing that macOS ${minimum} lacks.")

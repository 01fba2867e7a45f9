# Copies an executable without its debug information and symbols, and keeps them in a debug file
# beside it that debuggers find through the copy's debug link. Run with cmake -P:
#   -DOBJCOPY=<the objcopy of the executable's platform>  -DEXECUTABLE=<as linked>
#   -DSTRIPPED=<the copy to ship>  -DDEBUG_FILE=<the debug information>

cmake_minimum_required(VERSION 3.22)

foreach(variable OBJCOPY EXECUTABLE STRIPPED DEBUG_FILE)
    if(NOT ${variable})
        message(FATAL_ERROR "SplitDebugInfo.cmake needs -D${variable}=...")
    endif()
endforeach()

# Runs objcopy with the arguments given; stops with its message when it fails.
function(_corvane_objcopy)
    execute_process(COMMAND "${OBJCOPY}" ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        file(REMOVE "${STRIPPED}.partial")
        message(FATAL_ERROR "${OBJCOPY} failed on ${EXECUTABLE}: ${error}")
    endif()
endfunction()

# The copy is written under a temporary name and renamed once whole: a failed run leaves no
# executable that looks finished.
_corvane_objcopy(--only-keep-debug "${EXECUTABLE}" "${DEBUG_FILE}")
_corvane_objcopy(--strip-all "--add-gnu-debuglink=${DEBUG_FILE}" "${EXECUTABLE}"
                 "${STRIPPED}.partial")
file(RENAME "${STRIPPED}.partial" "${STRIPPED}")

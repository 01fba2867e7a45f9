# Signs the macOS executable of a package with Apple's codesign and checks the signature. A Mac
# refuses a downloaded executable that is not signed with a Developer ID and notarized, and on
# Apple silicon it runs no unsigned code at all (docs/PLATFORMS.md).
#   CORVANE_SIGN_IDENTITY (environment) unset or empty: ad hoc, good on the Mac that built it;
#   a Developer ID certificate's name: that identity, with the hardened runtime and a secure
#   time stamp, as notarization requires.
# Where codesign is missing (anywhere but a Mac) the executable stays as it was built.

function(corvane_sign_mac_executable file)
    # Named as in the package: it is signed where it is assembled, before it takes its place.
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(folder "${folder}" NAME)
    get_filename_component(name "${file}" NAME)
    set(shown "${folder}/${name}")
    find_program(CORVANE_CODESIGN codesign)
    if(NOT CORVANE_CODESIGN)
        message(STATUS "codesign not found: skipped signing ${shown} (sign it on a Mac)")
        return()
    endif()
    set(identity "$ENV{CORVANE_SIGN_IDENTITY}")
    if(identity STREQUAL "")
        set(arguments --sign -)
        set(how "ad hoc")
    else()
        set(arguments --sign "${identity}" --options runtime --timestamp)
        set(how "as ${identity}, hardened runtime")
    endif()
    # Run without a shell: the identity is one argument, whatever it holds.
    execute_process(COMMAND "${CORVANE_CODESIGN}" --force ${arguments} "${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "codesign could not sign ${shown} (above).")
    endif()
    execute_process(COMMAND "${CORVANE_CODESIGN}" --verify --strict --verbose=2 "${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The signature of ${shown} does not verify (above).")
    endif()
    message(STATUS "${shown}: signed ${how}, signature verified")
endfunction()

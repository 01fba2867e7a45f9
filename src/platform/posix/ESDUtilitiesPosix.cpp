/*
 * Gives the slash as the sole path delimiter; a backslash stays part of a name.
 */
#include "Common/ESDUtilities.h"

std::string_view ESDUtilities::PathDelimiters() {
    return "/";
}

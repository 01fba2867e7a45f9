#include "platform/ESDUtilitiesPlatform.h"

std::string_view ESDUtilitiesPlatform::PathDelimiters() {
    return "/";
}

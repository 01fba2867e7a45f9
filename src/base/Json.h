#pragma once

#include <nlohmann/json.hpp>

/// The JSON library's value, under the name every layer and plugin code use.
using json = nlohmann::json;

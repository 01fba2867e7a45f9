/*
 * Reads a command line two arguments at a time and hands each value to the option of that name,
 * stopping at the first refusal. Count and Text make such takers.
 */
#include "devkit/NamedOptions.h"

#include <limits>
#include <optional>
#include <utility>

#include "devkit/StrictNumber.h"

bool NamedOptions::Parse(int argc, char* argv[], const std::vector<Option>& options) {
    // The program's name and whole pairs make an odd count: two pairs give 5.
    if (argc % 2 != 1) {
        return false;
    }
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view name = argv[index];
        bool taken = false;
        for (const Option& option : options) {
            if (option.name == name) {
                taken = option.take(argv[index + 1]);
                break;
            }
        }
        if (!taken) {
            return false;
        }
    }
    return true;
}

NamedOptions::Take NamedOptions::Count(unsigned least, std::function<void(unsigned)> store) {
    return [least, store = std::move(store)](const char* value) {
        // Capped at the largest int, so a stored count also fits an int.
        constexpr unsigned kMost = std::numeric_limits<int>::max();
        const std::optional<unsigned> count = StrictNumber::Parse(value, least, kMost);
        if (count) {
            store(*count);
        }
        return count.has_value();
    };
}

NamedOptions::Take NamedOptions::Text(std::string& target) {
    // Held by reference: the target must outlive the taker.
    return [&target](const char* value) {
        target = value;
        return true;
    };
}

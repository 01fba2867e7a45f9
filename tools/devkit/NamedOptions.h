#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// A command line of `--name value` pairs, read against a table of the names a program takes.
class NamedOptions {
public:
    /// Takes an option's value; false when it is not a value the option takes.
    using Take = std::function<bool(const char* value)>;

    /// One name a program takes, and what takes its value.
    struct Option {
        std::string_view name;
        Take take;
    };

    /// Whether every argument after the program's name is a pair whose name is in `options`
    /// and whose value its option took; values are taken in order until the first that is not.
    static bool Parse(int argc, char* argv[], const std::vector<Option>& options);

    /// Takes a whole number from `least` to the largest int, handed to `store`.
    static Take Count(unsigned least, std::function<void(unsigned)> store);

    /// Takes any text into `target`.
    static Take Text(std::string& target);
};

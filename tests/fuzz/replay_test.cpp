#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Runs a fuzz target, without libFuzzer, over its seed corpus and its kept regression cases, so
// that every build (the sanitizer build too) checks them.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzReplay, EveryKeptInputRunsClean) {
    std::size_t replayed = 0;
    for (const char* directory : {CORVANE_FUZZ_CORPUS, CORVANE_FUZZ_REGRESSIONS}) {
        if (!std::filesystem::is_directory(directory)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string input((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                             input.size()),
                      0);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0U) << "no inputs in " << CORVANE_FUZZ_CORPUS;
}

}  // namespace

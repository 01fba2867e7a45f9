#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/FileContent.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ReplayFolders.h"

// Runs a fuzz target, without libFuzzer, over its seed corpus and its kept regression cases, so
// that every build (the sanitizer build too) checks them.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A broken property fails the test that runs the input, whose trace names the input's file.
void FuzzPropertyBroken(const char* property) {
    ADD_FAILURE() << "fuzz property does not hold: " << property;
}

namespace {

TEST(FuzzReplay, EveryKeptInputRunsClean) {
    std::size_t replayed = 0;
    for (const char* directory : {kFuzzCorpus, kFuzzRegressions}) {
        if (!std::filesystem::is_directory(directory)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            SCOPED_TRACE(entry.path().string());
            const auto input = FileContent::Read(entry.path().string());
            ASSERT_TRUE(input) << "cannot read " << entry.path();
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input->data()),
                                   input->size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0U) << "no inputs in " << kFuzzCorpus;
}

TEST(FuzzReplay, ABrokenPropertyFailsTheTestWithItsName) {
    EXPECT_NONFATAL_FAILURE(FuzzCheck(false, "the example property"),
                            "fuzz property does not hold: the example property");
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Common/ShownKeys.h"

namespace {

std::size_t ContextBytes(const ShownKeys& keys) {
    std::size_t bytes = 0;
    for (const std::string& context : keys.Contexts()) {
        bytes += context.size();
    }
    return bytes;
}

// A host that shows ever new keys and never hides one: the keys remembered stay within both
// bounds, and the first key not remembered is the only one that says so.
TEST(ShownKeys, KeysBeyondTheBoundAreNotRememberedAndSaySoOnce) {
    const struct {
        const char* name;
        std::size_t contextLength;
        std::size_t remembered;  // what the bound leaves
    } cases[] = {
        {"usual contexts", 32, 1024},
        {"contexts of 1 KB", 1000, 65},
        {"contexts larger than the bound of their bytes", 70000, 0},
    };
    for (const auto& flood : cases) {
        SCOPED_TRACE(flood.name);
        ShownKeys keys;
        int told = 0;
        for (int key = 0; key < 20000; ++key) {
            std::string context = std::to_string(key);
            context.resize(flood.contextLength, 'k');
            told += keys.Show(context) ? 1 : 0;
            ASSERT_LE(keys.Contexts().size(), 1024U);
            ASSERT_LE(ContextBytes(keys), 65536U);
        }
        EXPECT_EQ(keys.Contexts().size(), flood.remembered);
        EXPECT_EQ(told, 1);
    }
}

TEST(ShownKeys, AnEpisodeEndsOnceHalfTheKeysAreHidden) {
    ShownKeys keys;
    for (int key = 0; key < 1024; ++key) {
        ASSERT_FALSE(keys.Show("key-" + std::to_string(key)));
    }
    EXPECT_FALSE(keys.Show("key-0")) << "a key shown again is no excess";
    EXPECT_TRUE(keys.Show("one more"));
    EXPECT_FALSE(keys.Show("another"));
    EXPECT_EQ(keys.Contexts().count("one more"), 0U);
    // Room for one again, but the episode goes on: the host is still at the edge of the bound.
    keys.Hide("key-0");
    keys.Hide("not shown");
    EXPECT_FALSE(keys.Show("key-0"));
    EXPECT_EQ(keys.Contexts().count("key-0"), 1U);
    EXPECT_FALSE(keys.Show("yet another"));
    for (int key = 0; key < 512; ++key) {
        keys.Hide("key-" + std::to_string(key));
    }
    EXPECT_EQ(keys.Contexts().size(), 512U);
    for (int key = 0; key < 512; ++key) {
        ASSERT_FALSE(keys.Show("new-" + std::to_string(key)));
    }
    EXPECT_TRUE(keys.Show("beyond again"));
}

}  // namespace

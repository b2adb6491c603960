#include <gtest/gtest.h>

#include "foundation/hash.h"

// The identifier hash's values are baked into data: pin the known vectors.
TEST(HashI, KnownVectors)
{
    EXPECT_EQ(Util::HashI(""), 0u);
    EXPECT_EQ(Util::HashI("a"), 97u);
    EXPECT_EQ(Util::HashI("abc"), 0x3025F862u);
    EXPECT_EQ(Util::HashI("ABC"), 0x3025F862u);
    EXPECT_EQ(Util::HashI("idle"), 0x46F5C7B4u);
    EXPECT_EQ(Util::HashI("IDLE"), 0x46F5C7B4u);
    EXPECT_EQ(Util::HashI("\xC3\xA9"), 0xFFC2F0A6u);
    static_assert(Util::StaticInitHash("abc") == 0x3025F862u);
}

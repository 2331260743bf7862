#include "allowed_count.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Spelled out here, not taken from the code under test.
bool only_allowed_digits(std::int64_t x) { return std::to_string(x).find_first_of("2457") == std::string::npos; }

TEST(AllowedCount, MatchesPlainEnumeration)
{
    std::int32_t enumerated = 0;  // allowed numbers below k
    for (std::int32_t k = -5; k <= 200000; ++k) {
        ASSERT_EQ(vak::allowed_below(k), enumerated) << "k = " << k;
        if (k >= 0 && only_allowed_digits(k)) ++enumerated;
    }
}

TEST(AllowedCount, LargeBounds)
{
    EXPECT_EQ(vak::allowed_below(2147483646), 20155392);
    EXPECT_EQ(vak::allowed_below(2147483647), 20155392);
    EXPECT_EQ(vak::allowed_below(INT32_MIN), 0);
    // Around bounds made of allowed digits only, and of one forbidden digit.
    EXPECT_EQ(vak::allowed_below(1999999999) + 1, vak::allowed_below(2000000000));
    EXPECT_EQ(vak::allowed_below(1000000000), 10077696);  // the numbers of up to nine digits: 6 to the power 9
}

}  // namespace

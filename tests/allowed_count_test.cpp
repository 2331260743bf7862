#include "allowed_count.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

bool only_allowed_digits(std::int64_t x)
{
    for (; x > 0; x /= 10)
        if (!vak::is_allowed_digit(static_cast<int>(x % 10))) return false;
    return true;
}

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
    // Just below and at a bound made of allowed digits only.
    EXPECT_EQ(vak::allowed_below(1999999999) + 1, vak::allowed_below(2000000000));
}

}  // namespace

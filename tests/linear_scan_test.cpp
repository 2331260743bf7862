// The linear scorers against the literal editions: worked examples with their
// known answers, seeded random arrangements of every shape that makes runs
// long or short, and the largest inputs; and the literal editions' rotation
// steps, pinned move by move.
#include "linear_scan.hpp"
#include "literal_editions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using literal::Slots;
using tavoli::Best;

// Slot 0 (holding 0) and the values at positions 1 to n; for a count below 1
// only slot 0.
Slots slots_of(std::initializer_list<int> values)
{
    Slots a{0};
    for (int v : values) a.push_back(static_cast<std::int16_t>(v));
    return a;
}

std::int16_t count_of(const Slots& a) { return static_cast<std::int16_t>(a.size() - 1); }

Best linear_split_halves_of(const Slots& a, std::int16_t n)
{
    const int h = n / 2;
    Slots x{0};
    Slots y{0};
    for (int i = 1; i <= h; ++i) x.push_back(a[i]);
    for (int i = 1; i <= h; ++i) y.push_back(a[h + i]);
    return tavoli::linear_split_halves(x, y);
}

struct Edition {
    std::string name;
    std::int16_t largest;
    std::function<Best(const Slots&, std::int16_t)> linear;
    std::function<Best(const Slots&, std::int16_t)> literal;
};

const std::vector<Edition>& editions()
{
    static const std::vector<Edition> all = {
        {"tavoli_c to tavoli_h", 1000,
         [](const Slots& a, std::int16_t n) { return tavoli::linear_rotation_scan(a, n, false); },
         [](const Slots& a, std::int16_t n) { return literal::rotation_scan(a, n, false); }},
        {"tavoli_i", 1000, [](const Slots& a, std::int16_t n) { return tavoli::linear_rotation_scan(a, n, true); },
         [](const Slots& a, std::int16_t n) { return literal::rotation_scan(a, n, true); }},
        {"tavoli_k", 1001, [](const Slots& a, std::int16_t n) { return tavoli::linear_rotation_scan(a, n, false); },
         [](const Slots& a, std::int16_t n) { return literal::rotation_scan(a, n, false); }},
        {"tavoli_a", 1000, [](const Slots& a, std::int16_t n) { return tavoli::linear_two_passes(a, n); },
         [](const Slots& a, std::int16_t n) { return literal::two_passes(a, n); }},
        {"tavoli_b", 1001, linear_split_halves_of,
         [](const Slots& a, std::int16_t n) { return literal::split_halves(a, n); }},
        {"tavoli_j", 1019, [](const Slots& a, std::int16_t n) { return tavoli::linear_whole_halves(a, n); },
         [](const Slots& a, std::int16_t n) { return literal::whole_halves(a, n); }},
    };
    return all;
}

const Edition& edition(const std::string& name)
{
    const auto& all = editions();
    return *std::find_if(all.begin(), all.end(), [&](const Edition& e) { return e.name == name; });
}

// ---------------------------------------------------------------- worked examples

struct Example {
    Slots a;
    Best expected;  // {best, best_rot}
};

// Both scorers give the known answer; a count of 0 stands for every count
// that scores nothing (0, 1, negative).
void expect_examples(const Edition& e, const std::vector<Example>& table)
{
    for (const auto& [a, expected] : table) {
        const std::int16_t n = count_of(a);
        SCOPED_TRACE(e.name + " on " + testing::PrintToString(a));
        EXPECT_EQ(e.literal(a, n), expected);
        EXPECT_EQ(e.linear(a, n), expected);
    }
    for (const std::int16_t n : {-3, -1, 0, 1}) {
        const Slots a = slots_of({7, 9});
        EXPECT_EQ(e.literal(a, n), Best{}) << e.name << " n=" << n;
        EXPECT_EQ(e.linear(a, n), Best{}) << e.name << " n=" << n;
    }
}

TEST(LinearScan, FamilyWorkedExamples)
{
    // Slot 0 holds 0, so 4; 5 5 5 5 gives tavoli_i rise_mid = 1 + (5 > 0).
    expect_examples(edition("tavoli_c to tavoli_h"), {
        {slots_of({1, 5, 3, 6, 9, 2}), {7, 1}},  // scan 3 crosses the middle seam at rotation 1
        {slots_of({3, 2, 6, 5, 8, 4}), {5, 1}},  // 5 again at rotation 2; the first stays
        {slots_of({2, 1, 8, 5, 9, 4, 4, 8}), {6, 3}},
        {slots_of({2, 1, 3, 4}), {5, 0}},
        {slots_of({1, 2, 3, 4}), {4, 0}},
        {slots_of({1, 2, 3, 4, 5, 6, 7, 8}), {6, 0}},
        {slots_of({1, 2, 3, 4, 5}), {5, 0}},  // odd: the step loses a value
        {slots_of({1, 2, 3, 4, 5, 6, 7}), {6, 0}},
        {slots_of({1, 5}), {3, 0}},
        {slots_of({5, 5, 5, 5}), {2, 0}},
    });
    expect_examples(edition("tavoli_i"), {
        {slots_of({1, 5, 3, 6, 9, 2}), {7, 1}},
        {slots_of({3, 2, 6, 5, 8, 4}), {6, 1}},
        {slots_of({2, 1, 8, 5, 9, 4, 4, 8}), {8, 2}},
        {slots_of({2, 1, 3, 4}), {5, 0}},
        {slots_of({1, 2, 3, 4}), {4, 0}},
        {slots_of({1, 2, 3, 4, 5, 6, 7, 8}), {6, 0}},
        {slots_of({1, 2, 3, 4, 5}), {5, 0}},
        {slots_of({1, 2, 3, 4, 5, 6, 7}), {6, 0}},
        {slots_of({1, 5}), {3, 0}},
        {slots_of({5, 5, 5, 5}), {3, 0}},
    });
    expect_examples(edition("tavoli_k"), {
        {slots_of({3, 1, 2, 1, 3, 2}), {6, 1}},
        {slots_of({4, 5, 6, 1, 2, 3}), {5, 0}},
        {slots_of({5, 1, 2, 3, 4, 9, 8, 7, 6, 10}), {11, 1}},
        {slots_of({5, 1}), {3, 0}},   // rise_mid = 2 because 5 > slot 0
        {slots_of({-5, 1}), {3, 0}},  // rise_mid = 1, rise_end = 2
        {slots_of({1, 3, 2}), {4, 0}},
        {slots_of({1, 2, 0, 0}), {4, 0}},  // rise_mid = 3: 2 > 1 > slot 0
        {slots_of({9, 8, 7, 6}), {4, 1}},
    });
}

TEST(LinearScan, SeparateEditionsWorkedExamples)
{
    expect_examples(edition("tavoli_a"), {
        {slots_of({1, 2, 3}), {0, 0}},  // h = 1: nothing is scored
        {slots_of({5, 5, 5, 5}), {2, 1}},
        {slots_of({1, 2, 3, 4}), {3, 1}},  // a tie between the passes goes to the second
        {slots_of({1, 2, 2, 1}), {4, 1}},
        {slots_of({1, 2, 2, 1, 9}), {4, 1}},  // position 5 takes no part
        {slots_of({1, 2, 1, 1, 1, 1}), {3, 2}},
        {slots_of({1, 5, 3, 6, 9, 2}), {5, 1}},
        {slots_of({3, 1, 2, 1, 3, 2}), {6, 1}},
        {slots_of({1, 2, 3, 4, 5, 6, 7, 8}), {5, 3}},  // the input arrangement is never scored
    });
    // tavoli_b's best_rot is its step counter, one more than the rotation it writes.
    expect_examples(edition("tavoli_b"), {
        {slots_of({1, 5}), {2, 1}},
        {slots_of({1, 2, 3}), {2, 1}},  // the third value is never read
        {slots_of({5, 5, 5, 5}), {2, 1}},
        {slots_of({1, 2, 3, 4}), {3, 1}},
        {slots_of({1, 2, 3, 4, 5}), {3, 1}},
        {slots_of({1, 5, 3, 6, 9, 2}), {6, 2}},
        {slots_of({3, 1, 2, 1, 3, 2}), {5, 2}},
        {slots_of({1, 2, 3, 4, 5, 6, 7, 8}), {5, 1}},
    });
    expect_examples(edition("tavoli_j"), {
        {slots_of({1, 5}), {2, 0}},
        {slots_of({1, 2, 3}), {3, 0}},  // the second half (2 3): rise_end = 2
        {slots_of({5, 5, 5, 5}), {2, 0}},
        {slots_of({1, 2, 3, 4}), {3, 0}},
        {slots_of({1, 2, 3, 4, 5}), {4, 0}},
        {slots_of({1, 5, 3, 6, 9, 2}), {6, 1}},
        {slots_of({3, 1, 2, 1, 3, 2}), {5, 1}},
        {slots_of({1, 2, 3, 4, 5, 6, 7, 8}), {5, 0}},
    });
}

TEST(LiteralEditions, RotationStepsMoveByMove)
{
    struct Step {
        Slots before;
        std::vector<Slots> after;  // after one step, two steps, ...
        void (*step)(Slots&, std::int16_t);
    };
    const std::vector<Step> table = {
        {slots_of({1, 2, 3, 4, 5}), {slots_of({2, 1, 5, 4, 4}), slots_of({1, 2, 4, 4, 4})}, literal::family_rotation_step},
        {slots_of({1, 2, 3}), {slots_of({1, 3, 3})}, literal::family_rotation_step},
        {slots_of({1, 2, 3, 4, 5, 6}), {slots_of({2, 3, 1, 6, 4, 5})}, literal::family_rotation_step},
        {slots_of({1, 2, 3, 4, 5}), {slots_of({2, 1, 5, 3, 4})}, literal::whole_halves_step},
    };
    for (const auto& [before, after, step] : table) {
        Slots a = before;
        for (const Slots& expected : after) {
            step(a, count_of(a));
            EXPECT_EQ(a, expected) << testing::PrintToString(before);
        }
    }
}

// ---------------------------------------------------------------- random arrangements

// How the values of one half are laid out.
enum class HalfShape { small_range, rising, falling, turned_rising, turned_falling, nearly_rising, constant, full_range };
constexpr int half_shapes = 8;

struct Generator {
    std::mt19937 rng;

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // m values starting at `start` when the shape has a start.
    std::vector<std::int16_t> half(HalfShape shape, int m, int start)
    {
        std::vector<std::int16_t> v(static_cast<std::size_t>(m));
        int value = start;
        for (auto& x : v) {
            switch (shape) {
            case HalfShape::small_range: x = static_cast<std::int16_t>(uniform(-1, 2)); break;
            case HalfShape::rising:
            case HalfShape::turned_rising: x = static_cast<std::int16_t>(value); value += uniform(1, 2); break;
            case HalfShape::falling:
            case HalfShape::turned_falling: x = static_cast<std::int16_t>(value); value -= uniform(1, 2); break;
            case HalfShape::nearly_rising: x = static_cast<std::int16_t>(value); value += uniform(0, 1) + (uniform(0, 9) == 0 ? -3 : 0); break;
            case HalfShape::constant: x = static_cast<std::int16_t>(start); break;
            case HalfShape::full_range: x = static_cast<std::int16_t>(uniform(-32768, 32767)); break;
            }
        }
        if ((shape == HalfShape::turned_rising || shape == HalfShape::turned_falling) && m > 1)
            std::rotate(v.begin(), v.begin() + uniform(1, m - 1), v.end());
        return v;
    }

    // An arrangement of n values (slot 0 only for n < 1): each half its own
    // shape, sometimes starting below 0 (scan 1's step against slot 0) and
    // sometimes with the second half starting above the first half's last
    // value (scan 3's pair across the middle seam).
    Slots arrangement(int n)
    {
        Slots a{0};
        if (n < 1) return a;
        const int h = n / 2;
        const auto first_shape = static_cast<HalfShape>(uniform(0, half_shapes - 1));
        const auto second_shape = static_cast<HalfShape>(uniform(0, half_shapes - 1));
        const int first_start = uniform(0, 2) == 0 ? uniform(-3, -1) : uniform(-2, 3);
        for (std::int16_t v : half(first_shape, h, first_start)) a.push_back(v);
        const int before_seam = h > 0 ? a[h] : 0;
        const int second_start = uniform(0, 1) == 0 ? before_seam + uniform(1, 2) : uniform(-2, 3);
        for (std::int16_t v : half(second_shape, n - h, second_start)) a.push_back(v);
        if (uniform(0, 7) == 0) a[1] = static_cast<std::int16_t>(uniform(0, 1) == 0 ? -1 : -32768);
        return a;
    }
};

void expect_same(const Edition& e, const Slots& a, std::int16_t n, const std::string& how)
{
    const Best literal_best = e.literal(a, n);
    const Best linear_best = e.linear(a, n);
    EXPECT_EQ(linear_best, literal_best) << e.name << ", n = " << n << ", " << how << ": " << testing::PrintToString(a);
}

TEST(LinearScan, MatchesLiteralOnEveryShortCount)
{
    for (const Edition& e : editions()) {
        Generator gen{std::mt19937(1234)};
        for (int n = -3; n <= 64; ++n)
            for (int round = 0; round < 60; ++round) {
                const Slots a = gen.arrangement(n);
                expect_same(e, a, static_cast<std::int16_t>(n), "round " + std::to_string(round));
            }
    }
}

TEST(LinearScan, MatchesLiteralUpToEachCapacity)
{
    for (const Edition& e : editions()) {
        Generator gen{std::mt19937(98765)};
        for (int round = 0; round < 300; ++round) {
            const int n = gen.uniform(65, e.largest);
            const Slots a = gen.arrangement(n);
            expect_same(e, a, static_cast<std::int16_t>(n), "round " + std::to_string(round));
        }
        for (int n = e.largest - 3; n <= e.largest; ++n)  // both parities at the top
            for (int round = 0; round < 6; ++round)
                expect_same(e, gen.arrangement(n), static_cast<std::int16_t>(n), "top round " + std::to_string(round));
    }
}

TEST(LinearScan, MatchesLiteralOnTheLargestInputs)
{
    for (const Edition& e : editions()) {
        const std::int16_t n = e.largest;
        Slots rising{0};
        Slots falling{0};
        Slots equal{0};
        for (int v = 1; v <= n; ++v) {
            rising.push_back(static_cast<std::int16_t>(v));
            falling.push_back(static_cast<std::int16_t>(n + 1 - v));
            equal.push_back(-7);
        }
        expect_same(e, rising, n, "rising");
        expect_same(e, falling, n, "falling");
        expect_same(e, equal, n, "all equal");
    }
}

}  // namespace

// The rotation-scan family pinned by what each member writes: every number,
// flag and edit of its row in catalog/programs.cmake shows in its answers on
// these inputs, so a change to a row fails here even though the program and
// the answer function follow the row alike.
//
// Where the pinned bytes come from: literal::rotation_scan (literal_editions.hpp)
// on each input's values gives the best rotation and score, counting runs
//   6: 3 2 6 5 8 4        rotation 1, score 5    counting tallies: 1, 6
//   8: 2 1 8 5 9 4 4 8    rotation 3, score 6                      2, 8
//   0                     rotation 0, score 0                      0, 0
//   1000: 1 to 1000       rotation 0, score 502                    0, 502
//   4: 9 010 1 2          rotation 1, score 5 (010 is 8 in the stream form;
//                         read as "%d" it is 10, which gives 0, 4)
// and each member's edits, as the README's table of the tavoli editions states
// them, were applied by hand. To change a member on purpose, change its row and
// write its new lines here the same way: never copy them from the program.
#include "answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

std::string rising(int from, int to)
{
    std::string values;
    for (int v = from; v <= to; ++v) values += std::to_string(v) + (v % 25 == 0 ? "\r\n" : " ");
    return values;
}

const std::array<std::string, 5> inputs = {
    "6\r\n3 2 6 5 8 4\r\n",
    "8\r\n2 1 8 5 9 4 4 8\r\n",
    "0",
    "1000\r\n" + rising(1, 1000),
    "4\r\n9 010 1 2\r\n",
};

struct Pinned {
    std::string_view member;
    std::array<std::string_view, 5> files;  // the answer file on each input, in order
    std::string_view standard_output;       // the same on every input
};

const std::array<Pinned, 7> pinned = {{
    {"tavoli_c", {"1\r\n5\r\n1\r\n", "3\r\n6\r\n3\r\n", "0\r\n0\r\n0\r\n", "0\r\n502\r\n0\r\n", "1\r\n5\r\n1\r\n"}, ""},
    {"tavoli_d", {"1\r\n5\r\n", "3\r\n6\r\n", "0\r\n0\r\n", "0\r\n502\r\n", "1\r\n5\r\n"}, "\r\n"},
    {"tavoli_e", {"2\r\n6\r\n", "4\r\n7\r\n", "1\r\n1\r\n", "1\r\n503\r\n", "2\r\n6\r\n"}, ""},
    {"tavoli_f", {"2\r\n5\r\n", "4\r\n6\r\n", "1\r\n0\r\n", "1\r\n502\r\n", "2\r\n5\r\n"}, ""},
    {"tavoli_g", {"1\r\n6\r\n", "3\r\n7\r\n", "0\r\n1\r\n", "0\r\n503\r\n", "1\r\n6\r\n"}, ""},
    {"tavoli_h", {"1\r\n5\r\n", "3\r\n6\r\n", "0\r\n0\r\n", "0\r\n502\r\n", "1\r\n5\r\n"}, ""},
    {"tavoli_i", {"1\r\n6\r\n", "2\r\n8\r\n", "0\r\n0\r\n", "0\r\n502\r\n", "1\r\n5\r\n"}, ""},
}};

TEST(FamilyRows, EachMemberWritesItsPinnedLines)
{
    for (const Pinned& member : pinned) {
        const catalog::Program row = catalog::program(member.member);
        ASSERT_TRUE(row.in_family) << member.member;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(std::string(member.member) + " on " + testing::PrintToString(inputs[i]));
            const textio::ProgramOutput output = output_of(row, inputs[i]);
            EXPECT_EQ(output.file, member.files[i]);
            EXPECT_EQ(output.standard_output, member.standard_output);
            EXPECT_EQ(output.standard_error, "");
            EXPECT_EQ(output.status, 0);
        }
    }
}

// 1000 values fit every member (above); 1001 fit none, and the refusal names the member.
TEST(FamilyRows, EachMemberRefusesMoreThanAThousandValues)
{
    for (const Pinned& member : pinned) {
        SCOPED_TRACE(std::string(member.member));
        const textio::ProgramOutput output = output_of(catalog::program(member.member), "1001\r\n" + rising(1, 1001));
        EXPECT_EQ(output.file, "");
        EXPECT_EQ(output.standard_output, "");
        EXPECT_EQ(output.standard_error, std::string(member.member) + ": cannot take 1001 values: at most 1000 fit\n");
        EXPECT_EQ(output.status, 1);
    }
}

// A member added to the table, or a row moved into the family, is pinned here too.
TEST(FamilyRows, EveryMemberOfTheTableIsPinned)
{
    for (const catalog::Program& row : catalog::programs) {
        if (!row.in_family) continue;
        const bool found = std::any_of(pinned.begin(), pinned.end(), [&](const Pinned& p) { return p.member == row.name; });
        EXPECT_TRUE(found) << row.name << " is in the family but has no pinned lines";
    }
}

}  // namespace

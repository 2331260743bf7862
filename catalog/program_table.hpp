// The facts of every program, from the one table in programs.cmake: the
// programs take their own row at compile time, and the tests, the benchmark
// and the editions command take them all.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace catalog {

enum class Task { vak, tavoli };
enum class Reader { stream, formatted, token };
// What the rotation-scan family writes after its second line.
enum class ThirdLine { none, best_rot_again, stdout_line_end };
// How a rotation scan counts: the run from the seam, or every pair that holds.
enum class Counting { run, tallies };

struct Program {
    std::string_view name;
    Task task;
    std::int16_t largest;  // the largest count a tavoli program takes; 0 for vak
    Reader reader;
    bool in_family;        // one of the rotation-scan family, tavoli_c to tavoli_i
    ThirdLine third;
    std::int16_t added_to_best_rot;
    std::int16_t added_to_best;
    Counting counting;
};

// The rows, generated from programs.cmake.
inline constexpr auto programs = std::to_array<Program>({
#include "program_rows.inc"
});

constexpr std::string_view input_name(Task task) { return task == Task::vak ? "vak.in" : "tavoli.in"; }
constexpr std::string_view output_name(Task task) { return task == Task::vak ? "vak.out" : "tavoli.out"; }
constexpr std::string_view task_name(Task task) { return task == Task::vak ? "vak" : "tavoli"; }

// The row of a program by name; at compile time a name with no row does not compile.
constexpr Program program(std::string_view name)
{
    for (const Program& row : programs)
        if (row.name == name) return row;
    throw "no program of that name in programs.cmake";
}

}  // namespace catalog

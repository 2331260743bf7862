/*
 * Passes tavoli_b's answer and its task files to program_main, which yields the exit status.
 */
#include "tavoli_b.hpp"
#include "tavoli_task.hpp"
#include "program_main.hpp"

int main() { return textio::program_main(tavoli::files(EDITIONS_PROGRAM), tavoli_b::answer); }

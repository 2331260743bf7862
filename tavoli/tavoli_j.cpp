/*
 * Gives program_main tavoli_j's answer and its task files, and returns its result.
 */
#include "tavoli_j.hpp"
#include "tavoli_task.hpp"
#include "program_main.hpp"

int main() { return textio::program_main(tavoli::files(EDITIONS_PROGRAM), tavoli_j::answer); }

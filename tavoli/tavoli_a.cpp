/*
 * Hands tavoli_a's answer function to run_program, whose result becomes the exit status.
 */
#include "tavoli_a.hpp"
#include "tavoli_task.hpp"
#include "program_run.hpp"

int main() { return textio::run_program(tavoli::frame(EDITIONS_PROGRAM), tavoli_a::answer); }

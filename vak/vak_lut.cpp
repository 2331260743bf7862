/*
 * Pairs vak's frame with the table-driven answer; run_program's result becomes the exit status.
 */
#include "vak_lut.hpp"
#include "vak_task.hpp"
#include "program_run.hpp"

int main() { return textio::run_program(vak::frame(EDITIONS_PROGRAM), vak_lut::answer); }

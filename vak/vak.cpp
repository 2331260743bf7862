/*
 * Hands vak's files and answer function to program_main, whose result becomes the exit status.
 */
#include "vak.hpp"
#include "vak_task.hpp"
#include "program_main.hpp"

int main() { return textio::program_main(vak::files(EDITIONS_PROGRAM), vak::answer); }

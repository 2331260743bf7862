// Ctrl-C, SIGINT, SIGTERM and SIGHUP (and SIGUSR1, as SIGTERM) end a comparison as interrupted: every
// running program is killed, every scratch directory removed (but for what a
// large tree had left when the signal came, which the next command's sweep
// of dead scratch roots removes), no result file is left half-written, and the command then dies of the same signal, so the
// shell sees 130, 143 or 129.
#pragma once

#include <stdexcept>

namespace editions {

// Called first thing in main, before any thread starts: blocks the three
// signals in every thread and leaves them to one thread that waits for them.
void watch_for_interrupts();

// A descriptor that becomes readable, and stays so, once a signal came; -1
// when nothing watches (a test that calls the pieces directly).
int interrupt_descriptor();

// The signal that came, or 0.
int interrupting_signal();

// Throws Interrupted when a signal came: checked between one piece of work and the next.
void stop_if_interrupted();

struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

// Dies of the signal that came, with its default action.
[[noreturn]] void end_as_interrupted();

}  // namespace editions

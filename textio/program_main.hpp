// The one straight line every program runs: open the input, open the output,
// compute the answer from the input text, write it, close, report a failure.
#pragma once

#include "dos_text.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "program_files.hpp"
#include "program_output.hpp"

#include <string_view>

namespace textio {

// Makes the process safe to run whatever it was started with: a standard
// descriptor (0, 1 or 2) that is closed is opened on /dev/null, so that no
// file of the program takes its number and nothing meant for standard output
// lands in a file; and a write to a closed pipe fails instead of killing the
// program. (On Windows the C runtime's own rules stand.)
void prepare_process();

// Writes bytes to standard output exactly as given; false when they could not all be written.
bool write_standard_output(std::string_view bytes);

// Writes the program's output and closes the answer file; the exit status is the output's,
// or 1 after a line on standard error when the answer file or standard output
// could not be written.
int finish(const ProgramFiles& files, OutputFile& out, const ProgramOutput& output);

// What a program gives when a read of its input failed: no answer, one line
// on standard error (strerror of `error`), exit status 1.
ProgramOutput unreadable_input(const ProgramFiles& files, int error);

// The answer computed from the text of `source`, or the report of a read of
// it that failed: that read ended the text early, so the answer would be one
// to an input that was never there. A read that fails after the program has
// its numbers is never made, and changes nothing.
template <typename Compute>
ProgramOutput answer_or_read_failure(const ProgramFiles& files, ByteSource& source, Compute compute)
{
    DosText text(source, files.rule);
    ProgramOutput output = compute(text);
    if (source.read_error() != 0) return unreadable_input(files, source.read_error());
    return output;
}

// The input is opened first, then the output, which is so created (or
// emptied) before anything is read, even when the input is missing.
template <typename Compute>
int program_main(const ProgramFiles& files, Compute compute)
{
    prepare_process();
    InputFile in(files.input);
    OutputFile out(files.output, files.output_buffer);
    return finish(files, out, answer_or_read_failure(files, in, compute));
}

}  // namespace textio

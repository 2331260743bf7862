// tavoli_k's own main: every file operation is checked, and a failed check
// stops the program with its run-time error report on standard output and the
// error number as exit status. The output is created only once the input has
// opened, so a missing "tavoli.in" leaves "tavoli.out" as it was. The shared
// main (program_main.hpp) cannot serve it: it reports a failed operation in
// one way for all, where each of these has its own error number and location.
#include "dos_error.hpp"
#include "program_main.hpp"
#include "tavoli_k.hpp"

#include <cstdlib>

namespace {

using tavoli_k::Location;
using tavoli_k::RuntimeError;

[[noreturn]] void stop(const RuntimeError& error)
{
    // A report that cannot be shown (a closed pipe) still ends with the error number.
    textio::write_standard_output(tavoli_k::report(error));
    std::exit(error.number);
}

}  // namespace

int main()
{
    textio::prepare_process();
    textio::InputFile in(catalog::input_name(catalog::Task::tavoli).data());
    if (!in.is_open()) stop({textio::dos_error_number(in.system_error(), textio::FileUse::reading), Location::open_input});
    // The 128-byte buffer holds the whole answer, so only the close can fall short.
    textio::OutputFile out(catalog::output_name(catalog::Task::tavoli).data(), 128);
    if (!out.ok()) stop({textio::dos_error_number(out.system_error(), textio::FileUse::creating), Location::create_output});

    // The line read looks for the CR itself, so no CR is dropped.
    textio::DosText text(in, textio::CarriageReturns::keep);
    const tavoli_k::Result result = tavoli_k::answer(text);
    if (result.error) stop(*result.error);
    out.write(result.file);
    if (!out.close()) stop({tavoli_k::write_fell_short, Location::close_output});
    return 0;
}

// One member of the rotation-scan family, named by EDITIONS_PROGRAM.
#include "scan_family.hpp"
#include "tavoli_task.hpp"
#include "program_main.hpp"

namespace {
constexpr catalog::Program row = catalog::program(EDITIONS_PROGRAM);
static_assert(row.in_family, "scan_family.cpp builds only the members of the rotation-scan family");
// The family reads the stream form whatever its rows say, so a row must say it.
static_assert(row.reader == catalog::Reader::stream, "the rotation-scan family reads numbers in the stream form");
}  // namespace

int main()
{
    return textio::program_main(tavoli::files(EDITIONS_PROGRAM), [](textio::DosText& text) { return scan_family::answer(text, row); });
}

// tavoli_k in memory, its CRs kept: the result of the input read in chunks is
// the result of the whole input; a count that is malformed or above 1001
// stops it with its own error, a value only with a malformed number, and
// otherwise it writes the family's two lines; all of it as the literal
// edition gives it for the same bytes.
#include "chunkings.hpp"
#include "literal_programs.hpp"
#include "tavoli_answers.hpp"
#include "tavoli_k.hpp"
#include "token_number.hpp"

#include <cstddef>
#include <cstdint>

namespace {

bool same_result(const tavoli_k::Result& a, const tavoli_k::Result& b)
{
    if (a.file != b.file || a.error.has_value() != b.error.has_value()) return false;
    return !a.error || (a.error->number == b.error->number && a.error->where == b.error->where);
}

// The program's output: the answer file, or the report on standard output with the error number as status.
literal::ProgramOutput output_of(const tavoli_k::Result& result)
{
    if (!result.error) return {.file = result.file};
    return {.standard_output = tavoli_k::report(*result.error), .status = result.error->number};
}

bool stopped_by(const tavoli_k::Result& result, int number, tavoli_k::Location where)
{
    return result.error && result.error->number == number && result.error->where == where && result.file.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavoli_answers;
    using tavoli_k::Location;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::keep;
    const tavoli_k::Result result = answer_in_every_chunking(tavoli_k::answer, bytes, rule, same_result);
    require(output_of(result) == literal::tavoli_k_output(bytes, tavoli_k::row.largest), "the outcome is the literal edition's");

    textio::MemorySource source(bytes);
    textio::DosText text(source, rule);
    std::int16_t n = 0;
    if (!textio::TokenReader(text).read(n)) {
        require(stopped_by(result, tavoli_k::malformed_number, Location::read_count), "a malformed count stops it");
        return 0;
    }
    if (n > tavoli_k::row.largest) {
        require(stopped_by(result, tavoli_k::range_check, Location::check_count), "a count above 1001 stops it");
        return 0;
    }
    if (result.error) {
        require(stopped_by(result, tavoli_k::malformed_number, Location::read_value), "after the count only a malformed value stops it");
        return 0;
    }
    const auto numbers = decimal_lines(result.file, true);
    require(numbers && numbers->size() == 2, "two lines, each ended by CR LF");
    const std::int16_t h = tavoli::half_size(n);
    check_best((*numbers)[0], (*numbers)[1], {0, h - 1, n + 1});
    return 0;
}

// The literal editions beside the fast code on the same bytes: the values a
// tavoli edition's reader takes, read in every chunking, and its whole
// outcome, against the slow reading and scoring of tests/literal_programs.hpp.
#pragma once

#include "chunkings.hpp"
#include "literal_programs.hpp"
#include "program_output.hpp"
#include "program_table.hpp"
#include "require.hpp"
#include "scanf_number.hpp"
#include "stream_number.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace literal_twins {

// The count and the values that the edition's own reader takes, the fast way.
template <typename Reader>
literal::Arrangement read_fast(const catalog::Program& row, std::string_view bytes, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, textio::CarriageReturns::drop_before_line_feed);
    Reader numbers(text);
    literal::Arrangement read;
    numbers.read(read.n);
    read.a.assign(static_cast<std::size_t>(read.n > 0 ? read.n : 0) + 1, 0);
    for (int i = 1; i <= literal::values_read(row, read.n); ++i) numbers.read(read.a[static_cast<std::size_t>(i)]);
    return read;
}

inline literal::Arrangement read_fast(const catalog::Program& row, std::string_view bytes, std::size_t chunk)
{
    if (row.reader == catalog::Reader::formatted) return read_fast<textio::ScanfReader>(row, bytes, chunk);
    return read_fast<textio::StreamReader>(row, bytes, chunk);
}

// The count the edition reads, after checking that every chunking of the fast
// reading takes the values the literal reading takes.
inline std::int16_t count_read_as_literal(const catalog::Program& row, std::string_view bytes)
{
    const literal::Arrangement expected = literal::arrangement(row, bytes);
    const auto chunks = smaller_chunks(bytes);
    for (const std::size_t chunk : {whole_input, chunks[0], chunks[1]}) {
        const literal::Arrangement read = read_fast(row, bytes, chunk);
        require(read.n == expected.n && read.a == expected.a, "the values read are the literal reading's");
    }
    return expected.n;
}

inline bool same(const textio::ProgramOutput& fast, const literal::ProgramOutput& slow)
{
    return fast.file == slow.file && fast.standard_output == slow.standard_output &&
           fast.standard_error == slow.standard_error && fast.status == slow.status;
}

// The outcome is the literal edition's: the same answer bytes, the same words
// on standard output and error, the same status.
inline void require_literal_output(const catalog::Program& row, std::string_view bytes, const textio::ProgramOutput& output)
{
    require(same(output, literal::edition_output(row, bytes)), "the outcome is the literal edition's");
}

}  // namespace literal_twins

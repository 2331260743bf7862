// tavoli_k's tokens read a chunk at a time give the numbers of the whole text,
// with the line skip after the count, and after every malformed token so that
// the reading goes on past it; every read is the literal reading's.
#include "chunkings.hpp"
#include "number_reads.hpp"
#include "token_number.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

struct TokenRead {
    bool well_formed;
    std::int16_t target;

    friend bool operator==(const TokenRead&, const TokenRead&) = default;
};

NumberReads<TokenRead> read_tokens(std::string_view bytes, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, textio::CarriageReturns::keep);
    textio::TokenReader numbers(text);
    NumberReads<TokenRead> reads;
    // A token or a line skip takes at least one character, so this many reads reach the end.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        std::int16_t target = untouched16;
        const bool well_formed = numbers.read(target);
        reads.targets.push_back({well_formed, target});
        if (i == 0 || !well_formed) numbers.skip_line();
    }
    reads.unread = rest_of(text);
    return reads;
}

// The same reads and line skips by the literal token form.
std::vector<TokenRead> read_tokens_literally(std::string_view bytes)
{
    literal::TokenForm numbers(literal::readable_text(bytes, textio::CarriageReturns::keep));
    std::vector<TokenRead> reads;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        std::int16_t target = untouched16;
        const bool well_formed = numbers.read(target);
        reads.push_back({well_formed, target});
        if (i == 0 || !well_formed) numbers.skip_line();
    }
    return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = read_tokens(bytes, whole_input);
    for (const std::size_t chunk : smaller_chunks(bytes))
        require(read_tokens(bytes, chunk) == whole, "reading in chunks gives the tokens of the whole text");
    require(whole.targets == read_tokens_literally(bytes), "the tokens are the literal reading's");
    require(whole.unread.empty(), "the reads and line skips take the whole text");
    for (const TokenRead& read : whole.targets)
        require(read.well_formed || read.target == untouched16, "a malformed token leaves its target alone");
    require(whole.targets.back() == TokenRead{true, 0}, "past the end every number is 0");
    return 0;
}

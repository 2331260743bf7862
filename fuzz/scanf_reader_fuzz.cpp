// The "%d"/"%ld" form read a chunk at a time gives the numbers of the whole
// text, under both CR rules, in both widths; and "%d" stores the low 16 bits
// of what "%ld" converts from the same text; every read is the literal
// reading's.
#include "fixed_width.hpp"
#include "number_reads.hpp"
#include "scanf_number.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const textio::CarriageReturns rule : number_rules) {
        const auto wide = read_in_every_chunking<textio::ScanfReader>(bytes, rule, untouched32);
        const auto narrow = read_in_every_chunking<textio::ScanfReader>(bytes, rule, untouched16);
        require(wide.unread == narrow.unread, "both widths stop at the same character");
        require(wide.targets == read_literally<literal::FormattedForm>(bytes, rule, untouched32) &&
                    narrow.targets == read_literally<literal::FormattedForm>(bytes, rule, untouched16),
                "the numbers are the literal reading's in both widths");
        for (std::size_t i = 0; i < wide.targets.size(); ++i)
            require(narrow.targets[i] == textio::wrap16(wide.targets[i]), "a 16-bit read keeps the low 16 bits");
    }
    return 0;
}

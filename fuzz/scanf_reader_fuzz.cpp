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
        const auto [wide, narrow] = read_both_widths<textio::ScanfReader, literal::FormattedForm>(bytes, rule);
        for (std::size_t i = 0; i < wide.targets.size(); ++i)
            require(narrow.targets[i] == textio::wrap16(wide.targets[i]), "a 16-bit read keeps the low 16 bits");
    }
    return 0;
}

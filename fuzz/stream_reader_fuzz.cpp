// The stream form read a chunk at a time gives the numbers of the whole text,
// under both CR rules, in both widths; and a 16-bit read stores the low 16
// bits of what the 32-bit read of the same text gives; every read is the
// literal reading's.
#include "fixed_width.hpp"
#include "number_reads.hpp"
#include "stream_number.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const textio::CarriageReturns rule : number_rules) {
        const auto [wide, narrow] = read_both_widths<textio::StreamReader, literal::StreamForm>(bytes, rule);
        for (std::size_t i = 0; i < wide.targets.size(); ++i) {
            // Text that cannot begin a number sets a 32-bit target to 0 and
            // leaves a 16-bit one alone; from then on every read fails.
            const bool malformed = wide.targets[i] == 0 && narrow.targets[i] == untouched16;
            if (malformed) {
                for (std::size_t later = i + 1; later < wide.targets.size(); ++later)
                    require(wide.targets[later] == untouched32, "no read succeeds after a malformed number");
                break;
            }
            require(narrow.targets[i] == textio::wrap16(wide.targets[i]), "a 16-bit read keeps the low 16 bits");
        }
    }
    return 0;
}

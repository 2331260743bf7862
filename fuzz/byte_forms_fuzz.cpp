// Any bytes, as a name or an output, come back exactly from the forms the
// editions command writes them in, and what the terminal and the XML reports
// show of them holds no control character and is valid UTF-8.
#include "common/bytes.hpp"
#include "require.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Valid UTF-8 with no C0 control but line feed... none at all: visible bytes show line ends as symbols.
bool printable_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20 || lead == 0x7F) return false;
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    require(editions::from_name_string(editions::to_name_string(bytes)) == bytes, "a name comes back from its JSON form");
    require(editions::from_byte_string(editions::to_byte_string(bytes)) == bytes, "bytes come back from their JSON form");
    require(printable_utf8(editions::visible_name(bytes)), "a name is shown as printable UTF-8");
    require(printable_utf8(editions::visible_bytes(bytes)), "bytes are shown as printable UTF-8");
    return 0;
}

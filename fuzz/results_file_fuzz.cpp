// Reading a results file never fails but as a refusal in one line: any text,
// any JSON, any value out of its range is a Failure, never a crash or another
// exception; and a file it accepts is written back as one it reads the same.
#include "common/failure.hpp"
#include "require.hpp"
#include "results/results.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    try {
        const editions::Results read = editions::results_from_json(json);
        const editions::Results again = editions::results_from_json(editions::to_json(read));
        require(editions::to_json(again) == editions::to_json(read), "a results file read back is the same");
    } catch (const editions::Failure&) {
    }
    return 0;
}

/*
 * Reduces comparison results to a record, reads such a record back and compares new results
 * against it. Both sides become sorted lists of edition names before they are compared, so the
 * order in which editions or classes were listed does not affect a verdict. A file that cannot be
 * opened or parsed throws Failure.
 */
#include "expect.hpp"

#include "bytes.hpp"
#include "failure.hpp"

#include <algorithm>
#include <fstream>

namespace editions {

// With editions c, b, a, the classes {2, 0} and {1} become [[a, c], [b]].
Partition partition_of(const Results& results, const InputResult& input)
{
    Partition partition;
    for (const auto& members : input.classes) {
        std::vector<std::string> names;
        for (const auto member : members) names.push_back(results.editions[member].name);
        std::sort(names.begin(), names.end());
        partition.push_back(std::move(names));
    }
    std::sort(partition.begin(), partition.end());
    return partition;
}

nlohmann::json expectation_json(const Results& results)
{
    nlohmann::json json = to_json(results);
    for (auto& input : json["inputs"]) {
        // The input and classes keys must stay: read_expectation requires both.
        input.erase("runs");
        input.erase("expected");
    }
    return json;
}

Expectation read_expectation(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    try {
        const auto json = nlohmann::json::parse(in);
        Expectation expectation;
        for (const auto& input : json.at("inputs")) {
            Partition partition = input.at("classes").get<Partition>();
            for (auto& names : partition) {
                // Decoded before sorting: sorting encoded names could give another order than
                // partition_of does, and equal partitions would then compare unequal.
                for (auto& name : names) name = from_name_string(name);
                std::sort(names.begin(), names.end());
            }
            std::sort(partition.begin(), partition.end());
            // An input listed twice keeps its last entry.
            expectation[from_name_string(input.at("input").get<std::string>())] = std::move(partition);
        }
        return expectation;
    } catch (const nlohmann::json::exception& error) {
        throw Failure("cannot read " + path + ": " + error.what());
    }
}

std::vector<Verdict> check(const Results& results, const Expectation& expectation)
{
    std::vector<Verdict> verdicts;
    // Verdicts follow the order of results.inputs; a recorded input absent from these results gets
    // none.
    for (const auto& input : results.inputs) {
        const auto recorded = expectation.find(input.input);
        if (recorded == expectation.end())
            verdicts.push_back(Verdict::not_recorded);
        else
            verdicts.push_back(recorded->second == partition_of(results, input) ? Verdict::as_expected : Verdict::changed);
    }
    return verdicts;
}

}  // namespace editions

// Expected partitions: bless records how each input's editions fall into
// classes; a later comparison checks that they still fall so.
#pragma once

#include "results.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace editions {

// An input's classes as edition names, each class sorted, the classes sorted: equal when the partitions are.
using Partition = std::vector<std::vector<std::string>>;
Partition partition_of(const Results& results, const InputResult& input);

// By input path. The file is the results schema without the runs, so a
// results file serves as an expectation too.
using Expectation = std::map<std::string, Partition>;
nlohmann::json expectation_json(const Results& results);
Expectation read_expectation(const std::string& path);

enum class Verdict { as_expected, changed, not_recorded };
// One verdict per input of the results.
std::vector<Verdict> check(const Results& results, const Expectation& expectation);

}  // namespace editions

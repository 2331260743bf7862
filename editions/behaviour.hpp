// What of a run is compared, and the classes of one input: editions whose
// runs behave alike form a class; classes go from the largest to the
// smallest, a tie to the class whose first edition comes first.
#pragma once

#include "run.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace editions {

struct Parts {
    bool out = true;              // the answer: the answer file, absent or its bytes (or standard output, for a task that answers there)
    bool standard_output = true;
    bool status = true;           // how the run ended
    bool standard_error = false;  // off by default, as each program names itself there
};

// "out,stdout,status,stderr", any of them; throws Failure for another word or none.
Parts parse_parts(const std::string& list);
std::string parts_text(const Parts& parts);

bool same_behaviour(const Run& a, const Run& b, const Parts& parts);

// Each class lists indices into the runs, in order.
using Classes = std::vector<std::vector<std::size_t>>;
Classes classify(const std::vector<Run>& runs, const Parts& parts);

// The class of each run: classes[class_of[i]] holds i.
std::vector<std::size_t> class_of_each(const Classes& classes, std::size_t runs);

// A, B, ..., Z, AA, AB, ...
std::string class_letter(std::size_t index);

}  // namespace editions

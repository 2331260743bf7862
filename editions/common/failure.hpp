// A usage error or a tool failure: the command says it in one line and exits with 2.
#pragma once

#include <stdexcept>

namespace editions {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace editions

// What a program computes: a function from its input text to an Outcome,
// so it can be run and tested without any file (the frame that writes it is
// program_run).
#pragma once

#include <string>

namespace textio {

struct Outcome {
    std::string file{};           // the bytes of the answer file
    std::string standard_output{};
    std::string standard_error{}; // a refusal, said in one line
    int status = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace textio

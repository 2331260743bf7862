// What a program computes: a function from its input text to a ProgramOutput,
// so it can be run and tested without any file (program_main writes it).
#pragma once

#include <string>

namespace textio {

struct ProgramOutput {
    std::string file{};           // the bytes of the answer file
    std::string standard_output{};
    std::string standard_error{}; // a refusal, said in one line
    int status = 0;

    friend bool operator==(const ProgramOutput&, const ProgramOutput&) = default;
};

}  // namespace textio

// An input file read in the DOS text conventions: a byte 0x1A ends the
// readable text, and carriage returns are dropped as the task's rule says.
#pragma once

#include <cstdio>
#include <string>

namespace textio {

enum class CarriageReturns {
    drop_every,             // the vak task: every CR byte is dropped
    drop_before_line_feed,  // the tavoli task: CR LF becomes LF, a lone CR stays (it is whitespace)
    keep,                   // a reader that looks for the CR itself
};

class InputFile {
public:
    // Opens the file for reading; a directory counts as a file that cannot be opened.
    explicit InputFile(const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // The errno of a failed open, 0 when the file is open.
    int open_error() const { return open_error_; }
    // The host's own code for a failed open (see current_system_error).
    int system_error() const { return system_error_; }

    // The whole text of the file; empty when it is not open or cannot be read.
    std::string read_text(CarriageReturns rule);

private:
    std::FILE* file_ = nullptr;
    int open_error_ = 0;
    int system_error_ = 0;
};

// The readable text of raw file bytes: everything before the first 0x1A, with
// carriage returns handled by the rule.
std::string dos_text(const std::string& bytes, CarriageReturns rule);

}  // namespace textio

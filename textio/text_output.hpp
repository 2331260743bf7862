// An output file written in the DOS text conventions: every "\n" reaches the
// file as CR LF, on any host. The file is created, or truncated, when it is
// opened; output is buffered and goes out when the buffer fills or the file is
// closed. The first failure (opening, writing or closing) is remembered, and
// nothing more is written after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace textio {

class TextOutput {
public:
    TextOutput(const char* path, std::size_t buffer_size);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void put(char c);
    void put(std::string_view text);
    void put_decimal(std::int32_t value);

    // Writes out the buffer and closes the file; false when anything failed.
    bool close();
    // Closes the file and gives the exit status: 0, or 1 after printing
    // "PROGRAM: cannot write FILE: REASON" on standard error.
    int close_with_status(const char* program);

    bool ok() const { return error_ == 0; }
    // The errno of the first failure, 0 while nothing failed.
    int error() const { return error_; }
    // The host's own code for the first failure (see current_system_error).
    int system_error() const { return system_error_; }

private:
    void put_byte(char byte);
    void flush();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::size_t buffer_size_;
    void fail();

    int error_ = 0;
    int system_error_ = 0;
};

// Writes bytes to standard output exactly as given.
void write_standard_output(std::string_view bytes);

}  // namespace textio

// An input file opened by name, read as raw bytes a chunk at a time (see
// DosText for the text conventions on top of it).
#pragma once

#include "dos_text.hpp"

#include <cstddef>

namespace textio {

class InputFile final : public ByteSource {
public:
    // Opens the file for reading; a directory counts as a file that cannot be opened.
    explicit InputFile(const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The errno of a failed open, 0 when the file is open.
    int open_error() const { return open_error_; }
    // The host's own code for a failed open (see current_system_error).
    int system_error() const { return system_error_; }

    // Nothing when the file is not open; a read error ends the input, and is kept.
    std::size_t read(char* buffer, std::size_t capacity) override;
    int read_error() const override { return read_error_; }

private:
    int fd_ = -1;
    int read_error_ = 0;
    int open_error_ = 0;
    int system_error_ = 0;
};

}  // namespace textio

// An output file opened by name: created, or truncated, when it is opened.
// Bytes are written as given (the line ends are made by DosLines), buffered,
// and go out when the buffer fills or the file is closed. The first failure
// (opening, writing or closing) is kept, and nothing more is written after it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace textio {

class OutputFile {
public:
    OutputFile(const char* path, std::size_t buffer_size);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);

    // Writes out the buffer and closes the file; false when anything failed.
    bool close();

    const std::string& path() const { return path_; }
    bool ok() const { return error_ == 0; }
    // The errno of the first failure, 0 while nothing failed.
    int error() const { return error_; }
    // The host's own code for the first failure (see current_system_error).
    int system_error() const { return system_error_; }

private:
    void flush();
    void fail();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::size_t buffer_size_;
    int error_ = 0;
    int system_error_ = 0;
};

}  // namespace textio

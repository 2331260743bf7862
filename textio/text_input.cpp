#include "text_input.hpp"

#include "dos_error.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace textio {

InputFile::InputFile(const char* path)
{
    errno = 0;
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr) {
        system_error_ = current_system_error();
        open_error_ = errno;
        return;
    }
    // On POSIX hosts a directory opens for reading and fails only at the first read;
    // treat it as the open failure it is elsewhere.
    struct stat info {};
    if (fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        open_error_ = system_error_ = EISDIR;
    }
}

InputFile::~InputFile()
{
    if (file_ != nullptr) std::fclose(file_);
}

std::string InputFile::read_text(CarriageReturns rule)
{
    std::string bytes;
    if (file_ == nullptr) return bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) bytes.append(chunk, got);
    if (std::ferror(file_)) bytes.clear();
    return dos_text(bytes, rule);
}

std::string dos_text(const std::string& bytes, CarriageReturns rule)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        const bool cr = bytes[i] == '\r';
        const bool before_lf = i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (cr && (rule == CarriageReturns::drop_every || (rule == CarriageReturns::drop_before_line_feed && before_lf)))
            continue;
        text += bytes[i];
    }
    return text;
}

}  // namespace textio

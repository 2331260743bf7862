#include "text_input.hpp"

#include "dos_error.hpp"

#include <cerrno>
#include <string_view>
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
    const std::string_view readable = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    std::string text;
    text.reserve(readable.size());
    // Whole stretches between carriage returns are copied at once; each CR is then kept or dropped.
    for (std::size_t start = 0;;) {
        const std::size_t cr = readable.find('\r', start);
        text.append(readable.substr(start, cr == std::string_view::npos ? cr : cr - start));
        if (cr == std::string_view::npos) return text;
        const bool before_lf = cr + 1 < readable.size() && readable[cr + 1] == '\n';
        if (rule == CarriageReturns::keep || (rule == CarriageReturns::drop_before_line_feed && !before_lf)) text += '\r';
        start = cr + 1;
    }
}

}  // namespace textio

#include "text_output.hpp"

#include "dos_error.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace textio {

TextOutput::TextOutput(const char* path, std::size_t buffer_size) : path_(path), buffer_size_(buffer_size)
{
    errno = 0;
    // Binary mode: the line ends are made here, so no host may translate them again.
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) {
        fail();
        return;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(buffer_size_);
}

// Keeps the first failure only.
void TextOutput::fail()
{
    if (error_ != 0) return;
    system_error_ = current_system_error();
    error_ = errno != 0 ? errno : EIO;
}

TextOutput::~TextOutput() { close(); }

void TextOutput::put_byte(char byte)
{
    if (file_ == nullptr) return;
    buffer_ += byte;
    if (buffer_.size() >= buffer_size_) flush();
}

void TextOutput::put(char c)
{
    if (c == '\n') put_byte('\r');
    put_byte(c);
}

void TextOutput::put(std::string_view text)
{
    for (char c : text) put(c);
}

void TextOutput::put_decimal(std::int32_t value)
{
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextOutput::flush()
{
    if (file_ == nullptr || buffer_.empty()) return;
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail();
    buffer_.clear();
    if (error_ != 0) {
        // After a failure nothing more goes to the file.
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool TextOutput::close()
{
    flush();
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0) fail();
        file_ = nullptr;
    }
    return ok();
}

int TextOutput::close_with_status(const char* program)
{
    if (close()) return 0;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path_.c_str(), std::strerror(error_));
    return 1;
}

void write_standard_output(std::string_view bytes)
{
#ifdef _WIN32
    // The bytes go out as given, with no CR put before an LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace textio

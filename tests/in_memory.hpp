// Running the pieces of the programs on bytes in memory, as if they were the
// input file: the DOS text reading is the one the programs use, with the
// chunk boundaries where a test wants them.
#pragma once

#include "dos_text.hpp"

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

// Bytes in memory, handed out `chunk` at a time, and then a read that fails
// with EIO, as a disk that fails after them would: the input's true end is
// never reached.
class FailingSource final : public textio::ByteSource {
public:
    explicit FailingSource(std::string_view bytes, std::size_t chunk = 65536) : bytes_(bytes, chunk) {}
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        const std::size_t got = bytes_.read(buffer, capacity);
        if (got == 0) error_ = EIO;
        return got;
    }
    int read_error() const override { return error_; }

private:
    textio::MemorySource bytes_;
    int error_ = 0;
};

// The readable text of the bytes, every character the DOS reading yields.
inline std::string dos_text(std::string_view bytes, textio::CarriageReturns rule, std::size_t chunk = 65536)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule);
    std::string readable;
    for (int c; (c = text.get()) != textio::DosText::end;) readable += static_cast<char>(c);
    return readable;
}

// What a program's answer function makes of the bytes.
template <typename Answer>
auto answer_of(Answer answer, std::string_view bytes, textio::CarriageReturns rule, std::size_t chunk = 65536)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule);
    return answer(text);
}

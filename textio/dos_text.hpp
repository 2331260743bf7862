// Text read in the DOS conventions, a chunk at a time: a byte 0x1A ends the
// text, and carriage returns are dropped as the task's rule says. The readers
// take characters one by one and stop when they have their numbers, so what
// follows is never read, and memory does not grow with the input.
#pragma once

#include <cstddef>
#include <string_view>

namespace textio {

enum class CarriageReturns {
    drop_every,             // the vak task: every CR byte is dropped
    drop_before_line_feed,  // the tavoli task: CR LF becomes LF, a lone CR stays (it is a blank)
    keep,                   // a reader that looks for the CR itself
};

// Where the bytes come from: a file, or bytes in memory.
class ByteSource {
public:
    // Up to `capacity` bytes into `buffer`; 0 at the end (or after an error).
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // The errno of the read that failed, 0 while none has. A failed read ends
    // the text as the end of the input would, so the readers and the answers
    // need not know of it; program_main asks here before it writes an answer.
    virtual int read_error() const { return 0; }

protected:
    ~ByteSource() = default;
};

// Bytes in memory, handed out `chunk` at a time, so that tests can put the
// chunk boundaries anywhere.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::size_t chunk = 65536) : bytes_(bytes), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t capacity) override;

private:
    std::string_view bytes_;
    std::size_t chunk_;
};

class DosText {
public:
    static constexpr int end = -1;

    DosText(ByteSource& source, CarriageReturns rule) : source_(source), rule_(rule) {}
    DosText(const DosText&) = delete;
    DosText& operator=(const DosText&) = delete;

    // The next character, 0 to 255, or `end`; peek leaves it to be read.
    int peek()
    {
        if (pos_ < plain_end_) return static_cast<unsigned char>(buffer_[pos_]);
        return peek_slowly();
    }

    int get()
    {
        const int c = peek();
        if (c != end) ++pos_;
        return c;
    }

    // Moves past the character that peek has just shown (never `end`).
    void advance() { ++pos_; }

    // The characters ready in the buffer that need no rule, up to the next CR
    // or 0x1A or the end of the chunk; possibly none. A reader may take them
    // as they stand and skip the ones it took.
    std::string_view plain() const
    {
        return pos_ < plain_end_ ? std::string_view(buffer_ + pos_, plain_end_ - pos_) : std::string_view();
    }
    void skip(std::size_t count) { pos_ += count; }

    // Whether a read of the source failed: the text ends there, after the bytes
    // read before it. Only a source that has ended is asked, so a reader that
    // asks after every number pays a test of a flag while the input lasts.
    bool read_failed() const { return source_ended_ && source_.read_error() != 0; }

private:
    // The next character when it is not plain: a CR or a 0x1A to apply the
    // rules to, or the end of the chunk.
    int peek_slowly();
    // Makes at least `count` raw bytes ready from the current one on, unless the source ends first.
    bool have(std::size_t count);

    static constexpr std::size_t chunk_size = 65536;
    ByteSource& source_;
    CarriageReturns rule_;
    char buffer_[chunk_size + 1];
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    // buffer_[pos_] to buffer_[plain_end_ - 1] hold no CR and no 0x1A.
    std::size_t plain_end_ = 0;
    bool source_ended_ = false;
};

}  // namespace textio

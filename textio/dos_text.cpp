#include "dos_text.hpp"

#include <algorithm>
#include <cstring>

namespace textio {

std::size_t MemorySource::read(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min({capacity, chunk_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
}

int DosText::peek_slowly()
{
    for (;;) {
        if (!have(1)) return end;
        // The plain stretch from here: up to the first CR, and a 0x1A before it.
        const char* from = buffer_ + pos_;
        const char* to = buffer_ + size_;
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
        if (cr == nullptr) cr = to;
        const auto* eof = static_cast<const char*>(std::memchr(from, '\x1A', static_cast<std::size_t>(cr - from)));
        plain_end_ = static_cast<std::size_t>((eof != nullptr ? eof : cr) - buffer_);
        if (pos_ < plain_end_) return static_cast<unsigned char>(buffer_[pos_]);

        if (buffer_[pos_] == '\x1A') {
            // Nothing after a 0x1A is read, not even the rest of this chunk.
            size_ = pos_;
            source_ended_ = true;
            return end;
        }
        const bool dropped = rule_ == CarriageReturns::drop_every ||
                             (rule_ == CarriageReturns::drop_before_line_feed && have(2) && buffer_[pos_ + 1] == '\n');
        if (!dropped) return '\r';
        ++pos_;
    }
}

bool DosText::have(std::size_t count)
{
    while (size_ - pos_ < count && !source_ended_) {
        // Keep the bytes not yet read (at most one, a CR waiting for its LF) at the front.
        std::memmove(buffer_, buffer_ + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
        plain_end_ = 0;
        const std::size_t got = source_.read(buffer_ + size_, sizeof buffer_ - size_);
        if (got == 0) source_ended_ = true;
        size_ += got;
    }
    return size_ - pos_ >= count;
}

}  // namespace textio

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

bool DosText::have(std::size_t count)
{
    while (size_ - pos_ < count && !source_ended_) {
        // Keep the bytes not yet read (at most one, a CR waiting for its LF) at the front.
        std::memmove(buffer_, buffer_ + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
        const std::size_t got = source_.read(buffer_ + size_, sizeof buffer_ - size_);
        if (got == 0) source_ended_ = true;
        size_ += got;
    }
    return size_ - pos_ >= count;
}

}  // namespace textio

/*
 * Collects bytes in memory and hands them to the C library a full buffer at a time, the rest on
 * close. Each failure goes through fail and leaves file_ null, so later writes do nothing. The
 * destructor closes too, which is harmless after an explicit close.
 */
#include "output_file.hpp"

#include "dos_error.hpp"

#include <algorithm>
#include <cerrno>

namespace textio {

OutputFile::OutputFile(const char* path, std::size_t buffer_size) : path_(path), buffer_size_(buffer_size)
{
    errno = 0;
    // Binary mode: the line ends are made already, so no host may translate them again.
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) {
        fail();
        return;
    }
    // With no stdio buffer underneath, a failed write shows in the fwrite that made it, not later
    // in fclose.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(buffer_size_);
}

OutputFile::~OutputFile() { close(); }

void OutputFile::fail()
{
    if (error_ != 0) return;
    system_error_ = current_system_error();
    error_ = errno != 0 ? errno : EIO;
}

void OutputFile::write(std::string_view bytes)
{
    while (file_ != nullptr && !bytes.empty()) {
        // Into an empty buffer of 4, 10 bytes go out as 4 and 4, and 2 wait.
        const std::size_t room = buffer_size_ - buffer_.size();
        buffer_.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        if (buffer_.size() >= buffer_size_) flush();
    }
}

void OutputFile::flush()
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

bool OutputFile::close()
{
    flush();
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0) fail();
        file_ = nullptr;
    }
    return ok();
}

}  // namespace textio

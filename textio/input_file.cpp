#include "input_file.hpp"

#include "dos_error.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace textio {

namespace {

#ifdef _WIN32
int open_for_reading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
long read_some(int fd, char* buffer, std::size_t capacity) { return _read(fd, buffer, static_cast<unsigned>(capacity)); }
void close_file(int fd) { _close(fd); }
#else
int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
long read_some(int fd, char* buffer, std::size_t capacity) { return ::read(fd, buffer, capacity); }
void close_file(int fd) { ::close(fd); }
#endif

}  // namespace

InputFile::InputFile(const char* path)
{
    errno = 0;
    fd_ = open_for_reading(path);
    if (fd_ < 0) {
        system_error_ = current_system_error();
        open_error_ = errno;
        return;
    }
    // On POSIX hosts a directory opens for reading and fails only at the first read;
    // treat it as the open failure it is elsewhere.
    struct stat info {};
    if (fstat(fd_, &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR) {
        close_file(fd_);
        fd_ = -1;
        open_error_ = system_error_ = EISDIR;
    }
}

InputFile::~InputFile()
{
    if (fd_ >= 0) close_file(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t capacity)
{
    if (fd_ < 0) return 0;
    // One read call may return fewer bytes than asked (a pipe, a terminal): that is
    // all there is for now, and the reader asks again only when it needs more.
    const std::size_t asked = capacity < INT_MAX ? capacity : INT_MAX;
    for (;;) {
        const long got = read_some(fd_, buffer, asked);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            read_error_ = errno != 0 ? errno : EIO;
            return 0;
        }
    }
}

}  // namespace textio

/*
 * Loops over write until the buffer is gone, and creates new files on top of that loop; failures
 * come back as errno values.
 */
#include "common/write_all.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace editions {

int write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

int write_new_file(const std::filesystem::path& file, std::string_view bytes)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = write_all(fd, bytes);
    // close can report a late write failure; an error already held came first and stays.
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace editions

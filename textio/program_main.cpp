/*
 * Sets up the process before a run and delivers its result afterwards. prepare_process has to come
 * before any file is opened, or a file could take a free standard descriptor. finish then sends
 * the answer file, standard output and standard error out in that order and settles the exit
 * status.
 */
#include "program_main.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace textio {

void prepare_process()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself, since the ones below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool write_standard_output(std::string_view bytes)
{
#ifdef _WIN32
    // The bytes go out as given, with no CR put before an LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // The flush comes first in the test so that it runs even after a short fwrite; buffered bytes
    // may fail only here.
    return std::fflush(stdout) == 0 && written;
}

ProgramOutput unreadable_input(const ProgramFiles& files, int error)
{
    return {.standard_error = std::string(files.program) + ": cannot read " + files.input + ": " + std::strerror(error) + "\n",
            .status = 1};
}

int finish(const ProgramFiles& files, OutputFile& out, const ProgramOutput& output)
{
    out.write(output.file);
    const bool file_written = out.close();
    errno = 0;
    // With nothing to print, stdout is not touched, so a broken one cannot fail the run.
    const bool output_written = output.standard_output.empty() || write_standard_output(output.standard_output);
    // Kept now, since the writes to stderr below may change errno.
    const int output_error = errno;
    std::fputs(output.standard_error.c_str(), stderr);

    int status = output.status;
    if (!file_written) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", files.program, files.output, std::strerror(out.error()));
        // This replaces a nonzero status too: 2 becomes 1.
        status = 1;
    }
    if (!output_written) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", files.program,
                     std::strerror(output_error != 0 ? output_error : EIO));
        status = 1;
    }
    return status;
}

}  // namespace textio

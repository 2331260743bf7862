#include "dos_error.hpp"

#include <cerrno>
#include <cstdlib>

namespace textio {

#ifdef _WIN32

int current_system_error() { return static_cast<int>(_doserrno); }

int dos_error_number(int system_error, FileUse)
{
    // 2 file not found, 3 path not found, 4 too many open files, 5 access denied.
    return system_error >= 2 && system_error <= 5 ? system_error : 5;
}

#else

int current_system_error() { return errno; }

int dos_error_number(int system_error, FileUse use)
{
    switch (system_error) {
    case ENOENT:
        return use == FileUse::reading ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    default:  // EACCES, EPERM, EISDIR, EROFS and the rest: the file is there but cannot be had
        return 5;
    }
}

#endif

}  // namespace textio

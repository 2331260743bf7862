#include "dos_error.hpp"

#include <cerrno>

namespace textio {

int dos_error_number(int error, FileUse use)
{
    switch (error) {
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

}  // namespace textio

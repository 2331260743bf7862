// The DOS error numbers that a run-time error report gives for a file that
// cannot be opened: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied. Causes that DOS has no number for take the nearest one.
#pragma once

namespace textio {

enum class FileUse { reading, creating };

// `error` is the errno of the failed open. A missing name is "file not found"
// when a file is read, but "path not found" when it is created, since only a
// missing directory can stop a creation that way.
int dos_error_number(int error, FileUse use);

}  // namespace textio

// The DOS error numbers that a run-time error report gives for a file that
// cannot be opened: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied. Causes that DOS has no number for take the nearest one.
#pragma once

namespace textio {

enum class FileUse { reading, creating };

// The host's own code for the file operation that just failed: errno on POSIX
// hosts; on Windows the system error code, whose numbers are the DOS ones.
int current_system_error();

// The DOS error number for a file that could not be opened. From errno a
// missing name is "file not found" when the file is read, but "path not found"
// when it is created, since only a missing directory can stop a creation so.
int dos_error_number(int system_error, FileUse use);

}  // namespace textio

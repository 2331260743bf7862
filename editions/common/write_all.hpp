// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace editions {

// Writes every byte to the descriptor, whatever a signal or a short write does;
// 0, or the errno of the failure (ENOSPC for a write that took nothing).
int write_all(int fd, std::string_view bytes);

}  // namespace editions

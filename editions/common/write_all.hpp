// Writing a whole buffer to a descriptor, or to a new file.
#pragma once

#include <filesystem>
#include <string_view>

namespace editions {

// Writes every byte to the descriptor, whatever a signal or a short write does;
// 0, or the errno of the failure (ENOSPC for a write that took nothing).
int write_all(int fd, std::string_view bytes);

// A new file of these bytes, where nothing stood at its name (not followed
// through a link there); 0, or the errno of what failed.
int write_new_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace editions

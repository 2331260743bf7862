// Where exec finds a command's first word.
#pragma once

#include <optional>
#include <string>

namespace editions {

// The path exec takes a command's first word for: as given when it holds a
// slash, else the first executable of that name on PATH (a launcher such as wine).
std::optional<std::string> executable_path(const std::string& program);

}  // namespace editions

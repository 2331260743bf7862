/*
 * Tries the PATH directories from left to right and returns the first candidate that access
 * reports as executable. A program with a slash is returned without a check, and nullopt means
 * that no directory had a match.
 */
#include "common/search_path.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace editions {

std::optional<std::string> executable_path(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        // An empty entry between two colons yields the bare program name, which access resolves in
        // the current directory.
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return std::nullopt;
}

}  // namespace editions

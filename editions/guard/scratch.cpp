#include "guard/scratch.hpp"

#include <cstdlib>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace editions {

std::optional<std::filesystem::path> memory_scratch(const std::vector<std::filesystem::path>& candidates, std::uint64_t room)
{
    for (const auto& candidate : candidates) {
        struct statfs system {};
        if (candidate.empty() || access(candidate.c_str(), W_OK | X_OK) != 0 || statfs(candidate.c_str(), &system) != 0) continue;
        // tmpfs alone: ramfs has no bound, so a run could take all the memory there.
        const bool in_memory = system.f_type == TMPFS_MAGIC;
        const auto free_bytes = static_cast<std::uint64_t>(system.f_bavail) * static_cast<std::uint64_t>(system.f_bsize);
        if (in_memory && free_bytes >= room && std::filesystem::is_directory(candidate)) return candidate;
    }
    return std::nullopt;
}

std::filesystem::path default_scratch_parent(std::uint64_t room)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const auto memory = memory_scratch({runtime != nullptr ? runtime : "", "/dev/shm"}, room);
    return memory.value_or(std::filesystem::temp_directory_path());
}

}  // namespace editions

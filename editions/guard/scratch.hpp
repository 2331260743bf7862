// Where runs happen: a scratch root of the command's own, and the parent it is
// made in when the user names none.
#pragma once

#include "guard/remove_tree.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace editions {

// Of the candidates, the first that is a writable directory on a memory file
// system (tmpfs) with `room` bytes free, or nothing.
std::optional<std::filesystem::path> memory_scratch(const std::vector<std::filesystem::path>& candidates, std::uint64_t room);

// Where runs happen unless told: each run costs a directory made, a file
// written and read and the directory emptied, which a disk may make wait for
// its discards; in memory they cost nothing more than the system calls. So
// $XDG_RUNTIME_DIR, else /dev/shm, when it has `room` bytes free (as many
// workers as may run at once, each writing files of up to its file size);
// else the system's temporary directory ($TMPDIR, else /tmp).
std::filesystem::path default_scratch_parent(std::uint64_t room);

// A scratch root of its own (under `parent`, else the system's temporary
// directory), removed with everything in it at the end.
struct ScratchRoot : OwnedDirectory {
    explicit ScratchRoot(const std::optional<std::filesystem::path>& parent = std::nullopt)
        : OwnedDirectory(parent.value_or(std::filesystem::temp_directory_path()), ".editions") {}
};

}  // namespace editions

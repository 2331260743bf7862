// Where runs happen: a scratch root of the command's own, and the parent it is
// made in when the user names none.
#pragma once

#include "guard/remove_tree.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editions {

// Whether the directory is on a memory file system (tmpfs).
bool in_memory(const std::filesystem::path& directory);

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

// The name a scratch root of this process starts with: ".editions-PID-START",
// START its start time (field 22 of /proc/self/stat), so that a process that
// has the pid of one gone is not taken for it; ".editions" when /proc does not
// say.
std::string scratch_root_prefix();

// Removes, under `parent`, the scratch roots of commands that are gone (killed
// with SIGKILL, by the OOM killer): each entry named exactly
// ".editions-PID-START-XXXXXX" that is a directory (not a link) of the current
// user's, whose process is gone (no /proc/PID, or one with another start
// time) and that no live root holds locked (OwnedDirectory's `locked`: so
// too when that process is in a pid namespace /proc does not show). A root
// whose process lives, another user's, a link or any other name is never
// touched, nor followed. Errors are silent, for it is housekeeping; an
// interrupt is not (Interrupted, as remove_tree).
void sweep_dead_scratch_roots(const std::filesystem::path& parent);

// A scratch root of its own (under `parent`, else the system's temporary
// directory), named for this process (scratch_root_prefix) and removed with
// everything in it at the end. Made after the sweep of `parent`, which costs
// one listing of it when no command died there.
struct ScratchRoot : OwnedDirectory {
    explicit ScratchRoot(const std::optional<std::filesystem::path>& parent = std::nullopt)
        : OwnedDirectory(swept(parent.value_or(std::filesystem::temp_directory_path())), scratch_root_prefix(), true) {}

private:
    static std::filesystem::path swept(std::filesystem::path parent)
    {
        sweep_dead_scratch_roots(parent);
        return parent;
    }
};

}  // namespace editions

// What is left of runs: the processes of a program the tests ran.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <chrono>

// The processes now running the executable at `path`: a run's own process
// ids are those of its keeper's namespace, so they are looked for by what they run.
inline int running(const std::string& path)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == path) ++count;
    }
    return count;
}

// Whether no process runs the executable at `path`, given a moment for the killed to be reaped.
inline bool none_running(const std::string& path)
{
    for (int wait = 0; wait < 100 && running(path) != 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return running(path) == 0;
}

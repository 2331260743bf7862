// A line of progress on standard error, redrawn in place at most ten times a
// second and cleared when it ends, so a report printed after it starts on a
// clean line. Workers report to it as they go and never wait for it (but for
// the last count): a worker that finds the line being drawn goes on, and the
// next report draws it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace editions {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    // The line's text for a count done and the seconds since the start.
    using Text = std::function<std::string(std::uint64_t done, double seconds)>;

    ProgressLine(bool shown, Clock::time_point started, Text text);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // With `last`, the count is drawn whenever it comes: the final one.
    void show(std::uint64_t done, bool last = false);
    // Takes the line off the terminal, so a line printed now stands alone; the next count draws it again.
    void clear();

private:
    bool shown_;
    Clock::time_point started_;
    Text text_;
    std::mutex mutex_;
    Clock::time_point last_shown_{};
};

}  // namespace editions

#include "common/progress_line.hpp"

#include <cstdio>

namespace editions {

ProgressLine::ProgressLine(bool shown, Clock::time_point started, Text text) : shown_(shown), started_(started), text_(std::move(text)) {}

ProgressLine::~ProgressLine()
{
    if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::clear()
{
    if (!shown_) return;
    const std::lock_guard lock(mutex_);
    std::fputs("\r\033[K", stderr);
    last_shown_ = {};
}

void ProgressLine::show(std::uint64_t done, bool last)
{
    if (!shown_) return;
    // In-process scoring tries inputs by the hundred thousand a second: a worker never waits for the line,
    // but for the last count, which is always drawn.
    const std::unique_lock lock = last ? std::unique_lock(mutex_) : std::unique_lock(mutex_, std::try_to_lock);
    if (!lock) return;
    const auto now = Clock::now();
    if (!last && now - last_shown_ < std::chrono::milliseconds(100)) return;
    last_shown_ = now;
    std::string line = "\r";
    line += text_(done, std::chrono::duration<double>(now - started_).count());
    line += "  ";
    std::fputs(line.c_str(), stderr);
}

}  // namespace editions

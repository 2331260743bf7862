#include "stress.hpp"

#include "workers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

namespace editions {

namespace {

using Clock = std::chrono::steady_clock;

class ProgressLine {
public:
    ProgressLine(bool shown, Clock::time_point started) : shown_(shown), started_(started) {}

    void tried(std::uint64_t count)
    {
        if (!shown_) return;
        // Inputs are scored in-process by the hundred thousand a second: a worker never waits for the line.
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) return;
        const auto now = Clock::now();
        if (now - last_shown_ < std::chrono::milliseconds(100)) return;
        last_shown_ = now;
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        const double rate = elapsed > 0 ? static_cast<double>(count) / elapsed : 0;
        std::fputs(fmt::format("\r{} inputs tried, {:.0f}/s, {:.1f} s  ", count, rate, elapsed).c_str(), stderr);
    }

    ~ProgressLine()
    {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

private:
    bool shown_;
    Clock::time_point started_;
    std::mutex mutex_;
    Clock::time_point last_shown_{};
};

}  // namespace

StressOutcome stress(const Probe& probe, const Sign& sign, std::uint64_t seed, const StressBounds& bounds, unsigned workers,
                     bool progress_line)
{
    const auto started = Clock::now();
    const std::uint64_t total = bounds.runs.value_or(std::numeric_limits<std::uint64_t>::max());
    const auto deadline = bounds.time ? std::optional(started + std::chrono::duration_cast<Clock::duration>(*bounds.time)) : std::nullopt;
    const catalog::Task task = *probe.task.built_in;  // the command refuses a task without

    std::atomic<std::uint64_t> next{0}, tried{0};
    // The lowest index found so far; inputs past it are not started.
    std::atomic<std::uint64_t> first{total};
    std::optional<Found> found;
    std::exception_ptr failure;
    std::mutex lock;
    ProgressLine progress(progress_line, started);

    const auto work = [&] {
        for (std::uint64_t index; (index = next++) < first.load();) {
            if (deadline && Clock::now() >= *deadline) return;
            try {
                auto input = search::generate_input(task, seed, index);
                Trial trial = probe.score(input.bytes);
                progress.tried(++tried);
                if (!sign(trial)) continue;
                const std::lock_guard guard(lock);
                if (index < first.load()) {
                    first = index;
                    found = Found{index, std::move(input), std::move(trial)};
                }
            } catch (...) {
                const std::lock_guard guard(lock);
                if (!failure) failure = std::current_exception();
                first = 0;
                return;
            }
        }
    };
    on_workers(workers, work);
    if (failure) std::rethrow_exception(failure);
    return {std::move(found), tried.load(), std::chrono::duration<double>(Clock::now() - started).count()};
}

}  // namespace editions

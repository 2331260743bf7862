// The same work on up to N threads, the calling one among them. A thread the
// system will not start (a process or memory limit) leaves the work to those
// that did start: the work shares its items out, so fewer threads only take
// longer, and nothing is lost or aborted.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace editions {

// The processors this process may run on, which taskset, a cgroup's cpuset
// and a batch job's allocation set, at least one: as many workers as that by
// default, so a confined job does not run more at once than it was given.
inline unsigned usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());  // more processors than a cpu_set_t holds
}

template <typename Work>
void on_workers(std::size_t count, Work& work)
{
    std::vector<std::jthread> helpers;
    for (std::size_t started = 1; started < count; ++started) {
        try {
            helpers.emplace_back(std::ref(work));
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}  // the helpers join here

// each(i) for every i below `items`, on up to `workers` threads; the first
// exception stops the others from taking more and is thrown once all have stopped.
template <typename Each>
void each_on_workers(std::size_t items, std::size_t workers, const Each& each)
{
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        try {
            for (std::size_t i; (i = next++) < items;) each(i);
        } catch (...) {
            const std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = items;
        }
    };
    on_workers(std::min(workers, items), work);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace editions

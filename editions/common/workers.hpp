// The same work on up to N threads, the calling one among them. A thread the
// system will not start (a process or memory limit) leaves the work to those
// that did start: the work shares its items out, so fewer threads only take
// longer, and nothing is lost or aborted.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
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

}  // namespace editions

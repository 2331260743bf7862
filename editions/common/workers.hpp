// The same work on up to N threads, the calling one among them. A thread the
// system will not start (a process or memory limit) leaves the work to those
// that did start: the work shares its items out, so fewer threads only take
// longer, and nothing is lost or aborted.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace editions {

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

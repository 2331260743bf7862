#include "batch/scheduler.hpp"

#include "common/failure.hpp"
#include "common/progress_line.hpp"
#include "common/workers.hpp"
#include "batch/run_request.hpp"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <memory>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

namespace editions {

namespace {

using Clock = std::chrono::steady_clock;

// The bytes of the inputs under way: an input let go is read when its first
// run starts and let go again when its last run ends, so memory holds the
// inputs the workers are on, not the whole set.
class BytesUnderWay {
public:
    BytesUnderWay(const std::vector<Input>& inputs, std::size_t runs_each) : inputs_(inputs), runs_each_(runs_each) {}

    std::shared_ptr<const std::string> take(std::size_t input)
    {
        if (inputs_[input].bytes_held) return {std::shared_ptr<const std::string>(), &inputs_[input].bytes};
        const std::lock_guard lock(mutex_);
        auto& slot = under_way_[input];
        if (!slot.bytes) slot.bytes = std::make_shared<const std::string>(input_bytes(inputs_[input]));
        return slot.bytes;
    }

    void done(std::size_t input)
    {
        if (inputs_[input].bytes_held) return;
        const std::lock_guard lock(mutex_);
        if (++under_way_[input].runs_done == runs_each_) under_way_.erase(input);
    }

private:
    struct Slot {
        std::shared_ptr<const std::string> bytes;
        std::size_t runs_done = 0;
    };
    const std::vector<Input>& inputs_;
    std::size_t runs_each_;
    std::mutex mutex_;
    std::map<std::size_t, Slot> under_way_;
};

}  // namespace

std::vector<std::vector<Run>> run_all(const std::vector<Input>& inputs, const std::vector<Edition>& editions,
                                      const Task& task, const Limits& limits,
                                      const std::filesystem::path& scratch_root, const Schedule& schedule)
{
    std::vector<std::vector<Run>> runs(inputs.size(), std::vector<Run>(editions.size()));
    const std::size_t total = inputs.size() * editions.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    std::atomic<std::uint64_t> done{0};
    ProgressLine progress(schedule.progress_line, Clock::now(), [total](std::uint64_t done_so_far, double seconds) {
        const double rate = seconds > 0 ? static_cast<double>(done_so_far) / seconds : 0;
        const double left = rate > 0 ? static_cast<double>(total - done_so_far) / rate : 0;
        return fmt::format("{}/{} runs, {:.0f}/s, {:.0f} s left", done_so_far, total, rate, left);
    });
    BytesUnderWay under_way(inputs, editions.size());
    // The first failure stops every worker and is thrown once they have stopped.
    const auto record_failure = [&] {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
    };

    const auto work = [&] {
        // Each worker runs in a directory of its own, unless every run's directory is kept.
        std::optional<RunDirectory> own;
        for (std::size_t job; !failed && (job = next++) < total;) {
            const std::size_t input = job / editions.size(), edition = job % editions.size();
            try {
                if (!schedule.keep_directories && !own) own.emplace(scratch_root);
                const auto bytes = under_way.take(input);
                const RunRequest request = run_request(editions[edition], task, *bytes, schedule.keep_directories);
                const auto run_now = [&] { return own ? run_isolated(request, limits, *own) : run_isolated(request, limits, scratch_root); };
                runs[input][edition] = schedule.cache ? schedule.cache->run(request, inputs[input].sha256, run_now) : run_now();
                under_way.done(input);
            } catch (...) {
                record_failure();
            }
            const std::uint64_t now_done = ++done;
            progress.show(now_done, now_done == total);
        }
    };
    // Each worker's runs are kept by a keeper of the worker's own, for the whole loop.
    on_workers(std::min(schedule.workers, total), work);
    if (failure) std::rethrow_exception(failure);
    return runs;
}

}  // namespace editions

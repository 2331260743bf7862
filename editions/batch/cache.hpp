// Results of runs kept between commands, so that a comparison run again after
// one edition changed runs only that edition. A run is known by a key made of
// everything its result follows from: the bytes of its program (and launcher),
// its arguments, the variables it adds, the bytes of the files it names, the
// bytes of its input, the file names, the limits, the sandbox and the parts
// compared. Each entry is a file of its own named by the key's hex digits,
// written beside its place and renamed into it, and checked (its key and a
// digest of its contents) when read: processes may share the directory, and
// anything in it may be deleted at any time; a bad entry is only a miss, and so
// is anything but a regular file of an entry's size in its place (a link is
// never followed, a FIFO never waited on).
#pragma once

#include "results/behaviour.hpp"
#include "guard/run.hpp"
#include "tasks/task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace editions {

// What the command line chose: --cache DIR (or EDITIONS_CACHE), --no-cache, --cache-size.
struct CacheChoice {
    std::optional<std::string> dir;
    bool off = false;
    std::uint64_t size_bound = 1ull << 30;
};

class RunCache {
public:
    // Makes the directory (mode 0700) when it is missing and hashes every
    // edition's executables once. Throws Failure when the directory cannot be
    // made or written.
    RunCache(const std::filesystem::path& dir, std::uint64_t size_bound, const std::vector<Edition>& editions,
             const Limits& limits, const Parts& parts);

    // A request's run in steps: its key, the run stored under it when there
    // is a good entry (touched, so it is used recently), and the storing of
    // a run, when it is worth keeping. `input_sha256` is the digest of the
    // request's input bytes, which the caller took once for all its
    // editions. Safe to call from many threads at once.
    std::string key(const Edition& edition, const RunRequest& request, const std::string& input_sha256) const;
    std::optional<Run> find(const std::string& key) const;
    void store(const std::string& key, const Run& run) const;

    // Removes the least recently used entries until the entries take at most
    // the size bound.
    void trim() const;

private:
    // The text the key of a request is the digest of: a line per field of the edition and of the request.
    std::string key_text(const Edition& edition, const RunRequest& request, const std::string& input_sha256) const;
    static std::string edition_text(const Edition& edition);

    std::filesystem::path dir_;
    std::uint64_t size_bound_;
    std::uint64_t largest_entry_;                     // no entry of these limits' runs is larger: a file that is, is a miss
    std::string settings_;                            // the key's lines that every run of the command shares
    std::map<std::string, std::string> editions_;     // an edition's name: edition_text of it
};

// The cache the choice asks for, or none.
std::optional<RunCache> open_cache(const CacheChoice& choice, const std::vector<Edition>& editions, const Limits& limits,
                                   const Parts& parts);

}  // namespace editions

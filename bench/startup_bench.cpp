// Times whole program runs, the way users meet them: each program on a trivial
// input and on its largest input, interleaved round by round so that a busy
// moment of the machine hits every case alike. Prints the median time of the
// large input relative to the trivial one; the work a program does is
// microseconds, so both should be close to the cost of starting a process.
//
//   startup_bench [ROUNDS]        (default 400; run from anywhere)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Case {
    std::string program;
    std::string input_name;
    std::string label;
    std::string input;
};

struct Pair {
    Case trivial;
    Case largest;
};

// n values from 1 up, on the second line.
std::string rising_values(int n)
{
    std::string text = std::to_string(n) + "\r\n";
    for (int v = 1; v <= n; ++v) text += std::to_string(v) + (v % 20 == 0 ? "\r\n" : " ");
    return text + "\r\n";
}

Pair vak_pair(const std::string& program)
{
    return {{program, "vak.in", "k = 1", "1 1 1\r\n"},
            {program, "vak.in", "k = 2147483646", "2147483646 2147483647 2147483647\r\n"}};
}

Pair tavoli_pair(const std::string& program, int largest_count)
{
    return {{program, "tavoli.in", "n = 2", "2\r\n1 5\r\n"},
            {program, "tavoli.in", "n = " + std::to_string(largest_count), rising_values(largest_count)}};
}

std::vector<Pair> pairs()
{
    return {
        vak_pair("vak"),
        vak_pair("vak_lut"),
        tavoli_pair("tavoli_a", 1000),
        tavoli_pair("tavoli_b", 1001),
        tavoli_pair("tavoli_c", 1000),
        tavoli_pair("tavoli_j", 1019),
        tavoli_pair("tavoli_k", 1001),
    };
}

double run_once(const std::filesystem::path& program)
{
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
    const std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
    const auto work = std::filesystem::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);

    const auto all = pairs();
    std::vector<std::vector<double>> trivial(all.size()), largest(all.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (auto [which, times] : {std::pair{&all[i].trivial, &trivial[i]}, std::pair{&all[i].largest, &largest[i]}}) {
                const auto dir = work / (which->program + "-" + (which == &all[i].trivial ? "trivial" : "largest"));
                std::filesystem::create_directories(dir);
                std::ofstream(dir / which->input_name, std::ios::binary | std::ios::trunc) << which->input;
                std::filesystem::current_path(dir);
                times->push_back(run_once(bin / which->program));
            }
        }
    }
    std::filesystem::current_path(bin);
    std::filesystem::remove_all(work);

    std::printf("%-10s %-22s %-22s %s\n", "program", "trivial input", "largest input", "median ratio");
    for (std::size_t i = 0; i < all.size(); ++i)
        std::printf("%-10s %-22s %-22s %.2f\n", all[i].trivial.program.c_str(), all[i].trivial.label.c_str(),
                    all[i].largest.label.c_str(), median(largest[i]) / median(trivial[i]));
    return 0;
}

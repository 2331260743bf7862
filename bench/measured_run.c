/* Starts one program for the streaming benchmark and reports what it cost.
 * A child's peak memory, as wait4 reports it, starts from the memory of the
 * process that started it (fork and vfork both begin from the parent's
 * pages), so the benchmark, a C++ program of a few megabytes, cannot start
 * the programs itself: this small static program starts them instead.
 *   measured_run PROGRAM [ARGUMENT...]
 * Runs PROGRAM in the current directory, its standard output and error on
 * /dev/null, and prints "PEAK_RSS_KIB WALL_NS WAIT_STATUS". */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const long long start = now_ns();
    pid_t child;
    if (posix_spawn(&child, argv[1], &quiet, NULL, argv + 1, environ) != 0) {
        perror(argv[1]);
        return 1;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 1;
    const long long wall = now_ns() - start;
    printf("%ld %lld %d\n", usage.ru_maxrss, wall, status);
    return 0;
}

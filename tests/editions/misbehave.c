/* Test programs that follow the tavoli file convention and then misbehave,
 * one way per build (MISBEHAVE names it): each writes "partial" to tavoli.out
 * first, so a test sees whether the answer file outlives the failure. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

static void write_partial(void)
{
    FILE* out = fopen("tavoli.out", "wb");
    if (out == NULL) exit(9);
    fputs("partial", out);
    fclose(out);
}

int main(void)
{
    static char chunk[1 << 16];
    write_partial();
    memset(chunk, 'x', sizeof chunk);
#if defined(MISBEHAVE_HANG)
    /* A child in the same process group hangs too; the group is killed as one. */
    const pid_t child = fork();
    printf("%ld\n", (long)(child == 0 ? getpid() : child));
    fflush(stdout);
    for (;;) pause();
#elif defined(MISBEHAVE_ESCAPE)
    /* A child leaves the process group (and the session), keeps the standard
     * streams open and writes on them after the program has ended. */
    if (fork() == 0) {
        setsid();
        sleep(1);
        puts("late");
        _exit(0);
    }
    puts("early");
    return 0;
#elif defined(MISBEHAVE_JOIN_PARENT_GROUP)
    /* Moves into its parent's process group, out of reach of a kill of its own group, and hangs. */
    if (setpgid(0, getpgid(getppid())) != 0) return 4;
    printf("%ld\n", (long)getpid());
    fflush(stdout);
    for (;;) pause();
#elif defined(MISBEHAVE_DAEMON)
    /* Leaves a child behind in a session of its own, with the standard streams closed. */
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        close(0);
        close(1);
        close(2);
        sleep(30);
        _exit(0);
    }
    printf("%ld\n", (long)child);
    return 0;
#elif defined(MISBEHAVE_FIFO)
    unlink("tavoli.out");
    return mkfifo("tavoli.out", 0644) == 0 ? 0 : 4;
#elif defined(MISBEHAVE_LINK)
    /* The answer file a link to a file outside the run's directory. */
    unlink("tavoli.out");
    return symlink("/proc/self/exe", "tavoli.out") == 0 ? 0 : 4;
#elif defined(MISBEHAVE_DIRECTORY)
    unlink("tavoli.out");
    return mkdir("tavoli.out", 0755) == 0 ? 0 : 4;
#elif defined(MISBEHAVE_DEEP_TREE)
    /* A tree deeper than any number of descriptors, its last level without permissions. */
    for (int level = 0; level < 3000; ++level)
        if (mkdir("d", 0755) != 0 || chdir("d") != 0) return 4;
    return mkdir("locked", 0) == 0 && chmod(".", 0500) == 0 ? 0 : 4;
#elif defined(MISBEHAVE_CRASH)
    raise(SIGSEGV);
#elif defined(MISBEHAVE_BIG_FILE)
    FILE* out = fopen("tavoli.out", "ab");
    for (;;) fwrite(chunk, 1, sizeof chunk, out);
#elif defined(MISBEHAVE_BIG_MEMORY)
    /* Allocates and touches 64 MiB at a time until the allocator says no, then aborts as new would. */
    for (;;) {
        char* block = malloc(64u << 20);
        if (block == NULL) abort();
        memset(block, 1, 64u << 20);
    }
#elif defined(MISBEHAVE_FLOOD)
    for (int i = 0; i < 256; ++i) fwrite(chunk, 1, sizeof chunk, stdout); /* 16 MiB */
    return 0;
#elif defined(MISBEHAVE_HOSTILE)
    /* Bytes that would act on a terminal, end XML or the page's script, and are no UTF-8, in the answer and on standard output. */
    static const char hostile[] = "<!--<script>\x1b]0;title\x07\x1b[2J\xff\xfe\0</script>";
    FILE* out = fopen("tavoli.out", "ab");
    fwrite(hostile, 1, sizeof hostile - 1, out);
    fclose(out);
    fwrite(hostile, 1, sizeof hostile - 1, stdout);
    return 0;
#elif defined(MISBEHAVE_SURROUNDINGS)
    /* Tells what it was given: standard input, the environment and the files of its directory. */
    int c, got = 0;
    while ((c = getchar()) != EOF) ++got;
    printf("stdin bytes: %d\n", got);
    int descriptors = 0;
    for (int fd = 3; fd < 1024; ++fd) descriptors += fcntl(fd, F_GETFD) != -1;
    printf("descriptors beyond 2: %d\n", descriptors);
    for (char** variable = environ; *variable != NULL; ++variable) printf("env %s\n", *variable);
    fflush(stdout);
    return system("ls -a | sort") == 0 ? 0 : 3;
#else
#error "MISBEHAVE_... names what the program does"
#endif
}

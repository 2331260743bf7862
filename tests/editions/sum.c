/* The sum of the integers of its input: the editions of the task-file tests'
 * own task. sum_wide sums in 64 bits; sum_narrow in 32, wrapping, so the two
 * differ once a sum passes 2^31; sum_blank sums in 64 bits up to the first
 * blank line. Built with SUM_FILES, it reads sum.in and writes sum.out; else
 * it reads standard input, which it seeks in first (a file's, not a pipe's),
 * and writes standard output. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int blank(const char* line) { return strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0; }

int main(void)
{
#ifdef SUM_FILES
    FILE* in = fopen("sum.in", "r");
    FILE* out = fopen("sum.out", "w");
    if (in == NULL || out == NULL) return 4;
#else
    if (lseek(0, 0, SEEK_END) < 0 || lseek(0, 0, SEEK_SET) != 0) {
        fputs("standard input is not seekable\n", stderr);
        return 3;
    }
    FILE* in = stdin;
    FILE* out = stdout;
#endif
    uint64_t wide = 0; /* unsigned: wraps, never overflows */
    uint32_t narrow = 0;
    char line[4096];
    while (fgets(line, sizeof line, in) != NULL) {
#ifdef SUM_STOP_AT_BLANK
        if (blank(line)) break;
#else
        (void)blank;
#endif
        for (char* at = line;;) {
            char* end = NULL;
            const long long value = strtoll(at, &end, 10);
            if (end == at) break;
            wide += (uint64_t)value;
            narrow += (uint32_t)value;
            at = end;
        }
    }
#ifdef SUM_NARROW
    fprintf(out, "%" PRId32 "\n", (int32_t)narrow);
#else
    fprintf(out, "%" PRId64 "\n", (int64_t)wide);
#endif
    return fclose(out) == 0 ? 0 : 1;
}

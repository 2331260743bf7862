/* The sum of N integers, each prefix summed afresh for every number, over and
 * over: quick for a few hundred numbers, seconds of CPU for N above 1000. The
 * volatile total keeps the compiler from folding the loops away. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

enum { rounds = 64 };

int main(void)
{
    long long count = 0;
    if (scanf("%lld", &count) != 1 || count < 0) return 1;
    long long* values = malloc((size_t)count * sizeof *values + 1);
    if (values == NULL) return 1;
    for (long long i = 0; i < count; ++i)
        if (scanf("%lld", &values[i]) != 1) return 1;
    volatile int64_t prefix = 0;
    for (int round = 0; round < rounds; ++round)
        for (long long end = 1; end <= count; ++end) {
            prefix = 0;
            for (long long i = 0; i < end; ++i) prefix += values[i];
        }
    printf("%" PRId64 "\n", count == 0 ? (int64_t)0 : (int64_t)prefix);
    free(values);
    return 0;
}

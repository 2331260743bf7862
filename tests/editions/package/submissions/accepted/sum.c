/* The sum of N integers: reads N, then N integers, and writes their sum. */
#include <inttypes.h>
#include <stdio.h>

int main(void)
{
    long long count = 0;
    if (scanf("%lld", &count) != 1) return 1;
    int64_t sum = 0; /* at most 10^5 numbers of at most 10^9: far inside 64 bits */
    for (long long i = 0; i < count; ++i) {
        long long value = 0;
        if (scanf("%lld", &value) != 1) return 1;
        sum += value;
    }
    printf("%" PRId64 "\n", sum);
    return 0;
}

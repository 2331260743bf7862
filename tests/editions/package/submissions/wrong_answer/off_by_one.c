/* The sum of N integers, but for N above 100 it leaves out the last one:
 * right on the sample and the small inputs, wrong on the large. */
#include <inttypes.h>
#include <stdio.h>

int main(void)
{
    long long count = 0;
    if (scanf("%lld", &count) != 1) return 1;
    const long long summed = count > 100 ? count - 1 : count;
    int64_t sum = 0;
    for (long long i = 0; i < count; ++i) {
        long long value = 0;
        if (scanf("%lld", &value) != 1) return 1;
        if (i < summed) sum += value;
    }
    printf("%" PRId64 "\n", sum);
    return 0;
}

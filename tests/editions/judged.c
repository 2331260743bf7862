/* Editions that a judge's limits catch: one that burns CPU time and then
 * answers right, one that takes memory a MiB at a time until it gets none. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(void)
{
#if defined(JUDGED_BURN)
    /* Half a second of CPU time, then the right answer: over a time limit, yet it ends. */
    volatile unsigned long spin = 0;
    while ((double)clock() / CLOCKS_PER_SEC < 0.5) ++spin;
    puts("0.3");
    return 0;
#elif defined(JUDGED_GREEDY)
    /* Each MiB is touched, so it is resident: at the address space's limit malloc fails, and the program gives up. */
    for (;;) {
        char* block = malloc(1 << 20);
        if (block == NULL) abort();
        memset(block, 1, 1 << 20);
    }
#endif
}

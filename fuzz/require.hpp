// A broken expectation in a fuzz target: it names what broke and aborts, so
// that libFuzzer keeps the input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void require(bool holds, const char* expectation)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", expectation);
    std::abort();
}

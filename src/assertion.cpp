/*
 * Reports a broken invariant on stderr, then aborts.
 */
#include "assertion.h"

#include <cstdio>
#include <cstdlib>

void quor_assert_fail(const char* cond, const char* module, int line) {
    // Flushed first because abort may drop buffered output.
    std::fflush(stdout);
    std::fprintf(stderr, "! Assertion failed: \"%s\" in %s, line %d\n", cond, module, line);
    std::fflush(stderr);
    std::abort();
}

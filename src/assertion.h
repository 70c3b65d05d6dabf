// Invariant checks that stay active in release builds: a broken invariant
// stops the run with its condition, module and line, never a wrong file.
#pragma once

[[noreturn]] void quor_assert_fail(const char* cond, const char* module, int line);

#define QUOR_ASSERT(cond, module) \
    do { if (!(cond)) quor_assert_fail(#cond, module, __LINE__); } while (0)

// The same with the line the message names given: the checks whose messages
// are documented keep their documented line numbers wherever the check
// stands in its file.
#define QUOR_ASSERT_LINE(cond, module, line) \
    do { if (!(cond)) quor_assert_fail(#cond, module, line); } while (0)

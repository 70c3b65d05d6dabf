// Invariant checks that stay active in release builds: a broken invariant
// stops the run with its condition, module and line, never a wrong file.
#pragma once

[[noreturn]] void quor_assert_fail(const char* cond, const char* module, int line);

#define QUOR_ASSERT(cond, module) \
    do { if (!(cond)) quor_assert_fail(#cond, module, __LINE__); } while (0)

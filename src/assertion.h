// Invariant checks that stay active in release builds: a broken invariant
// stops the run with its condition, module and line, never a wrong file.
// The check throws quor2d::InternalError, whose what() is
// Assertion failed: "COND" in MODULE, line N
// A library call passes it on to its caller once the call's state is
// released; the command line prints it after "! " and stops (see
// quor2d_main).
#pragma once

namespace quor2d::detail {

[[noreturn]] void quor_assert_fail(const char* cond, const char* module, int line);

#define QUOR_ASSERT(cond, module)                                                 \
    do {                                                                          \
        if (!(cond)) ::quor2d::detail::quor_assert_fail(#cond, module, __LINE__); \
    } while (0)

// The same with the line the message names given: the checks whose messages
// are documented keep their documented line numbers wherever the check
// stands in its file.
#define QUOR_ASSERT_LINE(cond, module, line)                                  \
    do {                                                                      \
        if (!(cond)) ::quor2d::detail::quor_assert_fail(#cond, module, line); \
    } while (0)

// The same with the text given: the message keeps the condition as written
// here whatever layout the condition has in the code (QUOR_ASSERT spells the
// condition as the preprocessor sees it, and the formatter may respace it).
// tools/assertion_texts.py checks that the text spells the condition.
#define QUOR_ASSERT_TEXT(cond, text, module)                                     \
    do {                                                                         \
        if (!(cond)) ::quor2d::detail::quor_assert_fail(text, module, __LINE__); \
    } while (0)

#define QUOR_ASSERT_TEXT_LINE(cond, text, module, line)                      \
    do {                                                                     \
        if (!(cond)) ::quor2d::detail::quor_assert_fail(text, module, line); \
    } while (0)

}  // namespace quor2d::detail

// A broken invariant throws quor2d::InternalError with the text
// Assertion failed: "COND" in MODULE, line N
// EXPECT_ASSERTION(statement, pattern) expects the statement to throw it,
// with a text that has that form and matches the regular expression.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "quor2d/quor2d.h"

namespace testsupport {

// The text of the InternalError f throws; "(no InternalError)" when none.
template <class F>
std::string assertionText(F f) {
    try {
        f();
    } catch (const quor2d::InternalError& e) {
        return e.what();
    }
    return "(no InternalError)";
}

inline ::testing::AssertionResult assertionMatches(const std::string& text, const std::string& pattern) {
    static const std::regex form("^Assertion failed: \".*\" in src/[a-z0-9_]+, line [0-9]+$");
    if (std::regex_match(text, form) && std::regex_search(text, std::regex(pattern)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got \"" << text << "\", expected an assertion matching \"" << pattern
                                         << "\"";
}

}  // namespace testsupport

#define EXPECT_ASSERTION(statement, pattern) \
    EXPECT_TRUE(testsupport::assertionMatches(testsupport::assertionText([&]() { statement; }), pattern))

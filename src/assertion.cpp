/*
 * Builds the failure message and throws out of line, so check macros expand to little code.
 */
#include "src/assertion.h"

#include <string>

#include "quor2d/quor2d.h"

namespace quor2d::detail {

void quor_assert_fail(const char* cond, const char* module, int line) {
    // cond must not be null, since a std::string is built from it.
    throw quor2d::InternalError("Assertion failed: \"" + std::string(cond) + "\" in " + module + ", line " +
                                std::to_string(line));
}

}  // namespace quor2d::detail

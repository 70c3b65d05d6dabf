// What tests can make a library call do that no caller can: fail an
// assertion, or find the call cancelled, at a given check point of the run
// (see c_run_limit), and count the check points a call passes. The stops
// strike where a real fault or a reached limit would, deep inside the
// decomposition, so that the way out of it can be tested: the exception,
// the release of the call's state, later calls unaffected.
#pragma once

#include "quor2d/quor2d.h"

namespace quor2d::detail {

class c_run_limit;

struct TestHooks {
    unsigned long fail_at_check = 0;    // check point (from 1) that fails an assertion; 0: none
    unsigned long cancel_at_check = 0;  // check point (from 1) that finds the call cancelled; 0: none
    bool count = false;                 // count the check points even without a stop or a limit
    unsigned long* checks = nullptr;    // receives the number of check points counted, however the call ends

    void apply(c_run_limit& limit) const;
};

// quor2d::decompose with the hooks.
Result decompose(const Polygon& polygon, const Options& options, const TestHooks& hooks);

}  // namespace quor2d::detail

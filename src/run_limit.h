// The limits a caller sets on one run (a time budget, a cancel flag another
// thread may set, a callback polled now and then) and the check points
// where the work tests them. A check point costs one test of a member while
// no limit is set (the command line's runs); with limits it reads the flag
// and a coarse monotonic clock (a few nanoseconds). The check points sit
// where the work is: the passes and the conflicts of the cut selection, the
// pairs of cut sets, the points, edges and candidates of the triangulations,
// the pocket levels, the holes, the repair of crossing cuts, the cuts
// applied and the generations of the iterative decomposition, so that on
// most shapes a check comes every few milliseconds.
//
// A check that finds a limit reached throws quor2d::Cancelled. Most check
// points stand between steps, where every polygon of the run is whole and
// the callers on the way out release them; a few stand inside the rewiring
// of a cut, where the run's heap frees what the rewiring holds (see
// c_relinking and c_run_heap).
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace quor2d::detail {

class c_run_limit {
public:
    // Starts the limits of a run now: a budget in seconds (0 or infinite:
    // none), a flag (null: none), a callback called about every `interval`
    // seconds (empty: none).
    void start(double budget, const std::atomic<bool>* cancel, std::function<bool()> interrupt, double interval);

    // A check point: throws quor2d::Cancelled when a limit is reached.
    void check() {
        if (m_active) checkNow();
    }

    // For tests: check point number n (counted from 1) fails an assertion
    // (fail), or finds the run cancelled (cancel); 0: never.
    void stopAt(unsigned long fail, unsigned long cancel);
    // Check points passed so far while limits or stops were set.
    unsigned long checks() const { return m_checks; }

private:
    void checkNow();
    [[noreturn]] void stop(const std::string& why);

    bool m_active = false;
    bool m_hasDeadline = false;
    double m_budget = 0;
    long long m_deadline = 0;  // nanoseconds, on the clock of now()
    const std::atomic<bool>* m_cancel = nullptr;
    std::function<bool()> m_interrupt;
    long long m_interval = 0;
    long long m_nextPoll = 0;
    unsigned long m_checks = 0;
    unsigned long m_failAt = 0;
    unsigned long m_cancelAt = 0;
};

}  // namespace quor2d::detail

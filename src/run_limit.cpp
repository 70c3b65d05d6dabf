#include "src/run_limit.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "quor2d/quor2d.h"
#include "src/assertion.h"

namespace quor2d::detail {

namespace {

// Nanoseconds on a monotonic clock: Linux's coarse clock where there is one
// (a few nanoseconds a reading, where the precise clock takes twenty; its
// tick of a few milliseconds is fine enough for a time budget), otherwise
// the standard library's steady clock.
long long now() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) == 0) return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
#endif
    return (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock's tick: a reading may lag the time by as much.
long long tick() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec t;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &t) == 0) return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
#endif
    return 0;
}

long long nanoseconds(double seconds) { return (long long)(seconds * 1e9); }

}  // namespace

void c_run_limit::start(double budget, const std::atomic<bool>* cancel, std::function<bool()> interrupt,
                        double interval) {
    const long long t = now();
    m_budget = budget;
    // A budget beyond a century is no limit (and would overflow the clock).
    m_hasDeadline = budget > 0 && budget < 3.2e9;
    // One tick later, so that a lagging reading never ends the run early.
    if (m_hasDeadline) m_deadline = t + nanoseconds(budget) + tick();
    m_cancel = cancel;
    m_interrupt = std::move(interrupt);
    // An interval beyond a century: never polled.
    m_interval = interval > 0 ? nanoseconds(std::min(interval, 3.2e9)) : 0;
    m_nextPoll = t + m_interval;
    m_active = m_active || m_hasDeadline || m_cancel != nullptr || m_interrupt;
}

void c_run_limit::stopAt(unsigned long fail, unsigned long cancel) {
    m_failAt = fail;
    m_cancelAt = cancel;
    m_active = m_active || fail != 0 || cancel != 0;
}

void c_run_limit::stop(const std::string& why) { throw quor2d::Cancelled(why); }

void c_run_limit::checkNow() {
    ++m_checks;
    if (m_failAt != 0 && m_checks == m_failAt) {
        const bool forcedByTest = true;
        QUOR_ASSERT(!forcedByTest, "src/run_limit");
    }
    if (m_cancelAt != 0 && m_checks == m_cancelAt) stop("cancelled");
    if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) stop("cancelled");
    if (!m_hasDeadline && !m_interrupt) return;
    const long long t = now();
    if (m_hasDeadline && t >= m_deadline) {
        std::ostringstream text;
        text << "the time budget of " << m_budget << " s ran out";
        stop(text.str());
    }
    if (m_interrupt && t >= m_nextPoll) {
        if (m_interrupt()) stop("interrupted");
        m_nextPoll = now() + m_interval;
    }
}

}  // namespace quor2d::detail

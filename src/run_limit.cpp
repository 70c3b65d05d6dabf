#include "src/run_limit.h"

#include <cmath>
#include <sstream>

#include "quor2d/quor2d.h"
#include "src/assertion.h"

void c_run_limit::start(double budget, const std::atomic<bool>* cancel, std::function<bool()> interrupt,
                        double interval) {
    const clock::time_point now = clock::now();
    m_budget = budget;
    // A budget beyond a century is no limit (and would overflow the clock).
    m_hasDeadline = budget > 0 && budget < 3.2e9;
    if (m_hasDeadline)
        m_deadline = now + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(budget));
    m_cancel = cancel;
    m_interrupt = std::move(interrupt);
    m_interval = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval > 0 ? interval : 0));
    m_nextPoll = now + m_interval;
    m_active = m_active || m_hasDeadline || m_cancel != nullptr || m_interrupt;
}

void c_run_limit::stopAt(unsigned long fail, unsigned long cancel) {
    m_failAt = fail;
    m_cancelAt = cancel;
    m_active = m_active || fail != 0 || cancel != 0;
}

void c_run_limit::stop(const std::string& why) {
    throw quor2d::Cancelled(why);
}

void c_run_limit::checkNow() {
    ++m_checks;
    if (m_failAt != 0 && m_checks == m_failAt) {
        const bool forcedByTest = true;
        QUOR_ASSERT(!forcedByTest, "src/run_limit");
    }
    if (m_cancelAt != 0 && m_checks == m_cancelAt) stop("cancelled");
    if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) stop("cancelled");
    if (!m_hasDeadline && !m_interrupt) return;
    const clock::time_point now = clock::now();
    if (m_hasDeadline && now >= m_deadline) {
        std::ostringstream text;
        text << "the time budget of " << m_budget << " s ran out";
        stop(text.str());
    }
    if (m_interrupt && now >= m_nextPoll) {
        if (m_interrupt()) stop("interrupted");
        m_nextPoll = clock::now() + m_interval;
    }
}

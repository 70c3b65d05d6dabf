#include "src/pocket_cache.h"

#include <cstring>

namespace quor2d::detail {

namespace {

uint64_t mix(uint64_t h, uint64_t x) {
    // One round of a 64-bit finaliser on the running value and the word.
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

}  // namespace

// The hash only spreads the entries: it mixes the tolerance, the number of
// points and up to 16 points spread over the ring (first and last among
// them), so that it costs the same for any region; equal hashes are told
// apart by all coordinates.
void c_pocket_cache::key::seal() {
    const std::size_t points = xy.size() / 2;
    uint64_t h = mix(0, bitsOf(tau));
    h = mix(h, (uint64_t)points);
    if (points > 0) {
        const std::size_t samples = points < 16 ? points : 16;
        for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t i = samples == 1 ? 0 : k * (points - 1) / (samples - 1);
            h = mix(h, bitsOf(xy[2 * i]));
            h = mix(h, bitsOf(xy[2 * i + 1]));
        }
    }
    hash = h;
}

bool c_pocket_cache::pointIs(std::size_t i, const double* xy) const {
    return std::memcmp(&m_points[2 * i], xy, 2 * sizeof(double)) == 0;
}

// Same tolerance and the same coordinates bit for bit: the analysis of a
// region depends on the exact values.
bool c_pocket_cache::matches(const entry& e, const key& k) const {
    if (e.hash != k.hash || bitsOf(e.tau) != bitsOf(k.tau) || e.points != k.xy.size() / 2) return false;
    const double* xy = k.xy.data();
    for (const run& r : e.runs) {
        int64_t i = r.start;
        for (uint32_t n = 0; n < r.count; ++n, i += r.dir, xy += 2)
            if (!pointIs((std::size_t)i, xy)) return false;
    }
    return true;
}

// Adds the point to the end of the run when it follows there in the
// points (a run of one point may still go either way).
bool c_pocket_cache::extend(run& r, const double* xy) const {
    const int64_t size = (int64_t)(m_points.size() / 2);
    if (r.count == 1) {
        for (int32_t dir : {1, -1}) {
            const int64_t next = (int64_t)r.start + dir;
            if (next >= 0 && next < size && pointIs((std::size_t)next, xy)) {
                r.dir = dir;
                r.count = 2;
                return true;
            }
        }
        return false;
    }
    const int64_t next = (int64_t)r.start + (int64_t)r.dir * (int64_t)r.count;
    if (next < 0 || next >= size || !pointIs((std::size_t)next, xy)) return false;
    ++r.count;
    return true;
}

// Where the point first appears in the points; a point not there yet is
// added at their end.
uint32_t c_pocket_cache::pointIndex(const double* xy) {
    const std::size_t count = m_points.size() / 2;
    if (2 * (count + 1) > m_slots.size()) {
        std::size_t slots = m_slots.empty() ? 64 : 2 * m_slots.size();
        while (2 * (count + 1) > slots) slots *= 2;
        m_slots.assign(slots, no_point);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t s = (std::size_t)mix(bitsOf(m_points[2 * i]), bitsOf(m_points[2 * i + 1])) & (slots - 1);
            while (m_slots[s] != no_point) s = (s + 1) & (slots - 1);
            m_slots[s] = (uint32_t)i;
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t s = (std::size_t)mix(bitsOf(xy[0]), bitsOf(xy[1])) & mask;
    for (; m_slots[s] != no_point; s = (s + 1) & mask)
        if (pointIs(m_slots[s], xy)) return m_slots[s];
    m_slots[s] = (uint32_t)count;
    m_points.push_back(xy[0]);
    m_points.push_back(xy[1]);
    return (uint32_t)count;
}

const c_pocket_cache::cuts* c_pocket_cache::lookup(const key& k) const {
    auto it = m_entries.find(k.hash);
    if (it == m_entries.end()) return nullptr;
    for (const entry& e : it->second)
        if (matches(e, k)) return &e.c;
    return nullptr;
}

const c_pocket_cache::cuts* c_pocket_cache::find(const key& k) {
    const cuts* c = lookup(k);
    if (c != nullptr) ++m_hits;
    return c;
}

// The runs into the points that spell the key's coordinates; points met
// for the first time are added to the points.
void c_pocket_cache::runsOf(const key& k, std::vector<run>& runs) {
    runs.clear();
    const std::size_t points = k.xy.size() / 2;
    for (std::size_t p = 0; p < points; ++p) {
        const double* xy = &k.xy[2 * p];
        if (!runs.empty() && extend(runs.back(), xy)) continue;
        const uint32_t at = pointIndex(xy);
        // A point just added may follow the run's last point, itself added
        // just before it.
        if (!runs.empty() && extend(runs.back(), xy)) continue;
        runs.push_back(run{at, 1, 1});
    }
}

void c_pocket_cache::opened(const key& k) {
    std::vector<run> runs;
    runsOf(k, runs);
}

void c_pocket_cache::store(key&& k, cuts&& c) {
    if (lookup(k) != nullptr) return;
    entry e;
    e.hash = k.hash;
    e.tau = k.tau;
    e.points = k.xy.size() / 2;
    e.c = std::move(c);
    runsOf(k, e.runs);
    e.runs.shrink_to_fit();
    m_runCount += e.runs.size();
    m_entries[e.hash].push_back(std::move(e));
    ++m_count;
}

}  // namespace quor2d::detail

#include "src/pocket_cache.h"

#include <cstring>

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

// Same coordinates bit for bit: the analysis of a region depends on the
// exact values.
bool sameKey(const c_pocket_cache::key& a, const c_pocket_cache::key& b) {
    if (a.hash != b.hash || bitsOf(a.tau) != bitsOf(b.tau) || a.xy.size() != b.xy.size()) return false;
    return a.xy.empty() || std::memcmp(a.xy.data(), b.xy.data(), a.xy.size() * sizeof(double)) == 0;
}

// Whether the points of xy are, bit for bit, the run of `ring` from point
// base on in steps of dir (around the ring).
bool sameRun(const std::vector<double>& xy, const std::vector<double>& ring, long base, int dir) {
    const long n = (long)(ring.size() / 2);
    const std::size_t points = xy.size() / 2;
    if (n == 0 || points > (std::size_t)n) return false;
    long k = base % n;
    if (k < 0) k += n;
    for (std::size_t i = 0; i < points; ++i) {
        if (std::memcmp(&xy[2 * i], &ring[2 * (std::size_t)k], 2 * sizeof(double)) != 0) return false;
        k += dir;
        if (k == n) k = 0;
        if (k < 0) k = n - 1;
    }
    return true;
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

const c_pocket_cache::cuts* c_pocket_cache::lookup(const key& k) const {
    auto it = m_entries.find(k.hash);
    if (it == m_entries.end()) return nullptr;
    for (const entry& e : it->second) {
        if (e.ring == nullptr) {
            if (sameKey(e.k, k)) return &e.c;
        } else if (e.k.hash == k.hash && bitsOf(e.k.tau) == bitsOf(k.tau) && e.points == k.xy.size() / 2 &&
                   sameRun(k.xy, *e.ring, e.base, e.dir)) {
            return &e.c;
        }
    }
    return nullptr;
}

const c_pocket_cache::cuts* c_pocket_cache::find(const key& k) {
    const cuts* c = lookup(k);
    if (c != nullptr) ++m_hits;
    return c;
}

void c_pocket_cache::add(entry&& e) {
    std::vector<entry>& bucket = m_entries[e.k.hash];
    bucket.push_back(std::move(e));
    ++m_count;
}

void c_pocket_cache::store(key&& k, cuts&& c) {
    if (lookup(k) != nullptr) return;
    entry e;
    e.points = k.xy.size() / 2;
    e.k = std::move(k);
    e.c = std::move(c);
    add(std::move(e));
}

void c_pocket_cache::store(key&& k, cuts&& c, const shared_ring& ring, long base, int dir) {
    if (ring == nullptr || (dir != 1 && dir != -1) || !sameRun(k.xy, *ring, base, dir)) {
        store(std::move(k), std::move(c));
        return;
    }
    if (lookup(k) != nullptr) return;
    entry e;
    e.points = k.xy.size() / 2;
    e.k.tau = k.tau;
    e.k.hash = k.hash;
    e.ring = ring;
    e.base = base;
    e.dir = dir;
    e.c = std::move(c);
    add(std::move(e));
    ++m_runs;
}

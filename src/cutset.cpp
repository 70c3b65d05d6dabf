#include "src/cutset.h"

#include <algorithm>
#include <cfloat>
#include <ostream>
#include <set>

#include "src/holediag.h"
#include "src/polygon.h"
#include "src/run_limit.h"

namespace quor2d::detail {

namespace {

double conc(const ply_vertex* v) { return (double)v->getExtra().concavity; }

// Half of a vertex's concavity, taken in single precision.
double halfConc(const ply_vertex* v) { return (double)(0.5f * v->getExtra().concavity); }

bool isPM(const ply_vertex* v) { return v->getExtra().isPM(); }

double totalLength(const c_cutset& cs) {
    double L = 0;
    for (const c_diagonal& d : cs.m_cuts) L += d.length;
    return L;
}

// Stores a copy, so size and weight must be set before the call.
void appendToNotch(const c_cutset& cs) { cs.m_notch->getExtra().cutsets.push_back(cs); }

// The set of least total cut length among those passing pred (first on
// ties), or null.
template <class Pred>
const c_cutset* shortest(const std::list<c_cutset>& sets, Pred pred) {
    // The result points into `sets` and is valid only as long as that list. Total lengths 3, 2, 2
    // give the second set, as the comparison below is strict.
    const c_cutset* best = nullptr;
    double bestLength = FLT_MAX;
    for (const c_cutset& cs : sets) {
        if (!pred(cs)) continue;
        double L = totalLength(cs);
        if (L < bestLength) {
            bestLength = L;
            best = &cs;
        }
    }
    return best;
}

}  // namespace

double c_cutset::computeWeight() {
    ply_vertex* notch = m_notch;
    double g = conc(notch);
    if (m_cuts.size() == 2) {
        const c_diagonal& d1 = m_cuts.front();
        const c_diagonal& d2 = m_cuts.back();
        ply_vertex* o1 = d1.getOther(notch);
        ply_vertex* o2 = d2.getOther(notch);
        double L = d1.length + d2.length;
        switch (m_resolve_size) {
            case 3:
                return ((conc(o1) + g) + (g + conc(o2))) / L;
            case 2: {
                bool firstResolved = isPM(o1) && d1.is_resolving(o1, m_tau, PI_F);
                ply_vertex* R = firstResolved ? o1 : o2;
                ply_vertex* U = firstResolved ? o2 : o1;
                double h = (m_type == DOUBLE_PM_PM) ? halfConc(U) : 0.0;
                return (conc(R) + g + h) / L;
            }
            case 1: {
                double h = 0;
                if (m_type == DOUBLE_PM_PM) {
                    h = halfConc(o1) + halfConc(o2);
                } else if (m_type == DOUBLE_PM_TIP) {
                    if (isPM(o1)) h = halfConc(o1);
                    else if (isPM(o2)) h = halfConc(o2);
                }
                return (g + h) / L;
            }
            case 0: {
                double h = (m_type == SINGLE_PM) ? halfConc(o1) : 0.0;
                return (0.5 * g + h) / d1.length;
            }
            default:
                break;
        }
    } else if (!m_cuts.empty()) {
        const c_diagonal& d = m_cuts.front();
        ply_vertex* o = d.getOther(notch);
        switch (m_resolve_size) {
            case 2:
                return (conc(o) + g) / d.length;
            case 1: {
                double h = (m_type == SINGLE_PM) ? halfConc(o) : 0.0;
                return (g + h) / d.length;
            }
            case 0: {
                double h = (m_type == SINGLE_PM) ? halfConc(o) : 0.0;
                return (0.5 * g + h) / d.length;
            }
            default:
                break;
        }
    }
    QUOR_ASSERT_LINE(false, "src/cutset", 866);
}

short c_cutset::analyze_single_PM() {
    const c_diagonal& d = m_cuts.front();
    // The notch gives 1 and a far end resolved by the same cut one more. That the cut resolves the
    // notch is not tested here; build_cutsets has done it.
    short size = d.is_resolving(d.getOther(m_notch), m_tau, PI_F) ? 2 : 1;
    setResolveSize(size);
    return size;
}

short c_cutset::analyze_single_TIP() {
    setResolveSize(1);
    return 1;
}

short c_cutset::analyze_double_PM_PM() {
    const c_diagonal& d1 = m_cuts.front();
    const c_diagonal& d2 = m_cuts.back();
    bool r1 = d1.is_resolving(d1.getOther(m_notch), m_tau, PI_F);
    bool r2 = d2.is_resolving(d2.getOther(m_notch), m_tau, PI_F);
    short size = (r1 && r2) ? 3 : ((r1 || r2) ? 2 : 1);
    setResolveSize(size);
    return size;
}

short c_cutset::analyze_double_PM_TIP() {
    const c_diagonal& d1 = m_cuts.front();
    const c_diagonal& d2 = m_cuts.back();
    ply_vertex* o1 = d1.getOther(m_notch);
    ply_vertex* o2 = d2.getOther(m_notch);
    short size;
    // Pairs are stored in angle order, so the PM end can belong to either cut.
    if (isPM(o1)) {
        size = d1.is_resolving(o1, m_tau, PI_F) ? 2 : 1;
    } else {
        QUOR_ASSERT_LINE(o2->getExtra().isPM(), "src/cutset", 725);
        size = d2.is_resolving(o2, m_tau, PI_F) ? 2 : 1;
    }
    setResolveSize(size);
    return size;
}

short c_cutset::analyze_double_TIP_TIP() {
    setResolveSize(1);
    return 1;
}

// Compares only the cuts, in either order, and ignores notch, type and weight. This lets conflict
// look for a set built at one notch in the list of another.
bool c_cutset::operator==(const c_cutset& other) const {
    if (m_cuts.size() != other.m_cuts.size()) return false;
    if (m_cuts.empty()) return true;
    if (m_cuts.size() == 1) return m_cuts.front() == other.m_cuts.front();
    const c_diagonal& a1 = m_cuts.front();
    const c_diagonal& a2 = m_cuts.back();
    const c_diagonal& b1 = other.m_cuts.front();
    const c_diagonal& b2 = other.m_cuts.back();
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

bool c_cutset::isMemberOf(const std::vector<c_cutset>& list) const {
    for (const c_cutset& cs : list)
        if (*this == cs) return true;
    return false;
}

// B (other) reaches this set's notch through its cut d, and B is itself one
// of the ways to resolve this notch: choosing both would resolve it twice.
bool c_cutset::conflict(const c_cutset& other, const c_diagonal& d) const {
    ply_vertex* o = d.getOther(other.m_notch);
    if (o != m_notch) return false;
    return other.isMemberOf(o->getExtra().cutsets);
}

bool c_cutset::conflict(const c_cutset& other) const {
    if (m_notch == other.m_notch) return true;
    size_t na = m_cuts.size();
    size_t nb = other.m_cuts.size();
    if (na == 2 && nb == 2) return false;
    if (na == 1 && nb == 1 && m_cuts.front() == other.m_cuts.front()) return false;
    if (na == 2 && nb == 1 && (other.m_cuts.front() == m_cuts.front() || other.m_cuts.front() == m_cuts.back()))
        return false;
    if (nb == 2 && na == 1 && (m_cuts.front() == other.m_cuts.front() || m_cuts.front() == other.m_cuts.back()))
        return false;
    if (nb > 0 && conflict(other, other.m_cuts.front())) return true;
    if (na > 0 && other.conflict(*this, m_cuts.front())) return true;
    if (nb == 2) return conflict(other, other.m_cuts.back());
    if (na == 2) return other.conflict(*this, m_cuts.back());
    return false;
}

std::ostream& operator<<(std::ostream& out, const c_cutset& cs) {
    double w = cs.getWeight();
    if (cs.m_cuts.size() == 1) {
        const c_diagonal& d = cs.m_cuts.front();
        out << "\t cutset {(" << (unsigned)d.getV1()->getVID() << "," << (unsigned)d.getV2()->getVID() << ")}"
            << " score=" << w << " " << (cs.m_type == c_cutset::SINGLE_PM ? "SINGLE_PM" : "SINGLE_TIP") << " ("
            << cs.m_resolve_size << ")";
    } else if (cs.m_cuts.size() == 2) {
        const c_diagonal& d1 = cs.m_cuts.front();
        const c_diagonal& d2 = cs.m_cuts.back();
        const char* type = "??";
        if (cs.m_type == c_cutset::DOUBLE_PM_PM) type = "DOUBLE_PM_PM";
        else if (cs.m_type == c_cutset::DOUBLE_PM_TIP) type = "DOUBLE_PM_TIP";
        else if (cs.m_type == c_cutset::DOUBLE_TIP_TIP) type = "DOUBLE_TIP_TIP";
        out << "\t cutset {(" << (unsigned)d1.getV1()->getVID() << "," << (unsigned)d1.getV2()->getVID() << "), "
            << "(" << (unsigned)d2.getV1()->getVID() << "," << (unsigned)d2.getV2()->getVID() << ")}"
            << " score=" << w << " " << type << " (" << cs.m_resolve_size << ")";
    }
    return out;
}

void sortDiagonalsbyAngle(ply_vertex* v, const Point2d& pre, const Point2d& next,
                          const std::vector<c_diagonal>& diagonals,
                          std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>>& angles) {
    c_diagonal probe;
    const Point2d& q = v->getPos();
    double maxAngle = probe.angleAt(pre, q, next);
    for (std::vector<c_diagonal>::const_iterator i = diagonals.begin(); i != diagonals.end(); ++i) {
        QUOR_ASSERT_TEXT_LINE(i->getV1() == v || i->getV2() == v, "i->getV1()==v || i->getV2()==v", "src/cutset", 46);
        double a = probe.angleAt(pre, q, i->getOther(v)->getPos());
        if (a <= maxAngle) angles.push_back(std::make_pair(a, i));
    }
    angles.push_back(std::make_pair(maxAngle, diagonals.end()));
    // Equal angles keep their candidate-list order: the pair order compares
    // the list positions second.
    std::sort(angles.begin(), angles.end());
    QUOR_ASSERT_TEXT_LINE(angles.back().second == diagonals.end(), "angles.back().second==diagonals.end()",
                          "src/cutset", 74);
}

namespace {

c_cutset makeSet(ply_vertex* notch, const c_diagonal& d, double tau) {
    c_cutset cs;
    cs.m_tau = tau;
    cs.m_notch = notch;
    cs.m_cuts.push_back(d);
    return cs;
}

c_cutset makeSet(ply_vertex* notch, const c_diagonal& d1, const c_diagonal& d2, double tau) {
    c_cutset cs;
    cs.m_tau = tau;
    cs.m_notch = notch;
    cs.m_cuts.push_back(d1);
    cs.m_cuts.push_back(d2);
    return cs;
}

}  // namespace

void c_cutset::build_cutsets(ply_vertex* notch, const Point2d& pre, const Point2d& next,
                             const std::vector<c_diagonal>& diagonals, double tau, std::vector<c_cutset>& out,
                             c_run_limit* limit) {
    const double m_tau = tau;
    std::vector<c_cutset>& own = notch->getExtra().cutsets;
    size_t ownBefore = own.size();

    std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>> angles;
    sortDiagonalsbyAngle(notch, pre, next, diagonals, angles);
    size_t n = angles.size() - 1;
    std::vector<bool> single(n, false);

    std::list<c_cutset> singlePM, singleTIP;

    for (size_t k = 0; k < n; ++k) {
        const c_diagonal& d = *angles[k].second;
        if (!d.is_resolving(notch, m_tau, PI_F)) continue;
        if (!isHoleDiagonalValid(d.getV1(), d.getV2())) continue;
        single[k] = true;
        c_cutset cs = makeSet(notch, d, tau);
        if (isPM(d.getOther(notch))) {
            cs.m_type = SINGLE_PM;
            singlePM.push_back(cs);
        } else {
            cs.m_type = SINGLE_TIP;
            singleTIP.push_back(cs);
        }
    }

    // A cut whose own sector already fails the two-cut test forms no pair in
    // that place, so only the others are paired: the same pairs in the same
    // order as trying every i < j, without the quadratic count of tests at a
    // notch that sees a long fan of candidates.
    //
    // The handlers keep every PM-PM pair and every PM-TIP pair of size 2,
    // but of the PM-TIP pairs of size 1 and of the TIP-TIP pairs only the
    // shortest (least total length, the first in (i, j) order on ties). So
    // the pairs with a pocket-minimum end are tried one by one, as they come,
    // keeping only the running shortest of size 1; the TIP-TIP pairs, which
    // can be most of the k^2 pairs of a fan, are not tried all: their
    // shortest comes from a sweep below.
    std::vector<char> pmEnd(n), asFirst(n), asSecond(n);
    std::vector<size_t> seconds, pmSeconds;
    for (size_t k = 0; k < n; ++k) {
        const c_diagonal& d = *angles[k].second;
        pmEnd[k] = isPM(d.getOther(notch));
        asFirst[k] = !single[k] && !d.fails_every_pair_as_first(notch, m_tau, PI_F);
        asSecond[k] = !single[k] && !d.fails_every_pair_as_second(notch, m_tau, PI_F);
        if (asSecond[k]) {
            seconds.push_back(k);
            if (pmEnd[k]) pmSeconds.push_back(k);
        }
    }
    std::vector<c_cutset> pmpmKept, pmtipKept;
    c_cutset pmtipShortest;  // the shortest PM-TIP pair of size 1 so far
    bool havePmtipShortest = false;
    double pmtipShortestLength = FLT_MAX;
    for (size_t i = 0; i < n; ++i) {
        if (limit != nullptr) limit->check();
        if (!asFirst[i]) continue;
        const c_diagonal& di = *angles[i].second;
        // A first cut to a plain vertex pairs here only with pocket-minimum
        // seconds; its TIP-TIP pairs are the sweep's.
        const std::vector<size_t>& partners = pmEnd[i] ? seconds : pmSeconds;
        for (auto js = std::upper_bound(partners.begin(), partners.end(), i); js != partners.end(); ++js) {
            const c_diagonal& dj = *angles[*js].second;
            if (!di.is_resolving(dj, notch, m_tau, PI_F)) continue;
            c_cutset cs = makeSet(notch, di, dj, tau);
            if (pmEnd[i] && pmEnd[*js]) {
                cs.m_type = DOUBLE_PM_PM;
                cs.analyze_double_PM_PM();
                pmpmKept.push_back(cs);
            } else {
                cs.m_type = DOUBLE_PM_TIP;
                if (cs.analyze_double_PM_TIP() == 2) {
                    pmtipKept.push_back(cs);
                } else {
                    double L = totalLength(cs);
                    if (L < pmtipShortestLength) {
                        pmtipShortestLength = L;
                        pmtipShortest = cs;
                        havePmtipShortest = true;
                    }
                }
            }
        }
    }

    // The shortest TIP-TIP pair: for each first cut i, the least total
    // length over the valid seconds j > i. A sum L_i + L_j rounds
    // monotonically in L_j, so the seconds are visited in ascending
    // (L_j, j) and the visit ends at the first valid one, or, where a
    // longer second rounds to the same sum, after the last second of that
    // sum: the first in (i, j) order of the least sum, as when every pair is
    // tried. The firsts go in descending order, so that the seconds after
    // the current one are those entered so far.
    size_t tiptipFirst = n, tiptipSecond = n;
    double tiptipLength = FLT_MAX;
    {
        std::set<std::pair<double, size_t>> later;  // (length, index) of TIP seconds after i
        for (size_t i = n; i-- > 0;) {
            if (limit != nullptr) limit->check();
            const c_diagonal& di = *angles[i].second;
            if (asFirst[i] && !pmEnd[i] && di.length < FLT_MAX) {
                size_t bestJ = n;
                double bestSum = 0;
                auto it = later.begin();
                while (it != later.end()) {
                    const double sum = di.length + it->first;
                    if (bestJ != n && sum != bestSum) break;  // longer seconds only from here
                    // Within one length the seconds come in ascending j: past
                    // the best so far, or once one is valid, the rest of
                    // that length cannot win.
                    bool nextLength = bestJ != n && it->second > bestJ;
                    if (!nextLength && di.is_resolving(*angles[it->second].second, notch, m_tau, PI_F)) {
                        bestSum = sum;
                        bestJ = it->second;
                        nextLength = true;
                    }
                    if (nextLength) it = later.upper_bound(std::make_pair(it->first, n));
                    else ++it;
                }
                // Equal sums: the smaller i wins, which is this one.
                if (bestJ != n && (bestSum < tiptipLength || (bestSum == tiptipLength && tiptipFirst != n))) {
                    tiptipLength = bestSum;
                    tiptipFirst = i;
                    tiptipSecond = bestJ;
                }
            }
            if (asSecond[i] && !pmEnd[i] && di.length < FLT_MAX) later.insert(std::make_pair(di.length, i));
        }
    }

    handle_single_PM(singlePM);
    handle_single_TIP(singleTIP);
    for (const c_cutset& cs : pmpmKept) appendToNotch(cs);
    for (const c_cutset& cs : pmtipKept) appendToNotch(cs);
    if (havePmtipShortest) appendToNotch(pmtipShortest);
    if (tiptipFirst != n) {
        c_cutset cs = makeSet(notch, *angles[tiptipFirst].second, *angles[tiptipSecond].second, tau);
        cs.m_type = DOUBLE_TIP_TIP;
        cs.analyze_double_TIP_TIP();
        appendToNotch(cs);
    }
    pmpmKept.clear();
    pmtipKept.clear();

    // Nothing resolves the notch: keep the heaviest single cut anyway.
    if (own.empty() && n > 0) {
        c_cutset best;
        double bestWeight = -FLT_MAX;
        for (size_t k = 0; k < n; ++k) {
            const c_diagonal& d = *angles[k].second;
            c_cutset cs = makeSet(notch, d, tau);
            ply_vertex* o = d.getOther(notch);
            short size = 0;
            if (isPM(o)) {
                cs.m_type = SINGLE_PM;
                size = d.is_resolving(o, m_tau, PI_F) ? 1 : 0;
            } else {
                cs.m_type = SINGLE_TIP;
            }
            cs.setResolveSize(size);
            double w = cs.getWeight();
            if (w > bestWeight) {
                bestWeight = w;
                best = cs;
            }
        }
        if (best.m_notch != nullptr) own.push_back(best);
    }

    // The sets live in the notch's own list; a caller that passes another
    // list gets copies as well.
    if (&out != &own) out.insert(out.end(), own.begin() + ownBefore, own.end());
}

void c_cutset::handle_single_PM(std::list<c_cutset>& sets) {
    for (c_cutset& cs : sets) {
        cs.analyze_single_PM();
        appendToNotch(cs);
    }
}

void c_cutset::handle_single_TIP(std::list<c_cutset>& sets) {
    for (c_cutset& cs : sets) cs.analyze_single_TIP();
    auto resolvesNotch = [](const c_cutset& cs) { return cs.m_cuts.front().is_resolving(cs.m_notch, cs.m_tau, PI_F); };
    const c_cutset* best = shortest(sets, resolvesNotch);
    if (best == nullptr) best = shortest(sets, [&](const c_cutset& cs) { return !resolvesNotch(cs); });
    if (best != nullptr) appendToNotch(*best);
}

void c_cutset::handle_double_PM_PM(std::list<c_cutset>& sets) {
    for (c_cutset& cs : sets) {
        cs.analyze_double_PM_PM();
        appendToNotch(cs);
    }
}

void c_cutset::handle_double_PM_TIP(std::list<c_cutset>& sets) {
    for (c_cutset& cs : sets) {
        // Pairs that also resolve their PM end are all kept. Of those that resolve the notch alone
        // only the shortest is added, so lengths 5 and 3 at size 1 leave one set.
        if (cs.analyze_double_PM_TIP() == 2) appendToNotch(cs);
    }
    const c_cutset* best = shortest(sets, [](const c_cutset& cs) { return cs.m_resolve_size == 1; });
    if (best != nullptr) appendToNotch(*best);
}

void c_cutset::handle_double_TIP_TIP(std::list<c_cutset>& sets) {
    // At size 1 these pairs all weigh the notch's concavity over their length, so none outweighs
    // the shortest.
    for (c_cutset& cs : sets) cs.analyze_double_TIP_TIP();
    const c_cutset* best = shortest(sets, [](const c_cutset&) { return true; });
    if (best != nullptr) appendToNotch(*best);
}

}  // namespace quor2d::detail

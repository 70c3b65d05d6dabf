// One way to resolve one notch: one or two cuts ending at it, with a weight.
#pragma once

#include <iosfwd>
#include <list>
#include <utility>
#include <vector>

#include "diagonal2.h"
#include "src/assertion.h"

namespace quor2d::detail {

// Holds a candidate set of cuts for a notch, together with its kind and weight. A default-made set
// has no weight yet: setResolveSize stores a size and computes one, and getWeight asserts that the
// weight is not negative. The fields are public, so writing the size directly leaves the old
// weight in place.
class c_run_limit;
class ply_vertex;

class c_cutset {
public:
    enum CUTSET_TYPE {
        SINGLE_PM = 0,
        SINGLE_TIP = 1,
        DOUBLE_PM_PM = 2,
        DOUBLE_PM_TIP = 3,
        DOUBLE_TIP_TIP = 4,
        UNSET = 5
    };

    // A weight of -1 means not computed yet and fails the check in getWeight; 0 would already pass
    // it.
    c_cutset() : m_resolve_size(0), m_type(UNSET), m_weight(-1), m_notch(nullptr) {}

    double computeWeight();
    double getWeight() const {
        QUOR_ASSERT_TEXT_LINE(m_weight >= 0, "m_weight>=0", "src/cutset", 56);
        return m_weight;
    }
    // computeWeight takes no arguments, so the size is stored before the call.
    void setResolveSize(short size) {
        m_resolve_size = size;
        m_weight = computeWeight();
    }

    short analyze_single_PM();
    short analyze_single_TIP();
    short analyze_double_PM_PM();
    short analyze_double_PM_TIP();
    short analyze_double_TIP_TIP();

    bool conflict(const c_cutset& other) const;
    bool conflict(const c_cutset& other, const c_diagonal& d) const;
    bool operator==(const c_cutset& other) const;
    bool isMemberOf(const std::vector<c_cutset>& list) const;

    static void build_cutsets(ply_vertex* notch, const Point2d& pre, const Point2d& next,
                              const std::vector<c_diagonal>& diagonals, double tau, std::vector<c_cutset>& out,
                              c_run_limit* limit = nullptr);
    static void handle_single_PM(std::list<c_cutset>& sets);
    static void handle_single_TIP(std::list<c_cutset>& sets);
    static void handle_double_PM_PM(std::list<c_cutset>& sets);
    static void handle_double_PM_TIP(std::list<c_cutset>& sets);
    static void handle_double_TIP_TIP(std::list<c_cutset>& sets);

    short m_resolve_size;
    int m_type;
    double m_weight;
    // Not owned: copies of a set point to the same vertex, which must outlive their use of it.
    ply_vertex* m_notch;
    std::vector<c_diagonal> m_cuts;

    double m_tau = 0;  // the tolerance the set was built for
};

std::ostream& operator<<(std::ostream& out, const c_cutset& cs);

// The iterators put in angles point into diagonals, so that vector must outlive them and not
// reallocate meanwhile.
void sortDiagonalsbyAngle(ply_vertex* v, const Point2d& pre, const Point2d& next,
                          const std::vector<c_diagonal>& diagonals,
                          std::vector<std::pair<double, std::vector<c_diagonal>::const_iterator>>& angles);

}  // namespace quor2d::detail

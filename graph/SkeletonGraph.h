// The graph type of piece skeletons: vertices are 2D positions, edges carry
// a weight.
#pragma once

#include <cmath>
#include <ostream>

#include "graph/Graph.h"

namespace quor2d::detail {

// Skeleton vertex data: a position.
struct sk_node {
    sk_node() : x(0), y(0) {}
    sk_node(double x_, double y_) : x(x_), y(y_) {}
    double x, y;
};

// Positions count as equal when both coordinates differ by at most 1e-10.
inline bool operator==(const sk_node& a, const sk_node& b) {
    return std::fabs(a.x - b.x) <= 1e-10 && std::fabs(a.y - b.y) <= 1e-10;
}
inline bool operator!=(const sk_node& a, const sk_node& b) { return !(a == b); }

inline std::ostream& operator<<(std::ostream& out, const sk_node& n) { return out << n.x << " " << n.y << " "; }

// Skeleton edge data: the weight.
struct sk_edge {
    sk_edge() : weight(0) {}
    explicit sk_edge(double w) : weight(w) {}
    double weight;
};

inline std::ostream& operator<<(std::ostream& out, const sk_edge& e) { return out << e.weight << " "; }

typedef graph::BaseGraph<sk_node, sk_edge> SkeletonBaseGraph;
typedef graph::Graph<graph::UG<sk_node, sk_edge, SkeletonBaseGraph>, graph::NMG<sk_node, sk_edge, SkeletonBaseGraph>,
                     graph::WG<sk_node, sk_edge, SkeletonBaseGraph>, sk_node, sk_edge>
    SkeletonGraph;

}  // namespace quor2d::detail

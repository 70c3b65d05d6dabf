// Hole decomposition: a hole is measured from its inside. Its ring is
// decomposed as an outer boundary by a child decomposer; a hole whose inside
// needs no cut is measured by its diameter and width, otherwise the nesting
// of the child's cuts gives the concavity of the hole's vertices.
#include <algorithm>
#include <cmath>

#include "src/dp_approx.h"
#include "src/holecutconcavity.h"
#include "src/quor.h"
#include "src/run_state.h"

namespace quor2d::detail {

namespace {
// Clamped distance from p to the segment s-e, measured from e as a pocket's
// distance to its bridge is (e in the role of the bridge end).
float clampedDist(const Point2d& p, const Point2d& e, const Point2d& s) {
    Vector2d se = s - e;
    Vector2d pe = p - e;
    float L = (float)se.norm();
    if (L == 0) return (float)pe.norm();
    float t = (float)((pe * se) / L);
    if (t < 0) return (float)pe.norm();
    if (t > L) return (float)(p - s).norm();
    return (float)(std::fabs(pe % se) / L);
}

// True when the hole is made of input rings that touch (see
// ply_vertex::never_tiny): such a hole is never dropped as too small.
bool touchesOtherRings(const c_ply& hole) {
    ply_vertex* v = hole.head;
    if (v == nullptr) return false;
    do {
        if (v->never_tiny) return true;
        v = v->next;
    } while (v != nullptr && v != hole.head);
    return false;
}
}  // namespace

void c_quor::decompose_hole(c_ply& hole, std::list<ply_vertex*>& holePms, std::list<ply_vertex*>& features) {
    if (hole.getHead() == nullptr) return;

    // Decompose the inside: the reversed ring is a valid outer boundary. The
    // child works on the hole's own vertices and leaves its annotations on
    // them (pocket links, concavities), so it lives as long as this decomposer.
    hole.reverseType();
    c_quor* child = new c_quor(*m_run);
    m_hole_children.push_back(child);
    {
        c_polygon inside;
        inside.push_back(hole);
        inside.build_all();
        child->build(inside, tau, false);
    }
    hole.reverseType();

    if (!child->cuts.empty()) {
        // Complex case: the child's cuts nest; their depth below the root
        // cut gives the concavity of the hole's vertices.
        HoleDiagonal* root = getCutDiagRoot(child->cuts);
        root_cut = c_diagonal(root->end1, root->end2);
        std::vector<ply_vertex*> points;
        collectCutPoints(child->cuts, points);
        constructHierarchyConcavity(root);
        findFeatAndConcavityForComplexHole(hole, points, holePms, features, tau, root);
        delete root;
        return;
    }

    // Convex case: diameter and width.
    ply_vertex *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
    double w = determineConcavityForConvexHole(hole, m1, m2, m3);
    if (w < tau && !touchesOtherRings(hole)) {
        hole.is_tiny = true;
        return;
    }

    std::list<ply_vertex*> kept1, kept2;
    simplifyConvexHalves(m1, m2, tau, kept1, kept2, m_run->approx_scratch);

    holePms.push_back(m1);
    holePms.push_back(m2);
    features.push_back(m1);
    features.push_back(m2);
    bool added = false;
    for (std::list<ply_vertex*>* kept : {&kept1, &kept2}) {
        for (ply_vertex* v : *kept) {
            if (v == m1 || v == m2) continue;
            v->extra.concavity = (float)distToSeg(m1->getPos(), m2->getPos(), v->getPos());
            if (v->extra.concavity > tau) holePms.push_back(v);
            features.push_back(v);
            added = true;
        }
    }
    if (!added) features.push_back(m3);
}

void c_quor::collectFeatPntBetweenCuts(c_ply& hole, std::vector<ply_vertex*>& points, std::list<ply_vertex*>& holePms,
                                       std::list<ply_vertex*>& features, double t, std::vector<HoleDiagonal*>& nodes,
                                       bool flag) {
    (void)hole;
    (void)nodes;
    if (points.empty()) return;
    const int m = m_run->flags.getFlagID();
    for (ply_vertex* p : points) p->extra.flag = m;

    ply_vertex* s = points.front();
    ply_vertex* v = s;
    do {
        ply_vertex* a = v;
        ply_vertex* b = a->getNext();
        while (b->extra.flag != m) b = b->getNext();
        v = b;

        std::list<ply_vertex*> T;
        dp_approximate(a, b, 4 * t / 5, T);
        const float cmin = std::min(a->extra.cut_concavity, b->extra.cut_concavity);
        for (ply_vertex* u : T) {
            if (u->isReflex()) {
                double d = distToSeg(a->getPos(), b->getPos(), u->getPos());
                float k = (float)(cmin + d);
                u->extra.concavity = k;
                if ((flag && d > t) || k > t) holePms.push_back(u);
            }
            features.push_back(u);
        }
    } while (v != s);
}

void c_quor::findFeatAndConcavityForComplexHole(c_ply& hole, std::vector<ply_vertex*>& points,
                                                std::list<ply_vertex*>& holePms, std::list<ply_vertex*>& features,
                                                double t, HoleDiagonal* root) {
    std::vector<HoleDiagonal*> nodes;
    hierarchyToList(root, nodes);
    collectFeatPntBetweenCuts(hole, points, holePms, features, t, nodes, true);

    for (ply_vertex* p : points) {
        if (p == root->end1 || p == root->end2) continue;
        if (p->isReflex()) p->extra.concavity = p->extra.cut_concavity;
        features.push_back(p);
    }

    // The root cut's reflex end: its distance to the other end plus how far
    // the other end lies off the line through its reflex neighbours.
    if (root->end1->isReflex() || root->end2->isReflex()) {
        ply_vertex* R = root->end1->isReflex() ? root->end1 : root->end2;
        ply_vertex* O = (R == root->end1) ? root->end2 : root->end1;
        ply_vertex* P = O->getPre();
        while (!P->isReflex() && P != O) P = P->getPre();
        ply_vertex* N = O->getNext();
        while (!N->isReflex() && N != O) N = N->getNext();
        float d = clampedDist(O->getPos(), N->getPos(), P->getPos());
        float ro = std::sqrt((float)(R->getPos() - O->getPos()).normsqr());
        R->extra.concavity = ro + d;
        if (R->extra.concavity > t) holePms.push_back(R);
    }
    features.push_back(root->end1);
    features.push_back(root->end2);
}

}  // namespace quor2d::detail

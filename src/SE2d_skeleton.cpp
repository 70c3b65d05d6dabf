/*
 * Builds a skeleton graph for one piece from its polygon and mouths. The axis extractor gets a
 * segment from ComputePA, projects each mouth onto it as a parameter in 0..1, thins those
 * parameters to a few stations, and links each mouth center to its nearest station. The centers
 * extractor needs no axis and links the mouth centers to each other or to the vertex mean. Both
 * fill a local graph and move it into the record at the end, replacing the skeleton held there.
 */
#include "src/SE2d_skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

namespace quor2d::detail {

namespace {

// Positions of all vertices of all rings, ring by ring from each head.
std::vector<Point2d> collectPositions(c_polygon& polygon, bool rebuildTables) {
    std::vector<Point2d> pts;
    for (c_ply& ring : polygon) {
        ply_vertex* head = ring.getHead();
        if (head == nullptr) continue;
        // The walk below reads only the next links, never this table; a table that already has
        // entries is left alone.
        if (rebuildTables && ring.vertices.empty()) ring.build_all();
        ply_vertex* v = head;
        do {
            pts.push_back(v->pos);
            v = v->next;
        } while (v != nullptr && v != head);
    }
    return pts;
}

// Cyclic Jacobi eigen-decomposition of the symmetric matrix
// [[kxx, kxy], [kxy, kyy]]: eigenvalues in d, eigenvectors in the columns of V.
void jacobi2(double kxx, double kxy, double kyy, double d[2], double V[2][2]) {
    const int MAX_SWEEPS = 50;
    V[0][0] = 1;
    V[0][1] = 0;
    V[1][0] = 0;
    V[1][1] = 1;
    d[0] = kxx;
    d[1] = kyy;
    double a = kxy;
    for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
        if (a == 0) return;
        // In the first two sweeps this is 0.05 * |a|, so a finite nonzero a passes the test below
        // at once. One rotation zeroes the single off-diagonal entry and the next sweep returns. A
        // NaN fails each comparison, runs through all sweeps and ends at the message with V still
        // the identity.
        double thresh = (sweep < 2) ? 0.2 * std::fabs(a) / 4 : 0.0;
        double g = 100.0 * std::fabs(a);
        if (sweep >= 4 && std::fabs(d[0]) + g == std::fabs(d[0]) && std::fabs(d[1]) + g == std::fabs(d[1])) {
            a = 0;
            continue;
        }
        if (std::fabs(a) > thresh) {
            double h = d[1] - d[0];
            double t;
            if (std::fabs(h) + g == std::fabs(h)) {
                t = a / h;
            } else {
                double theta = 0.5 * h / a;
                // The smaller root of t*t + 2*theta*t - 1 = 0 keeps the rotation within 45
                // degrees. For kxx = kyy = 2 and kxy = 1, theta is 0, t is 1, and d becomes {1, 3}
                // with column 1 near (0.707, 0.707). The roots are taken in single precision, so
                // the columns have unit length only to about float accuracy.
                t = 1.0 / (std::fabs(theta) + (double)std::sqrt((float)(theta * theta + 1.0)));
                if (theta < 0) t = -t;
            }
            double c = 1.0 / (double)std::sqrt((float)(t * t + 1.0));
            double s = t * c;
            double tau = s / (1.0 + c);
            h = t * a;
            d[0] -= h;
            d[1] += h;
            a = 0;
            for (int j = 0; j < 2; ++j) {
                double g0 = V[j][0], h0 = V[j][1];
                V[j][0] = g0 - s * (h0 + g0 * tau);
                V[j][1] = h0 + s * (g0 - h0 * tau);
            }
        }
    }
    std::fprintf(stderr, "eigen: too many iterations in Jacobi transform (%d).\n", MAX_SWEEPS);
}

// Adds the edge pair a -> b, b -> a (weight 1) unless a already has an edge
// to b; the reverse edge only when the first one went in.
void connect(SkeletonGraph& g, int a, int b) {
    const SkeletonGraph::Vertex* va = g.GetVertex(a);
    if (va != nullptr && va->hasEdgeTo(b)) return;
    if (g.AddEdge(a, b, sk_edge(1.0)) == 0) g.AddEdge(b, a, sk_edge(1.0));
}

int addPoint(SkeletonGraph& g, const Point2d& p) {
    sk_node n(p[0], p[1]);
    return g.AddVertex(n);
}

// The point at parameter p of the axis A -> B.
Point2d axisPoint(const Point2d& A, const Point2d& B, float p) {
    // Equal p gives equal coordinates, which ES_PA::extract relies on when it recomputes a station
    // to find its vertex.
    double q = (double)(1.0f - p);
    return Point2d(q * A[0] + (double)p * B[0], q * A[1] + (double)p * B[1]);
}

// Keeps the record's order and skips null entries; extract indexes its parameters in step with
// this list.
std::vector<se_mouth*> mouthsOf(const se_m* record) {
    std::vector<se_mouth*> out;
    for (se_mouth* m : record->mouths)
        if (m != nullptr) out.push_back(m);
    return out;
}

// Where the mouth hangs on the axis A -> B: the axis point closest to the
// line through the mouth center along the mouth normal, or the nearer end.
float mouthParameter(const Point2d& A, const Point2d& B, const se_mouth& m) {
    const Point2d& M = m.center;
    const Vector2d& n = m.normal;
    // The two points only fix a direction: the position along the mouth line is never clamped, so
    // it acts as an infinite line.
    Point2d L0 = M - n * 100.0;
    Point2d L1 = M + n * 100.0;
    Vector2d e = A - B;
    Vector2d f = L1 - L0;
    double D = (e * e) * (f * f) - (f * e) * (f * e);
    // Parallel lines or a zero-length axis make D zero; the tiny divisor avoids 0/0, and the
    // clamps below bound the quotient.
    if (D == 0) D = 1e-10;
    Vector2d r = L1 - A;
    double t = ((r * f) * (f * e) - (r * e) * (f * f)) / D;
    if (!(t >= 0)) t = 0;  // also a NaN from a degenerate mouth
    if (t > 1) t = 1;
    Point2d P((1 - t) * A[0] + t * B[0], (1 - t) * A[1] + t * B[1]);
    double dP = (M - P).norm();
    double dA = (M - A).norm();
    double dB = (M - B).norm();
    // P lies between A and B, so it cannot be farther from M than both ends. With A = (0,0), B =
    // (10,0), M = (9,2) and normal (1,1), t is 0.7 and dP is 2.83, but dB is 2.24, so the result
    // is 1.
    if (!(dP > dB) && !(dP > dA)) return (float)t;
    if (!(dP > dB)) return 0.0f;
    return 1.0f;
}

}  // namespace

ES_PASegment ComputePA(c_polygon& polygon) {
    ES_PASegment seg;
    std::vector<Point2d> pts = collectPositions(polygon, true);
    size_t n = pts.size();
    if (n == 0) return seg;  // nothing to measure: a zero-length segment at the origin

    double sx = 0, sy = 0;
    for (const Point2d& p : pts) {
        sx += p[0];
        sy += p[1];
    }
    // The mean is taken over vertices, not area, so a side with many vertices pulls it and the
    // axis toward itself.
    const double count = (double)n;
    Point2d m(sx / count, sy / count);
    double kxx = 0, kxy = 0, kyy = 0;
    for (const Point2d& p : pts) {
        double dx = p[0] - m[0], dy = p[1] - m[1];
        kxx += dx * dx;
        kxy += dx * dy;
        kyy += dy * dy;
    }
    kxx /= count;
    kxy /= count;
    kyy /= count;

    double d[2], V[2][2];
    jacobi2(kxx, kxy, kyy, d, V);
    // On equal eigenvalues column 1 is taken.
    int col = (d[0] > d[1]) ? 0 : 1;
    Vector2d u(V[0][col], V[1][col]);
    Vector2d w(-u[1], u[0]);

    // Offsets are measured from the mean, so the smallest is about 0 or less and beats the start
    // value 10.
    double sMin = 10, sMax = -1e10, rMin = 10, rMax = -1e10;
    for (const Point2d& p : pts) {
        Vector2d dp = p - m;
        double s = dp * u, r = dp * w;
        if (s < sMin) sMin = s;
        if (s > sMax) sMax = s;
        if (r < rMin) rMin = r;
        if (r > rMax) rMax = r;
    }
    double W = rMax - rMin;
    // Each end moves inward by the width W but never past the mean. A 10 by 2 box gives s from -5
    // to 5 and W = 2, hence -3 to 3; a 4 by 2 box already shrinks to a point.
    double lo = std::min(0.0, sMin + W);
    double hi = std::max(0.0, sMax - W);
    // Shifts the axis from the mean to the middle of the width.
    Point2d B0 = m + w * ((rMin + rMax) / 2);
    Point2d s0 = B0 + u * lo;
    Point2d s1 = B0 + u * hi;
    seg.start = Point2f((float)s0[0], (float)s0[1]);
    seg.end = Point2f((float)s1[0], (float)s1[1]);
    return seg;
}

void ES_PA::extract(se_m* record) {
    if (record == nullptr) return;
    c_polygon none;
    // A record with no polygon is measured as an empty one, giving the zero-length segment at the
    // origin.
    ES_PASegment seg = ComputePA(record->polygon ? *record->polygon : none);
    Point2d A(seg.start[0], seg.start[1]);
    Point2d B(seg.end[0], seg.end[1]);

    std::vector<se_mouth*> mouths = mouthsOf(record);
    std::vector<float> param(mouths.size());
    for (size_t i = 0; i < mouths.size(); ++i) param[i] = mouthParameter(A, B, *mouths[i]);

    // Axis stations: the ends and the mouth parameters, thinned so that
    // stations are at least a quarter of the axis apart.
    std::vector<float> list = {0.0f, 1.0f};
    list.insert(list.end(), param.begin(), param.end());
    std::sort(list.begin(), list.end());
    // True as soon as there is one mouth, so kept gets at least one entry and front() and back()
    // are valid. The loop leaves out the sorted list's first and last entries, 0 and 1.
    if (list.size() >= 3) {
        std::vector<float> kept;
        for (size_t i = 1; i + 1 < list.size(); ++i) {
            if (kept.empty() || list[i] - kept.back() >= 0.25f) kept.push_back(list[i]);
        }
        // An end returns only if the nearest station is more than 0.6 away. Mouths at 0.1, 0.2 and
        // 0.9 keep just 0.1 and 0.9; a single mouth at 0.7 gives 0 and 0.7.
        if (kept.front() > 0.6) kept.insert(kept.begin(), 0.0f);
        if (1.0f - kept.back() > 0.6) kept.push_back(1.0f);
        list = kept;
    } else {
        list = {0.0f, 1.0f};
    }

    // Snaps each mouth to its nearest station, the lower one on a tie, copying the station's exact
    // value for the lookup below.
    for (float& p : param) {
        float best = list[0];
        float bestDist = std::fabs(p - list[0]);
        for (size_t j = 1; j < list.size(); ++j) {
            float dist = std::fabs(p - list[j]);
            if (dist < bestDist) {
                bestDist = dist;
                best = list[j];
            }
        }
        p = best;
    }

    SkeletonGraph g;
    std::vector<int> axisIds;
    for (size_t j = 0; j < list.size(); ++j) {
        int id = addPoint(g, axisPoint(A, B, list[j]));
        if (!axisIds.empty()) connect(g, id, axisIds.back());
        axisIds.push_back(id);
    }

    for (size_t i = 0; i < mouths.size(); ++i) {
        int mid = addPoint(g, mouths[i]->center);
        sk_node target(axisPoint(A, B, param[i])[0], axisPoint(A, B, param[i])[1]);
        // Axis vertices come first in the graph and every snapped parameter
        // is one of their stations, so the first match is an axis vertex.
        int found = -1;
        for (int id : axisIds) {
            const SkeletonGraph::Vertex* vx = g.GetVertex(id);
            if (vx != nullptr && vx->data == target) {
                found = id;
                break;
            }
        }
        // Avoids a self-edge when the mouth center is itself the axis vertex.
        if (found != mid) connect(g, mid, found);
    }

    record->skeleton = std::move(g);
}

void ES_Centers::extract(se_m* record) {
    if (record == nullptr) return;
    std::vector<se_mouth*> mouths = mouthsOf(record);
    SkeletonGraph g;
    if (mouths.size() == 2) {
        int a = addPoint(g, mouths.front()->center);
        int b = addPoint(g, mouths.back()->center);
        if (a != b) connect(g, a, b);
    } else {
        std::vector<Point2d> pts;
        // Unlike ComputePA, this leaves the polygon's tables as they are.
        if (record->polygon != nullptr) pts = collectPositions(*record->polygon, false);
        double sx = 0, sy = 0;
        for (const Point2d& p : pts) {
            sx += p[0];
            sy += p[1];
        }
        double nan = std::numeric_limits<double>::quiet_NaN();
        // With no positions to average, the hub is still added, at NaN coordinates, and the mouths
        // are linked to it. Without mouths the hub is the whole graph.
        Point2d c = pts.empty() ? Point2d(nan, nan) : Point2d(sx / (double)pts.size(), sy / (double)pts.size());
        int cid = addPoint(g, c);
        for (se_mouth* m : mouths) {
            int mid = addPoint(g, m->center);
            if (mid != cid) connect(g, mid, cid);
        }
    }
    record->skeleton = std::move(g);
}

ExtracSkeleton* ES_Factory::create_ES(const std::string& type) {
    // Names match exactly, including case, so "pa" ends the program.
    if (type == "PA" || type == "Principle Axis") return new ES_PA();
    if (type == "Centers" || type == "centers") return new ES_Centers();
    std::cerr << "! ERROR: ES_Factory::create_ES: Unknow type=" << type << std::endl;
    std::exit(1);
}

}  // namespace quor2d::detail

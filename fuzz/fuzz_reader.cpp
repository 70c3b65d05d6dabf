// Fuzz target: the .poly reader on arbitrary bytes, then the input
// preparation (unit size, optional reflection, outer boundary first, tiny
// holes) and a write/read round trip. Any broken property aborts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "src/decompose_run.h"
#include "src/poly_format.h"
#include "src/polygon.h"

using namespace quor2d::detail;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_reader: property broken: %s\n", what);
        std::abort();
    }
}

// Structure every read polygon must have: closed rings of at least three
// vertices with finite positions and a type; right after reading, vids
// numbered across rings in file order (the preparation may reorder rings).
// Right after reading, a hole other than the first ring may have fewer
// vertices (collapsed to a point or a segment): the preparation drops it.
void checkRings(c_polygon& P, bool asRead) {
    const bool vidsInOrder = asRead;
    int vid = 0;
    bool firstRing = true;
    for (c_ply& ply : P) {
        const bool mayCollapse = asRead && !firstRing && ply.getType() == c_ply::PIN;
        firstRing = false;
        require(ply.getType() == c_ply::PIN || ply.getType() == c_ply::POUT, "ring type set");
        ply_vertex* v = ply.getHead();
        require(v != nullptr, "ring has a head");
        int n = 0;
        do {
            require(v->next != nullptr && v->pre != nullptr && v->next->pre == v, "ring links");
            require(std::isfinite(v->pos[0]) && std::isfinite(v->pos[1]), "finite position");
            require(!vidsInOrder || v->vid == vid, "vids numbered across rings");
            ++vid;
            ++n;
            v = v->next;
        } while (v != ply.getHead() && n <= 20000000);
        require(n >= 3 || mayCollapse, "at least three vertices");
    }
}

int ringSize(c_ply& ply) {
    int n = 0;
    ply_vertex* v = ply.getHead();
    do {
        ++n;
        v = v->next;
    } while (v != ply.getHead());
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    c_polygon P;
    std::string err;
    if (!readPolyStream(in, P, err)) {
        require(P.empty(), "a refused input leaves the polygon empty");
        require(!err.empty() && err.find('\n') == std::string::npos, "one-line error");
        for (char c : err) require(c >= 0x20 && c < 0x7f, "printable error");
        return 0;
    }
    require(!P.empty(), "an accepted input has a ring");
    checkRings(P, true);

    // Write and read back: same rings, same types; a ring may lose a last
    // vertex that repeats its first, since the written ring starts there.
    {
        std::ostringstream out;
        out.precision(17);
        out << *static_cast<c_plylist*>(&P);
        std::istringstream back(out.str());
        c_polygon Q;
        std::string err2;
        require(readPolyStream(back, Q, err2), "written polygon reads back");
        require(Q.size() == P.size(), "same number of rings");
        auto q = Q.begin();
        for (c_ply& ply : P) {
            require(q->getType() == ply.getType(), "same ring type");
            int a = ringSize(ply), b = ringSize(*q);
            require(b == a || b == a - 1, "same ring size");
            ++q;
        }
        Q.destroy();
    }

    // Input preparation, with the reflection chosen by the data.
    const bool negate = size > 0 && (data[size - 1] & 1);
    // The scale comes from the first ring as read: every vertex of it that
    // the check keeps (known by its creation serial) ends up at its position
    // times that scale (reflected on request), up to the near-contact moves.
    const double scale = P.unitScale();
    std::map<unsigned long, Point2d> asRead;
    {
        ply_vertex* v = P.front().getHead();
        do {
            asRead[v->serial] = v->getPos();
            v = v->getNext();
        } while (v != P.front().getHead());
    }
    if (prepareInput(P, negate)) {
        checkRings(P, false);
        for (c_ply& ply : P) {
            bool unchanged = ringSize(ply) == (int)asRead.size();
            bool first = false;
            ply_vertex* v = ply.getHead();
            do {
                auto it = asRead.find(v->serial);
                if (it == asRead.end()) {
                    unchanged = false;
                } else if (scale > 0) {
                    first = true;
                    const double f = negate ? -scale : scale;
                    const double ex = it->second[0] * f, ey = it->second[1] * f;
                    require(std::fabs(v->getPos()[0] - ex) <= 1e-6 * (1 + std::fabs(ex)) &&
                                std::fabs(v->getPos()[1] - ey) <= 1e-6 * (1 + std::fabs(ey)),
                            "first ring scaled by its own radius as read");
                }
                v = v->getNext();
            } while (v != ply.getHead());
            // Left as it was, the first ring has radius 1.
            if (first && unchanged)
                require(std::fabs(ply.getRadius() - 1.0f) < 1e-3f, "first ring of radius 1 after normalization");
        }
        bool anyOut = false;
        for (c_ply& ply : P) anyOut = anyOut || ply.getType() == c_ply::POUT;
        require(!anyOut || P.front().getType() == c_ply::POUT, "outer boundary first");
        for (c_ply& ply : P) require(!(ply.is_tiny && ply.getType() == c_ply::POUT), "only holes are tiny");
    }
    P.destroy();
    return 0;
}

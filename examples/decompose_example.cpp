// Cuts a 10 x 10 square with a triangular hole into nearly convex pieces
// and prints every piece's concavity and rings.
#include <quor2d/quor2d.h>

#include <iostream>

static void printRing(const char* label, const quor2d::Ring& ring) {
    std::cout << "  " << label << ":";
    for (const quor2d::Point& p : ring) std::cout << " " << p[0] << " " << p[1];
    std::cout << "\n";
}

int main() {
    quor2d::Polygon shape;
    shape.outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    shape.holes = {{{4, 4}, {5, 6}, {6, 4}}};

    quor2d::Options options;
    options.tau = 0.05;        // tolerable concavity, relative to the shape's radius
    options.skeleton = false;  // the default: pieces only, no skeletons
    try {
        quor2d::Result result = quor2d::decompose(shape, options);
        std::cout << result.pieces.size() << " pieces, " << result.cuts.size() << " cuts\n";
        for (const quor2d::Piece& piece : result.pieces) {
            std::cout << "piece with concavity " << piece.concavity << "\n";
            printRing("outer", piece.polygon.outer);
            for (const quor2d::Ring& hole : piece.polygon.holes) printRing("hole", hole);
        }
        for (const std::string& warning : result.warnings) std::cerr << "warning: " << warning << "\n";
    } catch (const quor2d::InvalidInput& e) {
        std::cerr << "not a polygon with holes: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

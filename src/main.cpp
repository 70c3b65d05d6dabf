#include "src/main.h"

#include "src/input_check.h"
#include "src/run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>

Quor_Param quor_param;
Draw_Options draw_options;

c_polygon g_P;
c_polygon g_Q;

c_polygon& getP() { return g_P; }
c_polygon& getQ() { return g_Q; }

extern const float TauRatio = 0.9f;
extern const float MinRatio = 1.0f;

namespace {

// Reads a -tau value: the leading decimal number of the text (0 when the
// text is no number), stored as float. Negative, NaN and infinite values
// (including values too large for a float) are refused with one error line,
// since they would keep the decomposition loops from ending.
bool readTau(const char* text, float& tau) {
    float t = (float)std::strtod(text, nullptr);
    if (std::isnan(t) || std::isinf(t) || t < 0) {
        std::cerr << "! Error: -tau must be a finite number >= 0 (got \"" << text << "\")" << std::endl;
        return false;
    }
    if (t == 0) t = 0;  // no negative zero
    tau = t;
    return true;
}

}  // namespace

bool parseArg(int argc, char** argv) {
    if (argc <= 1) return false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            quor_param.filename = arg;
            continue;
        }
        const std::string opt(arg);
        if (opt == "-tau" || opt == "-viz") {
            if (i + 1 >= argc) {
                std::cerr << "! Error: option " << opt << " needs a value" << std::endl;
                return false;
            }
            const char* value = argv[++i];
            if (opt == "-tau") {
                if (!readTau(value, quor_param.tau)) return false;
            } else {
                draw_options.view_name = value;
            }
        } else if (opt == "-ite") {
            quor_param.iterate = 0;
        } else if (opt == "-polys") {
            quor_param.export_polys = true;
        } else if (opt == "-svg") {
            quor_param.export_svg = true;
        } else if (opt == "-os") {
            draw_options.save_cuts = 1;
        } else if (opt == "-P") {
            draw_options.negate = true;
        } else if (opt == "-g") {
            draw_options.opt_g = true;
        } else if (opt == "-ps") {
            draw_options.opt_ps = true;
        } else if (opt == "-ske") {
            draw_options.opt_ske = true;
        } else if (opt == "-pp") {
            draw_options.opt_pp = true;
        } else if (opt == "-pske") {
            draw_options.opt_pske = true;
        } else {
            return false;  // unknown option, a lone "-" included
        }
    }

    if (quor_param.filename.empty()) return false;
    if (!readPoly(quor_param.filename, g_P)) return false;
    return prepareInput(g_P, draw_options.negate);
}

bool prepareInput(c_polygon& P, bool negate, bool markIds, double* scaleUsed) {
    if (P.empty()) {
        std::cerr << "! Error: no ring in polygon (" << quor_param.filename << ")" << std::endl;
        return false;
    }
    // The unit scale of the rings as read: repairs and vertices added where
    // rings touch must not change it.
    double scale = P.unitScale();
    if (scale == 0) {
        // Either every vertex of the first ring is at one point, or its size
        // leaves the range of doubles.
        double R = P.firstRingRadius();
        if (R == 0)
            std::cerr << "! Error: first ring has no extent (" << quor_param.filename << ")" << std::endl;
        else
            std::cerr << "! Error: first ring cannot be scaled to unit size: its radius " << R
                      << " is out of range (" << quor_param.filename << ")" << std::endl;
        return false;
    }

    // Reported vertex numbers name the vertices as read, whatever the
    // repairs below remove or add.
    if (markIds) markInputIds(P);

    // Repair harmless degeneracies, refuse rings that form no polygon with holes.
    std::string problem;
    c_input_repair repaired;
    if (!checkInput(P, problem, &repaired)) {
        std::cerr << "! Error: invalid polygon (" << quor_param.filename << "): " << problem << std::endl;
        return false;
    }
    if (repaired.near_contacts > 0)
        std::cerr << "! Warning: joined " << repaired.near_contacts
                  << " vertices to rings they nearly touched (" << quor_param.filename << ")" << std::endl;
    if (repaired.duplicates + repaired.spikes > 0)
        std::cerr << "! Warning: removed " << repaired.duplicates << " repeated vertices and " << repaired.spikes
                  << " zero-width spikes (" << quor_param.filename << ")" << std::endl;

    // Unit size: scaled about the origin by the first ring's radius as read.
    P.normalize(scale);
    if (scaleUsed != nullptr) *scaleUsed = scale;

    // Reflection through the origin.
    if (negate) P.negate();

    // Outer boundary first: swap the first POUT ring to the front.
    if (P.front().getType() != c_ply::POUT) {
        auto out = std::find_if(std::next(P.begin()), P.end(),
                                [](const c_ply& r) { return r.getType() == c_ply::POUT; });
        if (out != P.end()) std::iter_swap(P.begin(), out);
    }
    // Holes alone enclose nothing: there is no piece to make.
    if (P.front().getType() != c_ply::POUT) {
        std::cerr << "! Error: no outer boundary in polygon (" << quor_param.filename << ")" << std::endl;
        return false;
    }

    // Tiny holes: twice-area below 0.01 R^2, R the radius of the first ring.
    float R = P.front().getRadius();
    float tiny = 0.01f * R * R;
    for (c_ply& ply : P) {
        if (ply.getType() == c_ply::POUT) continue;
        if (std::fabs((double)ply.getArea()) < (double)tiny) ply.is_tiny = true;
    }
    return true;
}

void printUsage(const char* progname) {
    static const char* const lines[][2] = {
        {"-o file", "dump decomposition to file"},
        {"-k [value]", "create k-number of decomposition"},
        {"-tau [value]", "tolerable concavity"},
        {"-ite", "decompse once"},
        {"-ske", "build skeleton after decomposition"},
        {"-polys", "export decomposed polygons into poly files"},
        {"-svg", "export decomposed polygons into svg files"},
    };
    std::cerr << "Usage: " << (progname ? progname : "quor2d") << " [options] P.poly\n"
              << "options:\n\n";
    for (const auto& l : lines)
        std::cerr << std::left << std::setw(15) << l[0] << std::right << " " << l[1] << "\n";
    std::cerr.flush();
}

int run_driver() { return run_quor2d(); }

void resetSettings() {
    quor_param = Quor_Param();
    draw_options = Draw_Options();
    g_P.destroy();
    g_Q.destroy();
    g_P = c_polygon();
    g_Q = c_polygon();
}

int quor2d_main(int argc, char** argv) {
    int status = 0;
    if (!parseArg(argc, argv)) {
        printUsage(argc > 0 ? argv[0] : nullptr);
        status = 1;
    } else {
        status = run_driver();
    }
    // The polygons' destructors leave the vertices alone: free them here, so
    // that a run ends with everything it allocated released.
    g_P.destroy();
    g_Q.destroy();
    return status;
}

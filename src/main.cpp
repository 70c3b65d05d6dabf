#include "src/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <new>

#include "quor2d/quor2d.h"
#include "src/poly_format.h"

namespace quor2d::cli {

using namespace quor2d::detail;

namespace {

// Reads a -tau value: the leading decimal number of the text (0 when the
// text is no number), stored as float. Values a run cannot take (see
// acceptTau) are refused with one error line.
bool readTau(const char* text, float& tau) {
    float t = (float)std::strtod(text, nullptr);
    if (!acceptTau(t)) {
        std::cerr << "! Error: " << tauProblem(text) << std::endl;
        return false;
    }
    tau = t;
    return true;
}

}  // namespace

bool parseArg(int argc, char** argv, RunContext& run) {
    Quor_Param& quor_param = run.param;
    Draw_Options& draw_options = run.draw;
    if (argc <= 1) return false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The file name may stand before, between or after the options; with several names the
        // last one wins.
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
            // Advancing i consumes the value, so the loop never sees it as an option: "-tau -1"
            // reaches readTau, which refuses it.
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

    // Reading waits until all arguments are accepted, and prepareInput must follow readPoly
    // because it works on the loaded run.P.
    if (quor_param.filename.empty()) return false;
    if (!readPoly(quor_param.filename, run.P)) return false;
    return prepareInput(run);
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
    for (const auto& l : lines) std::cerr << std::left << std::setw(15) << l[0] << std::right << " " << l[1] << "\n";
    std::cerr.flush();
}

int quor2d_main(int argc, char** argv) {
    RunContext run;
    return quor2d_main(run, argc, argv);
}

int quor2d_main(RunContext& run, int argc, char** argv) {
    try {
        if (!parseArg(argc, argv, run)) {
            printUsage(argc > 0 ? argv[0] : nullptr);
            return 1;
        }
        return run_quor2d(run);
    } catch (const quor2d::InternalError& e) {
        // A broken invariant stops the program at once, as it always has:
        // the message, then abort (no exports, no clean-up).
        std::cout.flush();
        std::fflush(stdout);
        std::fprintf(stderr, "! %s\n", e.what());
        std::fflush(stderr);
        std::abort();
    } catch (const std::bad_alloc&) {
        // Memory ran out (a limit set on the process, or a shape too large
        // for the machine): one line and a failure status, not a terminate.
        std::cout.flush();
        std::fprintf(stderr, "! Error: out of memory\n");
        std::fflush(stderr);
        return 1;
    }
}

}  // namespace quor2d::cli

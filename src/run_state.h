// What one decomposition run keeps while it works, as its decomposers see
// it: its marker values, its messages, the pocket regions decomposed so
// far, the working storage of the chain simplifications, the tuning of the
// nested pocket analysis and the caller's limits. The driver keeps its own
// state and the results kept for drawing on top of it (DriverState and
// Draw_Decoration, quor_use.h). Every decomposer of a run refers to it;
// nothing of it is shared between runs.
#pragma once

#include <cstddef>

#include "src/pocket_cache.h"
#include "src/poly_approx.h"
#include "src/polygon.h"
#include "src/run_limit.h"
#include "src/run_log.h"

namespace quor2d::detail {

class RunState {
public:
    RunState() {}
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    c_flag_source flags;              // marker values of the run
    c_run_log log;                    // where the run's messages go
    c_pocket_cache pocket_cache;      // pocket regions decomposed so far
    c_approx_scratch approx_scratch;  // working storage of the chain simplifications
    // How the nested pocket analysis keeps its levels (see decompose_bridge):
    // a level that descends into a pocket holding at least `share` of its
    // ring is taken down meanwhile and built again afterwards, so that a
    // deep nest does not keep a copy of almost the whole shape per level.
    struct level_setting {
        bool suspend = true;      // false: every level stays built until it closes
        double share = 0.5;       // 0: take down a level at every descent (for checks)
        int first_min = 4096;     // the first level is taken down from this many vertices on
        std::size_t rebuilt = 0;  // levels built again so far in the run
    } bridge_levels;
    c_run_limit limit;  // the caller's limits and the check points' state
};

}  // namespace quor2d::detail

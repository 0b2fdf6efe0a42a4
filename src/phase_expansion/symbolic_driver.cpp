#include "phase_expansion/symbolic_driver.hpp"

#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/numeric_phases.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbol_relations.hpp"
#include "phase_expansion/symbolic_evaluation.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Reductions of the symbols in one run: the reduction reports completion at its second call
// since the symbols were assigned, or at its first when there were no reserves.
constexpr int32_t kMaxReductions = 2;

}  // namespace

void dacend_steps(const DacendStages& stages, GelmorRun& run) {
    DiftaRecord& DIFTA = run.DIFTA;
    WR24();
    DiftbRecord& S = run.DIFTB;
    S.FAKWS = 1.0f;
    S.REDUS = S.JSYMB > 3 && DIFTA.IPSQ == 1;

    FArray<int32_t, kMaxSymbols> NLET;
    int32_t NTEMP = 0;
    int32_t reductions = 0;
    for (;;) {
        // A generation pass over the symbols of the primary set.
        S.ISTA42 = S.ISTA4;
        stages.GENERC(run.settings, run.crystal, DIFTA, S, run.GENERC_STATE, run.clamps);
        stages.REAR(DIFTA, S, run.clamps);
        NLET.fill(0);
        for (int32_t J = 1; J <= S.JSYMB; ++J) NLET(J) = 1;
        stages.TACCEP(NLET, NTEMP, run.settings, DIFTA, S, run.secondary, run.clamps);
        // Nothing accepted: the analysis works on the primary relations alone.
        if (NTEMP <= 0) break;
        if (!S.REDUS) {
            // The relations of the secondary set are added to the same chains.
            stages.REAR2(DIFTA, S, run.clamps);
            stages.GENERC(run.settings, run.crystal, DIFTA, S, run.GENERC_STATE, run.clamps);
            stages.REAR(DIFTA, S, run.clamps);
            break;
        }
        const bool complete = stages.reduce_symbols(NLET, DIFTA, S, run.reduction, run.clamps);
        reductions += 1;
        if (complete) {
            S.REDUS = false;
        } else if (reductions >= kMaxReductions) {
            throw InternalError("DACEND: the reduction of the symbols did not complete after " +
                                std::to_string(reductions) + " passes");
        }
    }

    FArray<int32_t, kMaxSymbols, 2> ISOL;
    ISOL.fill(0);
    stages.SYMREL(ISOL, solution_tables(run));
    if (DIFTA.IPSQ != 0) {
        // The figures of merit chose a column of the solution table.
        const int32_t KBEST = ISOL(1, 2);
        for (int32_t J = 1; J <= S.JSYMB; ++J) {
            ISOL(J, 1) = S.KB10X(J, KBEST);
            ISOL(J, 2) = 0;
        }
    }
    int32_t ILINK = 0;
    stages.XXLINK(ISOL, ILINK, solution_tables(run));
}

DacendStages dacend_stages() { return DacendStages{&GENERC, &REAR, &TACCEP, &reduce_symbols, &REAR2, &SYMREL, &XXLINK}; }

void DACEND(GelmorRun& run) { dacend_steps(dacend_stages(), run); }

}  // namespace tormex

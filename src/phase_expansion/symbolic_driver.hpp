// The driver of the symbolic addition, DACEND: from the symbols of the primary set to the numeric
// phases the tangent refinement starts from. It generates and evaluates the symbolic phases, lets
// the secondary set be chosen, reduces the symbols of a small partial structure and starts again,
// generates once more with the secondary set, has the symbols valued and writes the numeric
// phases.
#pragma once

#include <cstdint>

#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/solution_parts.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The calls of one run of the driver in their order; DACEND passes the real ones, a test its own.
struct DacendStages {
    void (*GENERC)(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, DiftbRecord& DIFTB,
                   GenercState& state, WordClampCount& clamps);
    void (*REAR)(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps);
    void (*TACCEP)(FSpan<int32_t> NLET, int32_t& NTEMP, const GelmorSettings& settings, DiftaRecord& DIFTA,
                   DiftbRecord& DIFTB, TaccepState& state, WordClampCount& clamps);
    bool (*reduce_symbols)(FSpan<const int32_t> uses, DiftaRecord& DIFTA, DiftbRecord& DIFTB, RedsymState& state,
                           WordClampCount& clamps);
    void (*REAR2)(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps);
    void (*SYMREL)(FSpan2<int32_t> ISOL, SolutionTables parts);
    void (*XXLINK)(FSpan2<int32_t> ISOL, int32_t& ILINK, SolutionTables parts);
};

// One run of the driver through the given calls; the stages keep what they share in the run.
void dacend_steps(const DacendStages& stages, GelmorRun& run);

// The real calls.
DacendStages dacend_stages();

void DACEND(GelmorRun& run);

}  // namespace tormex

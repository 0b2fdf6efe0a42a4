// The entry of FLIP: reads the job, the crystal data and the merged reflections of the process
// into the run's values, runs it, and turns what it came to into the hand-over of the sets to the
// chain or the error stop.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ab_initio/flip_program.hpp"
#include "ab_initio/flip_run.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

constexpr const char* kName = "FLIP";

// The queue of the job: the merge of the reflections comes with the Patterson coefficients of the
// calculation chain, as the heavy-atom road begins.
constexpr const char* kQueue[] = {"PROGRAM QMMAIN", "OPTION 4 PATT 0 FLIP", "PROGRAM FLIP"};

FlipJob read_job() {
    FlipJob j;
    const int32_t starts = flip_starts_of_job();
    if (starts > 0) j.starts = std::min(starts, kMostFlipStarts);
    j.CCODE = SYSTB.CCODE;
    j.IRUN = SYSTA.kstat(StatusWord::IRUN);
    return j;
}

FlipCrystal read_crystal() {
    const CrysaRecord& c = CRYSA;
    FlipCrystal f;
    f.ops.centrosymmetric = c.ICENT == 2;
    for (int32_t sign : {1, -1}) {
        if (sign < 0 && !f.ops.centrosymmetric) break;
        for (int32_t m = 1; m <= c.NSYMM; ++m) {
            SymmetryOperation op;
            for (int32_t i = 1; i <= 3; ++i) {
                for (int32_t j = 1; j <= 3; ++j) op.R(i, j) = sign * c.IRSYMM(i, j, m);
                op.t(i) = static_cast<float>(sign) * c.TSYMM(i, m);
            }
            f.ops.ops.push_back(op);
        }
    }
    const float per_cell = c.AMULT > 0.0f ? c.AMULT : static_cast<float>(c.IMULT);
    for (int32_t t = 1; t <= c.NTYPE; ++t) {
        f.quotas.push_back({CRYSB.CELATY(t), c.IZTYPE(t), per_cell > 0.0f ? c.CELALL(t) / per_cell : 0.0f});
    }
    return f;
}

std::vector<UniqueReflection> read_reflections() {
    std::vector<UniqueReflection> v;
    for (const StoredReflection& r : stored_reflections()) {
        UniqueReflection u;
        u.h = r.IHKL;
        u.F = r.FOBS;
        u.STL2 = r.STL2;
        v.push_back(u);
    }
    return v;
}

// The ranked sets go to the chain over candidate sets: written to ATPAT as one file and reported
// ready to the road, whose chain restarts the run for the first set.
[[noreturn]] void hand_sets_to_chain(const std::vector<std::vector<std::string>>& sets) {
    constexpr int32_t kAtpat = unit::kSlot10;
    KERASE("ATPAT");
    int32_t KINQ = 0;
    FILINQ(kAtpat, "ATPAT", Form::Formatted, Access::Output, KINQ);
    Units& u = Units::instance();
    for (const std::vector<std::string>& set : sets) {
        for (const std::string& r : set) u.write_record(kAtpat, r);
    }
    u.write_record(kAtpat, "FINISH");
    FILCLO(kAtpat, Disposition::Keep);
    throw SetsReady(static_cast<int32_t>(sets.size()));
}

}  // namespace

void QMFLIP(int32_t& KPROG) {
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    for (const char* record : kQueue) put_line(conda, record);
    KPROG = 0;
}

void FLIP() {
    KEPROG(kName);
    const FlipJob job = read_job();
    const FlipCrystal crystal = read_crystal();
    const FlipOutcome outcome = run_flip(job, crystal, read_reflections());
    if (outcome.failed()) {
        if (!outcome.explanation.empty()) SYSTB.CHOUT = outcome.explanation;
        KERROR(outcome.failure, 0, kName);
    }
    hand_sets_to_chain(outcome.sets);
}

}  // namespace tormex

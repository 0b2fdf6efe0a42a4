// The output of HOLVA's kept heavy-atom sets: the sets as atom sets in ATOMS (HCOOUT), each with
// its atoms grouped by element and named (AZATNA), and at the end of the run the hand-over to the
// next programs: the run-log entry and, when exactly one set was written, the control data and
// queue that send the job straight on to the phase expansion.
//
// The sets come as the columns of the kept-set table, read through their names (KeptSet,
// patterson/kept_sets.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Control-data records kept by the hand-over at most.
inline constexpr int32_t kKeptControlRecords = 25;

// The atoms 1..N of one set (X: 5 values per atom) into the slots of ATXYZ (x, y, z, site
// weight; the other six values are left as they are) and their names into ATNAME, grouped by the
// element types of ELEMA and the run's ELEMB (heaviest first) and, within a type, in set order numbered 1, 2, ...
// ("Fe1", "Cl12"). An atom of no element type gets no slot.
void AZATNA(FSpan<const float> X, int32_t N, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, const ElembRecord& ELEMB,
            const ElemaRecord& ELEMA);

// What the output of the sets hands over to: the units of ATOMS, of the control data CONDA and of
// the run log, the number of the run and the compound code (the run-log entry, the control data's
// header), and the number of solutions the job asked for (MPAT).
struct HolvaHandOver {
    int32_t atoms_unit = 0;
    int32_t control_unit = 0;
    int32_t run_log_unit = 0;
    int32_t IRUN = 0;
    FStr<6> CCODE;
    int32_t MPAT = 0;
};

// Writes the sets 1..NSTSX of X (105 x 30) to ATOMS (to.atoms_unit) from its start, each as an atom set with the
// remark " Model PAT<n> FOM=<fom>", the FOM scaled so that the best set shows at most 10000; the
// first set whose score falls below 0.666 of the best is the last written. The sets written never
// hold more atoms (or sets) than the ranking of the sets after HOLVA takes in: the output stops
// before the set that would pass it, with a listing line on the final output. A set of 20 atoms
// shows 0.0 for its statistics (its last atom stands in their rows). KATOUT 0: nothing else
// (ATOMS stays open). KATOUT 1: also the table of the sets on the listing; then ATOMS is closed,
// the run log gets its entry, the screen the number of sets and, for a single set, CONDA and
// QMSYST are rewritten for the phase expansion. ELEMB: the run's type symbols, which name the atoms.
void HCOOUT(FSpan2<const float> X, int32_t NSTSX, int32_t KATOUT, const ElembRecord& ELEMB, const ElemaRecord& ELEMA,
            const HolvaHandOver& to);

// The lines beside " Number of ATOM sets output:" that say what the MA sets are when more than
// one was written: candidates, all ranked by the R2 test that follows, of which the chain expands
// the best MPAT (the max nr of solutions of the job), each of them, or as many as the ranking
// chooses when the job gave no number (MPAT 55, or below 1). None for a single set.
std::vector<std::string> sets_output_note(int32_t MA, int32_t MPAT);

// The control data of the hand-over from the records of CONDA after the record that asks for the
// R2 of every set: the records from the first one that starts with "PROGRAM" on, each cut or
// padded to 72 characters; none when there is no such record.
std::optional<std::vector<std::string>> records_after_r2_block(const std::vector<std::string>& following);

}  // namespace tormex

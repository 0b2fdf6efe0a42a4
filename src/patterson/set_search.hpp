// The set search of HOLVA (PROSPK): from the peaks of the symmetry map (or, in the P1 method, the
// Patterson peaks) the sets of heavy-atom positions that the cross vectors of the stored Patterson
// map allow, pass by pass, one set size per pass, into the table of kept sets.
//
// The search peaks are locked onto their special positions and cut at the limit height of the
// composition; the cross table is built once; then the size control chooses a size and its
// division over the heavy types, the candidate listing finds the sets of that size, and the sets
// go into the kept-set table, which is filed on ATOMS after every pass that leaves one there. A
// search that ends at one heavy atom takes its sets from single peaks.
//
// Every pass's candidate sets are scored by image seeking against the stored map and the sets
// that pass are discriminated by their heavy-atom types into the kept-set table; a search that
// ends at one heavy atom takes its sets from single peaks through the same discrimination; at the
// end the leading sets of a structure of at most two heavy atoms are checked again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "patterson/candidate_listing.hpp"
#include "patterson/holva_settings.hpp"
#include "patterson/holva_tables.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/limit_values.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/size_control.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/vector_capture.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Peaks of the symmetry map that the listing shows.
inline constexpr int32_t kListedSearchPeaks = 10;
// The smallest set size searched.
inline constexpr int32_t MIHEAV = 2;

struct SearchTrace;

// What the set search of one run carries from pass to pass: the image search's work, the size
// control's bounds with the search's limit fraction, the limit values last derived and reported,
// the candidate listing's seeds, set construction and typing, the set evaluation's vectors and
// heavy-light list, and the cross table with the enumeration state.
struct SetSearchRun {
    ImageSeeking images;
    SizeControlState size_control;
    LimitValueState limits;
    CandidateListingRun listing;
    SetEvaluationWork evaluation;
    CrossTables cross;  // the cross table, built once, and the enumeration state of the passes
};

// What the set search reads of the run and never changes: the settings (the P1 method, the units),
// the stored map in the search's read-out mode, the permitted origin shifts, the symbols of the
// atom types, the symmetry-map work (the heavy-light test reads its symmetry minimum function) and
// the Patterson vector list.
struct SetSearchInputs {
    const HolvaCrystal& crystal;
    const HolvaSettings& settings;
    const StoredMapReadout& map;
    const ProfixRecord& profile;  // the stored map's peak profile
    const OrignsRecord& ORIGNS;
    const ElembRecord& ELEMB;
    const SymmetryMapWork& symmetry_map;
    const PatpksRecord& PATPKS;
};

// The set search. T.XP(5, >= T.NOP): the peaks, highest first (NOP >= 1); the lock-in may move
// peaks onto special positions and set their multiplicity factors. T.XZ(105, 30): the kept sets,
// T.NSTSXZ of them on entry (the sets of the direct interpretation), the result on return, best
// first. run: what the search carries from pass to pass; PATDAT the run's scale and limits (the
// limit values are set here); ELEMA the heavy-atom table, into which the size control writes the
// composition of each pass. trace, when given, receives what every pass did and found.
void PROSPK(const SetSearchInputs& in, SetSearchRun& run, HolvaTables& T, PatdatRecord& PATDAT, ElemaRecord& ELEMA,
            SearchTrace* trace = nullptr);

// A candidate set of a pass, as the trace records it.
struct StageSet {
    int32_t atoms = 0;                   // 1..20
    FArray<float, 4, 20> site;           // x, y, z, site weight per atom, as a pass set's atoms
    float value = 0.0f;                  // the stage's value of the set
    int32_t candidate = 0;               // the candidate set it stands for (0: none)
};

// What one pass of the search did: its set size, the candidate peaks, the consistency checks made,
// the candidate sets in their order, how many of them entered the kept-set table, its time and
// how many candidate sets passed the image seeking.
struct SearchPass {
    int32_t NCONS = 0;
    int32_t candidates = 0;
    int64_t checks = 0;
    std::vector<StageSet> sets;
    int32_t NEWXZ = 0;
    double seconds = 0.0;
    int32_t scored = 0;
};
struct SearchTrace {
    std::vector<SearchPass> passes;
};

// The pair limits of the scoring of a pass from the cross-vector limits PLIMC: (3) between two
// atoms of the lightest type LTHV of the pass, or between it and the type before when the set
// holds one atom of it (NCONST_LTHV 1); (1) and (2) between two atoms of the heaviest group LT1 and
// between that group and LTHV when 0 < LT1 < LTHV, else both equal to (3).
std::array<float, 3> pass_pair_limits(const FArray<float, 10, 10>& PLIMC, int32_t LTHV, int32_t LT1,
                                      int32_t NCONST_LTHV);

}  // namespace tormex

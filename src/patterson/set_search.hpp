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
// The kept sets are ranked by the value that the stage that found them gives them (the candidate
// listing's ranking key, or the one-atom ranking key); the sets are not yet tested against the
// map by image seeking, and the listing says so.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex {

// Peaks of the symmetry map that the listing shows.
inline constexpr int32_t kListedSearchPeaks = 10;
// The smallest set size searched.
inline constexpr int32_t MIHEAV = 2;

struct SearchTrace;

// The set search. XP(5, >= NOP): the peaks, highest first (NOP >= 1); the lock-in may move peaks
// onto special positions and set their multiplicity factors. XZ(105, 30): the kept sets, NSTSXZ of
// them on entry (the sets of the direct interpretation), the result on return, best first.
// trace, when given, receives what every pass did and found.
void PROSPK(FSpan2<float> XP, int32_t NOP, FSpan2<float> XZ, int32_t& NSTSXZ, SearchTrace* trace = nullptr);

// A set found by a stage of the search, as it goes into the kept-set table.
struct StageSet {
    int32_t atoms = 0;                   // 1..20
    FArray<float, 5, 20> site;           // x, y, z, site weight, atomic number per atom
    float value = 0.0f;                  // the stage's value of the set
    int32_t candidate = 0;               // the candidate set it stands for (0: none)
};

// What one pass of the search did: its set size, the candidate peaks, the consistency checks made,
// the candidate sets in their order, how many of them entered the kept-set table, and its time.
struct SearchPass {
    int32_t NCONS = 0;
    int32_t candidates = 0;
    int64_t checks = 0;
    std::vector<StageSet> sets;
    int32_t NEWXZ = 0;
    double seconds = 0.0;
};
struct SearchTrace {
    std::vector<SearchPass> passes;
};

// Puts the sets of a stage into the kept-set table by their value alone, with no scoring of
// their own: the sets already in XZ(105, 30) and the new ones, best value first (an old set
// before a new one of the same value); a set of the same atoms as one before it is dropped; the
// best 30 stay. NEWXZ = the number of new sets that stayed.
void keep_candidate_sets(const std::vector<StageSet>& sets, FSpan2<float> XZ, int32_t& NSTSXZ, int32_t& NEWXZ);

}  // namespace tormex

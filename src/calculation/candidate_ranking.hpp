// The ranking of the heavy-atom candidate sets of the Patterson road: every set of ATOMS is
// recorded as it is read (its set number, figure of merit and atoms), its R2 test result is added
// after the automatic R2 pass, and at the end the figure of merit and the R2 result are combined
// into one figure by which the sets are ranked, rewritten into ATOMS and ATPAT and handed on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace tormex {

// Room of the tables: sets, and atoms of all sets together (kMaxCandidateSets,
// kMaxCandidateAtoms), as the shared records declare it.
// Values kept of each atom: the first five of the atom list.
inline constexpr int32_t kCandidateValues = 5;

// The atoms of the recorded sets by name: position, occupancy and B, as the atom list holds them.
template <class T>
class BasicCandidateAtoms : public detail::SiteRows<T, kCandidateValues> {
    using Base = detail::SiteRows<T, kCandidateValues>;

public:
    using Base::Base;

    template <Index I>
    T& occupancy(I k) const {
        return this->slot(4, k);
    }
    template <Index I>
    T& b(I k) const {
        return this->slot(5, k);
    }
};
using CandidateAtoms = BasicCandidateAtoms<float>;
using ConstCandidateAtoms = BasicCandidateAtoms<const float>;

// The candidate sets of a pass, indexed by the set's input number.
struct Atqr2Record {
    FArray<int32_t, kMaxCandidateSets> NPATS;  // set number read with the set; 0 none
    FArray<int32_t, kMaxCandidateSets> NATSS;  // atoms of the set
    FArray<float, kMaxCandidateSets> R2ES;     // expected R2 of its test
    FArray<float, kMaxCandidateSets> R2S;      // R2: from its header, then from its test
    FArray<float, kMaxCandidateSets> PFOMS;    // figure of merit; over the highest after ranking
    FArray<float, kMaxCandidateSets> QFOMS;    // combined figure, 1 for the best after ranking
    // The atoms of all sets, set after set; by name through atoms().
    FArray<float, kCandidateValues, kMaxCandidateAtoms> XYZ;
    FArray<float, kMaxCandidateSets> BPS;      // Bp found in the set's test
    FArray<float, kMaxCandidateSets> BRS;      // Br found in the set's test
    FArray<float, kMaxCandidateSets> BPSS;     // average Bp over the set's Bp; 0 for Bp <= 0.01

    CandidateAtoms atoms() { return XYZ; }
    ConstCandidateAtoms atoms() const { return XYZ; }
};
TORMEX_SAVED(Atqr2Record, ATQR2);

struct Atqc2Record {
    FArray<FStr<6>, kMaxCandidateAtoms> ATNMS;  // names of the atoms in the slots of XYZ
};
TORMEX_SAVED(Atqc2Record, ATQC2);

// Saved values of QFOMR2 for the whole process.
struct Qfomr2State {
    int32_t ISTOP = 0;      // 1 switched off, 999 ranked
    int32_t NSET9 = 999;    // lowest set number recorded since the last reset
    int32_t MSET = 0;       // sets recorded in the pass
    float PFOMM = 0.0f;     // highest figure of merit of the pass
    int32_t K = 0;          // atom slots filled
    float BPST = 0.0f;      // sums of Bp and Br; averages after ranking
    float BRST = 0.0f;
    float BPMIN = 999.0f;   // lowest Bp and the Br with it
    float BRMINP = 999.0f;
    bool FULL = false;      // a set did not fit the tables: recording has stopped for the pass
};
TORMEX_SAVED(Qfomr2State, qfomr2_state);

// KEY 0 reset, 1 record set NSET (the header in SYSTB.CHIN, the record after it in CHIN3),
// 2 record the R2 test of set NSET, -1 rank, rewrite ATOMS and ATPAT and hand over (R2E and R2
// then carry the numbers of the sets with the lowest R2 and the one before it).
void QFOMR2(int32_t KEY, int32_t NSET, float R2E, float R2, const FStr<80>& CHIN3);

// What one header record gives, from the parser registers (parsed with the keyword list of the
// ranking): set number, figure of merit and R2; all 0 when it gives no set number.
struct SetHeaderValues {
    int32_t NPAT = 0;
    float FOM = 0.0f;
    float R2 = 0.0f;
};
SetHeaderValues set_header_values();

// Keyword list of the set headers.
const FArray<FStr<6>, 10>& set_header_keywords();

// Combined figure of merit of a set before normalisation: sqrt(max(R2E FOM, 0.01)) / R2 with
// R2 below 0.01 taken as 1.
float combined_figure(float R2E, float FOM, float R2);

// Ranks of N figures: LL(set) and LLL(rank); the largest first, equal values by lower set number.
void rank_by_figure(FSpan<const float> Q, int32_t N, FSpan<int32_t> LL, FSpan<int32_t> LLL);

// Number of sets to expand from the ranks (before the user's number): MPAT2 of the ranking.
int32_t sets_to_expand(FSpan<const int32_t> LL, int32_t MSET, int32_t NSETM, int32_t NSETM2);

// The header of a ranked set: rank M, R2 and combined figure.
std::string ranked_set_header(std::string_view CCODE, int32_t IRUN, int32_t M, float R2, float QFOM);

}  // namespace tormex

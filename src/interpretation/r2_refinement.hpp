// R2 refinement of the new atom list of a Fourier cycle (FCALR2): from the fourth recycling stage
// on, one pass over the reflection store compares normalised calculated and observed intensities
// by R2 = sum (|Ec|^2 - |Eo|^2)^2 / sum |Eo|^4 and gathers, in the same pass, the sums for a
// least-squares scale and overall temperature factor, for three temperature factors of every
// atom, and for every atom given the next lighter or heavier element of the cell contents. From
// them come the new scale (late in the recycling), a damped new B for every atom, and type
// exchanges between pairs of atoms that swap their elements.
//
// The named routines move values between the records and print; the arithmetic is in the small
// functions below (the per-reflection sums, the choice of the scale point, BOOTH, the limited B
// change, the candidate lists and the pair search), which the tests and the benchmark call.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "calculation/atom_phase_sums.hpp"
#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Values FCALR2 keeps from one call to the next.
struct Fcalr2State {
    int32_t NCALL = 0;    // calls past the entry gate; restarts at 1 when the cycle number fell
    int32_t NCYOLD = 999; // cycle number at the last call past the gate
    int32_t LSMINB = 0;   // scale-averaging steps since the recycling was last below stage 4
};
TORMEX_SAVED(Fcalr2State, fcalr2_state);

struct InterpretationServices;

// The whole refinement with the given services (it names the re-typed atoms through their ATN4CN);
// FCALR2 passes the program's own.
void run_r2_refinement(const InterpretationServices& services);

// Parabola through (X2 - DELX, R1), (X2, R2), (X2 + DELX, R3): XM its minimum kept within the
// three abscissae (without a minimum X2 or the better end point), never below 0.5; RM the value
// there. A step that is not positive gives X2 and R2.
void BOOTH(float R1, float R2, float R3, float X2, float DELX, float& XM, float& RM);

// Next lower (NCELL1) and next higher (NCELL3) atomic number allowed for each cell-content element
// of NCELLZ (falling atomic numbers, 0 after the last); 0 = none.
void neighbour_atomic_numbers(FSpan<const int32_t> NCELLZ, FSpan<int32_t> NCELL1, FSpan<int32_t> NCELL3);

// Trial types of each atom: of every run of atoms of one atomic number the first 26 get the type
// of the next heavier element (ITAT3), the last 9 that of the next lighter one (ITAT1); 0 = none.
// IZTYP1/IZTYP3 give the neighbour atomic numbers per crystal-data type.
void trial_types(FSpan<const int32_t> IZAT, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const int32_t> IZTYPE,
                 int32_t NTYPE, FSpan<const int32_t> IZTYP1, FSpan<const int32_t> IZTYP3, FSpan<int32_t> ITAT1,
                 FSpan<int32_t> ITAT3);

// A sum per alternative (L, M) of every atom I, read as (L, M, I); held with the atoms of one
// alternative side by side, the order in which the pass adds to them.
class AlternativeSums {
public:
    explicit AlternativeSums(int32_t nat) : v_(nat > 0 ? nat : 1, 3, 3) {}
    double& operator()(int32_t L, int32_t M, int32_t I) { return v_(I, L, M); }
    const double& operator()(int32_t L, int32_t M, int32_t I) const { return v_(I, L, M); }
    void fill(double x) { v_.fill(x); }
    // The sums of alternative (L, M) of atoms 1..nat.
    FSpan<double> atoms(int32_t L, int32_t M) { return v_.col(L, M); }

private:
    HArray<double, 3> v_;  // (I, L, M)
};

// Sums of the pass over the reflections.
struct R2Sums {
    explicit R2Sums(int32_t nat);
    FArray<double, 4, 9> SK;           // per trial change of the overall B (see r2_reflection)
    double SUMTR1 = 0.0, SUMTR2 = 0.0, SUMTR3 = 0.0;
    double SUMEO4 = 0.0, SUMEC4 = 0.0, SUMEE4 = 0.0;
    float SUMEO2 = 0.0f, SUMEC2 = 0.0f;
    AlternativeSums ECI22;             // (L, M, I): sum |Eo|^2 |Eci|^2 of atom I in alternative (L, M)
    AlternativeSums ECI4;              // sum |Eci|^4; -1.0E-4 where never evaluated
    int32_t NREFL = 0;
};

// The atom list as the pass reads it.
struct R2Model {
    ConstAtomSites sites;  // positions, occupancies (per image) and B
    FSpan<const int32_t> ITAT, ITAT1, ITAT3;
    int32_t NAT = 0;
    float BSYMCL = 1.0f;     // (ICENT NLATT)^2
};

// One reflection besides the engine's terms (operators, normalised form factors per type, s^2 and
// whether the group is centrosymmetric): |Eo|^2, the B-step factors Q4 = exp(DELB s^2),
// Q5 = exp(-DELB s^2), and the nine factors exp(-dB(k) s^2) of the trial changes of the overall B at
// the nearest table point.
struct R2Reflection {
    float EOBS2 = 0.0f;
    float Q4 = 1.0f, Q5 = 1.0f;
    FSpan<const float> EXPB9;
};

// Work of one pass for a model: the atoms' shares per reflection, and per atom I and alternative
// type M (1 lighter, 2 own, 3 heavier) its type and whether it is evaluated, set once for the pass.
struct R2Work {
    explicit R2Work(const R2Model& m);
    AtomPhaseSums phases;        // each atom's cosine and sine sums times occupancy and exp(-B s^2)
    HArray<int32_t, 2> TYPE;     // (I, M): the type of alternative M; 0 = none (also outside 1..10)
    HArray<float, 2> ON;         // (I, M): 1 where alternative M is evaluated, else 0
    HArray<float, 2> FM;         // (I, M): its form factor at the reflection in hand
    HArray<float, 1> FAPI, FBPI; // F without the atom: F minus its share
};

// Adds one reflection to the sums: the model's |Ec|^2 from the engine's sum, and |Eci|^2 of every
// alternative of every atom by exchanging that atom's share in the totals. The shares come from
// the engine's pass; the alternatives scale them by the form factor of the trial type and the
// B-step factor. Alternatives without a trial type are not evaluated and leave their sums as they
// were. `w` is the work of this model.
void r2_reflection(const R2Model& m, const PreparedReflection& terms, const R2Reflection& r, R2Work& w, R2Sums& s);

// After the pass: SK(1..4, k) become K1, K2, K1 - K2 and the increment of K1 - K2 (99999 at k 1).
void scale_quotients(FArray<double, 4, 9>& SK);

// Whether the sums of a pass (before the quotients) can give a scale and R2 values: no empty or
// one-sided sums.
bool r2_sums_usable(const R2Sums& s);

// The point of the nine trials where K1 and K2 agree: the reciprocal scale multiplier SCALK and
// the change B9K of the overall B.
void choose_scale_point(const FArray<double, 4, 9>& SK, FSpan<const float> B9, float& SCALK, float& B9K);

// Limited individual B change and the new B of one atom (final temperature factors).
float final_temperature_factor(float TEMPAB, float BNEWR2, float BNEWRD, float B9K, float XXX, float FAC2,
                               int32_t NRECYS, float& BDELR2);

// The side (1 the lighter, 3 the heavier trial type) an atom's type change is proposed for, from
// the R2 each tried side reached: the lower one, the heavier on a tie. A side without a trial type
// (its ITAT1 or ITAT3 is 0) is never chosen, however high the R2 of the other.
int32_t type_change_side(int32_t ITAT1, float R2MIN1, int32_t ITAT3, float R2MIN3);

// The two ranked candidate lists of type changes (M = 1 lower, M = 3 higher atomic number),
// 15 entries each, best (most negative R2 change) first.
struct TypeCandidates {
    TypeCandidates();
    FArray<int32_t, 2, 3, 15> IZZM;   // atom number (negative once accepted), proposed type index
    FArray<float, 2, 3, 15> FZZM;     // R2 change, Booth B of the proposed type
    // Inserts behind entries of equal R2 change; false when it does not beat entry 15.
    bool insert(int32_t M, int32_t I, int32_t II, float R2DEL, float B);
};

// Accepts the pairs of a lower-list and a higher-list atom that swap their atomic numbers and
// together do not raise R2 (each lower entry in rank order takes the best free higher entry);
// marks both entries negative and gives the accepted pairs (lower entry, higher entry) in order.
std::vector<std::pair<int32_t, int32_t>> accept_switching_pairs(TypeCandidates& c, FSpan<const int32_t> IZAT,
                                                                 FSpan<const int32_t> IZTYPE);

}  // namespace tormex

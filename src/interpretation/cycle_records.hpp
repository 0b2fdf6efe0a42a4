// The work areas of the Fourier-map interpretation of one recycling cycle (TORBF), its phases and
// the small rules they apply. The work record is made by the cycle and handed to each phase:
// every value in it is set by the cycle before it is read, and nothing in it outlives the cycle.
// Its tables in the blank record (the mates, what took each peak) are CycleView (overlay_views.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

inline constexpr int32_t kSatelliteCapacity = 133;

struct TorbfWork {
    RoadAtStart road;              // the road as the cycle found it at its start
    FArray<FStr<6>, 1020> ATNAMX;  // input name of each input atom
    FArray<float, 1020> XBTEMP;    // B of the secondary atom written back into peak J
    FArray<float, 133> SATLD;      // satellite list: distance, heavy atom, peak
    FArray<int32_t, 133> ISATL;
    FArray<int32_t, 133> JSATL;
    FArray<float, 10> RCELTY;      // skip distance per type, then the approximate radius
    FArray<float, 10> TCELTY;      // atoms counted into the low peak level
    FArray<float, 10> WCELTY;      // averaged low peak level
    FArray<int32_t, 10> LCELTY;    // atoms of the type still to be placed
    FArray<int32_t, 8> IRECY;      // counts of the cycle (closing test record)
    int32_t IRECYD = 0;            // mates farther than 0.05 A
    int32_t IRECYS = 0;            // sum of IRECY
    int32_t NNOMAT = 0;            // input atoms without a mate
    int32_t NNOMAS = 0;            // of these, original atoms
    int32_t NNOMAX = 0;            // of these, rejected
    int32_t NNOMAW = 0;            // original atoms rejected for too low a peak
    int32_t NSATL = 0;             // entries of the satellite list
    int32_t MSGT = 0;              // mates farther than 0.23 A
    int32_t MSGS = 0;              // of these, original atoms
    int32_t NQQQ = 0;              // problem count of the cycle
    float ZSCALA = 0.0f;           // sum of Z of the mated input atoms
    float ZSCALX = 0.0f;           // sum of the squared heights of their mates
    float ZSCAL1 = 0.0f;           // ZSCAL before its second setting
    float DAV = 0.48f;             // mate radius and its square
    float DAV2 = 0.2304f;
    float QPPQQ = 0.0f;            // observed / expected peak heights and the scale factor
    float SCALEX = 1.0f;
    int32_t KEYOPT = 0;            // option of the next cycle
    int32_t NATNOH = 0;            // non-hydrogen atoms of the new list
    bool ended_empty = false;      // the cycle kept the input model (no peaks, or no new atom)
    // The input model as it came, kept for a cycle that ends without a new atom: an atom list of
    // its own (its sites are AtomSites over input_xyz).
    int32_t input_nat = 0;
    FArray<float, 10, 1020> input_xyz;
    FArray<int32_t, 1020> input_iz;
    FArray<FStr<6>, 1020> input_names;
};

// The ten values of atom i of one list onto atom j of another, in slot order: the input model is
// kept aside and put back this way (AtomSites::copy_site copies within one list).
inline void copy_site_between(ConstAtomSites from, int32_t i, AtomSites to, int32_t j) {
    const FSpan<const float> a = from.params(i);
    const FSpan<float> b = to.params(j);
    for (int32_t k = 1; k <= kAtomParams; ++k) b(k) = a(k);
}

// The whole interpretation of one cycle on the work record the caller made (TORBF makes one of
// its own; a test reads the cycle's counts and tables from it afterwards), with the services it
// calls (expected peak heights); the cycle sets every value of the record it reads. Then its
// phases in the order it runs them.
void torbf_run(TorbfWork& w, float& ZSCAL, const InterpretationServices& services);
void torbf_cycle_start(TorbfWork& w);
void torbf_skip_distances(TorbfWork& w);
void torbf_height_scale(TorbfWork& w, float& ZSCAL, const InterpretationServices& services);
void torbf_pairing(TorbfWork& w, float ZSCAL, const InterpretationServices& services);
// The same pairing with every atom measured against every peak, the loop the pairing through the
// cell list of the peaks must match in every result and message.
void torbf_pairing_exhaustive(TorbfWork& w, float ZSCAL, const InterpretationServices& services);
void torbf_satellite_report(TorbfWork& w, float ZSCAL);
void torbf_weak_atoms(TorbfWork& w);
void torbf_compaction();
void torbf_return_secondary(TorbfWork& w);
void torbf_type_table(TorbfWork& w);
void torbf_rejection_summary(TorbfWork& w);
void torbf_second_scale(TorbfWork& w, float& ZSCAL);
void torbf_input_table(TorbfWork& w, float ZSCAL);
void torbf_new_atoms(TorbfWork& w, float ZSCAL, const InterpretationServices& services);
void torbf_secondary_report(TorbfWork& w);
void torbf_statistics(TorbfWork& w);
void torbf_close(TorbfWork& w, const InterpretationServices& services);
// Ends the recycling with the model now in the atom list (no peak, or no atom from the peaks).
void end_recycling_with_model(TorbfWork& w);

// ---- The rules of the phases, as pure functions ------------------------------------------------

// Skip distance of a type from its atomic number and the three radii of its element record.
float satellite_skip_distance(int32_t Z, float r1, float r2, float r3);
// The start option kept for the choice of the next cycle (0 for the options that allow none).
int32_t filtered_start_option(int32_t KPROG);
// Recycling ends for the calculation program's options 31 to 39 (10 KEYD + KEYDS).
bool option_ends_recycling(int32_t KEYD, int32_t KEYDS);
// B of new atoms after the three rules of the cycle start.
float new_atom_b(float BR, float BAV, float BPSD, int32_t NRECYR, float PSQ, int32_t NATIN, int32_t NATX);
// QPPQQ and SCALEX from EXPEAK's ratio in thousandths; true when the scale is recorded.
bool height_scale_factor(int32_t IPPQQ, float& QPPQQ, float& SCALEX);
// Divisor of the shift towards a mate at DIST (A) that is peak J of a list behind NATIN input atoms.
float shift_divisor(float DIST, int32_t J, int32_t NATIN);
// Approximate atomic radius by atomic number.
float approximate_radius(int32_t Z);
// Fraction of the cell contents taken as known, from PSQ.
float known_fraction(float PSQ);
// NDIFF from the atoms to consider and the input atoms.
int32_t new_atom_allowance(int32_t NATX, int32_t NATIN);
// The option of the next cycle: 0 stop, 1 phase expansion, 2 Fourier cycle.
int32_t next_cycle_option(bool NORECY, int32_t NOPHAS, int32_t NRECYR, int32_t KPROG);
// The type a new atom takes: the current type L when it still lacks at least the LIOCC atoms that
// the atom's site puts in the cell, else the first later type that does; L when none does (the
// overdraft is then carried on as before).
int32_t type_for_site(FSpan<const int32_t> LCELTY, int32_t L, int32_t NTYPEZ, int32_t LIOCC);
// The cap on the atom count after the cycle.
int32_t atom_count_cap(int32_t NAT, int32_t NATNOH);
// True when an atom of this integrated height (truncated) passes the height test of cycle NRECYR.
bool passes_height_test(float integral, int32_t NRECYR);
// A Q name for a surplus atom: CL12 and C12 both become Q12.
FStr<6> surplus_name(const FStr<6>& name);
// One row of Table 307: number, name, peak, integrated height; the rest only when `full`, the
// input number and name only when `moved`.
std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H);
std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H, float x, float y, float z, float dist,
                         float shift);
std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H, float x, float y, float z, float dist,
                         float shift, int32_t I, const FStr<6>& input_name);

}  // namespace tormex

// The scan cycles of the orientation search (MORV) and the default scan sets (PARAMS).
//
// A cycle chooses the model vectors in use by a length limit that grows from cycle to cycle, the
// M values of the minimum functions and the Patterson read-out mode, makes sure scan sets exist,
// scans them into the rotation map of the run and turns the scan's sums into the reference level and
// spread of the significance step. Before it scans, a cycle counts its rotation points: a cycle
// without a point, or with more than a 32-bit count holds, ends the run; afterwards it says in
// both listings how many points it scored.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct ModelSearch;
struct ScanInputs;
struct ScandaRecord;

// Length caps of the default road (no scan sets in the control data), Angstrom.
inline constexpr float kCycle1Length = 4.6f;
inline constexpr float kCycle2Length = 6.2f;
inline constexpr float kCycle3Length = 7.5f;

// The length limit of cycle NRUN: VMAXDE, or VMAXIN when that was given (above 0.1; it is first
// lowered to VMAXDE in place), then on the default road (MPARIN <= 0) capped at 4.6 A on cycle 1,
// 6.2 A on cycle 2 and, above 7.5 A, the larger of 7.5 and (limit + 6.2) / 2 on cycle 3.
float cycle_length_limit(int32_t NRUN, int32_t MPARIN, float VMAXDE, float& VMAXIN);

// The default rule of the M values for NVECB vectors in use (entries not in use are 0).
FArray<int32_t, 3> default_m_values(int32_t NVECB);

// The M values of cycle NRUN for NVECB vectors in use, by the first rule that applies: MIN with
// integers (MININ > 0: MINM, from cycle 2 on following the vector count through FACM, capped at
// twice the given values on cycle 2; cycle 1 sets FACM), MIN with four integers (MIN4(NRUN)), MIN
// with a fraction (FVMIN > 0), else the default rule of the vector count. Entries not given are 0.
FArray<int32_t, 3> cycle_m_values(int32_t NRUN, int32_t NVECB, int32_t MININ, const FArray<int32_t, 3>& MINM,
                                  const FArray<int32_t, 4>& MIN4, float FVMIN, float& FACM);

// The M values in use: counted up to the first value of 0 or less and up to the first that
// reaches NVECB; a larger value is lowered to NVECB, and `lowered` counts how many were.
int32_t count_m_values(FArray<int32_t, 3>& MM, int32_t NVECB, int32_t& lowered);

// The rotation points of scan sets 1..MPAR of s, NA x NB x NC each, in 64 bits.
int64_t scan_set_points(const ScandaRecord& s, int32_t MPAR);

// MORV: one scan cycle of the current model; work.NRUN counts it, work.ITPL is its read-out mode
// of the store. The run counts its cycles: after the fourth the cycle lines move from the screen to the listing, and from the
// listing to lis2, so a long run of many models keeps the screen short. Ends the run when no
// vector is short enough (205), when the sets hold no point or more points than a count holds,
// and when the minimum functions are zero everywhere (500).
void MORV(const ScanInputs& in, ModelSearch& work);

// PARAMS: the nine default scan sets into s (MPAR = 9), from its CMAX, the model's vector count
// NVECA and the Patterson-symmetry code KLAUE.
void PARAMS(int32_t KLAUE, int32_t NVECA, ScandaRecord& s);

}  // namespace tormex

// The screening of the translation-function peaks of a pass (COTRA3): each peak position becomes a
// shift vector of the fragment in the cell, a shift equivalent to an earlier one under a permitted
// origin shift and a lattice vector goes, the contact check rates the rest, and the list of
// possible shift vectors is printed and cut at half its highest peak.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CotraRecord;
struct CrysaRecord;
struct FragmentAtoms;
struct KimbraSettings;
struct PiekRecord;

// Origin shifts the crystal-data file may list.
inline constexpr int32_t kMaxOriginShifts = 8;

// The shift of the fragment in fractions of the cell axes, each component in [0, 1), for a peak
// at P in the coordinates of the translation function, by the origin key IORG (1 to 5) and the
// polar code IPOLA (for code 8, P lies in the hexagonal cell of the translation function and the
// shift's free component along [111] is chosen so that its first component vanishes).
Vec3f peak_shift(const Vec3f& P, int32_t IORG, int32_t IPOLA);

// Screens the peaks 1..NPK of PIEK (highest first, in the coordinates of the translation
// function) by COTRA.IORG and the origin-shift records of the open crystal-data file, has DISCHK
// rate them for the fragment of the atom list, and leaves NPK shift vectors in PIEK with their heights, contact counts (at most
// 79) and shortest contacts, and the end mark -9999.0 at RHO(NPK + 1).
void COTRA3(const KimbraSettings& settings, const CrysaRecord& crystal, FragmentAtoms& atoms, const CotraRecord& COTRA,
            PiekRecord& PIEK);

}  // namespace tormex

// The building of the cross table of the heavy-atom set search, once per search (CROS2P): for
// every pair of entries of the search-peak list the height that the stored Patterson map offers to
// an atom on the one and an atom on the other, in the record CROS2.
//
// With the symmetry map, a peak high enough to stand for several heavy atoms first becomes several
// entries of the list (CROSPP), its copies next to each other, so that a set may put more than one
// atom on it; a pair value is then the best cross-vector minimum function over the permitted
// origins and both hands, and a pair whose site weights together exceed the heavy-atom content
// keeps the zero level PATAD. In the P1 method (the Patterson peaks themselves are the search
// peaks) a pair value is the stored-map value at the difference of the two peaks.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/pass_inputs.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Height step per further atom on a peak, as a fraction of the lowest level above PATAD.
inline constexpr float kFurtherAtomStep = 0.5f;
// Further entries a peak may receive beyond its first.
inline constexpr int32_t kMaxFurtherEntries = 19;
// Pairs (peak, value) the value list of the multiple peaks keeps.
inline constexpr int32_t kPeakValueCapacity = 150;

// Builds CROS2 for the NP (1..MXPKS) search peaks XP2(5, NP) (x, y, z, height on the stored scale,
// site weight or, in the P1 method, the Patterson vector's number + 0.01), highest first. PLIM0 is
// the lowest limit height of a pair. With the symmetry map XP2 comes back as the expanded entry
// list and MULORD(e) is the number of entries of a peak at its first entry e and -k at its k-th
// further copy; in the P1 method every MULORD is 1 and the heights of entries 2.. become the map
// value against entry 1. The entries of the table are CROS2.NPCT. Returns MAHEAV, the largest
// number of heavy atoms a set of entries can hold (at most MXHEAV with the symmetry map). Unless
// the symmetry map leaves MAHEAV at 1 (no pair can be formed), the mean of the table goes to the
// listing spool and to the auxiliary listing. in: the P1 method, the zero level and the heavy-atom
// content; minima: the stored map in the search's read-out mode and the origin scan's inputs. NP
// outside 1..MXPKS, or tables too small for it, end the run through the internal-error path.
int32_t CROS2P(FSpan2<float> XP2, int32_t NP, float PLIM0, FSpan<int32_t> MULORD, Cros2Record& CROS2,
               const PassInputs& in, const ImageMinimumInputs& minima);

// The multiple peaks of the symmetry map: every peak of XP2(5, 1..NPKS) whose height allows further
// atoms (and whose site weight leaves room for them) gets the values of its own cross-vector
// minimum function that reach PLIM0 as further entries; the value list keeps the best
// kPeakValueCapacity values over all peaks, and a peak left without any value leaves the list.
// XP2 and MULORD come back expanded as CROS2P describes; CROS2.NPCT = the entries, and the diagonal
// blocks of every peak are written into CROS2.P1X2 (the rest of the table is left as it was).
void CROSPP(FSpan2<float> XP2, int32_t NPKS, FSpan<int32_t> MULORD, float PLIM0, Cros2Record& CROS2,
            const PassInputs& in, const ImageMinimumInputs& minima);

}  // namespace tormex

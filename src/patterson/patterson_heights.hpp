// Heights of the Patterson interpretation: the expected heights in map-file units and the vector
// list (PATHVY, RDVECA, record PATPKS), the scale of the stored map with the heights converted to
// it (PREDEK, record PATDAT), and the tabulated peak profile of one atom pair (PPROFI, record
// PROFIX), which the orientation and translation programs tabulate and look up as well.
//
// Two units of height: map-file units, in which the origin peak is taken as 6000, and the scaled
// units of the stored map, in which a map value v becomes PATAD + SCADEK v with PATAD = 25 and the
// expected largest map value at 254.
#pragma once

#include <cstdint>

#include "patterson/holva_settings.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_vectors.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Scale, expected heights and limits of the Patterson interpretation; part of the run's work
// (HolvaWork), filled by PATHVY and PREDEK and the limit values, handed to the steps that read it.
struct PatdatRecord {
    float PFMAPX = 0.0f;              // map value that becomes the top of the stored scale
    float PORIGI = 0.0f;              // height of the origin peak (map-file, then stored units)
    float SCADEK = 0.0f;              // map-file value v -> PATAD + SCADEK v
    float PATAD = 0.0f;               // offset of the scaled units (25)
    float SCPAT = 0.0f;               // expected height per unit product of atomic numbers
    float AMI1 = 0.0f;                // lowest normalised mean minimum of a set (set scoring)
    float AMI2 = 0.0f;                // cap on the normalised minimum values (set scoring)
    float PLIM = 0.0f;                // limit height for the symmetry map and the search
    FArray<float, 8> PATP;            // copy of the peak shape of the Patterson constants
    FArray<float, 10> PLIMS;          // self-vector limit per element type
    FArray<float, 10, 10> PLIMC;      // cross-vector limit per pair of element types
};

// The Patterson vector list: the origin first, then the peaks long enough to join two heavy atoms.
inline constexpr int32_t MXPP = 128;       // columns of VP
inline constexpr int32_t kMaxVectors = 127; // entries the list holds (the origin and 126 peaks)
inline constexpr float kOriginVectorHeight = 30254.0f;  // nominal height of entry 1
struct PatpksRecord {
    FArray<float, kPattersonVectorValues, MXPP> VP;  // x, y, z and the height (PattersonVectors)
    int32_t NVPS = 0;           // entries in VP, 1..127
    float SC2DEK = 0.0f;        // scale still to be applied to the heights (PATDAT.SCADEK)
    float PATADD = 0.0f;        // the offset that goes with it (PATDAT.PATAD)
};

// The expected heights in map-file units that PATHVY derives from the cell contents.
struct MapFileHeights {
    float SUM = 0.0f;     // sum of Z^2 over the contents of one primitive cell
    float SCPAT = 0.0f;   // ORFMAP / SUM
    float PHH = 0.0f;     // expected height of a type-1 to type-1 vector (doubled, see below)
    float PLIM = 0.0f;    // expected height of a vector between two atoms of the last heavy type
    float PFMAPX = 0.0f;  // expected largest map value: 8 PHH, before the vector list is read
};
inline constexpr float ORFMAP = 6000.0f;  // nominal height of the map file's origin peak

// The heights from the cell contents (types 1..NELMS of NCELTY and NCELLZ, heavy types 1..LTHEAV,
// NLATT lattice points, ICENT 2 centrosymmetric). The atoms per primitive cell are counted as reals
// (NCELTY / NLATT), so a type with fewer atoms than lattice points still counts. PHH is doubled for
// at least four type-1 atoms in a centrosymmetric cell. SUM = 0 leaves SCPAT and the heights 0.
MapFileHeights map_file_heights(FSpan<const int32_t> NCELTY, FSpan<const int32_t> NCELLZ, int32_t NELMS,
                                int32_t LTHEAV, int32_t NLATT, int32_t ICENT);

// The expected largest map value from the first peak of the list (HEIGHT1, the height of entry 2
// when NVPS > 1): that height when it is above 0, else ESTIMATE; either capped at 0.8 ORFMAP.
// first_peak_used says which.
float expected_map_maximum(float ESTIMATE, int32_t NVPS, float HEIGHT1, bool& first_peak_used);

// Map-file heights into PATDAT (PFMAPX, PORIGI, SCPAT, PLIM), the vector list into PATPKS (VP,
// NVPS) and the map file's presence: FMAP must exist on the map unit (key -1), ATOMS is read by
// RDVECA on the atoms unit. XZ (105 x 30) is cleared; in P1 (ICENT 1, NSYMM 1) it then takes the sets the
// vectors give directly, best score first: the first heavy atom at the origin alone (score Z1^2)
// and, when a second heavy atom is to be located, with each of the first 30 peaks as the second
// atom (score W x credited height ratio); NSTSXZ their number, 0 elsewhere. A cell whose contents
// give SUM = 0 ends the run (key 0); a first peak at or below 0 leaves the estimate from the cell
// contents, with a listing line.
void PATHVY(const HolvaCrystal& crystal, const HolvaUnits& units, PatdatRecord& PATDAT, PatpksRecord& PATPKS,
            FSpan2<float> XZ, int32_t& NSTSXZ, const ElemaRecord& ELEMA);

// Reads the vector list from ATOMS (on IATOMS, left open): entry 1 the origin with height 30254,
// then every peak record (ATOM with at least five numbers: number, x, y, z, height) whose vector
// is longer than 0.8 DH1H2 Angstrom; a first peak within 0.01 of the origin is the origin peak
// and is passed over. The list ends at END/FINISH/STOP or the end of the file, at 127 entries,
// or at the first record that is no peak record once a peak has been read. No ATOMS ends the run.
void RDVECA(int32_t IATOMS, FSpan2<float> VEC, int32_t& NVEC, float DH1H2);

// The stored map's scale in PATDAT: PATP = the peak shape PATP of the Patterson constants
// (heights at 0.1 .. 0.8 A), SCADEK = (254 - PATAD) / PFMAPX, PLIM, PORIGI and SCPAT converted to
// the scaled units; one line on lis2. A PFMAPX that is not above 0 ends the run (key 0) before
// anything is divided by it.
void PREDEK(PatdatRecord& PATDAT, FSpan<const float> PATP);

// The profile PATP (heights at 0.1 .. 0.8 A, centre 1) tabulated (PROFIX).
ProfixRecord PPROFI(FSpan<const float> PATP);

// The profile at squared distance D2 (A^2): 0 beyond RMAX2, else linear between the table's
// entries.
float profile_value(const ProfixRecord& profile, float D2);

}  // namespace tormex

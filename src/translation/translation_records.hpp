// The records of one run of the translation search: the symmetry, normalisation and map set-up of
// the current pass (COTRA), the candidate shift vectors of the pass (PIEK) and the parameters of
// the peak search of its map (SEARTA). They live in the run object KimbraRun, which KIMBRA makes
// and hands to the steps of every pass; a fresh run holds them at zero, and they keep their values
// from pass to pass until a step overwrites them.
#pragma once

#include <cstdint>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

inline constexpr int32_t MAXSYC = 48;  // symmetry operations with their inverted copies
inline constexpr int32_t MAXPK = 51;   // entries of the peak list (50 and an end mark)
inline constexpr int32_t MAXSHF = 50;  // shift vectors tested by the R2 step

struct CotraRecord {
    FArray<int32_t, MAXSYC, MAXSYC> MULS;  // operation whose rotation is rotation I x rotation J
    FArray<int32_t, 3, 3> INDX;            // index permutation of a polar group (0 otherwise)
    int32_t IDIMF = 0;                     // 3 non-polar, 2 one polar axis, 1 two polar axes
    FArray<float, 3, MAXSYC> TT;           // translation of operation I, fractions of the edges
    FArray<float, MAXSYC> EFST;            // work: weighted fragment E per equivalent
    FArray<float, MAXSYC> FHST;            // declared with the record; not used
    FArray<float, MAXSYC> PHST;            // work: fragment phase per equivalent, degrees
    FArray<float, 6> CELLN;                // cell of the translation map
    FArray<int32_t, 3> data_limits;        // user limits of |h|, |k|, |l| of the data (0: none)
    FArray<int32_t, 3> coefficient_limits; // largest transformed |h|, |k|, |l| of the coefficients
    float EMIN = 0.0f;                     // smallest observed E used (0, 0.5, 1.0 or 1.5)
    float EO2AV = 0.0f;                    // expected mean E^2 above EMIN
    float SCX = 0.0f;                      // scale of the observed amplitudes
    float BOVX = 0.0f;                     // overall B of the normalisation
    float DAMPX = 0.0f;                    // B of the damping of the fragment amplitudes
    float SMM = 0.0f;                      // sin(theta)/lambda of the low-resolution ramp
    int32_t IOMAPS = 0;                    // 1: print the translation maps
    float SMAX = 0.0f;                     // largest sin(theta)/lambda used
    FArray<int32_t, 3, 3, MAXSYC> IRR;     // rotation of operation I: IRR(row, column, I)
    int32_t IORG = 0;                      // origin key from the Laue class, 1 to 5
    float BBB = 0.0f;                      // constant deducted from every coefficient
};

// Heights highest first; -9999.0 marks a removed entry and, behind the last, the end.
struct PiekRecord {
    FArray<float, MAXPK> RHO;        // height, the figure of merit of the shift
    FArray<float, 3, MAXPK> SH;      // map position, from the screening on the shift (fractions)
    FArray<int32_t, MAXPK> IBOTS;    // atoms with a bad contact under the shift (at most 79)
    FArray<float, MAXPK> BOTS;       // shortest contact, Angstrom (999.0 when none within 3.0)
    int32_t NPK = 0;                 // entries, 0 to 50
};

// Parameters of the peak search of the translation map, set afresh at every search.
struct SeartaRecord {
    float DMPIC = 0.0f;  // merge window: 0.5 A per axis, and 0.5 (A^2, not squared) in all
    int32_t NPIC = 0;    // peaks wanted (50); lowered to those found when fewer
    int32_t NSIZE = 0;   // the list of candidates keeps 2 NSIZE entries (50)
    int32_t LEVEL = 0;   // the last threshold of the search, map units
};

// The units of the files the stages read and write, from the unit table at the start.
struct KimbraUnits {
    int32_t crystal_data = 0;  // CRYSDA
    int32_t control_data = 0;  // conda
    int32_t fragment = 0;      // ATOMS: the fragment of a pass, then its placements
    int32_t inverted = 0;      // attem, the fragment of the other hand
    int32_t keep = 0;          // ATTRA, the placements of every pass
    int32_t scra14 = 0;        // the coefficients beyond the store
    int32_t scra15 = 0;        // the coefficients of a polar group
    int32_t binfft = 0;        // the Fourier coefficients of the translation map
    int32_t binbig = 0;        // the FFT work file
    int32_t map = 0;           // FMAPT, the translation map
};

// What the stages read of the process, as values: read by the entry at the start of the run.
struct KimbraSettings {
    KimbraUnits units;
    bool extended_print = false;  // run switch SWPRI; a PRINT record in a file the run reads sets
                                  // it, and the entry follows it after every such step
    FStr<6> CCODE;                // compound code
    int32_t IRUN = 0;             // run number of the compound
    FArray<float, 3> HKLMAX;      // user limits of |h|, |k|, |l| (0: none)
    float STLMAX = 0.0f;          // resolution limit of the data
    float SCAMER = 0.0f;          // scale of the reflection merge
    float BOVMER = 0.0f;          // overall B of the reflection merge
};

// The scale and temperature factors of a pass (from the merge, set by FCALIN) and the scattering
// fractions of its fragment (from the fragment's structure-factor tables).
struct PassScale {
    float SCALE = 0.0f;  // observed to absolute
    float BOV = 0.0f;    // overall B, also the fragment's and the rest's
    float PSQ = 0.0f;    // scattering fraction of the fragment's copies in the cell
    float P1SQ = 0.0f;   // the same of one copy (referred to P1)
};

// The atom list of the run as a value with its count: the fragment of a pass as FCALIN keeps it,
// then as the contact check reads it again for the placements. Read from the process at the
// start of the run and written back at its end.
struct FragmentAtoms : AtomListValue {
    // Removes atom k (1..NAT): the atoms behind it move up one place with their parameters,
    // name, atomic number and type.
    void erase(int32_t k);
};

// The process's atom list into the value, at a program's start, and back, at its end (KIMBRA's
// and DUNSEL's entries: defined with KIMBRA's).

// The crystal data from CRYSDA on the unit: loaded into the process, where the lower services
// read them, and given as the value the stages take const (KIMBRA's at the start of a pass,
// DUNSEL's behind its control data).
CrysaRecord read_crystal_data(int32_t unit);

// A value in thousandths, the product taken in float and rounded. (DUNSEL's own codes take the
// product in double, encode_thousandths; the two can differ by one at a half.)
inline int32_t encode_thousandths_in_float(float value) { return NINT(1000.0f * value); }

// The lowest R2 of the translation search as the status word IR2MIN keeps it: in thousandths,
// rounded in float (below 1: none yet). The R2 step encodes it; KIMBRA's summary and DUNSEL's R2
// window read it back.
inline int32_t encode_r2_thousandths(float R2) { return encode_thousandths_in_float(R2); }
inline float decode_r2_thousandths(int32_t IR2MIN) { return static_cast<float>(IR2MIN) / 1000.0f; }

// The words the run hands on, read at its start and written back at its end: between passes
// each pass reads what the one before left.
struct KimbraHandOver {
    int32_t IFLEX = 0;   // model number of an orientation-search fragment (0: not one)
    int32_t NORIE = 0;   // its orientation number
    int32_t IR2MIN = 0;  // lowest R2 of the search so far, x 1000 (below 1: none yet)
    int32_t IFOMAX = 0;  // highest figure of merit of a pass's first placement; then the limit
    int32_t MORIE = 0;   // solution sets asked for; after a pass the placements it accepted
    int32_t IORIE = 0;   // orientation set of the pass (0 off the vector-search road)
    int32_t LEVEL = 0;   // the last threshold of the peak search of the translation map
    // The status word IMAP, the type of the map the Fourier step makes next, by stage: as the run
    // found it; a pass's set-up naming its map the translation function; a pass's translation map
    // made. The entry writes the last stage reached (handed_map_type).
    int32_t IMAP_found = 0;
    bool translation_function_set = false;
    bool translation_map_made = false;
};

// The type of the map of a pass, the translation function, as its set-up names it.
inline constexpr int32_t kMapTranslationFunction = 5;

// What the placing of the shifts (SHIFTR) keeps from pass to pass of the run.
struct PlacementRecord {
    int32_t NPLACE = 0;         // passes whose shifts were placed; the first starts ATTRA afresh
    int32_t MOUT = 30;          // most sets written per pass, carried to a pass that asks for none
    bool remark_taken = false;  // a placement has been written with its remark
};

// The run object of the translation search KIMBRA: the records of its passes and what the
// program keeps from pass to pass of the run. Nothing of it outlives the run.
struct KimbraRun {
    KimbraSettings settings;
    KimbraHandOver hand_over;
    CrysaRecord crystal;  // the crystal data of the pass, read by the entry at its start
    FragmentAtoms atoms;
    PassScale scale;
    CotraRecord COTRA;
    PiekRecord PIEK;
    SeartaRecord SEARTA;
    int32_t NCALL = 0;   // iterations of the run (orientation sets taken)
    FStr<6> CALLI;       // the job's program word: ORIENT marks the vector-search road
    int32_t KSPGR = 0;   // 1: an enantiomorphous space group, every set is placed in both hands
    int32_t ISPGR = 0;   // passes made with KSPGR 1
    PlacementRecord placements;
    ExpandedColumn expanded_column;  // the fragment's factors of the pass (FCALCX), read by COTRA1 and R2KIMB
};

// R2 of each tested shift (999.0 added when it fails the limit) and its figure of merit Q2;
// made by the R2 step, read by the placing of the fragments: SEDEL2(shift, ShiftR2Column).
using Sedel2 = FArray<float, MAXSHF, 2>;
struct ShiftR2Column {
    static constexpr int32_t r2 = 1;
    static constexpr int32_t q2 = 2;
};

// The numbers of a placement's header record in attra and ATOMS ("ATOMS code MOD= m OR= o TR= t
// R2= r FOM= f" with the collision penalty after them), by their place among its numbers.
struct PlacementHeaderNumber {
    static constexpr int32_t model = 1;
    static constexpr int32_t orientation = 2;
    static constexpr int32_t translation = 3;
    static constexpr int32_t r2 = 4;
    static constexpr int32_t figure_of_merit = 5;
    static constexpr int32_t collisions = 6;
};

}  // namespace tormex

// The set-up of a heavy-atom Patterson run: the Patterson symmetry of the crystal data, the vector table of the set evaluation (MovecsRecord, part of
// the run's work), and the heavy-atom table (ELEMS with its records ELEMA and ELEMB).
//
// A run of HOLVA may follow another in the same process. The work of a run, the heavy-atom table
// ELEMA and the symbols ELEMB among it, lives in the run's HolvaWork (holva_work.hpp), made afresh
// by each run and handed to its steps, so a second run gives the figures of a first one.
#pragma once

#include <cstdint>

#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Capacities of the set evaluation.
inline constexpr int32_t MXHEAV = 20;    // heavy atoms in one set
inline constexpr int32_t MXNUP = 3840;   // cell positions: 20 atoms x 48 operators x 4 lattice points
inline constexpr int32_t MAXASV = 3600;  // vectors of a set held before the list grows

// Cell positions and distinct interatomic vectors of the heavy-atom set under test. The lists
// start with room for MXNUP positions and MAXASV vectors and grow with the set that is captured
// (VECCAP grows them as it fills them), so a large set in a high-symmetry group keeps all its
// vectors. Part of the set evaluation's work of a run.
struct MovecsRecord {
    HArray<float, 2> XCELL{3, MXNUP};     // fractional x, y, z of every position in the cell
    int32_t NPCELL = 0;                   // positions in XCELL
    HArray<int32_t, 1> NAXCEL{MXNUP};     // the atom of the set that position k belongs to
    HArray<float, 2> ASVECT{5, MAXASV};   // vector x, y, z; expected weight; stored value - PATAD
    int32_t NASV = 0;                     // vectors in ASVECT
};

// The heavy-atom table of the run, filled by ELEMS, with the description of the set search's pass;
// part of the run's work (HolvaWork), handed to the steps that read it. Types t = 1..10 are the
// cell contents by falling atomic number as CELZAT gives them; types 1 to LTHEAV are heavy.
struct ElemaRecord {
    FArray<int32_t, 10> NCELTY;  // atoms of type t in the cell
    FArray<int32_t, 10> NCELSP;  // NCELTY(t) mod the multiplicity in use: atoms on special positions
    FArray<int32_t, 10> NCELLZ;  // atomic number of type t
    int32_t NELMS = 0;           // atom types (NTYPE)
    int32_t LTHEAV = 0;          // last heavy type
    int32_t NHEAVY = 0;          // heavy atoms in the asymmetric unit
    float HEAVYN = 0.0f;         // heavy atoms in the cell / multiplicity in use, as a real
    float DH1H2 = 0.0f;          // shortest distance between two heavy atoms, Angstrom
    FArray<int32_t, 10> NASYMP;  // atoms of type t in the asymmetric unit, rounded up
    FArray<int32_t, 10> NCONST;  // atoms of heavy type t in a set (changed per search pass)
    int32_t NCONS = 0;           // atoms in a set (changed per search pass)
    int32_t NCONS1 = 0;          // atoms of the heaviest group in a set (set by the search)
    int32_t LT1 = 0;             // last type of the heaviest group (set by the search)
    int32_t LTHV = 0;            // highest heavy type taking part in the current pass
};
// The element symbols of the types, filled by ELEMS; part of the run's work (HolvaWork), handed to
// the steps that name atoms or types.
struct ElembRecord {
    FArray<FStr<2>, 10> ACELTY;  // element symbol of type t
};

// The Patterson-symmetry code from the Laue class and the unique axis: which part of the
// Patterson cell the map readers keep (1, 2, 3, 4, or -2 for 2/m with unique axis a).
int32_t patterson_symmetry_code(int32_t ILAUE, int32_t IUNIQ);

// What the crystal data give the Patterson interpretation at its start: the P1 method for a
// structure in P1, and the Patterson-symmetry code of its Laue class.
struct PatternSymmetry {
    bool P1METH = false;
    int32_t KLAUE = 1;
};

// The P1 method of the space group and the Patterson-symmetry code of the crystal data.
PatternSymmetry pattern_symmetry(const HolvaCrystal& crystal);

// The crystal-data file as the heavy-atom table reads its element records: its unit, and the
// compound code that names it when it is missing.
struct CrystalDataFile {
    int32_t unit = 0;
    FStr<6> CCODE;
};

// The heavy-atom table from the cell contents, the symbols of the types into ELEMB, printed; P1METH
// (that of the space group on entry) may be switched on for a non-centrosymmetric monoclinic
// structure; DH1H2 from crysda's element records. Gives the multiplicity in use (that of the general
// position, or of the lattice points in the P1 method), which the entry hands over as the crystal
// data's AMULT. Ends the run (key 0) for a structure without heavy atoms worth a Patterson
// interpretation, or when crysda is missing.
float ELEMS(const HolvaCrystal& crystal, ElembRecord& ELEMB, ElemaRecord& ELEMA, bool& P1METH,
            const CrystalDataFile& crysda);

}  // namespace tormex

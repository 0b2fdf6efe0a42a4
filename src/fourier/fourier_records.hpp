// Records of the Fourier program: the parameters of the map being computed (FFTDA), the
// peak-search and interpretation parameters of one Fourier step (SEARDA) and the cell contents by
// atom type that the peak search hands to the interpretation (TORBFA, TORBFB).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The map being computed. The set-up guarantees 2 MH(i) + 2 <= NPP(i), counts with prime factors
// 2, 3 and 5 only, NPP(1) <= 250 and (NPP(1) + 2)(NPP(3) + 2) below its bound.
struct FftdaRecord {
    float SCALEW = 0.0f;       // amplitude sum while the coefficients are placed, then the packing scale
    FArray<int32_t, 3> MH;     // largest |h|, |k|, |l| used
    FArray<int32_t, 3> NPP;    // grid points along a, b, c over the whole cell
    FArray<float, 3> XLMIN;    // lower print limits (stored only; the print starts at 0)
    FArray<float, 3> XLMAX;    // upper print limits, fractions of the cell edges
};
TORMEX_SAVED(FftdaRecord, FFTDA);

// Peak-search and interpretation parameters of one Fourier step. Distances in Angstrom, angles
// in degrees; -1.0 means "not given" until the peak-search driver fills in its defaults.
struct SeardaRecord {
    float D2R = 0.0f;          // degrees to radians
    float DMPIC = 0.0f;        // merge distance of symmetry-equivalent peaks
    float DMAXB = 0.0f;        // maximum bonding distance
    float DMOUT = 0.0f;        // output distance of the interpretation
    float DMINB = 0.0f;        // minimum bonding distance
    FArray<float, 2> ANGM;     // minimum and maximum bond angle
    int32_t MCON = 0;          // entries of the bond list of the cluster analysis
    float SEARDX = 0.0f;       // unused word of the record
    int32_t NPIC = 0;          // peaks wanted / peaks to use
    int32_t NATIN = 0;         // PROJEC value on entry, then the input atoms
    int32_t NATX = 0;          // new atoms to find; the peak list holds 2 NATX
    int32_t NATSN = 0;         // atoms of the interpretation's new list
    int32_t IPRY = 0;          // listing unit of the interpretation
    int32_t NATREC = 0;        // atoms carried into the next recycling cycle
};
TORMEX_SAVED(SeardaRecord, SEARDA);

// Cell contents by type, in the order of CELZAT (falling atomic number).
struct TorbfaRecord {
    FArray<int32_t, 10> NCELTY;  // atoms of the type in the cell
    FArray<int32_t, 10> NCELLZ;  // atomic number
    FArray<int32_t, 10> NCELIN;  // atoms of the type in the input list over the cell
    FArray<int32_t, 10> NCELIX;  // most atoms of the type allowed in the cell
};
struct TorbfbRecord {
    FArray<FStr<2>, 10> ACELTY;  // element symbol
};
TORMEX_SAVED(TorbfaRecord, TORBFA);
TORMEX_SAVED(TorbfbRecord, TORBFB);

// The fragments of the new atom list, found by the cluster analysis after the interpretation.
struct SizexRecord {
    FArray<int32_t, 20> KFRAG;  // atoms in fragment n, n = 1 .. NFRAG
    int32_t NFRAG = 0;          // fragments, 0 .. 20 (the twentieth collects all further ones)
    FArray<int32_t, 20> LFRAG;  // unused word of the record
    int32_t NOFRAG = 0;         // the fragment being worked on or drawn
    int32_t NNA = 0;            // entries of the self-bond table ISYM
};
TORMEX_SAVED(SizexRecord, SIZEX);

// Bound of (NX + 2)(NZ + 2) in the Fourier program's choice of its grid: a finer grid is widened
// until it holds. It decides which grids the program picks, not what the map can hold.
inline constexpr int32_t kUser1 = 10000;
// Words of the nominal work area that the pass structure of the listing is counted in.
inline constexpr int32_t kFftWorkWords = 30000;
// Longest line of the map writer.
inline constexpr int32_t kMaxMapNx = 250;
// Most grid points of a map a reader accepts: 250 along every axis.
inline constexpr int64_t kMaxMapPoints = 250LL * 250 * 250;

// Map types.
inline constexpr int32_t kMapPattersonOrient = 2;
inline constexpr int32_t kMapFourier = 3;
inline constexpr int32_t kMapDifference = 4;
inline constexpr int32_t kMapTranslation = 5;
inline constexpr int32_t kMapPattersonHolva = 6;

}  // namespace tormex

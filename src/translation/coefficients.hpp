// The coefficients of the translation function of one oriented search fragment. For every
// accepted reflection the coefficient C = E^2 - PSQ <Es^2> - BBB (the observed normalised
// intensity less the fragment's expected share and the constant that makes the expected mean of C
// zero) weights one term per pair of symmetry copies of the fragment: its index is the difference
// of two equivalent indices, its amplitude C times the two weighted fragment amplitudes, its phase
// the difference of the two fragment phases shifted by the translation of the operator. The map of
// these terms peaks where the fragment's copies stand as the observed intensities ask.
//
// The terms are indexed in a transformed cell: where every index difference is even along an
// axis (the rotations of the classes up to mmm, the c axis of the tetragonal and hexagonal
// classes) it is halved and the cell edge with it, so the map of a shift t shows it at 2t.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CotraRecord;
struct CrysaRecord;
struct KimbraSettings;
struct PassScale;
class ExpandedColumn;

class CoefficientStore;

// The map cell, origin key and index limits of the translation map from the crystal's Laue class,
// polar code, unique axis, cell, sin(theta)/lambda limit and index limits of the data (MHKL), as
// the set-up lists them (M2HKL and KM3D are listed only).
struct TranslationCell {
    int32_t IORG = 0;          // origin key, 1 to 5
    FArray<float, 6> CELLN;    // cell of the translation map
    Vec3i M3D;                 // expected largest transformed indices
    Vec3i M2HKL;
    Vec3i KM3D;
};
TranslationCell translation_cell(int32_t ILAUE, int32_t IPOLA, int32_t IUNIQ, FSpan<const float> CELL, float SMAX,
                                 const Vec3i& MHKL);

// The dimension of the search from the polar code (3 for a group without a polar axis, 2 with one
// polar axis, 1 with two); for a polar group the permutation INDX of the scan axes (row 1 the
// first scan index, row 2 the second, row 3 the polar axis) and the limits of the polar axes set
// to 0.
int32_t search_dimension(int32_t IPOLA, Vec3i& M3D, Mat33i& INDX);

// The normalisation of the observed amplitudes of a pass: the lattice translations as a real
// (ALATT), the overall B (BOVX) and the scale (SCX).
struct ObservedScale {
    float ALATT = 0.0f;
    float BOVX = 0.0f;
    float SCX = 0.0f;
};
struct ObservedE {
    float E = 0.0f;
    bool weak = false;  // F at most 6.01 sigma
};
// The normalised observed amplitude of a reflection of amplitude F, sigma SIG, (sin(theta)/lambda)^2
// STL2 and scattering SFTOT2 of the cell contents: a weak one counts a quarter of its F; E is
// capped at 3.
ObservedE observed_e(const ObservedScale& scale, float F, float SIG, float STL2, float SFTOT2);
// The weight of the fragment amplitudes: the low-resolution ramp up to SMM, the damping, and the
// normalisation by the scattering SFPAR2 of one copy of the fragment.
float fragment_weight(float STL, float STL2, float SMM, float DAMPX, float SFPAR2, float ALATT);

// The operators of a pass as the pair terms read them: their translations TT and multiplication
// table MULS (COTRA's), the origin key IORG and the polar code IPOLA.
struct PairOperators {
    FSpan2<const float> TT;
    FSpan2<const int32_t> MULS;
    int32_t IORG = 0;
    int32_t IPOLA = 0;
};

// The copies of one reflection: SHKL the real equivalent indices, ISHKL the integer ones (with the
// Friedel mates of a centrosymmetric group behind them), EFST and PHST the weighted fragment
// amplitude and phase of each, EPSIL the reflection's epsilon.
struct ReflectionCopies {
    FSpan2<const float> SHKL;
    FSpan2<const int32_t> ISHKL;
    FSpan<const float> EFST;
    FSpan<const float> PHST;
    float EPSIL = 0.0f;
};

// The term of one pair of copies: index d (transformed by the origin key), amplitude A >= 0 and
// phase phi (degrees, -360 < phi < 360).
struct PairTerm {
    Vec3i d;
    float A = 0.0f;
    float phi = 0.0f;
};

// The pair terms of one reflection of coefficient C: term(I, II) of operator I and equivalent II.
// The inputs are viewed, not copied: they outlive the object.
class PairTerms {
public:
    PairTerms(const PairOperators& operators, const ReflectionCopies& copies, float C)
        : operators_(operators), copies_(copies), C_(C) {}
    [[nodiscard]] PairTerm term(int32_t I, int32_t II) const;

private:
    PairOperators operators_;
    ReflectionCopies copies_;
    float C_;
};
// An index difference into the transformed cell (halving truncates toward zero).
void transform_index(Vec3i& d, int32_t IORG, int32_t IPOLA);

// COTRA1: the coefficients of the pass from the fragment's expanded column (from its first entry)
// and the reflection store with the crystal data of the pass, summed and written by the store to BINFFT (no polar axis) or SCRA15 on
// the units of the settings, with the scattering fractions of the pass; COTRA receives the origin
// key, map cell, dimension, scan permutation and the largest transformed indices. Gives the number
// of reflections accepted: with none there is no map to compute, and the pass ends with an empty
// peak list.
[[nodiscard]] int32_t COTRA1(const KimbraSettings& settings, const CrysaRecord& crystal, const PassScale& scale,
                             const ExpandedColumn& expanded_column, CotraRecord& COTRA);

}  // namespace tormex

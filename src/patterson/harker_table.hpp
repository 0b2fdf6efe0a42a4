// The Harker operations of the space group: for an atom at fractional position x, the vector from
// its image under a symmetry operation to the atom itself is u = M x + t, with M = E - e R and
// t = -e t_s (e = -1 for the operation combined with the inversion). The table keeps one such
// function per operation, drops those whose vectors coincide with an earlier one's under the
// Patterson symmetry, and weighs each kept one by the number of image pairs whose difference falls
// on the same vector. The symmetry map and the symmetry minimum function read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Room for every stored operator with and without the inversion.
inline constexpr int32_t kMaxHarkerOperations = 48;
// Further image pairs kept per operation.
inline constexpr int32_t kMaxHarkerPairs = 4;

struct SelfwtRecord {
    FArray<int32_t, 3, 3, kMaxHarkerOperations> IRSY1;  // IRSY1(i, j, k): row i, column j of M_k
    FArray<float, 3, kMaxHarkerOperations> TSY1;         // t_k, fractions, not reduced
    int32_t NSSY = 0;                                    // operations in use, operation 1 included
    FArray<float, kMaxHarkerOperations> SWGT;            // weight: 1 + the further pairs (operation 1: 0)
    // The signed operator (negative: with the inversion) giving the first image of each further
    // pair; 0 after the last.
    FArray<int32_t, kMaxHarkerPairs, kMaxHarkerOperations> NSDH;
};

// IAXIB = IA IB for 3 x 3 integer matrices; IAXIB must not be IA or IB.
void IMAXMA(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, FSpan2<int32_t> IAXIB);

// +1 when the N x N matrices are equal (two zero matrices included), -1 when IA = -IB but not IB,
// 0 otherwise.
int32_t IMATEQ(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, int32_t N);

// The table of the operators, inversion flag and centring vectors of C (ICENT, NSYMM, IRSYMM,
// TSYMM, NLATT, TLATT; operator 1 must be the identity). Operation 1 is the identity's, with a
// zero matrix and weight 0.
void build_harker_table(const HolvaCrystal& C, SelfwtRecord& T);

// SELFWT, the Harker table of the run's symmetry map, from the crystal data.
void HAMAWT(const HolvaCrystal& crystal, SelfwtRecord& SELFWT);

// The listing of the table: a blank line, two heading lines and one row per operation (matrix
// column by column, translation, weight, the four pair entries), and the blank line the format
// leaves when the table holds fewer than 48 operations.
std::vector<std::string> harker_table_listing(const SelfwtRecord& T);

}  // namespace tormex

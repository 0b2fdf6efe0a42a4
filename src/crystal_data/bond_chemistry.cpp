#include "crystal_data/bond_chemistry.hpp"

#include <algorithm>
#include <array>

#include "crystal_data/element_tables.hpp"

namespace tormex {

namespace {

constexpr int32_t kElements = 102;  // Z 1..100, then D and T

// The pairs with observed ranges of their own: from the shortest multiple bond to the longest
// single bond the tables of observed lengths give, rounded outwards to 0.01 A.
struct PairRow {
    int32_t z1, z2;
    float low, high;
};
constexpr PairRow kPairRows[] = {
    {1, 6, 0.90f, 1.12f},    // H-C: X-ray positions (0.93-0.98) to neutron lengths (1.09)
    {1, 7, 0.84f, 1.05f},    // H-N
    {1, 8, 0.78f, 1.00f},    // H-O
    {5, 5, 1.65f, 1.85f},    // B-B (boranes)
    {5, 6, 1.52f, 1.65f},    // B-C
    {5, 7, 1.38f, 1.62f},    // B-N: aminoboranes to amine-borane adducts
    {5, 8, 1.33f, 1.52f},    // B-O: trigonal 1.36-1.38, tetrahedral borate 1.47-1.50
    {5, 9, 1.33f, 1.43f},    // B-F: BF4- 1.37-1.40
    {6, 6, 1.18f, 1.60f},    // C-C: C#C 1.18 to long Csp3-Csp3 1.59
    {6, 7, 1.13f, 1.50f},    // C-N: C#N 1.14 to N+-Csp3 1.50
    {6, 8, 1.17f, 1.46f},    // C-O: C=O 1.19-1.21 to C-O ethers and esters 1.43-1.46
    {6, 9, 1.30f, 1.40f},    // C-F: CF3 1.32-1.34, Car-F 1.36, Csp3-F 1.39
    {6, 14, 1.83f, 1.92f},   // C-Si
    {6, 15, 1.70f, 1.88f},   // C-P: ylides 1.70 to P-Csp3 1.85
    {6, 16, 1.60f, 1.85f},   // C-S: thiocyanate 1.62, C=S 1.67, C-S 1.75-1.82
    {6, 17, 1.70f, 1.80f},   // C-Cl: Car-Cl 1.74, CCl3 1.76, CH2-Cl 1.79
    {6, 34, 1.85f, 1.98f},   // C-Se
    {6, 35, 1.85f, 1.97f},   // C-Br: Car-Br 1.90, Csp3-Br 1.97
    {6, 53, 2.05f, 2.17f},   // C-I: Car-I 2.10, Csp3-I 2.16
    {7, 7, 1.10f, 1.45f},    // N-N: N#N 1.10, N=N 1.24, N-N 1.40-1.45
    {7, 8, 1.18f, 1.45f},    // N-O: nitro and nitrate 1.21-1.25, N-O 1.40
    {7, 15, 1.55f, 1.75f},   // N-P
    {7, 16, 1.52f, 1.75f},   // N-S: S=N 1.54, sulfonamide 1.60-1.63, S-N 1.71
    {8, 8, 1.40f, 1.50f},    // O-O: peroxides
    {8, 14, 1.58f, 1.68f},   // O-Si: siloxanes and silicates
    {8, 15, 1.45f, 1.65f},   // O-P: P=O 1.46-1.50, P-OR 1.56-1.60
    {8, 16, 1.40f, 1.60f},   // O-S: sulfonyl and sulfate 1.42-1.48, S-OR 1.57
    {8, 17, 1.38f, 1.50f},   // O-Cl: perchlorate 1.40-1.44
    {9, 14, 1.55f, 1.70f},   // F-Si: SiF6 2- 1.67
    {9, 15, 1.50f, 1.62f},   // F-P: PF6- 1.58-1.60
    {9, 16, 1.50f, 1.65f},   // F-S: SF5, triflyl S-F
    {15, 15, 2.15f, 2.25f},  // P-P
    {15, 16, 1.90f, 2.15f},  // P-S: P=S 1.95 to P-S 2.10
    {15, 17, 1.95f, 2.10f},  // P-Cl
    {16, 16, 1.98f, 2.10f},  // S-S: disulfides 2.03-2.05
    {16, 17, 1.95f, 2.10f},  // S-Cl
    {14, 14, 2.30f, 2.40f},  // Si-Si
};

// Range about the sum of the covalent radii for the pairs without a row of their own.
constexpr float kBelowSum = 0.20f, kAboveSum = 0.20f;
constexpr float kMetalBelowSum = 0.25f, kMetalAboveSum = 0.45f;

int32_t element_of(int32_t z) {
    if (z == 101 || z == 102) return 1;  // D and T
    return std::clamp(z, 1, 100);
}

// Every pair's range, indexed [z1][z2] from 1.
using RangeTable = std::array<std::array<BondRange, 101>, 101>;

RangeTable make_table() {
    RangeTable t{};
    for (int32_t a = 1; a <= 100; ++a) {
        for (int32_t b = 1; b <= 100; ++b) {
            const float sum = element_data::COVR(a) + element_data::COVR(b);
            const bool metal = is_metal(a) || is_metal(b);
            t[a][b] = metal ? BondRange{sum - kMetalBelowSum, sum + kMetalAboveSum}
                            : BondRange{sum - kBelowSum, sum + kAboveSum};
        }
    }
    for (const PairRow& r : kPairRows) {
        t[r.z1][r.z2] = {r.low, r.high};
        t[r.z2][r.z1] = {r.low, r.high};
    }
    return t;
}

}  // namespace

bool is_metal(int32_t z) {
    z = element_of(z);
    return z == 3 || z == 4 || z == 11 || z == 12 || z == 13 || (z >= 19 && z <= 31) ||
           (z >= 37 && z <= 50) || (z >= 55 && z <= 84) || z >= 87;
}

bool forms_contacts(int32_t z) {
    z = element_of(z);
    return z == 7 || z == 8 || z == 9 || z == 17 || z == 35 || z == 53 || is_metal(z);
}

BondRange covalent_bond_range(int32_t z1, int32_t z2) {
    static const RangeTable table = make_table();
    static_assert(kElements == 102);
    return table[element_of(z1)][element_of(z2)];
}

}  // namespace tormex

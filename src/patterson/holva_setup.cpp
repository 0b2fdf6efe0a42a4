#include "patterson/holva_setup.hpp"

#include <algorithm>
#include <string>

#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/error_report.hpp"
#include "patterson/origin_classes.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The line after the stop names the road that takes a light-atom structure.
[[noreturn]] void no_heavy_atoms() {
    stop_with_report(" Next: a fragment search, ORIENT, with a library model; see README.md",
                     " No heavy atom structure. Do not use HOLVA", 0, "ELEMS");
}

// The shortest distance between two heavy atoms from crysda's element records: twice the smallest
// radius of a heavy element (at most 2.7 A), less 0.2, times 0.9.
float heavy_atom_distance(float ZHEVY, const CrystalDataFile& crysda) {
    const int32_t unit = crysda.unit;
    int32_t KINQ = 0;
    FILINQ(unit, "CRYSDA", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) stop_with_report(" ERROR no CRYSDA file found for " + edit_A(crysda.CCODE.view(), 6), 0, "ELEMS");
    float DH1H2 = 2.7f;
    int32_t KEND = 0;
    std::string record;
    RDCRYB(unit, "ELEM", KEND, record);
    int32_t first = -1;
    while (KEND > 0) {
        // 14X, I6, 20X, 3F10.5: the atomic number and the radii RADIUS, COVRAD and ATRAD
        int IZ = 0;
        FArray<float, 3> radius;
        bool read = read_I(columns(record, 15, 20), IZ);
        for (int k = 1; k <= 3; ++k) read = read && read_F(columns(record, 31 + 10 * k, 40 + 10 * k), 5, radius(k));
        if (!read) stop_with_report(" Element record of crysda unreadable: " + columns(record, 1, 20), -2, "ELEMS");
        if (first < 0) {
            first = IZ;
        } else if (IZ == first) {
            break;  // the search has come round to the first record again
        }
        if (static_cast<float>(IZ) > ZHEVY) {
            // A radius the file leaves blank (0) says nothing about a distance.
            for (float r : radius)
                if (r > 0.0f) DH1H2 = std::min(DH1H2, 2.0f * r);
        }
        RDCRYB(unit, "ELEM", KEND, record);
    }
    return (DH1H2 - 0.2f) * 0.9f;
}


// The non-hydrogen atoms of the cell (atomic number above 1.1): their number and the sum of their
// atomic numbers, over the first NTYPE types.
struct NonHydrogenMean {
    float ZSUM = 0.0f;
    float TATOMS = 0.0f;
};
NonHydrogenMean non_hydrogen_mean(const ElemaRecord& E, int32_t NTYPE) {
    NonHydrogenMean m;
    for (int32_t t = 1; t <= NTYPE; ++t) {
        if (static_cast<float>(E.NCELLZ(t)) > 1.1f) {
            m.ZSUM += static_cast<float>(E.NCELTY(t) * E.NCELLZ(t));
            m.TATOMS += static_cast<float>(E.NCELTY(t));
        }
    }
    return m;
}

// The heavy types of the cell contents, types 1..LTHEAV, with their atoms per asymmetric unit
// (NASYMP, NCONST) and on special positions (NCELSP), NHEAVY, and NCONS, LTHV, LT1 for a search of
// the whole content; gives the heavy atoms of the cell. A type heavier than ZHEVY is heavy, and so is
// a type within 0.866 of a heavy type's atomic number (ZHEVY lowered to it). With at most three
// heavy atoms, a type well above the mean of the rest (Z^2 > 2.5 mean^2) and clearly heavier than
// the type after it (Z^2 > 2 Z(next)^2) makes itself and every type before it heavy, in a second
// pass; the second type is not judged on its own. TATOMS and ZSUM: the non-hydrogen atoms and the
// sum of their atomic numbers.
int32_t define_heavy_types(ElemaRecord& E, int32_t NTYPE, int32_t IMULTP, float TATOMS, float ZSUM, float& ZHEVY) {
    float AVZ = ZSUM;
    int32_t NCELH = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        E.NHEAVY = 0;
        NCELH = 0;
        for (int32_t t = 1; t <= NTYPE; ++t) {
            E.NCELSP(t) = E.NCELTY(t) % IMULTP;
            E.NASYMP(t) = E.NCELTY(t) / IMULTP + (E.NCELSP(t) > 0 ? 1 : 0);
            const float Z = static_cast<float>(E.NCELLZ(t));
            if (Z > ZHEVY) {
                E.LTHEAV = t;
                // a type within 0.866 of a heavy type's atomic number is heavy as well
                if (ZHEVY * ZHEVY > 0.75f * Z * Z) ZHEVY = 0.866f * Z;
                E.NCONST(t) = E.NASYMP(t);
                E.NHEAVY += E.NCONST(t);
                NCELH += E.NCELTY(t);
                AVZ -= static_cast<float>(E.NCELTY(t) * E.NCELLZ(t));
            }
        }
        E.LT1 = 0;
        E.LTHV = E.LTHEAV;
        E.NCONS = E.NHEAVY;
        if (pass == 2) break;
        if (TATOMS - static_cast<float>(NCELH) > 0.99f) AVZ = AVZ / (TATOMS - static_cast<float>(NCELH));
        const float ZMAX = static_cast<float>(E.NCELLZ(1));
        if (ZMAX * ZMAX < 2.0f * AVZ * AVZ && TATOMS / static_cast<float>(IMULTP) > 8.0f) no_heavy_atoms();
        if (E.NHEAVY > 3) break;
        bool second = false;
        for (int32_t l = E.LTHEAV + 1; l <= NTYPE - 1; ++l) {
            const float Zl = static_cast<float>(E.NCELLZ(l));
            const float Znext = static_cast<float>(E.NCELLZ(l + 1));
            if (Zl * Zl <= 2.5f * AVZ * AVZ) break;
            if (Zl * Zl > 2.0f * Znext * Znext) {
                ZHEVY = Zl - 0.1f;
                second = true;
                break;
            }
        }
        if (!second) break;
    }
    return NCELH;
}

// A non-centrosymmetric monoclinic structure with a mirror or glide plane, or with many heavy atoms
// (HEAVYN above 2.9), is better interpreted by the P1 method.
bool p1_method_fits(const HolvaCrystal& crystal, float HEAVYN) {
    if (!(crystal.ILAUE <= 2 && crystal.NSYMM == 2 && crystal.ICENT == 1)) return false;
    int32_t minus = 0;
    for (int i = 1; i <= 3; ++i)
        if (crystal.IRSYMM(i, i, 2) == -1) ++minus;
    return HEAVYN > 2.9f || minus <= 1;
}
}  // namespace

int32_t patterson_symmetry_code(int32_t ILAUE, int32_t IUNIQ) {
    switch (ILAUE) {
        case 2:  // 2/m: the unique axis decides
            if (IUNIQ == 3) return 4;
            if (IUNIQ == 1) return -2;
            return 2;
        case 3:   // mmm
        case 5:   // 4/mmm
        case 13:  // m-3
        case 14:  // m-3m
            return 3;
        case 4:   // 4/m
        case 11:  // 6/m
        case 12:  // 6/mmm
            return 4;
        default:  // -1, the trigonal classes and any other code
            return 1;
    }
}

PatternSymmetry pattern_symmetry(const HolvaCrystal& crystal) {
    return PatternSymmetry{crystal.NSYMM == 1 && crystal.ICENT == 1, patterson_symmetry_code(crystal.ILAUE, crystal.IUNIQ)};
}

float ELEMS(const HolvaCrystal& crystal, ElembRecord& ELEMB, ElemaRecord& ELEMA, bool& P1METH,
            const CrystalDataFile& crysda) {
    ElemaRecord& E = ELEMA;
    CELZAT(ELEMB.ACELTY, E.NCELTY, E.NCELLZ);
    const int32_t NTYPE = std::clamp(crystal.NTYPE, 0, 10);
    float AMULT = 0.0f;
    float ZHEVY = 0.0f;
    if (crystal.IMULT < 1 || crystal.NLATT < 1) KERROR("Crystal data without symmetry multiplicity", -2, "ELEMS");
    for (;;) {
        // The multiplicity in use: the general position's, or the lattice points' in the P1 method.
        const int32_t IMULTP = P1METH ? crystal.NLATT : crystal.IMULT;
        const NonHydrogenMean mean = non_hydrogen_mean(E, NTYPE);
        // Cell contents without a non-hydrogen atom give no mean and no heavy atom.
        if (!(mean.TATOMS > 0.5f)) no_heavy_atoms();
        const float ZMAX = static_cast<float>(E.NCELLZ(1));
        const float AVZ = mean.ZSUM / mean.TATOMS;
        if (ZMAX * ZMAX < 1.25f * AVZ * AVZ && mean.TATOMS / static_cast<float>(crystal.IMULT) > 8.0f) no_heavy_atoms();
        ZHEVY = (ZMAX + AVZ) / 2.0f;
        if (ZHEVY > ZMAX - 0.01f) ZHEVY = ZMAX - 0.01f;
        listing(" Define heavy atoms:");
        listing(" Heavy atoms   number in asym.unit   Z");
        AMULT = static_cast<float>(IMULTP);
        const int32_t NCELH = define_heavy_types(E, NTYPE, IMULTP, mean.TATOMS, AVZ * mean.TATOMS, ZHEVY);
        for (int32_t t = 1; t <= E.LTHEAV; ++t) {
            listing(edit_X(3) + edit_A(ELEMB.ACELTY(t).view(), 2) +
                    edit_F(static_cast<float>(E.NCELTY(t)) / AMULT, 22, 2) + edit_I(E.NCELLZ(t), 11));
        }
        E.HEAVYN = static_cast<float>(NCELH) / AMULT;
        if (!P1METH && p1_method_fits(crystal, E.HEAVYN)) {
            P1METH = true;
            continue;
        }
        break;
    }
    E.NELMS = crystal.NTYPE;
    E.DH1H2 = heavy_atom_distance(ZHEVY, crysda);
    WR24();
    return AMULT;
}

}  // namespace tormex

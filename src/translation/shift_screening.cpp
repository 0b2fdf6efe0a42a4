#include "translation/shift_screening.hpp"

#include <algorithm>
#include <string>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/contact_check.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

constexpr const char* kCotra3Name = "COTRA3";
constexpr float kRemoved = -9999.0f;       // height of a removed entry, and the end mark
constexpr float kEquivalence2 = 0.16f;     // squared radius (Angstrom^2) of equal shifts
constexpr float kEquivalence = 0.4f;
constexpr int32_t kMaxContactCount = 79;   // the placing lowers the figure of merit by that many percent

// v + 2.0 less its whole part: [0, 1) for v from -2 on.
float fraction_from(float v) {
    const float w = v + 2.0f;
    return w - AINT(w);
}

float fraction_of(float v) { return v - AINT(v); }

// The permitted origin shifts and the lattice vectors (their polar components zero) against
// which two shifts are compared.
struct OriginTable {
    int32_t NORIG = 1;
    int32_t NLATT = 1;
    FArray<float, 3, kMaxOriginShifts> ORGVEC;
    FArray<float, 3, 4> PLATT;
    bool screen = true;
};

// The origin shifts that follow the "NORIG" record of the crystal-data file, with the lattice
// translations of the crystal data.
OriginTable read_origin_table(int32_t ICRYS, const CrysaRecord& crystal) {
    OriginTable t;
    Units& u = Units::instance();
    if (!u.connected(ICRYS)) RDCRYS(ICRYS);
    int32_t KEND = 0;
    std::string record;
    RDCRYB(ICRYS, "NORIG", KEND, record);
    if (KEND == -1) KERROR(" No NORIG record on CRYSDA file", 238, kCotra3Name);
    int norig = 0;
    bool ok = read_I(columns(record, 11, 20), norig) && norig >= 0 && norig <= kMaxOriginShifts;
    for (int32_t n = 1; ok && n <= norig; ++n) {
        std::string rec;
        ok = u.read_record(ICRYS, rec) && FStr<6>(rec) == "ORGVEC";
        for (int i = 1; ok && i <= 3; ++i) ok = read_F(columns(rec, 1 + 10 * i, 10 + 10 * i), 7, t.ORGVEC(i, n));
    }
    if (!ok) KERROR(" Origin shift records on CRYSDA file incorrect", 238, kCotra3Name);
    t.NORIG = norig;
    const int32_t IPOLA = crystal.IPOLA;
    t.NLATT = crystal.NLATT;
    t.screen = t.NORIG * t.NLATT != 1;
    for (int32_t L = 1; L <= t.NLATT; ++L) {
        for (int i = 1; i <= 3; ++i) t.PLATT(i, L) = crystal.TLATT(i, L);
        // a lattice vector counts only across the polar directions
        if (IPOLA == 1 || IPOLA == 3 || IPOLA == 5) t.PLATT(1, L) = 0.0f;
        if (IPOLA == 2 || IPOLA == 3 || IPOLA == 6) t.PLATT(2, L) = 0.0f;
        if (IPOLA == 4 || IPOLA == 5 || IPOLA == 6) t.PLATT(3, L) = 0.0f;
    }
    return t;
}

// Whether the shifts N1 and N2 differ by a permitted origin shift and a lattice vector, within
// the equivalence radius.
bool equivalent(const PiekRecord& P, const OriginTable& t, int32_t N1, int32_t N2) {
    Vec3f D;
    for (int i = 1; i <= 3; ++i) D(i) = P.SH(i, N1) - P.SH(i, N2);
    for (int32_t L = 1; L <= t.NLATT; ++L) {
        Vec3f X;
        for (int i = 1; i <= 3; ++i) X(i) = D(i) + t.PLATT(i, L);
        for (int32_t N = 1; N <= t.NORIG; ++N) {
            Vec3f Z;
            float DIST2 = 0.0f;
            DISTSQ(t.ORGVEC.col(N), X, kEquivalence, Z, DIST2);
            if (DIST2 < kEquivalence2) return true;
        }
    }
    return false;
}

// Removes every shift equivalent to an earlier one that is still in the list; the earlier one
// stays whatever the heights. Gives whether one was removed.
bool remove_equivalent_shifts(PiekRecord& P, const OriginTable& t) {
    bool SWORG = false;
    for (int32_t N1 = 1; N1 <= P.NPK - 1; ++N1) {
        if (P.RHO(N1) < 0.0f) continue;
        for (int32_t N2 = N1 + 1; N2 <= P.NPK; ++N2) {
            if (P.RHO(N2) < 0.0f || !equivalent(P, t, N1, N2)) continue;
            if (!SWORG) aux(" TEMP: Removed (close contact):");
            std::string line = " shiftvector" + edit_I(N2, 3) + " =";
            for (int i = 1; i <= 3; ++i) line += edit_F(P.SH(i, N2), 8, 4);
            aux(line + " =" + edit_I(N1, 3));
            P.RHO(N2) = kRemoved;
            SWORG = true;
        }
    }
    return SWORG;
}

// Closes the list up over the removed entries (their contacts are measured afresh).
void compact(PiekRecord& P) {
    int32_t K = 0;
    for (int32_t I = 1; I <= P.NPK; ++I) {
        if (P.RHO(I) < 0.0f) continue;
        ++K;
        if (K == I) continue;
        KERNAB(P.SH.col(I), P.SH.col(K), 3);
        P.RHO(K) = P.RHO(I);
    }
    P.NPK = K;
}

void contact_summary(const PiekRecord& P) {
    int32_t NBOTS = 0;
    int32_t NBOTSP = 0;
    for (int32_t I = 1; I <= P.NPK; ++I) {
        if (P.IBOTS(I) != 0) ++NBOTS;
        if (P.BOTS(I) <= 3.0f) ++NBOTSP;
    }
    if (NBOTS == 0) {
        listing("");
        listing(" No close contacts");
        listing("");
    } else {
        listing(edit_I(NBOTS, 4) + " of the shift vectors lead to bad contacts.");
        listing("   Number of contacts (nr)  and shortests distance:");
        listing(edit_X(42) + "nr   dist");
    }
    if (NBOTSP > 0 && NBOTS == 0) listing(edit_X(33) + "Shortest distance:");
}

// The table of possible shift vectors, cut behind the last entry above half the first height
// (the first two always stay), and the contact counts capped.
void table_and_cut(PiekRecord& P, FSpan<const int32_t> ISAME, int32_t NAT) {
    const float RHOX = 0.5f * P.RHO(1);
    listing(" Possible shift vectors:");
    listing(" TR=   FOM    Tx       Ty       Tz");
    const int32_t MSAME = NAT / 3;
    const int32_t M = P.NPK;
    for (int32_t I = 1; I <= M; ++I) {
        if (P.RHO(I) > RHOX || I <= 2) {
            P.NPK = I;
            std::string row = edit_I(I, 4) + edit_F(P.RHO(I), 7, 0);
            for (int i = 1; i <= 3; ++i) row += edit_F(P.SH(i, I), 9, 5);
            if (P.IBOTS(I) > 0) {
                row += edit_I(P.IBOTS(I), 6) + edit_F(P.BOTS(I), 7, 2);
            } else if (P.BOTS(I) <= 2.999f) {
                row += edit_X(6) + edit_F(P.BOTS(I), 7, 2);
            }
            listing(row);
        }
        if (ISAME(I) > MSAME) listing(" Symmetry ?? shift nr. " + edit_I(I, 3));
        P.IBOTS(I) = std::min(P.IBOTS(I), kMaxContactCount);
    }
    P.RHO(P.NPK + 1) = kRemoved;
}

}  // namespace

Vec3f peak_shift(const Vec3f& P, int32_t IORG, int32_t IPOLA) {
    Vec3f S = P;
    if (IPOLA == 8) {
        const float t1 = P(1);
        const float t2 = P(2);
        S = Vec3f{1.0E-7f, t2 - 2.0f * t1, -t1 - t2};
    }
    for (int i = 1; i <= 3; ++i) S(i) = fraction_from(S(i));
    switch (IORG) {
        case 2:
            if (S(1) >= 0.5f) {
                S(1) = S(1) - 0.5f;
                S(2) = fraction_of(S(2) + 0.5f);
            }
            S(3) = 0.5f * S(3);
            break;
        case 3: S(3) = 0.5f * S(3); break;
        case 4:
        case 5:
            if (S(1) >= 0.5f) {
                for (int i = 1; i <= 3; ++i) S(i) = fraction_of(S(i) + 0.5f);
            }
            break;
        default:
            for (int i = 1; i <= 3; ++i) S(i) = 0.5f * S(i);
            break;
    }
    return S;
}

void COTRA3(const KimbraSettings& settings, const CrysaRecord& crystal, FragmentAtoms& atoms, const CotraRecord& COTRA,
            PiekRecord& PIEK) {
    PiekRecord& P = PIEK;
    const int32_t IPOLA = crystal.IPOLA;
    for (int32_t I = 1; I <= P.NPK; ++I) {
        Vec3f peak;
        KERNAB(P.SH.col(I), peak, 3);
        const Vec3f shift = peak_shift(peak, COTRA.IORG, IPOLA);
        KERNAB(shift, P.SH.col(I), 3);
    }

    // Along [111] of a rhombohedral cell the one origin and the primitive cell are compared all
    // the same; elsewhere a single origin in a primitive cell leaves nothing to remove.
    OriginTable origins;
    if (IPOLA != 8) origins = read_origin_table(settings.units.crystal_data, crystal);
    if (origins.screen && remove_equivalent_shifts(P, origins)) compact(P);

    FArray<int32_t, MAXSHF> ISAME;
    DISCHK(settings, crystal, atoms, COTRA, P, ISAME, MAXSHF);
    contact_summary(P);
    table_and_cut(P, ISAME, atoms.NAT);
}

}  // namespace tormex

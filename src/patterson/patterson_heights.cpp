#include "patterson/patterson_heights.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/record_reader.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_vectors.hpp"
#include "patterson/ranked_lists.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The first vector a list may hold is 0.8 times the shortest heavy-atom distance.
constexpr float kShortestVectorFraction = 0.8f;
// A first peak this close to the origin in every coordinate is the origin peak of the map.
constexpr float kOriginPeakWidth = 0.01f;

// The height ratio of a vector is credited in full up to this, and a tenth of the rest above it.
constexpr float kFullCreditRatio = 1.3f;
constexpr float kExcessCredit = 0.1f;

// Atom k of a set: position, weight 1.0 and atomic number.
void put_direct_atom(KeptSet set, int32_t k, float x, float y, float z, int32_t Z) {
    set.x(k) = x;
    set.y(k) = y;
    set.z(k) = z;
    set.weight(k) = 1.0f;
    set.atomic_number(k) = static_cast<float>(Z);
}

// The sets that the vector list gives directly in P1, with the first heavy atom at the origin: the
// one-atom set and one two-atom set per peak (entries 2..31 of VP), ranked by their score.
void direct_sets(FSpan2<const float> VP, int32_t NVPS, float SCPAT, FSpan2<float> XZ, int32_t& NSTSXZ,
                 const ElemaRecord& ELEMA) {
    const ElemaRecord& E = ELEMA;
    const ConstPattersonVectors vectors(VP);
    FArray<int32_t, MXSTSX> order;
    FArray<float, kSetRows> column;
    const KeptSet set(column.flat());
    const int32_t Z1 = E.NCELLZ(1);
    column.flat().fill(0.0f);
    put_direct_atom(set, 1, 0.0f, 0.0f, 0.0f, Z1);
    set.min_av() = 1.0f;
    set.weight_sum() = static_cast<float>(Z1 * Z1);
    set.atom_count() = 1.0f;
    set.score() = static_cast<float>(Z1 * Z1);
    EL2AR2(column, kSetRows, NXVL, XZ.flat(), MXSTSX, NSTSXZ, order);

    int32_t NCO2 = 0;
    if (E.NCONST(1) > 1) NCO2 = 1;
    else if (E.LTHEAV > 1) NCO2 = 2;
    else return;
    const int32_t Zw = E.NCELTY(1) > 1 ? E.NCELLZ(1) : E.NCELLZ(2);
    const float W = static_cast<float>((Z1 + Zw) * (Z1 + Zw));
    const int32_t Z2 = E.NCELLZ(NCO2);
    for (int32_t n = 2; n <= std::min(MXSTSX + 1, NVPS); ++n) {
        column.flat().fill(0.0f);
        put_direct_atom(set, 1, 0.0f, 0.0f, 0.0f, Z1);
        put_direct_atom(set, 2, vectors.coord(1, n), vectors.coord(2, n), vectors.coord(3, n), Z2);
        const float AMINM = vectors.height(n) / (static_cast<float>(Z1 * Z2) * SCPAT);
        set.min_av() = AMINM;
        float AM1 = AMINM;
        float AM2 = 0.0f;
        if (AMINM > kFullCreditRatio) {
            AM1 = kFullCreditRatio;
            AM2 = kExcessCredit * (AMINM - kFullCreditRatio);
        }
        set.weight_sum() = W;
        set.atom_count() = 2.0f;
        set.score() = W * (AM1 + AM2);
        EL2AR2(column, kSetRows, NXVL, XZ.flat(), MXSTSX, NSTSXZ, order);
    }
    SORTIN(order, MXSTSX, NSTSXZ, XZ.flat(), kSetRows, MXSTSX);
}

}  // namespace

MapFileHeights map_file_heights(FSpan<const int32_t> NCELTY, FSpan<const int32_t> NCELLZ, int32_t NELMS,
                                int32_t LTHEAV, int32_t NLATT, int32_t ICENT) {
    MapFileHeights h;
    const float lattice_points = static_cast<float>(std::max(NLATT, 1));
    int32_t ZN2 = NCELLZ(1) * NCELLZ(1);
    for (int32_t i = 1; i <= NELMS; ++i) {
        h.SUM += static_cast<float>(NCELTY(i)) / lattice_points * static_cast<float>(NCELLZ(i) * NCELLZ(i));
        if (i <= LTHEAV) ZN2 = NCELLZ(i) * NCELLZ(i);
    }
    if (!(h.SUM > 0.0f)) return h;
    h.SCPAT = ORFMAP / h.SUM;
    h.PHH = h.SCPAT * static_cast<float>(NCELLZ(1) * NCELLZ(1));
    if (NCELTY(1) >= 4 && ICENT == 2) h.PHH = h.PHH * 2.0f;
    h.PLIM = static_cast<float>(ZN2) * h.SCPAT;
    h.PFMAPX = 8.0f * h.PHH;
    return h;
}

float expected_map_maximum(float ESTIMATE, int32_t NVPS, float HEIGHT1, bool& first_peak_used) {
    first_peak_used = NVPS > 1 && HEIGHT1 > 0.0f;
    float PFMAPX = first_peak_used ? HEIGHT1 : ESTIMATE;
    if (PFMAPX > 0.8f * ORFMAP) PFMAPX = 0.8f * ORFMAP;
    return PFMAPX;
}

void PATHVY(const HolvaCrystal& crystal, const HolvaUnits& units, PatdatRecord& PATDAT, PatpksRecord& PATPKS,
            FSpan2<float> XZ, int32_t& NSTSXZ, const ElemaRecord& ELEMA) {
    const int32_t map_unit = units.map;
    const int32_t atoms_unit = units.atoms;
    const ElemaRecord& E = ELEMA;
    float& PFMAPX = PATDAT.PFMAPX;
    float& SCPAT = PATDAT.SCPAT;
    const FSpan2<float> VP = PATPKS.VP;
    int32_t& NVPS = PATPKS.NVPS;
    const MapFileHeights h = map_file_heights(E.NCELTY, E.NCELLZ, E.NELMS, E.LTHEAV, crystal.NLATT, crystal.ICENT);
    int32_t KINQ = 0;
    FILINQ(map_unit, "FMAP", Form::Unformatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR("Patterson file (FMAP) not found.", -1, "PATHVY");
    FILCLO(map_unit, Disposition::Keep);
    // Every height below is a multiple of SCPAT = 6000 / SUM.
    if (!(h.SUM > 0.0f)) KERROR("Cell contents give no Patterson heights (sum of Z^2 is 0)", 0, "PATHVY");
    PATDAT.PORIGI = ORFMAP;
    SCPAT = h.SCPAT;
    PATDAT.PLIM = h.PLIM;
    RDVECA(atoms_unit, VP, NVPS, E.DH1H2);
    bool first_peak_used = false;
    PFMAPX = expected_map_maximum(h.PFMAPX, NVPS, NVPS > 1 ? ConstPattersonVectors(VP).height(2) : 0.0f, first_peak_used);
    if (NVPS > 1 && !first_peak_used) {
        // A first peak at or below 0 would give no scale or turn the stored map upside down.
        listing(" First Patterson peak not above 0: map maximum from cell contents");
    }
    KERNZA(0.0f, XZ.flat(), XZ.rows() * XZ.cols());
    NSTSXZ = 0;
    if (crystal.ICENT == 1 && crystal.NSYMM == 1) direct_sets(VP, NVPS, SCPAT, XZ, NSTSXZ, ELEMA);
}

void RDVECA(int32_t IATOMS, FSpan2<float> VEC, int32_t& NVEC, float DH1H2) {
    NVEC = 1;
    const PattersonVectors vectors(VEC);
    vectors.set_position(1, Fractional(0.0f, 0.0f, 0.0f));
    vectors.height(1) = kOriginVectorHeight;
    bool started = false;
    const float DHAHB = kShortestVectorFraction * DH1H2;
    const float DHAHB2 = DHAHB * DHAHB;
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR("No ATOMS file (with Patterson pieks) found", 0, "RDVECA");
    const FArray<FStr<6>, 1> L = {FStr<6>("ATOM")};
    const int32_t capacity = std::min(kMaxVectors, VEC.cols());
    // A peak record, "ATOM   Q  n  x y z height ...": its numbers are the peak's number n, the
    // vector (2 to 4) and the height (5).
    constexpr int32_t kPeakFirstCoordinate = 2;
    constexpr int32_t kPeakHeight = 5;
    for (;;) {
        const ParsedRecord rec = read_record(IATOMS, L, 1);
        if (rec.LEND != 0) break;  // END, FINISH, STOP or the end of the file
        const bool peak = rec.NLIT >= 1 && rec.NFDOL(1) < 0 && rec.NLUSER(1) == 1 && rec.NFNUM >= 5;
        if (!peak) {
            if (started) break;
            continue;
        }
        const Fractional v(rec.FNUM(kPeakFirstCoordinate), rec.FNUM(kPeakFirstCoordinate + 1),
                           rec.FNUM(kPeakFirstCoordinate + 2));
        started = true;
        if (NVEC == 1 && std::fabs(v(1)) < kOriginPeakWidth && std::fabs(v(2)) < kOriginPeakWidth &&
            std::fabs(v(3)) < kOriginPeakWidth) {
            continue;  // the origin peak of the map
        }
        FracDelta Z;
        float D2 = 0.0f;
        DISTSQ(Fractional(0.0f, 0.0f, 0.0f), v, DHAHB, Z, D2);
        if (D2 > DHAHB2) {
            ++NVEC;
            vectors.set_position(NVEC, v);
            vectors.height(NVEC) = rec.FNUM(kPeakHeight);
        }
        if (NVEC >= capacity) break;
    }
}

void PREDEK(PatdatRecord& PATDAT, FSpan<const float> PATP) {
    const float PFMAPX = PATDAT.PFMAPX;
    const float PATAD = PATDAT.PATAD;
    float& SCADEK = PATDAT.SCADEK;
    float& PLIM = PATDAT.PLIM;
    float& PORIGI = PATDAT.PORIGI;
    float& SCPAT = PATDAT.SCPAT;
    if (!(PFMAPX > 0.0f)) KERROR("Expected largest Patterson value not above 0: no map scale", 0, "PREDEK");
    KERNAB(PATP, PATDAT.PATP, 8);
    SCADEK = (254.0f - PATAD) / PFMAPX;
    PLIM = PATAD + SCADEK * PLIM * 0.25f;
    aux("");
    aux(" PLIM used for symmetry-map=" + edit_F(PLIM, 9, 2));
    PORIGI = PATAD + SCADEK * PORIGI;
    SCPAT = SCADEK * SCPAT;
}

ProfixRecord PPROFI(FSpan<const float> PATP) {
    ProfixRecord P;
    P.DEL = 0.01f;
    P.TAB(1) = 1.0f;
    int32_t IXL = 0;
    float DELY = 0.0f;
    float DEL2Y = 0.0f;
    int32_t IMAX2 = 0;
    for (int32_t I = 2; I <= 50; ++I) {
        // distance of entry I in steps of 0.1 A; 0.9999 keeps the whole steps just above the integer
        const float RRR = std::sqrt(static_cast<float>(I) - 0.9999f);
        const int32_t IX = static_cast<int32_t>(RRR);
        if (IX != IXL) {
            IXL = IX;
            P.TAB(I) = PATP(IX);
            if (IX != 7) {
                DELY = PATP(IX + 1) - PATP(IX);
                DEL2Y = 0.5f * ((PATP(IX + 2) - PATP(IX + 1)) - DELY);
            }
        } else {
            const float DELX = RRR - static_cast<float>(IX);
            P.TAB(I) = PATP(IX) + DELX * DELY + DELX * (DELX - 1.0f) * DEL2Y;
        }
        if (P.TAB(I) > 0.1f) IMAX2 = I - 1;
    }
    IMAX2 = std::min(IMAX2, 48);
    P.RMAX2 = static_cast<float>(IMAX2) / 100.0f;
    P.RMAX = std::sqrt(P.RMAX2);
    return P;
}

float profile_value(const ProfixRecord& profile, float D2) {
    if (!(D2 <= profile.RMAX2) || !(profile.DEL > 0.0f)) return 0.0f;
    const float G = std::max(D2, 0.0f) / profile.DEL + 1.0f;
    const int32_t IG = std::min(static_cast<int32_t>(G), 49);
    const float F = G - static_cast<float>(IG);
    return profile.TAB(IG) + F * (profile.TAB(IG + 1) - profile.TAB(IG));
}

}  // namespace tormex

#include "utilities/ridorer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/merge_log.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "utilities/ridorer_statistics.hpp"
#include "utilities/shelx_input.hpp"

namespace tormex {

namespace {

std::string blanks(int n) { return edit_X(n); }

// The measurement store starts at this many entries and doubles whenever a reflection file holds
// more, so a file of any length is analysed.
constexpr int32_t kFirstMeasurementRoom = 16384;

// Room in the measurement store for entry n and the end entry after it; what is stored stays.
void make_room(HArray<float, 2>& store, int32_t n) {
    if (n + 1 <= store.extent(2)) return;
    int32_t room = store.extent(2) > 0 ? store.extent(2) : kFirstMeasurementRoom;
    while (room < n + 1) room *= 2;
    HArray<float, 2> bigger(store.extent(1), room);
    std::copy(store.data(), store.data() + store.size(), bigger.data());
    store = std::move(bigger);
}

void lis3(const std::string& line) { put_line(unit::kLis3, line); }

}  // namespace

// ---- The pair sums ---------------------------------------------------------------------------

void FCALB1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT9) {
    GridPosition g;
    // The pair needs the Friedel partners apart: the sums never take them as implied.
    const PreparedReflection r =
        reflection_terms(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2, false, g, FCALCA.HKLX);
    FCALCA.ISS = g.ISS;
    const int32_t nat = XDATX.NAT < NAT9 ? XDATX.NAT : NAT9;
    const FriedelPairSums s = sum_friedel_pair(sites, ITAT, nat, r);
    const float ap = s.A + s.AF, bp = s.B + s.BF;
    const float am = s.A - s.AF, bm = s.B - s.BF;
    FCALCA.FP = CRYSA.ASYMCL * std::sqrt(ap * ap + bp * bp);
    FCALCA.PHIP = CRYSA.ASYMCL * std::sqrt(am * am + bm * bm);
}

// ---- Observed pairs ----------------------------------------------------------------------------

float ridorer_signed_code(float CPLUS, float CMINUS) {
    if (NINT(CPLUS) == NINT(CMINUS)) return 0.0f;
    return CPLUS > CMINUS ? CPLUS : -CMINUS;
}

namespace {

// Merges the stored measurements (1..NNREF) of FBINX into pairs, block by block of box codes.
int32_t merge_pairs(int32_t NNREF, float CODMIN, float CODMAX, FSpan<const float> HMIN, FSpan<const float> HMAX) {
    RidorrRecord& rr = RIDORR;
    rr.FOBSAB(2, 1) = -999.0f;
    int32_t NPAIR = 0;
    if (NNREF == 0) return 0;
    HKLC2I(HMIN, HMAX);
    float ACODMI = box_code_of(CODMIN);
    float lower = CODMIN;
    HArray<float, 2> AREF(7, kRidorerBlock);
    for (;;) {
        const float HCODEL = packed_code_of_box(ACODMI + static_cast<float>(kRidorerBlock - 1));
        for (float& v : AREF.flat()) v = 0.0f;
        for (int32_t n = 1; n <= NNREF; ++n) {
            const float signed_code = rr.FBINX(1, n);
            const float code = std::fabs(signed_code);
            if (code < lower || code > HCODEL) continue;
            const int32_t IA = INT(box_code_of(code) - ACODMI + 1.1f);
            if (IA < 1 || IA > kRidorerBlock) continue;  // cannot happen inside the bounds
            AREF(1, IA) = code;
            const int32_t base = signed_code < 0.1f ? 5 : 2;
            AREF(base, IA) += 1.0f;
            AREF(base + 1, IA) += rr.FBINX(2, n);
            AREF(base + 2, IA) += rr.FBINX(3, n);
        }
        aux(" Input refl cycle" + edit_I(1, 3));
        for (int32_t IA = 1; IA <= kRidorerBlock; ++IA) {
            if (!(AREF(5, IA) > 0.1f && AREF(2, IA) > 0.1f)) continue;
            ++NPAIR;
            const float fa = std::sqrt(AREF(3, IA) / AREF(2, IA));
            const float fb = std::sqrt(AREF(6, IA) / AREF(5, IA));
            rr.FOBSAB(1, NPAIR) = AREF(1, IA);
            rr.FOBSAB(2, NPAIR) = fa;
            rr.FOBSAB(3, NPAIR) = AREF(4, IA) / std::pow(AREF(2, IA), 1.5f) / (2.0f * fa);
            rr.FOBSAB(4, NPAIR) = fb;
            rr.FOBSAB(5, NPAIR) = AREF(7, IA) / std::pow(AREF(5, IA), 1.5f) / (2.0f * fb);
        }
        if (HCODEL >= CODMAX) break;
        ACODMI += static_cast<float>(kRidorerBlock);
        lower = packed_code_of_box(ACODMI);
    }
    rr.FOBSAB(2, NPAIR + 1) = -999.0f;
    return NPAIR;
}

// What the pass over the reflection file finds: the counts of the listing, the range of the stored
// pair codes and the box of their indices, which bound the merge.
struct MeasurementScan {
    float STLCON = 0.9f;  // the resolution limit of the measurements taken
    int32_t NREF = 0, NNREF = 0, NJC2 = 0;
    IndicesBeyondStore beyond_store;
    float SJC2 = 0.0f;
    Vec3f HMIN = {9999.0f, 9999.0f, 9999.0f};
    Vec3f HMAX = {-9999.0f, -9999.0f, -9999.0f};
    float CODMIN = 67108864.0f, CODMAX = -67108864.0f;
};

// The signed pair code of a measured reflection (ridorer_signed_code), with its sin(theta)/lambda
// in STL; 0 when the reflection is absent, out of range or centric, which the analysis does not
// store.
float friedel_pair_code(Vec3f& hkl, MeasurementScan& m, float& STL) {
    int32_t KEND = 0;
    HKLAXT(hkl, KEND);
    if (KEND < 0) return 0.0f;
    HKLEXT(hkl, KEND);
    if (KEND < 0) return 0.0f;
    if (m.beyond_store.beyond(hkl)) return 0.0f;
    float STL2 = 0.0f;
    HKLSTL(hkl, STL, STL2);
    if (STL > m.STLCON) return 0.0f;
    Vec3f mhkl;
    for (int i = 1; i <= 3; ++i) mhkl(i) = -hkl(i);
    float CPLUS = 0.0f, CMINUS = 0.0f;
    HKLEXS(false, hkl, CPLUS);
    HKLEXS(false, mhkl, CMINUS);
    if (CRYSA.ILAUE >= 6 && CRYSA.ILAUE <= 12) {
        const float big = std::fabs(CPLUS) > std::fabs(CMINUS) ? std::fabs(CPLUS) : std::fabs(CMINUS);
        if (big > 3920000.0f) return 0.0f;
    }
    ++m.NREF;
    return ridorer_signed_code(CPLUS, CMINUS);
}

// Stores one measurement as (signed code, F^2, 2 F sig) with F and sig floored; a JC = 2
// measurement keeps -sig until the mean sig of all such is known.
void store_measurement(RidorrRecord& rr, MeasurementScan& m, float signed_code, int32_t JC, float F, float SIG,
                       float STL) {
    const float code = std::fabs(signed_code);
    F = F > 0.001f ? F : 0.001f;
    SIG = SIG > 0.001f ? SIG : 0.001f;
    if (SIG < F / 1000.0f) SIG = F / 1000.0f;
    float value3 = 0.0f;
    if (JC == 2) {
        ++m.NJC2;
        m.SJC2 += SIG;
        value3 = -SIG;
    } else {
        value3 = 2.0f * F * SIG;
    }
    if (code < m.CODMIN) m.CODMIN = code;
    if (code > m.CODMAX) m.CODMAX = code;
    Vec3f h0;
    HKLC1U(code, h0);
    for (int i = 1; i <= 3; ++i) {
        if (h0(i) < m.HMIN(i)) m.HMIN(i) = h0(i);
        if (h0(i) > m.HMAX(i)) m.HMAX(i) = h0(i);
    }
    if (STL > XDATX.STLMAX) XDATX.STLMAX = STL;
    ++m.NNREF;
    make_room(rr.FBINX, m.NNREF);
    rr.FBINX(1, m.NNREF) = signed_code;
    rr.FBINX(2, m.NNREF) = F * F;
    rr.FBINX(3, m.NNREF) = value3;
}

// Every acentric measurement of the reflection file into FBINX, ended by (0, -1, 0).
void read_measurements(RidorrRecord& rr, MeasurementScan& m) {
    int32_t IEND = 1;
    Vec3f hkl;
    for (;;) {
        int32_t JC = 0;
        float F = 0.0f, SIG = 0.0f;
        MEREAD(hkl, JC, F, SIG, IEND);
        if (IEND < 0) break;
        float STL = 0.0f;
        const float signed_code = friedel_pair_code(hkl, m, STL);
        if (signed_code == 0.0f) continue;
        store_measurement(rr, m, signed_code, JC, F, SIG, STL);
    }
    rr.FBINX(1, m.NNREF + 1) = 0.0f;
    rr.FBINX(2, m.NNREF + 1) = -1.0f;
    rr.FBINX(3, m.NNREF + 1) = 0.0f;
}

// The counts of the pass; the JC = 2 measurements get sigma(F^2) from the mean sig A (at least A/2)
// and F^2 at least (A/4)^2.
void list_measurements(RidorrRecord& rr, const MeasurementScan& m) {
    listing(" Number of reflections from input file " + blanks(27) + edit_I(m.NREF, 6));
    m.beyond_store.report();
    listing(" Number of reflections stored          " + blanks(27) + edit_I(m.NNREF, 6));
    listing(" Maximum value of sin(th)/lambda)      " + blanks(27) + edit_F(XDATX.STLMAX, 6, 4));
    WR24();
    if (m.NJC2 == 0) return;
    const float A = m.SJC2 / static_cast<float>(m.NJC2);
    listing(" For" + edit_I(m.NJC2, 4) + " JC=2 -reflections, av SIG =" + edit_F(A, 6, 2));
    for (int32_t n = 1; n <= m.NNREF; ++n) {
        if (rr.FBINX(3, n) > 0.0f) continue;
        float v3 = std::fabs(rr.FBINX(3, n));
        if (v3 < A / 2.0f) v3 = A / 2.0f;
        rr.FBINX(3, n) = v3;
        const float floor2 = (A / 4.0f) * (A / 4.0f);
        if (rr.FBINX(2, n) < floor2) rr.FBINX(2, n) = floor2;
    }
}

// The number of pairs found. None ends the run, or, in a step the program queued itself, the
// analysis alone (IDOKA = 17).
void list_pair_count(int32_t NPAIR) {
    if (NPAIR == 0) {
        if (SYSTA.kstat(StatusWord::step_queued_by_program) == 1) {
            screen(blanks(14) + "The Ridorer coefficient can" + " not be calculated.");
            screen("");
            SYSTA.key(KeyWord::IDOKA) = 17;
            return;
        }
        KERROR(" No Ridorer pairs found, no further calculations", 0, "MERBIB");
    }
    listing(blanks(35) + "Number of Ridorer pairs found: " + edit_I(NPAIR, 6));
    WR24();
    lis3("");
    lis3(edit_I(NPAIR, 6) + " Ridorer pairs ");
}

}  // namespace

void MERBIB() {
    RidorrRecord& rr = RIDORR;
    rr.FBINX.resize(3, kFirstMeasurementRoom);
    WR24();
    MeasurementScan m;
    if (XDATX.STLMAX > 0.00001f) m.STLCON = XDATX.STLMAX;
    if (m.STLCON > 0.9f) m.STLCON = 0.9f;
    XDATX.STLMAX = 0.0f;

    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    listing(blanks(66) + edit_A(SYSTB.CCODE.view(), 6));
    aux(" ");
    aux(" SUBROUTINE MERBIB");
    aux("");
    if (CRYSA.ICENT == 2) KERROR(" Space group is centrosymmetric, no further calculations", 0, "MERBIB");
    listing(" Wavelength of radiation" + blanks(41) + edit_F(CRYSA.WAVE, 7, 5));

    read_measurements(rr, m);
    list_measurements(rr, m);

    // Each pair holds a measurement of h0 and one of -h0; one entry more ends the list.
    rr.FOBSAB.resize(5, m.NNREF / 2 + 1);
    list_pair_count(merge_pairs(m.NNREF, m.CODMIN, m.CODMAX, m.HMIN, m.HMAX));
}

// ---- The pair table ----------------------------------------------------------------------------

void SORTP(FSpan<const float> A, int32_t NA, FSpan2<float> B, int32_t NB, int32_t& M) {
    int32_t K = 0;
    if (M == NB) {
        if (A(1) <= B(1, NB)) return;
        K = NB;
    } else {
        M = M + 1;
        K = M;
    }
    while (K >= 2) {
        if (A(1) <= B(1, K - 1)) break;
        for (int32_t v = 1; v <= NA; ++v) B(v, K) = B(v, K - 1);
        --K;
    }
    for (int32_t v = 1; v <= NA; ++v) B(v, K) = A(v);
}

namespace {

// The model from ATOMS into the atom list, listed; stops when it carries no temperature factors.
int32_t read_model_atoms() {
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR("No atoms file found", 0, "FCALCB");
    ATOMIN(IATOMS, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    const int32_t NAT = XDATX.NAT;
    ATOMPR(unit::kLis2, 2, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, NAT);
    FILCLO(IATOMS, Disposition::Keep);

    listing(" Number of atoms from input file" + edit_I(NAT, 40));
    if (XDATX.KEYT == 1) KERROR("No temp.factors given: no further calculations", 0, "FCALCB");
    listing(XDATX.KEYT == 2 ? "    Atoms have individual isotropic temperature factors"
                            : "    Atoms have mixed/anisotropic temperature factors");
    WR24();
    return NAT;
}

// The atomic number and scattering factors of each element of the cell contents from the crystal
// data, and the anomalous scattering fraction of the whole cell that they give.
void read_scattering_factors() {
    const int32_t ICRYS = SYSTA.IFILE(unit::kCrystalData);
    float BDFT = 0.0f, BDFN = 0.0f;
    for (int32_t I = 1; I <= CRYSA.NTYPE; ++I) {
        int32_t KEND = 0;
        RDCRYB(ICRYS, "ELEM", KEND);
        if (KEND < 0) KERROR("Error in crysda file", 0, "FCALCB");
        int iz = 0;
        if (!read_I(columns(SYSTB.CHIN.view(), 13, 20), iz)) KERROR("Error in crysda file", 0, "FCALCB");
        CRYSA.IZTYPE(I) = iz;
        RDCRYX(ICRYS, "SFAC  ", FCALX.SFAC.col(I), 13);
        BDFT += CRYSA.CELALL(I) * FCALX.SFAC(11, I) * FCALX.SFAC(11, I);
        BDFN += CRYSA.CELALL(I) * static_cast<float>(iz * iz);
    }
    const float BDF = BDFN > 0.0f ? std::sqrt(BDFT / BDFN) : 0.0f;
    aux("");
    aux(std::string(" Anomalous scattering fraction ") + "of the structure ");
    aux(blanks(3) + " sqrt(sum(Df\"**2) / sum(Z**2)) =" + blanks(29) + edit_F(BDF, 8, 5));
}

// The sums over all observed pairs that scale dFo and measure the anomalous fraction.
struct PairSums {
    float SUMFC = 0.0f, SUMFO = 0.0f, BQ1 = 0.0f, BQ2 = 0.0f;
};

// Fc(h) and Fc(-h) of every observed pair; the pairs of largest |Bt| into the pair table, the
// largest |dFc| into DFCMAX.
PairSums calculate_pairs(RidorrRecord& rr, int32_t NAT) {
    rr.MPAIR = 0;
    rr.DFCMAX = 0.0f;
    PairSums s;
    int32_t NPAIR = 0;
    FArray<float, 6> FITB;
    while (NPAIR + 1 <= rr.FOBSAB.extent(2) && !(rr.FOBSAB(2, NPAIR + 1) < -1.0f)) {
        ++NPAIR;
        const float HCODEF = rr.FOBSAB(1, NPAIR);
        const float FOBSA = rr.FOBSAB(2, NPAIR), SIGA = rr.FOBSAB(3, NPAIR);
        const float FOBSB = rr.FOBSAB(4, NPAIR), SIGB = rr.FOBSAB(5, NPAIR);
        const float DFO = FOBSA - FOBSB;
        const float SIG2 = SIGA * SIGA + SIGB * SIGB;
        HKLC1U(HCODEF, FCALCA.HKLX.col(1));
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALB1(ATOMX.ATXYZ, ATOMX.ITAT, NAT);
        const float FPA = FCALCA.FP, FPF = FCALCA.PHIP;
        const float DFC = FPA - FPF;
        if (std::fabs(DFC) > rr.DFCMAX) rr.DFCMAX = std::fabs(DFC);
        FITB(1) = std::fabs(DFO * DFC / SIG2);
        FITB(2) = HCODEF;
        FITB(3) = DFC;
        FITB(4) = DFO;
        FITB(5) = SIG2;
        FITB(6) = 0.5f * (FPA * FPA + FPF * FPF);
        SORTP(FITB, 6, rr.PAIRS, kRidorerBlock, rr.MPAIR);
        s.SUMFC += FPA + FPF;
        s.SUMFO += FOBSA + FOBSB;
        s.BQ1 += DFC * DFC;
        s.BQ2 += FITB(6);
    }
    return s;
}

// Keeps the pairs of the table whose |dFc| reaches DFCLOW, with dFo and its variance put on the
// scale of Fc by SC and Bt made afresh.
void select_pairs_on_dfc(RidorrRecord& rr, float DFCLOW, float SC) {
    int32_t L = 0, NLOW = 0;
    for (int32_t I = 1; I <= rr.MPAIR; ++I) {
        if (std::fabs(rr.PAIRS(3, I)) < DFCLOW) {
            ++NLOW;
            continue;
        }
        ++L;
        rr.PAIRS(2, L) = rr.PAIRS(2, I);
        rr.PAIRS(3, L) = rr.PAIRS(3, I);
        rr.PAIRS(4, L) = SC * rr.PAIRS(4, I);
        rr.PAIRS(5, L) = SC * SC * rr.PAIRS(5, I);
        rr.PAIRS(6, L) = rr.PAIRS(6, I);
        rr.PAIRS(1, L) = rr.PAIRS(3, L) * rr.PAIRS(4, L) / rr.PAIRS(5, L);
    }
    aux("");
    aux(std::string(" Selection of Ridorer pairs on ") + "dFc = Fc(h) - Fc(-h)");
    aux(" Number of Ridorer pairs with abs(dFc) <" + edit_F(DFCLOW, 7, 4) + " rejected:" + blanks(9) +
        edit_I(NLOW, 6));
    aux(" Number of Ridorer pairs selected:" + blanks(32) + edit_I(L, 6));
    rr.MPAIR = L;
}

// The mean |dFc|, the mean dFo signed as dFc and the r.m.s. sigma of the selected pairs.
void list_pair_averages(const RidorrRecord& rr) {
    // With more than 6000 pairs the selection may leave none: the averages then read 0.
    float SOMDFC = 0.0f, SOMDFO = 0.0f, SOMSIG = 0.0f, SOMSG = 0.0f;
    if (rr.MPAIR > 0) {
        const float n = static_cast<float>(rr.MPAIR);
        float s3 = 0.0f, s4 = 0.0f, s5 = 0.0f;
        for (int32_t I = 1; I <= rr.MPAIR; ++I) {
            s3 += std::fabs(rr.PAIRS(3, I));
            s4 += (rr.PAIRS(3, I) > 0.0f ? 1.0f : -1.0f) * rr.PAIRS(4, I);
            s5 += rr.PAIRS(5, I);
        }
        SOMDFC = s3 / n;
        SOMDFO = s4 / n;
        SOMSIG = std::sqrt(s5 / n);
        SOMSG = SOMSIG / std::sqrt(n);
    }
    lis3(edit_I(rr.MPAIR, 6) + " pairs, " + " Av. dFc dFo SIG:" + edit_F(SOMDFC, 6, 3) + edit_F(SOMDFO, 6, 3) +
         edit_F(SOMSIG, 6, 3));
    WR24();
    aux(" ");
    aux(" for " + edit_I(rr.MPAIR, 6) + " pairs, " + " <dFc> <dFo <sig> (su) = " + edit_F(SOMDFC, 6, 3) +
        edit_F(SOMDFO, 6, 3) + edit_F(SOMSIG, 6, 3) + "(" + edit_F(SOMSG, 5, 3) + ")");
}

}  // namespace

void FCALCB() {
    RidorrRecord& rr = RIDORR;
    for (float& v : rr.PAIRS.flat()) v = 0.0f;
    aux("");
    aux(" SUBROUTINE FCALCB");
    aux("");

    const int32_t NAT = read_model_atoms();
    read_scattering_factors();
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, NAT);

    const PairSums s = calculate_pairs(rr, NAT);
    // Pairs of |dFc| below 1/16 of the largest carry too little signal.
    const float DFCLOW = rr.DFCMAX / 16.0f;
    const float SC = s.SUMFC / s.SUMFO;
    const float BQ = s.BQ2 > 0.0f ? std::sqrt(s.BQ1 / s.BQ2) : 0.0f;
    aux("");
    aux(std::string(" Anomalous scattering ") + "fraction for the selected Ridorer pairs");
    aux(blanks(3) + " sqrt(sum(dFc**2) / sum(Fc)**2) =" + blanks(28) + edit_F(BQ, 8, 5));
    aux("");
    aux(" Scale factor");
    aux(blanks(4) + "SC = sumFc / sumFo = " + blanks(39) + edit_F(SC, 8, 4));
    aux("");
    aux(" Sorting Ridorer pairs on |Bt|=|dFc*dFo/sig(dFo)**2|");

    select_pairs_on_dfc(rr, DFCLOW, SC);
    list_pair_averages(rr);
}

// ---- The option --------------------------------------------------------------------------------

void RIDORE() {
    // The tables of the analysis are made to the resolution of its own measurements; the merged
    // data of this process keep theirs.
    const float stlmax_before = XDATX.STLMAX;
    if (SYSTA.kstat(StatusWord::step_queued_by_program) != 1) {
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kSlot1), "INS", Form::Formatted, Access::Input, KINQ);
        FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
        screen(" ");
        screen(" Program change:");
        screen(" XXX  Use SHELX file " + shown_file_name("INS") + " as input for RIDORER. ");
        screen(" XXX  File " + shown_file_name("RES") + " is used as output file only in case the");
        screen(" XXX  absolute structure is inverted by the program RIDORER.");
        screen(" XXX  If " + shown_file_name("INS") + " does not exist: use atoms for input.");
        screen(" ");
        listing(" ");
        listing(" The program Ridorer determines the");
        listing(" absolute configuration or \"absolute structure\" of a crystal,");
        listing(" expressed by the weighted Ridorer-coefficient B:");
        listing("    B = sum(w * dFc * dFo) / sum(w * abs(dFc * dFo))");
        listing("    where w = 1 / sig(dFo)**2 = variance of dFo, ");
        listing("    dFc = Fc(h)-Fc(-h), dFo = Fo(h)-Fo(-h) [c=calc, o=obs]");
        listing("");
        if (KINQ == 0) {
            screen(" Transform " + shown_file_name("INS") + " file to the atoms file");
            X2AT();
        } else {
            screen(" No " + shown_file_name("INS") + " file present: use atoms file");
        }
    }
    WR24();
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kAtomSets), "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" atoms file missing", 0, "RIDORE");
    MERBIB();
    if (SYSTA.key(KeyWord::IDOKA) != 17) {
        FCALCB();
        RIDORX();
    }
    XDATX.STLMAX = stlmax_before;
}

}  // namespace tormex

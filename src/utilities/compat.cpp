// The comparison driver COMPAT, the comparison over origin shifts COMPOR and the origin choice
// with figures of merit and pair listings COMPRI.
#include "utilities/compat.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_verdict.hpp"
#include "supervisor/road_state.hpp"
#include "utilities/zebo.hpp"

namespace tormex {

// Comparisons begun in this process; -1 once the comparison is switched off.
struct CompatState {
    int32_t NCALL = 0;
};
TORMEX_SAVED_LOCAL(CompatState, compat_state);

namespace {

constexpr FArray<FStr<4>, 8> POLAR = {"x   ", "y   ", "x y ", "z   ", "x z ", "y z ", "xyz ", "111 "};

void lis6(std::string_view line) { put_line(unit::kLis6, line); }

float ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Reads the origin shifts that follow the "NORIG" record of the open crystal-data file; false
// (with the reason in CHOUT) when a record is missing or a field is no number.
bool read_origin_shifts(Blank7Record& B) {
    int32_t norig = 0;
    if (!read_I(columns(SYSTB.CHIN.view(), 11, 20), norig) || norig < 0) {
        SYSTB.CHOUT = " NORIG record: " + columns(SYSTB.CHIN.view(), 1, 40);
        return false;
    }
    B.NORIG = norig;
    lis6(" Nr of origin vectors NORIG: " + edit_I(B.NORIG, 2));
    lis6("");
    if (B.NORIG > kCompareOrigins) return true;  // refused by the caller with its own line
    for (int32_t n = 1; n <= B.NORIG; ++n) {
        std::string rec;
        bool ok = Units::instance().read_record(unit::kCrystalData, rec);
        for (int32_t i = 1; ok && i <= 3; ++i) ok = read_F(columns(rec, 1 + 10 * i, 10 + 10 * i), 7, B.ORGVEC(i, n));
        if (!ok) {
            SYSTB.CHOUT = " ORGVEC record " + std::to_string(n) + ": " + columns(rec, 1, 40);
            return false;
        }
    }
    return true;
}

void missing_file_lines(std::string_view word) {
    aux("");
    aux(" COMPAT called:");
    aux(" No COMPAT:  " + std::string(word) + " file not found");
}

}  // namespace

// ---- Arithmetic ----------------------------------------------------------------------------------

PairingGeometry pairing_geometry() {
    PairingGeometry g;
    g.NSYMM = std::clamp(CRYSA.NSYMM, 1, 24);
    for (int m = 1; m <= 24; ++m)
        for (int k = 1; k <= 3; ++k)
            for (int i = 1; i <= 3; ++i) g.R(i, k, m) = static_cast<float>(CRYSA.IRSYMM(i, k, m));
    g.T = CRYSA.TSYMM;
    g.NLATT = std::clamp(CRYSA.NLATT, 1, 4);
    g.TLATT = CRYSA.TLATT;
    g.RRMAT = CRYSA.RRMAT;
    for (int i = 1; i <= 3; ++i) g.RCELL(i) = CRYSA.RCELL(i);
    return g;
}

float reduced_distance2(const PairingGeometry& g, FSpan<const float> X, FSpan<const float> Y, float DMAX) {
    Vec3f z;
    for (int i = 1; i <= 3; ++i) {
        const float u = Y(i) - X(i);
        z(i) = u - ANINT(u);
        if (std::fabs(z(i)) > DMAX * g.RCELL(i)) return 9999.9f;
    }
    const float s1 = g.RRMAT(1, 1) * z(1) + g.RRMAT(1, 2) * z(2) + g.RRMAT(1, 3) * z(3);
    const float s2 = g.RRMAT(2, 1) * z(1) + g.RRMAT(2, 2) * z(2) + g.RRMAT(2, 3) * z(3);
    const float s3 = g.RRMAT(3, 1) * z(1) + g.RRMAT(3, 2) * z(2) + g.RRMAT(3, 3) * z(3);
    return s1 * z(1) + s2 * z(2) + s3 * z(3);
}

int32_t pair_candidate(const PairingGeometry& g, ConstAtomSites X, int32_t NOT, FSpan2<const float> XR, int32_t NAT,
                       FSpan<const float> ORG, int32_t IC1, int32_t IC2, FSpan<const float> PSH, float DMAX, float DMAX2,
                       FSpan<int32_t> PARTNER, FSpan<float> DIST) {
    int32_t hits = 0;
    Vec3f x1, x2, x3;
    for (int32_t IO = 1; IO <= NOT; ++IO) {
        PARTNER(IO) = 0;
        DIST(IO) = 0.0f;
        for (int i = 1; i <= 3; ++i) x1(i) = X.coord(i, IO) + ORG(i);
        for (int32_t IS = 1; IS <= g.NSYMM; ++IS) {
            if (IS == 1) {
                x2 = x1;
            } else {
                for (int i = 1; i <= 3; ++i)
                    x2(i) = g.R(i, 1, IS) * x1(1) + g.R(i, 2, IS) * x1(2) + g.R(i, 3, IS) * x1(3) + g.T(i, IS);
            }
            for (int32_t IC = IC1; IC <= IC2; ++IC) {
                for (int32_t IL = 1; IL <= g.NLATT; ++IL) {
                    for (int i = 1; i <= 3; ++i) {
                        x3(i) = IC == 1 ? x2(i) + g.TLATT(i, IL) : g.TLATT(i, IL) - x2(i);
                        x3(i) = x3(i) - PSH(i);
                    }
                    for (int32_t IA = 1; IA <= NAT; ++IA) {
                        const float d2 = reduced_distance2(g, XR.col(IA), x3, DMAX);
                        if (d2 > DMAX2) continue;
                        const float d = std::sqrt(d2);
                        if (PARTNER(IO) != 0 && d > DIST(IO)) continue;
                        if (PARTNER(IO) == 0) ++hits;
                        PARTNER(IO) = IA;
                        DIST(IO) = d;
                    }
                }
            }
        }
    }
    return hits;
}

float pair_weight(float d) {
    if (d <= 0.3f) return 1.0f;
    if (d > 0.4f) return 0.0f;
    const float t = 10.0f * (0.4f - d);
    return t * t;
}

CompareFigures compare_figures(int32_t JORP, FSpan<const int32_t> NSUM, FSpan2<const int32_t> ISC,
                               FSpan2<const float> DSC, FSpan<const int32_t> IZOT, ConstAtomSites OTXYZ,
                               int32_t NOT, int32_t NAT, float ZSUMA, float ZFAMA, float ZFAMB) {
    CompareFigures f;
    float zfoma = 0.0f, zfomb = 0.0f;
    for (int32_t J = 1; J <= JORP; ++J) {
        if (NSUM(J) == 0 || NSUM(J) < f.NBEST) continue;
        float WSUM = 0.0f, DIS2 = 0.0f, DISMAX = 0.0f, ZSUM = 0.0f;
        int32_t IZ4 = 0, NSUM3 = 0;
        for (int32_t IO = 1; IO <= NOT; ++IO) {
            if (ISC(J, IO) == 0) continue;
            const float d = DSC(J, IO);
            const float Z = static_cast<float>(IZOT(IO));
            const float W = pair_weight(d);
            DISMAX = std::max(DISMAX, d);
            if (d <= 0.4f) ++IZ4;
            if (d <= 0.3f) ++NSUM3;
            WSUM += W;
            DIS2 += d * d;
            ZSUM += OTXYZ.occupancy(IO) * W * static_cast<float>(IZOT(IO) * IZOT(IO));
            zfoma += W * Z;
            zfomb += W * static_cast<float>(IZOT(IO) * IZOT(IO));
        }
        f.ZMAX = std::max(f.ZMAX, ZSUM);
        if (NSUM(J) > f.NBEST || WSUM >= f.WBEST) {
            f.JBEST = J;
            f.WBEST = WSUM;
            f.NBEST = NSUM(J);
            f.DBEST = DISMAX;
            f.ZBEST = ZSUM;
            f.IZ4BES = IZ4;
            f.NBEST3 = NSUM3;
            f.DISSD = DIS2 > 0.0001f ? std::sqrt(DIS2 / static_cast<float>(f.NBEST)) : DIS2;
        }
    }
    f.ZBEST = ratio(f.ZBEST, ZSUMA);
    f.ZMAX = ratio(f.ZMAX, ZSUMA);
    const float nat = static_cast<float>(NAT);
    f.WSUM3 = 100.0f * ratio(static_cast<float>(f.NBEST3), nat);
    f.WSUM4 = 100.0f * ratio(static_cast<float>(f.IZ4BES), nat);
    if (ZFAMA > zfoma) {
        f.ZFOMA = 100.0f * ratio(zfoma, ZFAMA);
        f.ZFOMB = 100.0f * ratio(zfomb, ZFAMB);
    } else {
        f.ZFOMA = 100.0f * ratio(ZFAMA, zfoma);
        f.ZFOMB = 100.0f * ratio(ZFAMB, zfomb);
    }
    f.ZBESTP = 100.0f * f.ZBEST;
    f.ZFOM = (f.WSUM3 + f.WSUM4 + f.ZFOMA + f.ZFOMB + f.ZBESTP) / 5.0f;
    return f;
}

// ---- The driver ----------------------------------------------------------------------------------

namespace {

// Both atom files open for input; false (with the lines saying which is missing) when one is not.
bool open_compared_sets(CompatState& s) {
    int32_t KINQ = 0;
    FILINQ(unit::kReferenceAtoms, "ATLIT", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) {
        missing_file_lines("ATLIT");
        // Before the first comparison the comparison is off for the process; after one, the
        // reference set has gone and this call only says so.
        if (s.NCALL == 0) s.NCALL = -1;
        return false;
    }
    FILINQ(unit::kSlot2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) {
        missing_file_lines("ATOMS");
        FILCLO(unit::kReferenceAtoms, Disposition::Keep);
        return false;
    }
    return true;
}

// lis6 made afresh for the process, with its heading.
void start_lis6() {
    int32_t KINQ = 0;
    FILCLO(unit::kLis6, Disposition::Keep);
    KERASE("LIS6");
    FILINQ(unit::kLis6, "LIS6", Form::Formatted, Access::Output, KINQ);
    lis6("LIS6 " + edit_A(SYSTB.CCODE.view(), 6));
    lis6(" ");
    lis6(" COMPAT: compare files ATLIT and ATOMS");
    lis6(" " + std::string(37, '='));
    lis6(" ");
}

// The symmetry and the permitted origin shifts from the crystal-data file; a missing or damaged
// origin record ends the run.
void read_symmetry_and_origin_shifts(Blank7Record& B) {
    RDCRYS(unit::kCrystalData);
    const CrysaRecord& A = CRYSA;
    lis6(" NSYMM, ICENT, NLATT, IPOLA: " + edit_I(A.NSYMM, 2) + edit_I(A.ICENT, 2) + edit_I(A.NLATT, 2) +
         edit_I(A.IPOLA, 2));
    int32_t KEND = 0;
    RDCRYB(unit::kCrystalData, "NORIG", KEND);
    if (KEND < 0) {
        Units::instance().sync(unit::kLis6);
        KERROR("No NORIG record on crysda file", 0, "COMPAT");
    }
    if (!read_origin_shifts(B)) {
        Units::instance().sync(unit::kLis6);
        KERROR("Origin records on crysda file incorrect", 0, "COMPAT");
    }
    FILCLO(unit::kCrystalData, Disposition::Keep);
}

// The polar directions of the space group; false, with the comparison off for the process, for
// more origin shifts than the tables hold and for the polar groups the comparison does not handle.
bool set_polar_directions(Blank7Record& B, CompatState& s) {
    const CrysaRecord& A = CRYSA;
    auto refuse = [&](std::string_view line) {
        lis6(line);
        FILCLO(unit::kSlot2, Disposition::Keep);
        FILCLO(unit::kReferenceAtoms, Disposition::Keep);
        Units::instance().sync(unit::kLis6);
        s.NCALL = -1;
        return false;
    };
    if (B.NORIG > kCompareOrigins) return refuse(" COMPAT: more than 16 origin vectors, not programmed");
    if (A.IPOLA != 0) {
        if (A.IPOLA >= 7) return refuse(" COMPAT: present sp.gr. not programmed");
        if (A.IPOLA >= 5 || A.IPOLA == 3) return refuse(" COMPAT: not completed !!");
        KERNZI(0, B.IP, 3);
        if (A.IPOLA == 1) B.IP(1) = 1;
        if (A.IPOLA == 2) B.IP(2) = 1;
        if (A.IPOLA == 4) B.IP(3) = 1;
        lis6(" Polar direction(s): " + POLAR(A.IPOLA).str());
    } else {
        KERNZI(0, B.IP, 3);
    }
    return true;
}

// The reference set ATLIT with its sums of Z, Z^2 and occupancy x Z^2 for the figures of merit;
// its coordinates are copied to the pairing table XR.
void read_reference_set(Blank7Record& B, CompareAtomsRecord& L, const CompatState& s) {
    ATOMIN(unit::kReferenceAtoms, L.ATXYZ, L.ATNAME, L.IZAT, kCompareAtoms, XDATX.NAT, XDATX.KEYT);
    FILCLO(unit::kReferenceAtoms, Disposition::Keep);
    const int32_t NAT = XDATX.NAT;
    if (s.NCALL > 1) {
        lis6("");
        lis6("");
        lis6(" COMPAT " + std::string(25, '-') + " CALL nr" + edit_I(s.NCALL, 3));
        lis6("");
        lis6("");
    }
    lis6(std::string(28, ' ') + " Number of atoms present    in atlit  : " + edit_I(NAT, 4));
    lis6("");
    FArray<int32_t, kCompareAtoms> mself;
    ATOMOC(1, L.ATXYZ, mself, NAT);

    B.ZSUMA = 0.0f;
    B.ZFAMA = 0.0f;
    B.ZFAMB = 0.0f;
    float ZSUM1 = 0.0001f;
    const ConstAtomSites reference = L.ATXYZ;
    for (int32_t IA = 1; IA <= NAT; ++IA) {
        const float q = reference.occupancy(IA);
        const int32_t Z = L.IZAT(IA);
        B.ZSUMA += q * static_cast<float>(Z * Z);
        ZSUM1 += q;
        B.ZFAMA += static_cast<float>(Z);
        B.ZFAMB += static_cast<float>(Z * Z);
        for (int i = 1; i <= 3; ++i) B.XR(i, IA) = reference.coord(i, IA);
    }
    const float ZSUMAV = std::sqrt(B.ZSUMA / ZSUM1);
    if (s.NCALL == 1) lis6(" rms Z from atlit is : " + edit_F(ZSUMAV, 7, 3));
}

// The model ATOMS, with its occupancies divided by the site multiplicities like the reference's.
void read_model_set(CompareAtomsRecord& L) {
    int32_t NOT = 0;
    ATOMIN(unit::kSlot2, L.OTXYZ, L.OTNAME, L.IZOT, kCompareAtoms, NOT, XDATX.KEYT);
    FILCLO(unit::kSlot2, Disposition::Keep);
    COMPX.NOT = NOT;
    lis6(std::string(28, ' ') + " Number of atoms in the model (ATOMS) : " + edit_I(NOT, 4));
    FArray<int32_t, kCompareAtoms> mself;
    ATOMOC(1, L.OTXYZ, mself, NOT);
}

}  // namespace

void COMPAT() {
    CompatState& s = compat_state;
    Blank7Record& B = BLANK7;
    CompareAtomsRecord& L = COMPARE_ATOMS;
    if (s.NCALL < 0) return;
    WR24();
    if (!open_compared_sets(s)) return;

    ++s.NCALL;
    listing("");
    listing(" COMPAT called: see file lis6");
    listing("");

    if (s.NCALL == 1) {
        start_lis6();
        read_symmetry_and_origin_shifts(B);
        if (!set_polar_directions(B, s)) return;
    }

    // The comparison reads both sets with the run's atom count and displacement kind; the caller's
    // values come back at the end, so the current atom list stays consistent.
    const int32_t nat_before = XDATX.NAT;
    const int32_t keyt_before = XDATX.KEYT;
    read_reference_set(B, L, s);
    read_model_set(L);

    B.DMAX = 0.4f;
    B.DMAX2 = B.DMAX * B.DMAX;
    B.ISC.fill(0);
    B.DSC.fill(0.0f);
    B.NSUM.fill(0);

    const int32_t IPAT = road_at_start().set_under_expansion;
    if (CRYSA.IPOLA == 0) {
        COMPOR(IPAT);
    } else {
        COMPOL(IPAT);
    }
    lis6("");
    lis6(" COMPAT finished ");
    Units::instance().sync(unit::kLis6);
    XDATX.NAT = nat_before;
    XDATX.KEYT = keyt_before;
}

// ---- Comparison over the permitted origin shifts ---------------------------------------------------

void COMPOR(int32_t IPAT) {
    Blank7Record& B = BLANK7;
    const CompareAtomsRecord& L = COMPARE_ATOMS;
    const int32_t NOT = COMPX.NOT;
    const int32_t NAT = XDATX.NAT;
    const PairingGeometry g = pairing_geometry();
    const Vec3f none;
    FArray<int32_t, kCompareAtoms> partner;
    FArray<float, kCompareAtoms> dist;
    auto store = [&](int32_t JOR, int32_t hits) {
        B.NSUM(JOR) = hits;
        for (int32_t IO = 1; IO <= NOT; ++IO) {
            B.ISC(JOR, IO) = partner(IO);
            B.DSC(JOR, IO) = dist(IO);
        }
    };
    for (int32_t IOR = 1; IOR <= B.NORIG; ++IOR) {
        const FSpan<const float> org = B.ORGVEC.col(IOR);
        if (CRYSA.ICENT == 1) {
            store(IOR, pair_candidate(g, L.OTXYZ, NOT, B.XR, NAT, org, 1, 1, none, B.DMAX, B.DMAX2, partner, dist));
            store(B.NORIG + IOR,
                  pair_candidate(g, L.OTXYZ, NOT, B.XR, NAT, org, 2, 2, none, B.DMAX, B.DMAX2, partner, dist));
        } else {
            store(IOR, pair_candidate(g, L.OTXYZ, NOT, B.XR, NAT, org, 1, 2, none, B.DMAX, B.DMAX2, partner, dist));
        }
    }
    const int32_t JORP = 2 * B.NORIG;
    int32_t J = 1;
    do {
        lis6("");
        lis6(" nr of hits for each origin shift:");
        std::string line;
        int32_t n = 0;
        for (; J <= JORP && n < 16; ++J, ++n) line += edit_I(B.NSUM(J), 3);
        lis6(line);
        if (n == 16) lis6("");
    } while (J <= JORP);
    COMPRI(JORP, IPAT);
}

// ---- Origin choice, figures of merit and pair listings -------------------------------------------

namespace {

// One pair listing: the atoms of the listed set in blocks of ten, their partners and deviations.
void pair_listing(int32_t count, const char* label1, const char* label2, auto name1, auto partner, auto name2,
                  auto deviation, auto differs) {
    for (int32_t first = 1; first <= count; first += 10) {
        FStr<72> t1, t2, t3;
        t1.blank();
        t2.blank();
        t3.blank();
        if (first == 1) {
            t1.set_sub(1, 12, label1);
            t2.set_sub(1, 12, label2);
            t3.set_sub(1, 12, " distance   ");
        }
        for (int32_t k = 1; k <= 10 && first + k - 1 <= count; ++k) {
            const int32_t I = first + k - 1;
            const int32_t c = 13 + 6 * (k - 1);
            t1.set_sub(c, c + 5, name1(I).view());
            const int32_t P = partner(I);
            if (P > 0) {
                t2.set_sub(c, c + 5, name2(P).view());
                if (differs(I, P)) t2(c - 1) = '*';
                const float d = deviation(I);
                t3.set_sub(c - 1, c + 2, edit_F(d, 4, 2));
                t3.set_sub(c + 3, c + 5, "   ");
                t3(c - 1) = d > 0.3f ? 'X' : (d > 0.2f ? 'x' : ' ');
            } else {
                t2(c) = '?';
            }
        }
        lis6("");
        lis6(t1.view());
        lis6(t2.view());
        lis6(t3.view());
    }
}

// The chosen origin's counts and deviations, with a warning when another origin gives the heavy
// atoms a larger share of the reference's scattering.
void list_chosen_origin(const CompareFigures& f, int32_t paired) {
    lis6(std::string(28, ' ') + " Nr of atoms identified within 0.3 A  : " + edit_I(f.NBEST3, 4));
    lis6(" Atoms < 0.6 A  : " + edit_I(paired, 4) + "  Stand. dev. =" + edit_F(f.DISSD, 5, 2) + "  Max. dev. = " +
         edit_F(f.DBEST, 4, 2));
    lis6(std::string(28, ' ') + " Nr of atoms identified within 0.4 A  : " + edit_I(f.IZ4BES, 4));
    lis6(" W(dev =0.3-->0.4) = 1-->0 : Weighted number of hits (< 0.4 A)  :" + edit_F(f.WBEST, 7, 2));
    lis6(" FOM based on dev. and Z ==> Relative SUM (W Z**2) of model ====>" + edit_F(f.ZBEST, 7, 3));

    if (f.ZMAX > f.ZBEST + 0.01f) {
        aux("");
        aux("");
        aux(" WARNING: the heavy atoms are not so good !!!!!!!!!!!");
        aux(" Largest Relative SUM (W Z**2) of model found ======>" + edit_F(f.ZMAX, 7, 3));
        aux(" =======   ");
        aux("");
        aux("");
    }
}

// The pairs under candidate J listed from the model's side, then from the reference's, each
// left out when its set is less than half the other.
void list_pairs(const Blank7Record& B, const CompareAtomsRecord& L, int32_t J, FSpan<const int32_t> IAS, int32_t NOT,
                int32_t NAT) {
    if (!(NAT < NOT / 2)) {
        pair_listing(
            NOT, " ATOMS atom ", " ATLIT atom ", [&](int32_t IO) { return L.OTNAME(IO); },
            [&](int32_t IO) { return B.ISC(J, IO); }, [&](int32_t IA) { return L.ATNAME(IA); },
            [&](int32_t IO) { return B.DSC(J, IO); }, [&](int32_t IO, int32_t IA) { return L.IZOT(IO) != L.IZAT(IA); });
    }
    if (!(NAT > 2 * NOT)) {
        pair_listing(
            NAT, " ATLIT atom ", " ATOMS atom ", [&](int32_t IA) { return L.ATNAME(IA); },
            [&](int32_t IA) { return IAS(IA); }, [&](int32_t IO) { return L.OTNAME(IO); },
            [&](int32_t IA) { return B.DSC(J, IAS(IA)); },
            [&](int32_t IA, int32_t IO) { return L.IZAT(IA) != L.IZOT(IO); });
    }
}

// The reference atoms whose model partner has another element, or the line that all agree.
// Gives the number of reference atoms with a partner.
int32_t list_changed_elements(const CompareAtomsRecord& L, FSpan<const int32_t> IAS, int32_t NAT) {
    bool changed = false;
    int32_t matched = 0;
    for (int32_t IA = 1; IA <= NAT; ++IA) {
        const int32_t IO = IAS(IA);
        if (IO <= 0) continue;
        ++matched;
        if (L.IZAT(IA) == L.IZOT(IO)) continue;
        if (!changed) {
            lis6("");
            lis6(" Atom nomination ATLIT - ATOMS changed:");
            lis6("");
            changed = true;
        }
        lis6(std::string(10, ' ') + "nr" + edit_I(IA, 4) + " " + edit_A(L.ATNAME(IA).view(), 6) + edit_I(IO, 3) + " " +
             edit_A(L.OTNAME(IO).view(), 6));
    }
    if (!changed) {
        lis6(" ");
        lis6(" All atom nominations are correct.");
        lis6("");
    }
    return matched;
}

// The figure-of-merit table in lis2, lis6 and lis3, and the test record in lis2.
void write_figures_of_merit(const CompareFigures& f, int32_t IPAT) {
    const std::string figures = " " + edit_F(f.WSUM3, 7, 0) + edit_F(f.WSUM4, 7, 0) + edit_F(f.ZFOMA, 7, 0) +
                                edit_F(f.ZFOMB, 7, 0) + edit_F(f.ZBESTP, 7, 0) + edit_F(f.ZFOM, 7, 0);
    for (const int32_t unit : {unit::kLis2, unit::kLis6, unit::kLis3}) {
        put_line(unit, " ");
        put_line(unit, " Figures Of Merrit from COMPAT:      (IPAT=" + edit_I(IPAT, 2) + ")");
        put_line(unit, "");
        put_line(unit, "  WSUM3  WSUM4  ZFOMA  ZFOMB  ZBEST   CFOM   (%) ");
        put_line(unit, figures);
        put_line(unit, "");
        put_line(unit, "");
    }
    aux("");
    aux(" $TE COMPAT  IPAT=" + edit_I(IPAT, 2) + "   " + edit_F(f.WSUM3, 5, 0) + edit_F(f.WSUM4, 5, 0) +
        edit_F(f.ZFOMA, 5, 0) + edit_F(f.ZFOMB, 5, 0) + edit_F(f.ZBESTP, 5, 0) + "  FOM=" + edit_F(f.ZFOM, 5, 0));
    aux("");
}

}  // namespace

void COMPRI(int32_t JORP, int32_t IPAT) {
    const Blank7Record& B = BLANK7;
    const CompareAtomsRecord& L = COMPARE_ATOMS;
    const int32_t NOT = COMPX.NOT;
    const int32_t NAT = XDATX.NAT;
    const CompareFigures f =
        compare_figures(JORP, B.NSUM, B.ISC, B.DSC, L.IZOT, L.OTXYZ, NOT, NAT, B.ZSUMA, B.ZFAMA, B.ZFAMB);
    const int32_t J = f.JBEST;
    list_chosen_origin(f, B.NSUM(J));

    // The reference-to-model map: of two model atoms on one reference atom the later one stays.
    FArray<int32_t, kCompareAtoms> IAS;
    KERNZI(0, IAS, NAT);
    for (int32_t IO = 1; IO <= NOT; ++IO) {
        const int32_t IA = B.ISC(J, IO);
        if (IA > 0) IAS(IA) = IO;
    }
    list_pairs(B, L, J, IAS, NOT, NAT);
    const int32_t matched = list_changed_elements(L, IAS, NAT);

    WR24();
    write_figures_of_merit(f, IPAT);

    // The one line that tells a solved structure: how many model atoms found a reference atom
    // under the chosen origin, how many reference atoms are some model atom's partner (two
    // reference atoms on one site, as disorder components, share one), and the largest deviation.
    // It goes to both listings and to lis6, always in this form, so that "COMPAT RESULT" finds it.
    const std::string result = " COMPAT RESULT IPAT=" + edit_I(IPAT, 2) + ": paired ATOMS" + edit_I(B.NSUM(J), 3) +
                               " of" + edit_I(NOT, 3) + ", ATLIT" + edit_I(matched, 3) + " of" + edit_I(NAT, 3) +
                               ", dev" + edit_F(f.DBEST, 5, 2);
    listing(result);
    lis6(result);
    // the road keeps the comparison of its final model (not of a set the chain closes) for its verdict
    road_comparison(ReferenceComparison{matched, NAT});
}

}  // namespace tormex

#include "translation/coefficients.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "calculation/coefficient_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/coefficient_store.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

// Origin key by Laue class: 1 up to mmm, 2 tetragonal, 5 rhombohedral axes, 3 trigonal and
// hexagonal on hexagonal axes, 4 cubic.
constexpr FArray<int32_t, 14> IORGX = {1, 1, 1, 2, 2, 5, 5, 3, 3, 3, 3, 3, 4, 4};
// Largest index of the two axes of the hexagonal and tetragonal cells that keep their length.
constexpr int32_t M3DMMM = 100;

std::string cell_fields(FSpan<const float> C) {
    return edit_F(C(1), 8, 3) + edit_F(C(2), 8, 3) + edit_F(C(3), 8, 3) + edit_F(C(4), 7, 2) + edit_F(C(5), 7, 2) +
           edit_F(C(6), 7, 2);
}

std::string three_I3(const Vec3i& v) { return edit_I(v(1), 3) + edit_I(v(2), 3) + edit_I(v(3), 3); }

void list_set_up(const CrysaRecord& cr, const TranslationCell& g) {
    aux("");
    aux(" CELL: " + cell_fields(cr.CELL) + " VOLUME:" + edit_F(cr.VOLUM, 9, 2));
    aux(" CELLN:" + cell_fields(g.CELLN) + " transformed cell");
    aux(" (Origin keys: IORG =" + edit_I(g.IORG, 2) + ")");
    aux(" (Expected maximum transformed indices:  " + three_I3(g.M3D) + " )");
    aux(" ( [ TEMP: M2HKL=" + three_I3(g.M2HKL) + "    TEMP: KM3D=" + three_I3(g.KM3D) + " )");
    aux("");
}

// The counts and sums of one pass over the expanded column.
struct PassCounts {
    int32_t NRIN = 0, NRINP = 0, NACC = 0, TOTREF = 0;
    int32_t ITREFE = 0, ITREFS = 0, NUNOBS = 0;
    float SEOBS = 0.0f, SES2 = 0.0f;
    bool SWHKL = false, SWHKL2 = false;
};

// The reflection line of the extended print: indices, E, the item's epsilon and scattering sums,
// then the amplitude and phase of every copy, seven pairs to a line.
void list_reflection(const Vec3i& h, float E, int32_t NSYMM, const FArray<float, 51>& it) {
    std::string line = edit_I(h(1), 4) + edit_I(h(2), 4) + edit_I(h(3), 4) + edit_F(E, 5, 2) + edit_F(it(1), 3, 0) +
                       edit_F(it(2), 7, 0) + edit_F(it(3), 7, 0) + " ";
    for (int32_t IS = 1; IS <= NSYMM; ++IS) {
        if (IS > 1 && (IS - 1) % 7 == 0) {
            aux(line);
            line = IS == 8 ? edit_X(35) : "";
        }
        line += edit_F(it(2 * IS + 2), 7, 2) + edit_F(it(2 * IS + 3), 6, 1);
    }
    aux(line);
}

// Whether h, k, l are all non-zero and no two of them are equal or opposite (h = -l, k = -l and
// h = -k only: the reflection shown in detail needs three distinct absolute indices).
bool general_index(const Vec3i& h) {
    const int32_t a = h(1), b = h(2), c = h(3);
    return a != 0 && b != 0 && c != 0 && a != c && b != c && a != b && c != -a && b != -c && a != -b;
}

}  // namespace

TranslationCell translation_cell(int32_t ILAUE, int32_t IPOLA, int32_t IUNIQ, FSpan<const float> CELL, float SMAX,
                                 const Vec3i& MHKL) {
    TranslationCell g;
    g.IORG = IORGX(ILAUE);
    if (IPOLA == 8) {
        for (int i = 1; i <= 3; ++i) {
            g.CELLN(i) = 1.4f * CELL(i);
            g.CELLN(i + 3) = 90.0f;
            g.M2HKL(i) = 2 * MHKL(i);
            g.M3D(i) = INT(SMAX * CELL(i) * 6.0f);
        }
        g.CELLN(6) = 120.0f;
        return g;
    }
    for (int i = 1; i <= 3; ++i) {
        g.M3D(i) = (ILAUE == 3 || i == IUNIQ) ? INT(SMAX * CELL(i) * 2.0f) : INT(SMAX * CELL(i) * 2.31f);
        g.M2HKL(i) = MHKL(i);
        g.CELLN(i + 3) = CELL(i + 3);
        g.CELLN(i) = CELL(i) / 2.0f;
    }
    switch (g.IORG) {
        case 1: break;
        case 3:
            g.CELLN(1) = g.CELLN(2) = CELL(1);
            g.M3D(1) = g.M3D(2) = std::min(INT(SMAX * CELL(1) * 4.62f), M3DMMM);
            for (int i = 1; i <= 3; ++i) g.M2HKL(i) = 2 * MHKL(1);
            break;
        default:  // 2, 4 and 5
            g.CELLN(1) = g.CELLN(2) = CELL(1);
            g.M3D(1) = g.M3D(2) = INT(SMAX * CELL(1) * 4.0f);
            g.KM3D(1) = g.KM3D(2) = std::min(g.M3D(1), M3DMMM);
            g.KM3D(3) = MHKL(3);
            g.M2HKL(1) = g.M2HKL(2) = 2 * MHKL(1);
            if (g.IORG == 2) break;
            g.CELLN(3) = CELL(1);
            g.M3D(3) = g.M3D(1);
            g.M2HKL(3) = MHKL(1);
            if (g.IORG == 5) {
                for (int i = 1; i <= 3; ++i) {
                    g.M3D(i) = INT(SMAX * CELL(1) * 4.62f);
                    g.M2HKL(i) = 2 * MHKL(1);
                }
            }
            break;
    }
    return g;
}

int32_t search_dimension(int32_t IPOLA, Vec3i& M3D, Mat33i& INDX) {
    INDX.fill(0);
    if (IPOLA == 0) return 3;
    const int32_t IDIMF = (IPOLA == 3 || IPOLA == 5 || IPOLA == 6) ? 1 : 2;
    if (IPOLA == 2 || IPOLA == 7) {
        // Polar along b: the scan runs over a and c, b taken negative to keep the axes right-handed.
        INDX(1, 1) = 1;
        INDX(2, 3) = 1;
        INDX(3, 2) = -1;
        M3D(2) = 0;
        return IDIMF;
    }
    const int32_t I = (IPOLA == 1 || IPOLA == 5) ? 2 : IPOLA == 3 ? 3 : 1;
    const int32_t J = I % 3 + 1;
    const int32_t K = 6 - I - J;
    INDX(1, I) = 1;
    INDX(2, J) = 1;
    INDX(3, K) = 1;
    M3D(K) = 0;
    if (IDIMF == 1) M3D(J) = 0;
    return IDIMF;
}

ObservedE observed_e(const ObservedScale& s, float F, float SIG, float STL2, float SFTOT2) {
    ObservedE o;
    o.weak = F <= 6.01f * SIG;
    const float FO = o.weak ? F / 4.0f : F;
    o.E = std::exp(s.BOVX * STL2) * s.SCX * FO / std::sqrt(SFTOT2 * s.ALATT);
    if (o.E > 3.0f) o.E = 3.0f;
    return o;
}

float fragment_weight(float STL, float STL2, float SMM, float DAMPX, float SFPAR2, float ALATT) {
    return std::sqrt(std::min(1.0f, STL / SMM)) * std::exp(DAMPX * STL2) / std::sqrt(SFPAR2 * ALATT);
}

void transform_index(Vec3i& d, int32_t IORG, int32_t IPOLA) {
    switch (IORG) {
        case 1:
            for (int j = 1; j <= 3; ++j) d(j) /= 2;
            break;
        case 2:
        case 3: d(3) /= 2; break;
        case 5:
            if (IPOLA == 8) {
                d(1) = d(1) - d(2);
                d(2) = d(2) - d(3);
                d(3) = 0;
            }
            break;
        default: break;
    }
}

PairTerm PairTerms::term(int32_t I, int32_t II) const {
    const PairOperators& o = operators_;
    const ReflectionCopies& r = copies_;
    const float t = o.TT(1, I) * r.SHKL(1, II) + o.TT(2, I) * r.SHKL(2, II) + o.TT(3, I) * r.SHKL(3, II);
    const int32_t IJ = o.MULS(II, I);
    PairTerm p;
    p.phi = r.PHST(II) - 360.0f * t - r.PHST(IJ);
    p.A = C_ * r.EFST(II) * r.EFST(IJ) / r.EPSIL;
    if (p.A < 0.0f) {
        p.A = std::fabs(p.A);
        p.phi = p.phi + 180.0f;
    }
    p.phi = std::fmod(-p.phi, 360.0f);
    for (int j = 1; j <= 3; ++j) p.d(j) = r.ISHKL(j, II) - r.ISHKL(j, IJ);
    transform_index(p.d, o.IORG, o.IPOLA);
    return p;
}

namespace {

// The set-up of a pass: the map cell, origin key, limits and search dimension into COTRA, listed;
// the coefficient file opened, or the scratch file of a polar group. Gives the cell with the
// limits that the store is planned for.
TranslationCell set_up_coefficients(CotraRecord& c, const CrysaRecord& cr, const KimbraUnits& units) {
    Vec3i MHKL;
    for (int i = 1; i <= 3; ++i) MHKL(i) = c.data_limits(i);
    TranslationCell g = translation_cell(cr.ILAUE, cr.IPOLA, cr.IUNIQ, cr.CELL, c.SMAX, MHKL);
    c.IORG = g.IORG;
    for (int i = 1; i <= 6; ++i) c.CELLN(i) = g.CELLN(i);
    c.coefficient_limits.fill(0);
    list_set_up(cr, g);
    Mat33i INDX;
    c.IDIMF = search_dimension(cr.IPOLA, g.M3D, INDX);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) c.INDX(i, j) = INDX(i, j);
    if (c.IDIMF == 3) {
        open_coefficient_file(BinfftLayout::kItemValues);
    } else {
        aux(" POLAR SPACE GROUP - NO 3-D SEARCH");
        int32_t KINQ = 0;
        FILINQ(units.scra15, "SCRA15", Form::Unformatted, Access::Scratch, KINQ);
    }
    return g;
}

// The equivalent indices of one reflection: SHKL the real ones, ISHKL the integer ones (with the
// Friedel mates of a centrosymmetric group behind them, filled in by fragment_copies), EPSIL its
// epsilon.
struct Equivalents {
    FArray<float, 3, 24> SHKL;
    FArray<int32_t, 3, 48> ISHKL;
    FArray<int32_t, 24> IDHKL;
    float EPSIL = 0.0f;
};

// The weighted fragment amplitude and phase of every copy of the reflection (COTRA's EFST and
// PHST) from its item, weight w; a copy that repeats an earlier one takes its amplitude. In a
// centrosymmetric group the inverted copies follow. Gives the mean E_s^2 over the NSREF distinct
// copies.
float fragment_copies(CotraRecord& c, const CrysaRecord& cr, const FArray<float, 51>& item, float w, int32_t NSREF,
                      Equivalents& q) {
    const int32_t NSYMM = cr.NSYMM, NSYMC = cr.NSYMC;
    float SUMES = 0.0f;
    for (int32_t IS = 1; IS <= NSYMM; ++IS) {
        const float Fp = item(2 * IS + 2);
        c.PHST(IS) = item(2 * IS + 3);
        if (c.PHST(IS) < 0.0f) c.PHST(IS) += 360.0f;
        if (Fp >= 0.0f) {
            c.EFST(IS) = w * Fp;
            SUMES += c.EFST(IS) * c.EFST(IS);
        } else {
            const int32_t K = NINT(-Fp);
            if (K < 1 || K >= IS) KERNER(-2, "COTRA1");
            c.EFST(IS) = c.EFST(K);
        }
    }
    if (cr.ICENT != 1) {
        for (int32_t IS = NSYMM + 1; IS <= NSYMC; ++IS) {
            for (int j = 1; j <= 3; ++j) q.ISHKL(j, IS) = -q.ISHKL(j, IS - NSYMM);
            c.EFST(IS) = c.EFST(IS - NSYMM);
            c.PHST(IS) = 360.0f - c.PHST(IS - NSYMM);
        }
    }
    return SUMES / static_cast<float>(NSREF);
}

// The terms of every pair of copies of one reflection of coefficient C into the store; with
// `shown` each term's indices go to the auxiliary listing.
void route_pair_terms(const CotraRecord& c, const CrysaRecord& cr, CoefficientStore& store, float C,
                      const Equivalents& q, bool shown) {
    const int32_t NSYMM = cr.NSYMM, NSYMC = cr.NSYMC;
    const auto& ISHKL = q.ISHKL;
    const PairTerms terms(PairOperators{c.TT, c.MULS, c.IORG, cr.IPOLA}, ReflectionCopies{q.SHKL, ISHKL, c.EFST, c.PHST, q.EPSIL},
                          C);
    for (int32_t I = 2; I <= NSYMC; ++I) {
        for (int32_t II = 1; II <= NSYMM; ++II) {
            PairTerm term = terms.term(I, II);
            Vec3i& d = term.d;
            float& phi = term.phi;
            int32_t IADD = 0;
            if (!store.prepare(d, phi, IADD)) continue;
            if (shown) {
                const auto group = [](int32_t a, int32_t b, int32_t e) {
                    return edit_I(a, 3) + edit_I(b, 3) + edit_I(e, 3) + "  ";
                };
                const int32_t IJ = c.MULS(II, I);
                aux(" HKL for: I,II,IJ,M; IADD: " + group(ISHKL(1, I), ISHKL(2, I), ISHKL(3, I)) +
                    group(ISHKL(1, II), ISHKL(2, II), ISHKL(3, II)) +
                    group(ISHKL(1, IJ), ISHKL(2, IJ), ISHKL(3, IJ)) + group(d(1), d(2), d(3)) + edit_I(IADD, 6));
            }
            store.route(d, term.A, phi, IADD);
        }
    }
}

// The coefficients of one pass as a computation of its inputs: COTRA's control members and
// operators (EFST and PHST its work per reflection), the crystal data, the scattering fraction PSQ
// of the fragment's copies, the store the terms go to and the extended print. take() takes the
// items of the fragment's expanded column in order; counts() holds what the closing lists.
class CoefficientPass {
public:
    CoefficientPass(CotraRecord& c, const CrysaRecord& cr, float PSQ, CoefficientStore& store, bool SWPRI)
        : c_(c), cr_(cr), store_(store), PSQ_(PSQ), SWPRI_(SWPRI), NSTORED_(stored_reflection_count()) {
        n_.SWHKL2 = !SWPRI;
    }
    // One item (the fragment's structure factors of reflection counts().NRINP + 1 of the store):
    // counted, and when its reflection is accepted its terms routed into the store.
    void take(const FArray<float, 51>& item);
    [[nodiscard]] const PassCounts& counts() const { return n_; }

private:
    CotraRecord& c_;
    const CrysaRecord& cr_;
    CoefficientStore& store_;
    const float PSQ_;
    const bool SWPRI_;
    const int32_t NSTORED_;
    PassCounts n_;
    Equivalents q_;
};

void CoefficientPass::take(const FArray<float, 51>& item) {
    CotraRecord& c = c_;
    const CrysaRecord& cr = cr_;
    CoefficientStore& store = store_;
    PassCounts& n = n_;
    Equivalents& q = q_;
    const float PSQ = PSQ_;
    const bool SWPRI = SWPRI_;
    const int32_t NSTORED = NSTORED_;
    const int32_t NSYMM = cr.NSYMM, NSYMC = cr.NSYMC;
    const float EPSIL2 = item(1);
    const int32_t IEPSIL2 = NINT(EPSIL2);
    // An epsilon that is neither a count of equivalents nor the mark of a reflection left
    // out cannot come from the fragment's structure factors.
    if (IEPSIL2 == 0 || IEPSIL2 > NSYMM) KERNER(-2, "COTRA1");
    const int32_t NSREF = NSYMM / IEPSIL2;
    n.NRIN += NSREF;
    ++n.NRINP;
    if (EPSIL2 < 0.0f) {
        ++n.ITREFS;
        return;
    }
    if (n.NRINP > NSTORED) KERNER(-2, "COTRA1");
    const StoredReflection r = stored_reflection(n.NRINP);
    if (r.FOBS < 0.0f) KERNER(-2, "COTRA1");
    if (r.STL > c.SMAX) return;
    const float SFTOT2 = item(2), SFPAR2 = item(3);
    const ObservedE o = observed_e(ObservedScale{cr.ALATT, c.BOVX, c.SCX}, r.FOBS, r.SIG, r.STL2, SFTOT2);
    const float E = o.E;
    if (o.weak) ++n.NUNOBS;
    if (E < c.EMIN) {
        ++n.ITREFE;
        return;
    }
    n.NACC += NSREF;
    // SFPAR2 sums the scattering of every copy of the fragment in the cell; each copy's
    // amplitude is normalised by its own share, so that its mean square is 1, as the
    // expected <Es**2> of the closing statistics has it. With the sum over all copies the mean
    // would be 1/NSYMC, the expected share PSQ <Es**2> would take off only one copy's
    // intensity, and every coefficient would keep PSQ (1 - 1/NSYMC) on average: a constant
    // that adds the fragment's overlap with its own images to the map, whose highest peaks
    // then lie where the fragment collides with them.
    const float w = fragment_weight(r.STL, r.STL2, c.SMM, c.DAMPX, SFPAR2 / static_cast<float>(NSYMC), cr.ALATT);
    for (int j = 1; j <= 3; ++j) q.SHKL(j, 1) = r.HKL(j);
    HKLEX1(q.SHKL.col(1), q.SHKL);
    int32_t IEPS = 0, IEPS2 = 0;
    HKLEX2(q.SHKL, q.IDHKL, IEPS, IEPS2);
    q.EPSIL = static_cast<float>(IEPS);
    KERF2I(q.SHKL.flat(), q.ISHKL.flat(), 3 * NSYMM);
    Vec3i h1;
    for (int j = 1; j <= 3; ++j) h1(j) = q.ISHKL(j, 1);
    if (!n.SWHKL2) {
        if (n.SWHKL) {
            n.SWHKL2 = true;
            n.SWHKL = false;
        } else if (general_index(h1)) {
            n.SWHKL = true;
        }
    }
    if (SWPRI && (n.SWHKL || n.NRINP <= 21)) list_reflection(h1, E, NSYMM, item);

    const float SUMES = fragment_copies(c, cr, item, w, NSREF, q);
    ++n.TOTREF;
    n.SES2 += SUMES;
    const float EF2 = E * E;
    n.SEOBS += EF2;
    const float C = EF2 - PSQ * SUMES - c.BBB;
    route_pair_terms(c, cr, store, C, q, n.SWHKL);
}

// The end of the pass: its counts, the coefficients written, the scratch file gone.
void close_pass(const CotraRecord& c, CoefficientStore& store, const PassCounts& n, bool SWPRI) {
    store.report_terms_outside();
    if (n.ITREFE > 0) listing(" Nr of refl. bypassed (E < EMIN) " + edit_I(n.ITREFE, 6));
    if (n.ITREFS > 0) listing(" Nr of refl. bypassed (S > SMAX) " + edit_I(n.ITREFS, 6));
    store.report_scratch_terms();
    aux(" Nr. of weak reflections  : " + edit_I(n.NUNOBS, 10));
    aux(" Max. transformed hkl: " + three_I3(Vec3i{c.coefficient_limits(1), c.coefficient_limits(2), c.coefficient_limits(3)}));
    store.report_passes();
    store.write_coefficients();
    if (SWPRI) {
        aux(" Nr of reflections input:" + edit_I(n.NRIN, 9));
        aux(" Nr of reflections accepted:" + edit_I(n.NACC, 6) + " with" + edit_I(n.TOTREF, 6) + " independent.");
        aux(" Nr of terms that contributed to the Fourier map:" + edit_I(store.NFOUR(), 8));
        aux(" Maximum indices for Fourier synthesis: " + three_I3(Vec3i{c.coefficient_limits(1), c.coefficient_limits(2), c.coefficient_limits(3)}));
    }
    store.delete_scratch();
}

// The closing statistics: the observed means beside those the normalisation expects. Gives the
// reflections accepted.
int32_t closing_statistics(const CotraRecord& c, const PassScale& scale, const PassCounts& n) {
    if (n.TOTREF == 0) {
        listing("");
        listing(" no reflection accepted");
        listing("");
        return 0;
    }
    const float SEOBS = n.SEOBS / static_cast<float>(n.TOTREF);
    const float SES2 = n.SES2 / static_cast<float>(n.TOTREF);
    const float PPES = (1.0f - scale.P1SQ) + scale.P1SQ * c.EO2AV;
    const float EOOR = c.EO2AV - scale.PSQ * PPES - c.BBB;
    const float ENUL = SEOBS - scale.PSQ * SES2 - c.BBB;
    const auto pair = [](float a, float b) { return edit_F(a, 10, 4) + edit_X(5) + edit_F(b, 10, 4); };
    aux("");
    aux(" Average of        theory       observed");
    aux(" EOBS**2       " + pair(c.EO2AV, SEOBS));
    aux(" ES**2         " + pair(PPES, SES2));
    aux(" EO2-IMV-OR    " + pair(EOOR, ENUL));
    aux("");
    aux("");
    return n.TOTREF;
}

}  // namespace

int32_t COTRA1(const KimbraSettings& settings, const CrysaRecord& cr, const PassScale& scale,
               const ExpandedColumn& expanded_column, CotraRecord& COTRA) {
    CotraRecord& c = COTRA;
    const bool SWPRI = settings.extended_print;

    TranslationCell g = set_up_coefficients(c, cr, settings.units);
    CoefficientStore store(c, settings.units);
    store.plan(g.M3D, c.IDIMF, cr.ILAUE);

    if (SWPRI) aux(std::string("0  h   k   l   Eobs  eps   SF2   SF2P") + "   Fp   phase   Fp   phase   .....");

    // One pass over the fragment's structure factors, item n with reflection n of the store.
    CoefficientPass pass(c, cr, scale.PSQ, store, SWPRI);
    FArray<float, 51> item;
    while (expanded_column.item(pass.counts().NRINP + 1, item)) pass.take(item);

    close_pass(c, store, pass.counts(), SWPRI);
    return closing_statistics(c, scale, pass.counts());
}

}  // namespace tormex

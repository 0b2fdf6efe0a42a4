// The fragment's structure factors expanded to P1: the items of the expanded column for a
// two-fold axis along b (distinct copies, a reflection on the axis, a Friedel repeat, the smallest phase), reflections
// outside the limits, the P1 R2 line, the stop for a vanishing expected intensity, and the
// amplitudes and phases of every copy against a direct sum in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "calculation/structure_factor.hpp"
#include "front_run_support.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/fragment_input.hpp"
#include "translation/model_factors.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::model_factors_test {
namespace {

using namespace test::translation;
using Items = std::vector<std::vector<float>>;

// Miller indices as plain signed integers. The cases depend on the signs, since (1,0,2) and
// (-1,0,-2) are Friedel mates.
struct Hkl {
    int h, k, l;
};

// The store: one entry per reflection, F from `fobs` (1.0 when not given).
void fill_store(const std::vector<Hkl>& hkl, const std::vector<float>& fobs = {}) {
    // The store is rebuilt from empty, so a second call within one run replaces the reflections
    // instead of adding to them; p1_r2_line relies on that. Entries are numbered from 1, while the
    // vectors here count from 0. A short `fobs` is filled up with 1.0.
    clear_reflection_store();
    for (std::size_t n = 0; n < hkl.size(); ++n) {
        const float f = n < fobs.size() ? fobs[n] : 1.0f;
        put_stored_reflection(static_cast<int32_t>(n + 1), packed_code(hkl[n].h, hkl[n].k, hkl[n].l), f, 0.1f);
    }
    close_reflection_store(static_cast<int32_t>(hkl.size()));
    // The count is kept in two places, in the store and in XDATX; both have to agree with the
    // entries just put.
    XDATX.NREFL = static_cast<int32_t>(hkl.size());
}

// Every item of the run's expanded column, as the readers take them: 2 NSYMM + 3 values each.
Items read_items() {
    // An item is EPSIL2 or the outside mark at [0], then from [3] on one pair of amplitude and
    // phase per symmetry copy. With NSYMM = 2 that gives 7 values: copy 1 at [3] and [4], copy 2
    // at [5] and [6].
    Items items;
    const ExpandedColumn& expanded_column = kimbra_run().expanded_column;
    const int32_t NIT = 2 * CRYSA.NSYMM + 3;
    EXPECT_EQ(expanded_column.NIT(), NIT);
    // 51 values are room for 24 operations (2 x 24 + 3). Only the first NIT are copied out, and
    // the loop ends at the first number for which no item is returned.
    FArray<float, 51> item;
    for (int32_t n = 1; expanded_column.item(n, item); ++n) items.emplace_back(item.data(), item.data() + NIT);
    return items;
}

// The monoclinic cell with the two-fold axis along b, no centre.
FrontSetup two_fold_b() {
    // The axis along b turns (h,k,l) into (-h,k,-l). So (0,k,0) maps onto itself, (h,0,l) onto its
    // Friedel mate, and a reflection with k and one of h, l non-zero gives a second, distinct one.
    FrontSetup s;
    s.spgr = "P 2";
    s.cell = "10.1 11.2 12.3 90 101.5 90";
    s.z = "2";
    return s;
}

// Two unlike atoms in general positions, so that the phases are not tied to 0 or 180 degrees by
// the arrangement.
const std::string kTwoAtoms = orient_header(1, 1) +
                              "ATOM   C1      0.10000  0.20000  0.30000\n"
                              "ATOM   O2      0.25000 -0.10000  0.50000\nEND\n";
// An atom at the origin contributes phase 0 to every reflection and every rotated copy, which
// makes the copies' amplitudes equal and the phases exactly known.
const std::string kAtomAtOrigin = orient_header(1, 1) + "ATOM   C1      0.00000  0.00000  0.00000\nEND\n";

// Each case runs one reflection through the whole pass and checks both the expansion function and
// the stored item. EPSIL counts the operations that return the reflection itself; EPSIL2 also
// counts those that return its Friedel mate. For (1,0,2) this gives 1 and 2, for (0,2,0) it gives
// 2 and 2.
TEST(ModelFactors, CopiesUnderATwoFoldAxisAlongB) {
    struct Case {
        const char* what;
        std::string atoms;
        Hkl hkl;
        int32_t IDHKL2, EPSIL, EPSIL2;
        float second_amplitude;  // -1 for a repeat of copy 1; 0 for a distinct copy (checked >= 0)
        float second_phase;      // for a repeat: the sign that the copy's phase carries (+1, -1),
                                 // or the exact value when copy 1's phase is 0
        bool exact_phase;
    };
    // In a repeat the phase slot carries the kind of repeat by its sign: plus for the same
    // reflection, minus for the Friedel mate. A phase of 0 cannot carry a sign, so 0.0001 with the
    // proper sign stands in for it; the last two cases pin this down.
    const Case cases[] = {
        {"general reflection", kTwoAtoms, {1, 2, 3}, 0, 1, 1, 0.0f, 0.0f, false},
        {"on the axis: the same reflection", kTwoAtoms, {0, 2, 0}, 1, 2, 2, -1.0f, 1.0f, false},
        {"in the mirror plane: the Friedel mate", kTwoAtoms, {1, 0, 2}, -1, 1, 2, -1.0f, -1.0f, false},
        {"phase 0 on the axis", kAtomAtOrigin, {0, 2, 0}, 1, 2, 2, -1.0f, 0.0001f, true},
        {"phase 0 of a Friedel mate", kAtomAtOrigin, {1, 0, 2}, -1, 1, 2, -1.0f, -0.0001f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        // 99 is none of the expected values -1, 0 and 1, so a body that ended early cannot pass
        // for a result.
        int32_t idhkl2 = 99;
        float epsil = 0.0f, epsil2 = 0.0f;
        const FrontRun r = run_front(two_fold_b(), [&] {
            // The order matters: the atom file has to exist before FCALIN takes in the fragment,
            // and both fragment and store have to be filled before FCALCX expands the reflections.
            test::write_file("atoms", c.atoms);
            entry_FCALIN(kimbra_run(), 1, 0);
            fill_store({c.hkl});
            entry_FCALCX(kimbra_run());
            // the expansion of the reflection, as the pass made its item
            const FragmentAtoms& atoms = kimbra_run().atoms;
            // The item holds EPSIL2 but neither IDHKL nor EPSIL as such, so the expansion is
            // repeated here for the same reflection and atoms to get at them.
            const ExpandedFactor f = expanded_factor(stored_reflection(1), atoms.ATXYZ, atoms.ITAT, atoms.NAT);
            idhkl2 = f.IDHKL(2);
            epsil = f.EPSIL;
            epsil2 = f.EPSIL2;
            items = read_items();
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(CRYSA.NSYMM, 2);
        EXPECT_EQ(idhkl2, c.IDHKL2);
        EXPECT_EQ(epsil, static_cast<float>(c.EPSIL));
        EXPECT_EQ(epsil2, static_cast<float>(c.EPSIL2));
        ASSERT_EQ(items.size(), 1u);
        const std::vector<float>& it = items[0];
        ASSERT_EQ(it.size(), 7u);
        EXPECT_EQ(it[0], static_cast<float>(c.EPSIL2));
        const float phi1 = it[4];
        // Copy 1 is the reference for all repeats: it has a true amplitude and a phase reduced to
        // 0 up to but not including 360.
        EXPECT_GT(it[3], 0.0f);
        EXPECT_GE(phi1, 0.0f);
        EXPECT_LT(phi1, 360.0f);
        if (c.second_amplitude < 0.0f) {
            // The amplitude -1 marks a repeat, which a reader must test before using the pair. The
            // phase beside it is then copy 1's with the sign of the repeat, so for a Friedel mate
            // a phase of 130 is stored as -130.
            EXPECT_EQ(it[5], -1.0f);
            if (c.exact_phase) {
                EXPECT_EQ(phi1, 0.0f);
                EXPECT_EQ(it[6], c.second_phase);
            } else {
                EXPECT_EQ(it[6], c.second_phase * phi1);
            }
        } else {
            EXPECT_GE(it[5], 0.0f);
            EXPECT_GE(it[6], 0.0f);
        }
    }
}

// A rejected reflection still gets an item, with kOutsideLimits at [0], so that item n stays
// matched to stored reflection n.
TEST(ModelFactors, ReflectionsOutsideTheLimitsKeepTheirPlace) {
    struct Case {
        const char* what;
        float hklmax[3];
        std::vector<Hkl> hkl;
        std::vector<bool> outside;
    };
    // An index is outside only when it is greater than its limit: -6 passes against 4, and l = 2
    // passes against 2, while l = 3 does not. In the last case h = 15 is within the limit of 16,
    // so it is the resolution that shuts (15,0,0) out.
    const Case cases[] = {
        {"all inside, negative indices compared with their sign",
         {4, 13, 14}, {{1, 2, 3}, {-6, 1, 1}, {2, -9, 1}}, {false, false, false}},
        {"h and l beyond their limits", {4, 13, 2}, {{1, 2, 3}, {5, 1, 1}, {1, 1, 2}}, {true, true, false}},
        {"beyond the resolution of the data", {16, 13, 14}, {{15, 0, 0}, {1, 1, 1}}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Items items;
        FrontSetup s = two_fold_b();
        for (int i = 0; i < 3; ++i) s.hklmax[i] = c.hklmax[i];
        const FrontRun r = run_front(s, [&] {
            test::write_file("atoms", kTwoAtoms);
            entry_FCALIN(kimbra_run(), 1, 0);
            fill_store(c.hkl);
            entry_FCALCX(kimbra_run());
            items = read_items();
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        ASSERT_EQ(items.size(), c.hkl.size());
        int accepted = 0;
        for (std::size_t n = 0; n < items.size(); ++n) {
            EXPECT_EQ(items[n][0] == kOutsideLimits, c.outside[n]) << n;
            if (!c.outside[n]) {
                ++accepted;
                // An accepted item starts with EPSIL2, which is at least 1 because the identity
                // always returns the reflection itself.
                EXPECT_GE(items[n][0], 1.0f);
            }
        }
        const bool all = accepted == static_cast<int>(c.hkl.size());
        // The note with the number accepted is printed only when something was rejected.
        EXPECT_EQ(holds(r.lis1, " Note:"), !all) << joined(r.lis1);
        if (!all) {
            EXPECT_TRUE(has(r.lis1, " Note:     " + std::to_string(accepted) + " input reflections accepted"));
        }
    }
}

// F of each reflection set to m times the copies' common amplitude of a one-atom fragment at the
// origin, so every distinct copy's E^2 is 1/m^2 of the observed one.
std::string p1_r2_line(const std::vector<Hkl>& hkl, float m, std::string* expansion = nullptr) {
    std::string line;
    const FrontRun r = run_front(two_fold_b(), [&] {
        test::write_file("atoms", kAtomAtOrigin);
        entry_FCALIN(kimbra_run(), 1, 0);
        // The first filling, with F = 1, serves only to get each reflection's STL from the store;
        // the second puts in the amplitudes worked out from it.
        fill_store(hkl);
        std::vector<float> f;
        for (int32_t n = 1; n <= stored_reflection_count(); ++n) {
            const StoredReflection s = stored_reflection(n);
            // The form factor and temperature term come from the same tables and grid point that
            // direct_copy uses. Dividing by XDATX.SCALE gives the unscaled F to be stored, so that
            // the scaled one is m times the calculated amplitude.
            const float fp = interpolated_form_factor(ATOMX.ITAT(1), s.STL) *
                             FCALX.EXPBP(nearest_grid_point(s.STL)) * CRYSA.ALATT;
            f.push_back(m * fp / XDATX.SCALE);
        }
        fill_store(hkl, f);
        entry_FCALCX(kimbra_run());
    });
    EXPECT_EQ(r.status, 0) << joined(r.console);
    for (const std::string& l : r.lis1) {
        if (l.find(" R2 for the model in SpGr P1:") == 0) line = rtrim(l);
        if (expansion != nullptr && l.find(" Number of reflections after expansion:") == 0) *expansion = rtrim(l);
    }
    EXPECT_FALSE(holds(r.lis1, "NaN")) << joined(r.lis1);
    return line;
}

TEST(ModelFactors, P1R2OfTheCopies) {
    // One general reflection, one on the axis, one in the mirror plane and another general one, so
    // both kinds of repeat enter the count of the expansion and the R2.
    const std::vector<Hkl> hkl = {{1, 2, 3}, {0, 2, 0}, {1, 0, 2}, {-2, 3, 1}};
    std::string expansion;
    const std::string same = p1_r2_line(hkl, 1.0f, &expansion);
    // 2 + 1 + 1 + 2 distinct reflections after the expansion
    EXPECT_EQ(expansion, " Number of reflections after expansion:           6");
    EXPECT_EQ(same.substr(0, 34), " R2 for the model in SpGr P1: 0.00");
    // (4 - 1)^2 / 4^2 = 0.5625 for every copy
    const std::string doubled = p1_r2_line(hkl, 2.0f);
    EXPECT_EQ(doubled.substr(0, 34), " R2 for the model in SpGr P1: 0.56");
    EXPECT_NE(doubled.find("   ( expected:"), std::string::npos) << doubled;
    EXPECT_EQ(doubled.substr(doubled.size() - 2), " )");
    // no reflection inside the limits, and observed amplitudes of 0
    EXPECT_EQ(p1_r2_line({}, 1.0f), " R2 for the model in SpGr P1: no reflection accepted");
    // R2 is divided by a sum of squared observed intensities. With m = 0, or with no reflections,
    // that sum is 0, and a message has to take the place of the quotient; p1_r2_line also checks
    // that no NaN is printed.
    EXPECT_EQ(p1_r2_line(hkl, 0.0f), " R2 for the model in SpGr P1: no observed intensity");
}

TEST(ModelFactors, AnAtomOutsideTheCellContentsScattersNothing) {
    // The items of the fragment with S9 must equal those without it bit for bit, as the vectors
    // are compared exactly. S9 stands between the other two atoms, so skipping it must not disturb
    // the atom that follows.
    const std::vector<Hkl> hkl = {{1, 2, 3}, {0, 2, 0}, {-2, 3, 1}, {3, 1, 4}};
    auto items_of = [&](const std::string& atoms, Lines* lis1) {
        Items items;
        const FrontRun r = run_front(two_fold_b(), [&] {
            test::write_file("atoms", atoms);
            entry_FCALIN(kimbra_run(), 1, 0);
            fill_store(hkl);
            entry_FCALCX(kimbra_run());
            items = read_items();
        });
        EXPECT_EQ(r.status, 0) << joined(r.console);
        if (lis1 != nullptr) *lis1 = r.lis1;
        return items;
    };
    Lines lis1;
    const Items with_sulphur = items_of(orient_header(1, 1) +
                                            "ATOM   C1      0.10000  0.20000  0.30000\n"
                                            "ATOM   S9      0.40000  0.10000  0.20000\n"
                                            "ATOM   O2      0.25000 -0.10000  0.50000\nEND\n",
                                        &lis1);
    EXPECT_EQ(with_sulphur, items_of(kTwoAtoms, nullptr));
    EXPECT_TRUE(holds(lis1, " FCALCI warning:    1 atom(s) of elements not in the cell contents")) << joined(lis1);
}

TEST(ModelFactors, AVanishingExpectedIntensityStopsTheRun) {
    FrontSetup s = two_fold_b();
    // With so large a bov the calculated amplitude at (4,4,4) dies away. The expected intensity
    // would be a divisor of 0, so the run has to stop with status 2 and list the quantities
    // concerned.
    s.bov = 400.0f;
    const FrontRun r = run_front(s, [&] {
        test::write_file("atoms", kTwoAtoms);
        entry_FCALIN(kimbra_run(), 1, 0);
        fill_store({{4, 4, 4}});
        entry_FCALCX(kimbra_run());
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(holds(r.lis1, " G2, SF2, iss, NREFL")) << joined(r.lis1);
}

// |F| and phase of copy J from a direct double-precision sum over the fragment rotated by R_J,
// with the structure-factor tables' form factor, temperature term and lattice count.
std::complex<double> direct_copy(const Hkl& h, int32_t J, float stl) {
    // The sum runs over h . (R_J x) without the translation TSYMM: the copies are the fragment
    // rotated about the origin, and their phases are compared as such.
    std::complex<double> sum = 0.0;
    const ConstAtomSites sites(ATOMX.ATXYZ);
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        // Atoms without a scattering type are left out, as the expansion does with elements
        // missing from the cell contents.
        if (ATOMX.ITAT(i) < 1) continue;
        const double x[3] = {sites.x(i), sites.y(i), sites.z(i)};
        double phase = 0.0;
        const int hv[3] = {h.h, h.k, h.l};
        for (int r = 1; r <= 3; ++r) {
            double xr = 0.0;
            for (int c = 1; c <= 3; ++c) xr += CRYSA.IRSYMM(r, c, J) * x[c - 1];
            phase += hv[r - 1] * xr;
        }
        const double f = interpolated_form_factor(ATOMX.ITAT(i), stl);
        sum += f * std::polar(1.0, 2.0 * M_PI * phase);
    }
    // The lattice translations are not summed but enter as the factor NLATT. This holds only for
    // reflections that the centring allows, where each translation adds a whole number of turns.
    return sum * static_cast<double>(FCALX.EXPBP(nearest_grid_point(stl))) * static_cast<double>(CRYSA.NLATT);
}

TEST(ModelFactors, CopiesAgainstADirectSum) {
    struct Case {
        const char* spgr;
        const char* cell;
        bool centred_c;
    };
    const Case cases[] = {
        {"C 2", "14.1 8.2 10.3 90 97.5 90", true},
        {"P 41 21 2", "9.5 9.5 14.3 90 90 90", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spgr);
        FrontSetup s;
        s.spgr = c.spgr;
        s.cell = c.cell;
        s.formula = "C 6 H 12 O 6 N 2";
        s.z = "8";
        s.bov = 2.5f;
        s.stlmax = 0.55f;
        for (float& m : s.hklmax) m = 20.0f;
        std::string atoms = orient_header(1, 1);
        // The fixed seed is set anew for each space group, so a failure can be repeated with the
        // same atoms and reflections.
        std::mt19937 gen(20261217);
        std::uniform_real_distribution<float> unit(-0.5f, 1.0f);
        const char* names[] = {"C1", "C2", "O3", "N4", "C5", "O6", "C7", "N8"};
        for (const char* n : names) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "ATOM   %-6s %9.5f%9.5f%9.5f\n", n, unit(gen), unit(gen), unit(gen));
            atoms += buf;
        }
        atoms += "END\n";
        int compared = 0, phases = 0;
        double worst = 0.0;
        const FrontRun r = run_front(s, [&] {
            test::write_file("atoms", atoms);
            entry_FCALIN(kimbra_run(), 1, 0);
            std::vector<Hkl> hkl;
            std::uniform_int_distribution<int> index(-9, 9);
            while (hkl.size() < 50) {
                const Hkl h = {index(gen), index(gen), index(gen)};
                // (0,0,0) is no reflection, and with C centring an odd h + k is extinct: the
                // translation (1/2, 1/2, 0) adds half a turn and the two halves cancel, against
                // the plain factor NLATT in direct_copy.
                if ((h.h == 0 && h.k == 0 && h.l == 0) || (c.centred_c && (h.h + h.k) % 2 != 0)) continue;
                const Vec3f v = {static_cast<float>(h.h), static_cast<float>(h.k), static_cast<float>(h.l)};
                float stl = 0.0f, stl2 = 0.0f;
                // HKLSTL is handed only the indices, so the cell has to be set up already; the
                // selection is therefore made inside the run.
                HKLSTL(v, stl, stl2);
                if (stl > s.stlmax) continue;
                hkl.push_back(h);
            }
            fill_store(hkl);
            float bound = 0.0f;
            for (int32_t n = 1; n <= stored_reflection_count(); ++n) {
                const StoredReflection st = stored_reflection(n);
                const ExpandedFactor f = expanded_factor(st, ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
                // The bound is the amplitude with all atoms in phase, the largest the reflection
                // can reach. It is set to 0 again for each reflection.
                bound = 0.0f;
                for (int32_t i = 1; i <= XDATX.NAT; ++i)
                    bound += interpolated_form_factor(ATOMX.ITAT(i), st.STL);
                bound *= FCALX.EXPBP(nearest_grid_point(st.STL)) * CRYSA.ALATT;
                for (int32_t j = 1; j <= CRYSA.NSYMM; ++j) {
                    // A negative amplitude marks a repeat of copy 1, which has no amplitude of its
                    // own to compare.
                    if (f.FPEXP(1, j) < 0.0f) continue;
                    const std::complex<double> ref = direct_copy(hkl[n - 1], j, st.STL);
                    const double fref = std::abs(ref);
                    // Relative to the amplitude, but never below a quarter of the largest possible
                    // one: the table's phase steps move a weak sum by a fixed absolute amount.
                    const double scale = std::max(fref, 0.25 * bound);
                    const double dev = std::fabs(f.FPEXP(1, j) - fref) / scale;
                    worst = std::max(worst, dev);
                    EXPECT_LE(dev, 2e-3) << hkl[n - 1].h << " " << hkl[n - 1].k << " " << hkl[n - 1].l << " copy " << j;
                    ++compared;
                    // The phase of a weak sum is poorly determined, as a small absolute error
                    // turns it far, so phases are compared only above a quarter of the bound.
                    if (fref > 0.25 * bound) {
                        double dphi = f.FPEXP(2, j) - std::arg(ref) * 180.0 / M_PI;
                        // The expansion gives 0 to 360 degrees and std::arg -180 to 180. The
                        // remainder folds the difference to at most 180 either way: 359.95 against
                        // -0.05 differs by 360, which becomes 0.
                        dphi = std::remainder(dphi, 360.0);
                        EXPECT_LE(std::fabs(dphi), 0.2) << hkl[n - 1].h << " " << hkl[n - 1].k << " " << hkl[n - 1].l;
                        ++phases;
                    }
                }
            }
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        // C 2 has two copies per reflection, 100 in all; up to ten may drop out as repeats. The
        // floor shows that the loops did compare something.
        EXPECT_GE(compared, 50 * 2 - 10);
        EXPECT_GT(phases, 10);
        EXPECT_GT(worst, 0.0);  // the sine table's rounding shows: the comparison is not vacuous
    }
}

}  // namespace
}  // namespace tormex::model_factors_test

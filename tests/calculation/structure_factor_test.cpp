// Structure factors of one reflection, per symmetry equivalent and with atom parts; the refresh
// of the model's tables.
#include <gtest/gtest.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "test_support.hpp"

namespace tormex::structure_factor_test {
namespace {

// One atom type (carbon-like, f = 6 at every step unless given), tables filled to point 500.
void set_tables(std::vector<std::string> ops, int icent, float f = 6.0f, float fpp = 0.0f) {
    test::set_group(ops, icent, 1);
    ++crystal_loader_state.NPRI;  // a new group: copies made from the old one are stale
    CRYSA.NTYPE = 1;
    CRYSA.IZTYPE(1) = 6;
    CRYSA.CELALL(1) = 4.0f * CRYSA.AMULT;
    FCALCA.CELPAR(1) = 1.0f;
    FCALX.SFAC(11, 1) = fpp;
    for (int is = 1; is <= 500; ++is) {
        FCALX.FF(is, 1) = f;
        FCALX.EXPBP(is) = 1.0f;
        FCALX.EXPBR(is) = 1.0f;
        FCALX.SUMF2(is) = CRYSA.CELALL(1) * f * f;
        FCALX.SUMF2P(is) = f * f;
    }
    SICOT(FCALX.SICO, 12500);
    set_translation_flags();
}

// Each atom's values in file order (x y z occupancy B [B22 B33 B23 B13 B12]); five make it isotropic.
void set_atoms(const std::vector<std::vector<float>>& atoms) {
    XDATX.NAT = static_cast<int32_t>(atoms.size());
    const AtomSites sites(ATOMX.ATXYZ);
    for (int i = 1; i <= XDATX.NAT; ++i) {
        const auto& a = atoms[static_cast<std::size_t>(i - 1)];
        const FSpan<float> params = sites.params(i);
        for (int p = 1; p <= kAtomParams; ++p) params(p) = 0.0f;
        for (std::size_t p = 0; p < a.size(); ++p) params(static_cast<int>(p) + 1) = a[p];
        if (a.size() < 6) sites.set_isotropic(i);
        ATOMX.ITAT(i) = 1;
        ATOMX.IZAT(i) = 6;
    }
}

void set_reflection(float h, float k, float l, float stl) {
    FCALCA.HKLX(1, 1) = h;
    FCALCA.HKLX(2, 1) = k;
    FCALCA.HKLX(3, 1) = l;
    FCALCA.STL = stl;
    FCALCA.STL2 = stl * stl;
}

// Direct sum with trigonometric functions, in double.
std::complex<double> direct(float h, float k, float l, double stl2) {
    std::complex<double> f = 0.0;
    const ConstAtomSites sites(ATOMX.ATXYZ);
    for (int i = 1; i <= XDATX.NAT; ++i) {
        const double w = sites.occupancy(i) * std::exp(-sites.b(i) * stl2) * FCALX.FF(1, 1);
        for (int j = 1; j <= CRYSA.NSYMM; ++j) {
            double x[3];
            for (int r = 1; r <= 3; ++r) {
                x[r - 1] = CRYSA.TSYMM(r, j);
                for (int c = 1; c <= 3; ++c) x[r - 1] += CRYSA.IRSYMM(r, c, j) * sites.coord(c, i);
            }
            const double ph = 2 * M_PI * (h * x[0] + k * x[1] + l * x[2]);
            f += w * std::complex<double>(std::cos(ph), std::sin(ph));
            if (CRYSA.ICENT == 2) f += w * std::complex<double>(std::cos(ph), -std::sin(ph));
        }
    }
    return f;
}

TEST(StructureFactor, PhaseStepsOfTheWorkedCases) {
    struct Case {
        float trig;
        int32_t step;
    } cases[] = {{-0.00004f, 10000}, {-0.00006f, 9999}, {1.5f, 5000}, {-0.25f, 7500}, {0.0f, 10000}, {3.0f, 10000}};
    for (const Case& c : cases) EXPECT_EQ(phase_step(c.trig), c.step) << c.trig;
    SICOT(FCALX.SICO, 12500);
    EXPECT_FLOAT_EQ(FCALX.SICO(7500), -1.0f);
    EXPECT_EQ(FCALX.SICO(7500 + 2500), 0.0f);  // its cosine
    EXPECT_NEAR(FCALX.SICO(5000 + 2500), -1.0f, 1e-6f);
}

// The rule of the phase steps written out plainly: move a negative phase down by one step, round,
// take the remainder of a turn, and a remainder of zero or below up by a turn.
int32_t plain_step(float trig) {
    if (trig < 0.0f) trig = trig - 0.0001f;
    int32_t itrig = INT(trig * 10000.0f + 0.5f) % 10000;
    if (itrig <= 0) itrig = itrig + 10000;
    return itrig;
}

// The step of the table, written without branches, against the plain rule: at the ends of a turn,
// around zero, at the clamp of the rounding and beyond it, for values that are no number, and for
// many phases of every size a sum meets.
TEST(StructureFactorEngine, SineTableStepsFollowThePlainRule) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const float edges[] = {0.0f,      -0.0f,     0.00004f, 0.00005f,  0.00006f,   -0.00004f,  -0.00005f,
                           -0.00006f, 0.99994f,  0.99995f, 0.99996f,  1.0f,       -1.0f,      -0.99995f,
                           0.5f,      -0.5f,     0.25f,    0.75f,     12345.678f, -12345.678f, 199999.98f,
                           200000.0f, 2.0e5f,    3.0e5f,   -3.0e5f,   1.0e9f,     -1.0e9f,    nan,
                           inf,       -inf,      1.0e-30f, -1.0e-30f};
    // The table is read at these steps without a check of each: every one lies in 1..10000, and
    // the four at once are the steps one at a time.
    const auto within = [](int32_t step) { return step >= 1 && step <= SineTable::kStepsPerTurn; };
    std::vector<float> phases(std::begin(edges), std::end(edges));
    for (const float t : edges) {
        EXPECT_EQ(SineTable::step(t), plain_step(t)) << t;
        EXPECT_TRUE(within(SineTable::step(t))) << t;
    }
    uint32_t seed = 12345u;
    for (int n = 0; n < 200000; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float scale = (n % 3 == 0) ? 1.0f : (n % 3 == 1) ? 40.0f : 3000.0f;
        const float t = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2.0f * scale;
        ASSERT_EQ(SineTable::step(t), plain_step(t)) << t;
        ASSERT_TRUE(within(SineTable::step(t))) << t;
        if (n % 50 == 0) phases.push_back(t);
    }
#ifdef __SSE2__
    while (phases.size() % 4 != 0) phases.push_back(0.5f);
    for (std::size_t k = 0; k < phases.size(); k += 4) {
        int32_t four[4];
        SineTable::steps_of_four(_mm_loadu_ps(&phases[k]), four);
        for (std::size_t q = 0; q < 4; ++q) {
            ASSERT_EQ(four[q], SineTable::step(phases[k + q])) << phases[k + q];
            ASSERT_TRUE(within(four[q])) << phases[k + q];
        }
    }
#endif
}

// The table's ends: step 1 and the last step of a turn, and the cosine of the last step, which is
// the last value of the table.
TEST(StructureFactorEngine, SineTableLooksUpToItsLastValue) {
    SineTable::fill(FCALX.SICO);
    EXPECT_EQ(SineTable::kSize, FCALX.SICO.size());
    const SineTable sine(FCALX.SICO);
    EXPECT_EQ(sine.sin(1), FCALX.SICO(1));
    EXPECT_EQ(sine.cos(1), FCALX.SICO(2501));
    EXPECT_EQ(sine.sin(10000), 0.0f);
    EXPECT_EQ(sine.cos(10000), FCALX.SICO(12500));
    EXPECT_FLOAT_EQ(sine.cos(10000), 1.0f);
    EXPECT_FLOAT_EQ(sine.cos(5000), -1.0f);
    EXPECT_EQ(sine.cos(7500), 0.0f);
    FArray<float, 12499> short_table;
    EXPECT_THROW(SineTable{short_table}, InternalError);
}

// The groups of the shared structures (operators as stored: identity first, no inversion).
struct SharedGroup {
    const char* name;
    std::vector<std::string> ops;
};
const std::vector<SharedGroup>& shared_groups() {
    static const std::vector<SharedGroup> groups = {
        {"P-1", {"x,y,z"}},
        {"P2_1/c", {"x,y,z", "-x,y+1/2,-z+1/2"}},
        {"P2_12_12", {"x,y,z", "-x,-y,z", "-x+1/2,y+1/2,-z", "x+1/2,-y+1/2,-z"}},
        {"P31c", {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,z+1/2", "-x+y,y,z+1/2", "x,x-y,z+1/2"}},
        {"R-3c", {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z+1/2", "x-y,-y,-z+1/2", "-x,-x+y,-z+1/2"}},
        {"I-43d",
         {"x,y,z",           "-x+1/2,-y,z+1/2",   "-x,y+1/2,-z+1/2",   "x+1/2,-y+1/2,-z",   "z,x,y",
          "z+1/2,-x+1/2,-y", "-z+1/2,-x,y+1/2",   "-z,x+1/2,-y+1/2",   "y,z,x",             "-y,z+1/2,-x+1/2",
          "y+1/2,-z+1/2,-x", "-y+1/2,-z,x+1/2",   "y+1/4,x+1/4,z+1/4", "-y+1/4,-x+3/4,z+3/4", "y+3/4,-x+1/4,-z+3/4",
          "-y+3/4,x+3/4,-z+1/4", "x+1/4,z+1/4,y+1/4", "-x+3/4,z+3/4,-y+1/4", "-x+1/4,-z+3/4,y+3/4",
          "x+3/4,-z+1/4,-y+3/4", "z+1/4,y+1/4,x+1/4", "z+3/4,-y+1/4,-x+3/4", "-z+3/4,y+3/4,-x+1/4",
          "-z+1/4,-y+3/4,x+3/4"}},
    };
    return groups;
}

// The rotated indices taken as integers against the products of reals of the equivalents, for
// every operator of the shared groups and every index up to 7; the terms of a reflection carry
// them, and the translation phases of the operators that have one.
TEST(StructureFactorEngine, IntegerRotatedIndicesEqualTheRealProducts) {
    for (const SharedGroup& g : shared_groups()) {
        set_tables(g.ops, 1);
        ASSERT_EQ(CRYSA.NSYMM, static_cast<int32_t>(g.ops.size())) << g.name;
        FArray<float, 3, 24> real;
        FArray<float, 3, 24> from_terms;
        FArray<float, 24> adtrig;
        for (int h = -7; h <= 7; ++h) {
            for (int k = -7; k <= 7; ++k) {
                for (int l = -7; l <= 7; ++l) {
                    real(1, 1) = static_cast<float>(h);
                    real(2, 1) = static_cast<float>(k);
                    real(3, 1) = static_cast<float>(l);
                    HKLEX1(real.col(1), real);
                    for (int j = 1; j <= CRYSA.NSYMM; ++j) {
                        const Vec3i v = rotated_indices(Vec3i{h, k, l}, j);
                        for (int c = 1; c <= 3; ++c) {
                            ASSERT_EQ(static_cast<float>(v(c)), real(c, j)) << g.name << " op " << j << " " << h
                                                                             << " " << k << " " << l;
                        }
                    }
                    GridPosition pos;
                    const PreparedReflection r = reflection_terms(real.col(1), 0.3f, 0.09f, false, pos, from_terms);
                    translation_phases(real.col(1), CRYSA.TSYMM, FCALCA.ITRS, CRYSA.NSYMM, adtrig);
                    for (int j = 1; j <= CRYSA.NSYMM; ++j) {
                        ASSERT_EQ(r.op(j).h1, real(1, j));
                        ASSERT_EQ(r.op(j).h2, real(2, j));
                        ASSERT_EQ(r.op(j).h3, real(3, j));
                        // column 1, the reflection itself, is the caller's
                        for (int c = 1; c <= 3 && j > 1; ++c) ASSERT_EQ(from_terms(c, j), real(c, j));
                        ASSERT_EQ(r.op(j).t, j == 1 ? 0.0f : adtrig(j)) << g.name << " op " << j;
                    }
                }
            }
        }
    }
}

// The sums take the steps of four atoms at a time and of the rest one by one: an atom's share, and
// its term in the sums with individual temperature factors, must not depend on where it stands
// among the four. Each atom alone (a list of one, taken one by one) against the same atom inside a
// list of eleven; coordinates below 0, above 1 and far out, with large indices.
TEST(StructureFactorEngine, AtomsTakenFourAtATimeEqualOneAtATime) {
    set_tables({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 6.0f, 0.7f);
    std::vector<std::vector<float>> atoms;
    for (int i = 0; i < 11; ++i) {
        const float f = static_cast<float>(i);
        atoms.push_back({0.1234f * f - 0.4f, 0.731f - 0.21f * f, 0.05f + 3.17f * f, 0.5f + 0.05f * f, 1.0f + f});
    }
    atoms[5][0] = 123.4567f;
    atoms[9][2] = -77.25f;
    // one anisotropic atom: its exponentials are taken per operator with the steps of its four
    atoms[2].insert(atoms[2].end(), {0.003f, 0.001f, 0.0005f, -0.0004f, 0.0002f});
    const int32_t nat = static_cast<int32_t>(atoms.size());
    FArray<float, 3, 24> hklx;
    hklx(1, 1) = 23.0f;
    hklx(2, 1) = -17.0f;
    hklx(3, 1) = 41.0f;
    for (const bool centric : {false, true}) {
        GridPosition pos;
        const PreparedReflection r = reflection_terms(hklx.col(1), 0.45f, 0.2025f, centric, pos, hklx);
        set_atoms(atoms);
        AtomContributions parts(nat);
        float fap = 0.0f, fbp = 0.0f;
        sum_with_atom_parts(ATOMX.ATXYZ, ATOMX.ITAT, nat, r, 2, 1.0f, parts, fap, fbp);
        FArray<float, 10, 1> one;
        for (int32_t i = 1; i <= nat; ++i) {
            for (int p = 1; p <= 10; ++p) one(p, 1) = ATOMX.ATXYZ(p, i);
            AtomContributions alone(1);
            float a = 0.0f, b = 0.0f;
            sum_with_atom_parts(one, ATOMX.ITAT, 1, r, 2, 1.0f, alone, a, b);
            EXPECT_EQ(parts.share_re(i), alone.share_re(1)) << i << " centric " << centric;
            if (!centric) {
                EXPECT_EQ(parts.share_im(i), alone.share_im(1)) << i;
            }
            // the individual sums: every other atom of the list at zero occupancy adds nothing
            const AtomSites sites(ATOMX.ATXYZ);
            for (int32_t k = 1; k <= nat; ++k) sites.occupancy(k) = k == i ? one(4, 1) : 0.0f;
            float fa = 0.0f, fb = 0.0f;
            sum_individual(ATOMX.ATXYZ, ATOMX.ITAT, nat, r, fa, fb);
            sum_individual(one, ATOMX.ITAT, 1, r, a, b);
            EXPECT_EQ(fa, a) << i;
            EXPECT_EQ(fb, b) << i;
            set_atoms(atoms);
        }
    }
}

TEST(StructureFactor, ReflectionZeroZeroZero) {
    set_tables({"x,y,z", "-x,y+1/2,-z+1/2"}, 2);
    set_atoms({{0.1f, 0.2f, 0.3f, 1.0f, 3.0f}});
    XDATX.KEYT = 2;
    set_reflection(0, 0, 0, 0.0f);
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    const GridPosition g = grid_position(0.0f);
    EXPECT_EQ(g.IS, 1);
    EXPECT_EQ(g.STLDEL, 0.0f);
    EXPECT_EQ(FCALCA.ISS, 1);
    // every phase on step 10000: cosine 1 for both operators and the inversion partners
    EXPECT_FLOAT_EQ(FCALCA.FP, 4.0f * 6.0f);
    EXPECT_EQ(FCALCA.PHIP, 0.0f);
}

TEST(StructureFactor, GeneralReflectionAgreesWithADirectSum) {
    struct Case {
        std::vector<std::string> ops;
        int icent;
        float h, k, l;
    } cases[] = {{{"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 3, 2, -5},
                 {{"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 4, 3, 7},
                 {{"x,y,z"}, 1, -2, 5, 1}};
    for (const Case& c : cases) {
        set_tables(c.ops, c.icent);
        set_atoms({{0.1234f, 0.3456f, 0.7891f, 1.0f, 2.5f}, {0.6f, 0.05f, 0.33f, 0.5f, 4.0f}});
        XDATX.KEYT = 2;
        set_reflection(c.h, c.k, c.l, 0.3f);
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        const std::complex<double> ref = direct(c.h, c.k, c.l, 0.09);
        EXPECT_NEAR(FCALCA.FP, std::abs(ref), 2e-3 * std::abs(ref) + 1e-3);
        if (std::abs(ref) > 0.5) {
            double dphi = FCALCA.PHIP - std::arg(ref) * 180 / M_PI;
            dphi = std::remainder(dphi, 360.0);
            EXPECT_LT(std::fabs(dphi), 0.1) << c.h << " " << c.k << " " << c.l;
        }
        if (c.icent == 2) {
            EXPECT_EQ(FCALCA.FBP, 0.0f);
            EXPECT_TRUE(FCALCA.PHIP == 0.0f || FCALCA.PHIP == 180.0f);
        }
    }
}

TEST(StructureFactor, CentricWithFDoublePrimeHasAGeneralPhase) {
    set_tables({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 6.0f, 2.0f);
    set_atoms({{0.1234f, 0.3456f, 0.7891f, 1.0f, 2.5f}});
    XDATX.KEYT = 2;
    set_reflection(3, 2, -5, 0.3f);
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    EXPECT_NE(FCALCA.FBP, 0.0f);
    EXPECT_FLOAT_EQ(FCALCA.FBP / FCALCA.FAP, 2.0f / 6.0f);
}

TEST(StructureFactor, OverallModeAppliesTheTableTemperatureFactorToFpOnly) {
    set_tables({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 6.0f, 2.0f);
    for (int is = 1; is <= 500; ++is) FCALX.EXPBP(is) = 0.5f;
    set_atoms({{0.1234f, 0.3456f, 0.7891f, 1.0f, 40.0f}});
    XDATX.KEYT = 1;
    set_reflection(3, 2, -5, 0.3f);
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    EXPECT_EQ(FCALCA.FBP, 0.0f);  // centric: no f'' and no sine sums in the overall mode
    EXPECT_FLOAT_EQ(FCALCA.FP, 0.5f * 2.0f * std::fabs(FCALCA.FAP));
    const float overall = FCALCA.FP;
    XDATX.KEYT = 2;  // the same atom with its own B of 40 (and its f'')
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    EXPECT_NEAR(FCALCA.FP, overall / 0.5f * std::exp(-40.0f * 0.09f) * std::sqrt(40.0f) / 6.0f, 1e-4f);
}

TEST(StructureFactor, ZeroB22IsIsotropic) {
    set_tables({"x,y,z"}, 1);
    set_atoms({{0.1f, 0.2f, 0.3f, 1.0f, 20.0f, 0.0f}});
    XDATX.KEYT = 2;
    set_reflection(1, 2, 3, 0.4f);
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    EXPECT_NEAR(FCALCA.FP, 6.0f * std::exp(-20.0f * 0.16f), 1e-4f);
}

// Each displacement value of an anisotropic atom multiplies its own pair of indices, whatever its
// place in the list: exp(-(B11 h h + B22 k k + B33 l l + B23 k l + B13 h l + B12 h k) / 4). With
// h k l = 1 2 3 every pair has a factor of its own.
TEST(StructureFactor, AnisotropicValuesMeetTheirIndexPairs) {
    set_tables({"x,y,z"}, 1);
    XDATX.KEYT = 3;
    set_reflection(1, 2, 3, 0.4f);
    const float b22 = 0.001f;  // every case anisotropic
    const struct {
        Bij k;
        float pair;
    } cases[] = {{Bij::b11, 1.0f}, {Bij::b22, 4.0f}, {Bij::b33, 9.0f},
                 {Bij::b23, 6.0f}, {Bij::b13, 3.0f}, {Bij::b12, 2.0f}};
    for (const auto& c : cases) {
        set_atoms({{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, b22}});
        AtomSites(ATOMX.ATXYZ).bij(c.k, 1) += 0.2f;
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        EXPECT_NEAR(FCALCA.FP, 6.0f * std::exp(-0.25f * (4.0f * b22 + 0.2f * c.pair)), 1e-4f)
            << "slot " << static_cast<int>(c.k);
    }
}

TEST(StructureFactor, EquivalentsOfH00InTheFourRotationGroup) {
    set_tables({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 1);
    set_atoms({{0.1234f, 0.3f, 0.7f, 1.0f, 0.0f}});
    set_reflection(2, 0, 0, 0.1f);
    FCALC2(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    EXPECT_EQ(FCALCA.IDHKL(1), 0);
    EXPECT_EQ(FCALCA.IDHKL(2), -1);
    EXPECT_EQ(FCALCA.IDHKL(3), -1);
    EXPECT_EQ(FCALCA.IDHKL(4), 1);
    const float phi = FCALCA.FPEXP(2, 1);
    EXPECT_NEAR(FCALCA.FPEXP(1, 1), 6.0f, 1e-4f);
    EXPECT_NEAR(phi, 360.0 * 0.2468, 0.04);
    EXPECT_EQ(FCALCA.FPEXP(1, 2), -1.0f);
    EXPECT_EQ(FCALCA.FPEXP(2, 2), -phi);
    EXPECT_EQ(FCALCA.FPEXP(2, 3), -phi);
    EXPECT_EQ(FCALCA.FPEXP(1, 4), -1.0f);
    EXPECT_EQ(FCALCA.FPEXP(2, 4), phi);
    // A phase of zero is carried as 0.0001 so that its sign stays visible.
    set_atoms({});
    FCALC2(ATOMX.ATXYZ, ATOMX.ITAT, 1);
    EXPECT_EQ(FCALCA.FPEXP(1, 1), 0.0f);
    EXPECT_EQ(FCALCA.FPEXP(2, 1), 0.0f);
    EXPECT_EQ(FCALCA.FPEXP(2, 2), -0.0001f);
    EXPECT_EQ(FCALCA.FPEXP(2, 4), 0.0001f);
}

TEST(StructureFactor, AtomPartsAddUpToTheTotal) {
    set_tables({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1);
    set_atoms({{0.1234f, 0.3456f, 0.7891f, 1.0f, 2.5f}, {0.6f, 0.05f, 0.33f, 0.5f, 4.0f}});
    XDATX.KEYT = 2;
    set_reflection(4, 3, 7, 0.3f);
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    const float fp1 = FCALCA.FP;
    // the list's other displacement slots hold values of their own: the sum leaves them
    const AtomSites sites(ATOMX.ATXYZ);
    for (int i = 1; i <= 2; ++i) {
        for (const Bij k : {Bij::b33, Bij::b23, Bij::b13, Bij::b12}) sites.bij(k, i) = 0.25f * static_cast<float>(i);
    }
    const HArray<float, 2> list = [] {
        HArray<float, 2> a(10, 2);
        for (int i = 1; i <= 2; ++i) {
            for (int k = 1; k <= 10; ++k) a(k, i) = ATOMX.ATXYZ(k, i);
        }
        return a;
    }();
    AtomContributions parts;
    float etao2 = 0.0f;
    FCALC7(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT, etao2, parts);
    EXPECT_NEAR(FCALCA.FP, fp1, 1e-4f * fp1 + 1e-5f);
    EXPECT_FLOAT_EQ(parts.share_re(1) + parts.share_re(2), FCALCA.FAP);
    EXPECT_FLOAT_EQ(parts.share_im(1) + parts.share_im(2), FCALCA.FBP);
    EXPECT_NE(parts.share_im(1), 0.0f);
    EXPECT_FLOAT_EQ(etao2, FCALX.SUMF2(FCALCA.ISS));
    for (int i = 1; i <= 2; ++i) {
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(ATOMX.ATXYZ(k, i), list(k, i)) << k << " " << i;
    }
    // In a centrosymmetric group the sum writes no imaginary share: the table keeps what it held.
    set_tables({"x,y,z", "-x+1/2,-y,z+1/2"}, 2);
    parts.share_im(1) = 0.5f;
    parts.share_im(2) = -0.75f;
    FCALC7(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT, etao2, parts);
    EXPECT_FLOAT_EQ(parts.share_re(1) + parts.share_re(2), FCALCA.FAP);
    EXPECT_EQ(FCALCA.FBP, 0.0f);
    EXPECT_EQ(parts.share_im(1), 0.5f);
    EXPECT_EQ(parts.share_im(2), -0.75f);
}

TEST(StructureFactor, ReflectionsBeyondTheTablesAreRecognised) {
    EXPECT_TRUE(inside_tables(0.6f, 242));
    EXPECT_FALSE(inside_tables(0.61f, 242));
    EXPECT_TRUE(inside_tables(1.2470f, 500));
    EXPECT_FALSE(inside_tables(1.2480f, 500));
    EXPECT_FALSE(inside_tables(-0.1f, 500));
}

TEST(StructureFactor, RefreshOfTheModelTables) {
    test::TempWorkDir dir;  // the refresh writes its lines to the auxiliary listing
    set_tables({"x,y,z", "-x,y+1/2,-z+1/2"}, 2);
    // the second atom sits on a special position: its occupancy is already per image (0.5)
    set_atoms({{0.1f, 0.2f, 0.3f, 1.0f, 3.0f}, {0.0f, 0.0f, 0.0f, 0.5f, 5.0f}});
    for (int is = 1; is <= 500; ++is) FCALX.EXPBP(is) = -7.0f;
    XDATX.STLMAX = 0.6f;
    XDATX.BP = 2.0f;
    XDATX.BR = 3.0f;
    XDATX.KEYT = 1;
    FCALII();
    // each atom counts AMULT x its stored occupancy: 4 + 2 atoms of 16 in the cell
    EXPECT_FLOAT_EQ(FCALCA.CELPAR(1), 6.0f);
    EXPECT_FLOAT_EQ(XDATX.PSQ, 6.0f / 16.0f);
    EXPECT_FLOAT_EQ(XDATX.P1SQ, 6.0f / 16.0f / 4.0f);
    EXPECT_EQ(XDATX.BPAV, 0.0f);
    EXPECT_EQ(XDATX.BP, 2.0f);  // overall mode: Bp kept
    EXPECT_FLOAT_EQ(FCALX.EXPBP(242), std::exp(-2.0f * 0.6025f * 0.6025f));
    EXPECT_FLOAT_EQ(FCALX.EXPBR(242), std::exp(-3.0f * 0.6025f * 0.6025f));
    EXPECT_EQ(FCALX.EXPBP(243), -7.0f);  // beyond the data's points nothing is touched
    EXPECT_FLOAT_EQ(FCALX.SUMF2P(10), 6.0f * 36.0f);
    XDATX.KEYT = 2;
    FCALII();
    EXPECT_FLOAT_EQ(XDATX.BPAV, 4.0f);
    EXPECT_FLOAT_EQ(XDATX.BP, 4.0f);
}

}  // namespace
}  // namespace tormex::structure_factor_test

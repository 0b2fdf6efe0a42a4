// The arithmetic of the road from the data alone on calculated structures: the normalisation and
// the P1 terms, the flip cycle and its convergence from random phases in P1 and in P2_1/c, the
// watch over R on series of known shape, the origin found from the group's operations (P2_1/c,
// P2_12_12_1, and P3_1 whose inverted density belongs to P3_2) with the phases averaged over
// them, a wrong group refused by the weakest operation, and the types named by height.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ab_initio/charge_flipping.hpp"
#include "ab_initio/flip_atoms.hpp"
#include "ab_initio/flip_terms.hpp"
#include "ab_initio/origin_search.hpp"
#include "flip_fixtures.hpp"

namespace tormex::charge_flipping_test {
namespace {

using namespace test::flip;

// ---- Normalisation and the terms of P1 -----------------------------------------------------------

TEST(FlipTerms, NormalisationGivesUnitMeanIntensityInShellsAndTheEpsilonOfTheZones) {
    const Structure s = random_structure(p21_c(), 12, 3u, 8.0, 9.0, 10.0);
    Data d = calculated_data(s, 0.8);
    normalise(d.reflections, s.ops);
    // <E^2> over shells of 200 is 1; the fall of f with resolution is gone
    std::vector<UniqueReflection> r = d.reflections;
    std::sort(r.begin(), r.end(), [](const UniqueReflection& x, const UniqueReflection& y) { return x.STL2 < y.STL2; });
    for (std::size_t first = 0; first + 400 <= r.size(); first += 400) {
        double sum = 0.0;
        for (std::size_t i = first; i < first + 400; ++i) sum += r[i].E * r[i].E / r[i].epsilon;
        EXPECT_NEAR(sum / 400.0, 1.0, 0.15) << "reflections from " << first;
    }
    for (const UniqueReflection& u : d.reflections) {
        const bool zone = u.h(2) == 0 || (u.h(1) == 0 && u.h(3) == 0);  // h0l and 0k0: the mirror, the twofold
        EXPECT_EQ(u.epsilon, zone ? 2 : 1) << u.h(1) << " " << u.h(2) << " " << u.h(3);
        EXPECT_LE(u.E, kMaxE);
    }
}

TEST(FlipTerms, EachUniqueReflectionGivesItsDistinctEquivalentsOnceOnTheHalfSphere) {
    const Structure s = random_structure(p21_c(), 8, 5u);
    Data d = calculated_data(s, 1.0);
    normalise(d.reflections, s.ops);
    const DensityGrid g = grid_for(d.reflections, s.ops);
    const FlipTerms t = p1_terms(d.reflections, s.ops, TermSettings{1.0f, 0.25f}, g);
    std::size_t expected = 0;
    for (const UniqueReflection& u : d.reflections) expected += (u.h(1) == 0 && u.h(3) == 0) || u.h(2) == 0 ? 1 : 2;
    EXPECT_EQ(t.terms.size(), expected);
    std::map<int, int> words;
    int weak = 0;
    double sum = 0.0;
    for (const FlipTerm& f : t.terms) {
        EXPECT_TRUE(in_half_sphere(f.h));
        EXPECT_EQ(f.word, g.factor_word(f.h(1), f.h(2), f.h(3)));
        EXPECT_EQ(f.mate_word, f.h(3) == 0 ? g.factor_word(-f.h(1), -f.h(2), 0) : 0);
        EXPECT_EQ(++words[f.word], 1) << "a word taken twice";
        const UniqueReflection& u = d.reflections[static_cast<std::size_t>(f.unique)];
        EXPECT_FLOAT_EQ(f.amplitude, u.E * std::exp(-1.0f * u.STL2));
        weak += f.weak ? 1 : 0;
        sum += f.amplitude;
    }
    EXPECT_NEAR(static_cast<double>(weak) / t.terms.size(), 0.25, 0.05);
    EXPECT_NEAR(t.sum_amplitude, sum, 1e-3 * sum);
    // the grid holds every equivalent without folding
    int hmax = 0, lmax = 0;
    for (const FlipTerm& f : t.terms) {
        hmax = std::max(hmax, std::abs(f.h(1)));
        lmax = std::max(lmax, f.h(3));
    }
    EXPECT_GE(g.NX, 2 * hmax + 1);
    EXPECT_GE(g.NZ, 2 * lmax + 2);
    EXPECT_EQ(g.LMAX, lmax);
}

// ---- The flip cycle ------------------------------------------------------------------------------

struct Flipped {
    bool converged = false;
    int cycles = 0;
    FlipTerms terms;
    std::vector<float> re, im;
};

Flipped flip(Data& d, const SymmetryOperators& ops, uint32_t seed, int most) {
    normalise(d.reflections, ops);
    Flipped f;
    f.terms = p1_terms(d.reflections, ops, TermSettings{1.0f, 0.2f}, grid_for(d.reflections, ops));
    FlipStart start(f.terms, seed);
    ConvergenceWatch watch;
    while (!watch.done() && start.cycles < most) watch.add(flip_cycle(f.terms, FlipSettings{1.2f}, start).R);
    f.converged = watch.converged();
    f.cycles = start.cycles;
    f.re = start.re;
    f.im = start.im;
    return f;
}

TEST(FlipCycle, SigmaIsThatOfTheDensityTheFactorsGive) {
    const Structure s = random_structure(p1(), 6, 9u, 5.0, 6.0, 7.0);
    Data d = calculated_data(s, 1.0);
    normalise(d.reflections, s.ops);
    const FlipTerms t = p1_terms(d.reflections, s.ops, TermSettings{}, grid_for(d.reflections, s.ops));
    FlipStart start(t, 4u);
    HArray<float, 1> a(t.grid.points());
    for (std::size_t i = 0; i < t.terms.size(); ++i) {
        a(t.terms[i].word) = start.re[i];
        a(t.terms[i].word + 1) = start.im[i];
        if (t.terms[i].mate_word > 0) {
            a(t.terms[i].mate_word) = start.re[i];
            a(t.terms[i].mate_word + 1) = -start.im[i];
        }
    }
    synthesise(t.grid, a.flat());
    double sum = 0.0, squares = 0.0;
    for (int p = 1; p <= t.grid.points(); ++p) {
        sum += a(p);
        squares += static_cast<double>(a(p)) * a(p);
    }
    const double n = t.grid.points();
    EXPECT_NEAR(sum / n, 0.0, 1e-4);
    EXPECT_NEAR(std::sqrt(squares / n), density_sigma(start), 1e-4 * density_sigma(start));
}

// From random phases to the structure: the flipping converges, and its phases are the true ones
// but for an origin and the hand (P1: any origin).
TEST(FlipCycle, ConvergesFromRandomPhasesInP1) {
    const Structure s = random_structure(p1(), 10, 21u, 7.0, 8.0, 9.0);
    Data d = calculated_data(s, 0.8);
    const Flipped f = flip(d, s.ops, 1u, 1500);
    ASSERT_TRUE(f.converged) << f.cycles << " cycles";
    std::vector<double> phases(d.reflections.size(), 0.0);
    for (std::size_t i = 0; i < f.terms.terms.size(); ++i) {
        phases[static_cast<std::size_t>(f.terms.terms[i].unique)] = std::atan2(f.im[i], f.re[i]);
    }
    const double error = phase_error(d, phases, {0, 0, 0}, true);
    std::printf("  P1, 10 atoms: converged after %d cycles, phase error %.1f degrees\n", f.cycles, error);
    // random phases are 90 degrees out; the weakest reflections' phases stay poor in P1
    EXPECT_LT(error, 45.0);
}

// ---- The watch over R ----------------------------------------------------------------------------

std::vector<float> series(std::initializer_list<std::pair<int, float>> parts, float swing, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, swing);
    std::vector<float> v;
    for (const auto& [cycles, level] : parts) {
        for (int c = 0; c < cycles; ++c) v.push_back(level + n(rng));
    }
    return v;
}

int converged_at(const std::vector<float>& R, bool& done) {
    ConvergenceWatch w;
    for (float r : R) {
        w.add(r);
        if (w.done()) break;
    }
    done = w.done();
    return w.converged_at();
}

TEST(ConvergenceWatch, MarksTheFallAndWaitsTillItSettles) {
    struct Case {
        const char* what;
        std::vector<float> R;
        int first, last;  // the cycles the convergence may be marked at; 0 none
    };
    const Case cases[] = {
        {"plateau, then a fall",
         [] {
             // the first cycles of random phases fall towards the plateau
             std::vector<float> v;
             for (int c = 0; c < 20; ++c) v.push_back(0.55f + 0.08f * std::exp(-c / 6.0f));
             for (const float r : series({{280, 0.55f}, {200, 0.43f}}, 0.01f, 1u)) v.push_back(r);
             return v;
         }(),
         300, 306},
        {"a fall within the first cycles", series({{12, 0.61f}, {12, 0.57f}, {200, 0.40f}}, 0.01f, 2u), 20, 30},
        {"a fall of a tenth over sixty cycles",
         [] {
             std::vector<float> v = series({{150, 0.53f}}, 0.003f, 3u);
             for (int c = 0; c < 60; ++c) v.push_back(0.53f - 0.07f * c / 60.0f);
             for (const float r : series({{200, 0.46f}}, 0.003f, 4u)) v.push_back(r);
             return v;
         }(),
         180, 215},
        {"no fall", series({{2000, 0.55f}}, 0.01f, 5u), 0, 0},
        {"wide swings of low resolution, no fall", series({{2000, 0.69f}}, 0.06f, 6u), 0, 0},
        {"a dip that comes back", series({{200, 0.55f}, {12, 0.47f}, {300, 0.55f}}, 0.005f, 7u), 0, 0},
    };
    for (const Case& c : cases) {
        bool done = false;
        const int at = converged_at(c.R, done);
        if (c.first == 0) {
            EXPECT_EQ(at, 0) << c.what;
            EXPECT_FALSE(done) << c.what;
        } else {
            EXPECT_GE(at, c.first) << c.what;
            EXPECT_LE(at, c.last) << c.what;
            EXPECT_TRUE(done) << c.what;
        }
    }
}

// ---- The origin and the averaged phases ----------------------------------------------------------

// The true factors of a structure moved by s0 to the P1 half sphere, as a start holds them.
struct Moved {
    FlipTerms terms;
    std::vector<float> re, im;
};

Moved moved_factors(Data& d, const Structure& s, const std::array<double, 3>& s0, bool invert) {
    normalise(d.reflections, s.ops);
    Moved m;
    m.terms = p1_terms(d.reflections, s.ops, TermSettings{0.0f, 0.0f}, grid_for(d.reflections, s.ops));
    for (const FlipTerm& t : m.terms.terms) {
        // F'(h) = F(h) exp(-2 pi i h.s0); the inverted density has the conjugate factors
        cd f = factor(s, t.h) * std::polar(1.0, -kTwoPi * (t.h(1) * s0[0] + t.h(2) * s0[1] + t.h(3) * s0[2]));
        if (invert) f = std::conj(f);
        m.re.push_back(static_cast<float>(f.real()));
        m.im.push_back(static_cast<float>(f.imag()));
    }
    return m;
}

std::vector<double> as_doubles(const std::vector<PhasedReflection>& p) {
    std::vector<double> v;
    for (const PhasedReflection& r : p) v.push_back(r.phase);
    return v;
}

TEST(OriginSearch, FindsTheShiftOfExactFactorsAndTheirPhases) {
    struct Case {
        const char* what;
        SymmetryOperators ops;
        std::array<int, 3> origins;  // the permitted changes of origin per axis (0: polar)
        bool invert;
        bool hands;  // both hands belong to the group: either may be found
    };
    const Case cases[] = {
        {"P2_1/c", p21_c(), {2, 2, 2}, false, false},
        {"P2_12_12_1", p212121(), {2, 2, 2}, false, true},
        // the permitted origins of P3_1 on hexagonal axes: (0, 0, z), (1/3, 2/3, z), (2/3, 1/3, z)
        {"P3_1, the density inverted (a P3_2 structure)", p31(), {3, 3, 0}, true, false},
    };
    for (const Case& c : cases) {
        Structure s = random_structure(c.ops, 6, 17u, 7.0, 7.0, 9.0);
        s.hexagonal = std::string(c.what).rfind("P3", 0) == 0;
        Data d = calculated_data(s, 1.0);
        const Moved m = moved_factors(d, s, {0.137, 0.291, 0.413}, c.invert);
        const P1Factors factors{m.terms, m.re, m.im};
        const OriginFound o = find_origin(factors, c.ops);
        // the origin is found on a grid and placed between its points by a parabola
        EXPECT_GT(o.agreement, 0.9) << c.what;
        EXPECT_GT(o.weakest, 0.9) << c.what;
        if (!c.hands) {
            EXPECT_EQ(o.inverted, c.invert) << c.what;
        }
        const std::vector<PhasedReflection> p = averaged_phases(factors, c.ops, d.reflections, o);
        for (const PhasedReflection& r : p) EXPECT_GT(r.fom, 0.97) << c.what;
        const double error = phase_error(d, as_doubles(p), c.origins, c.hands);
        EXPECT_LT(error, 8.0) << c.what;
    }
}

TEST(OriginSearch, AWrongGroupLeavesAnOperationWithoutAgreement) {
    // a P2_1/c structure searched with the operations of P2_1/n: the screw axis and the glide
    // plane moved by a half along a
    const Structure s = random_structure(p21_c(), 24, 23u, 10.0, 11.0, 12.0);
    Data d = calculated_data(s, 0.9);
    const Moved m = moved_factors(d, s, {0.2, 0.1, 0.3}, false);
    const OriginFound right = find_origin({m.terms, m.re, m.im}, p21_c());
    const OriginFound wrong = find_origin({m.terms, m.re, m.im}, p21_n());
    std::printf("  P2_1/c factors: weakest operation %.2f in P2_1/c, %.2f in P2_1/n\n", right.weakest, wrong.weakest);
    EXPECT_GT(right.weakest, 0.97);
    EXPECT_LT(wrong.weakest, 0.15);
}

// The flipping, the origin search and the averaging together in P2_1/c: the phases of the
// converged start are the true ones for one of the group's origins.
TEST(OriginSearch, PhasesAFlippedStartInP21c) {
    const Structure s = random_structure(p21_c(), 6, 31u, 7.0, 8.0, 9.0);
    Data d = calculated_data(s, 0.8);
    const Flipped f = flip(d, s.ops, 2u, 1500);
    ASSERT_TRUE(f.converged) << f.cycles << " cycles";
    const P1Factors factors{f.terms, f.re, f.im};
    const OriginFound o = find_origin(factors, s.ops);
    const double error = phase_error(d, as_doubles(averaged_phases(factors, s.ops, d.reflections, o)), {2, 2, 2}, false);
    std::printf("  P2_1/c, 6 atoms: converged after %d cycles, agreement %.2f (weakest %.2f), phase error %.1f degrees\n",
                f.cycles, o.agreement, o.weakest, error);
    EXPECT_GT(o.weakest, 0.15);
    EXPECT_LT(error, 30.0);
}

// ---- The atoms -----------------------------------------------------------------------------------

TEST(FlipAtoms, PeaksTakeTheTypesOfTheCellContentsByHeight) {
    // FeCl3 . 6 H2O . ... : per asymmetric unit Fe 1/6, Cl 1/2, O 3.5, H 3
    const std::vector<TypeQuota> q = {{"O", 8, 3.5f}, {"FE", 26, 1.0f / 6}, {"H", 1, 3.0f}, {"CL", 17, 0.5f}};
    EXPECT_EQ(atoms_of_quotas(q), 6);
    EXPECT_EQ(types_by_height(8, q), (std::vector<int32_t>{1, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(types_by_height(2, q), (std::vector<int32_t>{1, 3}));
    const std::vector<Fractional> x(3, Fractional(0.1f, 0.2f, 0.3f));
    const std::vector<FlipAtom> a = named_atoms(x, {900.0f, 500.0f, 300.0f}, q);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].name, FStr<6>("FE1"));
    EXPECT_EQ(a[1].name, FStr<6>("CL1"));
    EXPECT_EQ(a[2].name, FStr<6>("O1"));
}

}  // namespace
}  // namespace tormex::charge_flipping_test

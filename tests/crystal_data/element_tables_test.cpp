// Element data look-ups: symbols, weights and radii, form-factor coefficients, dispersion terms
// and mass absorption coefficients, with a cross-check against the installed data sources.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "crystal_data/element_tables.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::element_tables_test {
namespace {

// Checks the element look-ups against fixed reference rows, against physical limits and, where the
// Python packages are installed, against outside data. look_up and coefficients gather the output
// arguments of the routines into one value, preset to impossible numbers so that an output left
// unwritten shows up as a mismatch. The dispersion and absorption routines are called directly
// with an atomic number and a radiation index from 1 to 5. That index runs from the shortest
// wavelength to the longest, and LAMBDAS in the Python script has to keep the same order.
constexpr int kAg = 1, kMo = 2, kCu = 3, kFe = 4, kCr = 5;

// The -9 presets can be neither a real value nor the 0 and 1 of the error flag, so a test can tell
// an output set to zero from one never written.
struct Atwt {
    float weight = -9.0f, radius = -9.0f, covrad = -9.0f, atrad = -9.0f;
    int32_t z = -9, err = -9;
};

// The routine returns the atomic number between the weight and the radii, unlike the field order
// of Atwt. A one-letter symbol reaches it as a two-character field.
Atwt look_up(const char* symbol) {
    Atwt r;
    CDATWT(FStr<2>(symbol), r.weight, r.z, r.radius, r.covrad, r.atrad, r.err);
    return r;
}

// Two routines share the nine values: CDSFC0 writes elements 1 to 5 and CDSFC1 the four from 6 on.
// Together they run a1 b1 a2 b2 a3 b3 a4 b4 c, the order form_factor expects. The result counts
// from 0, so f(9), the constant, ends up in out[8].
std::array<float, 9> coefficients(int32_t z) {
    FArray<float, 9> f;
    f.fill(-99.0f);
    CDSFC0(z, f.flat().sub(1, 5));
    CDSFC1(z, f.flat().sub(6, 4));
    std::array<float, 9> out{};
    for (int i = 1; i <= 9; ++i) out[i - 1] = f(i);
    return out;
}

TEST(ElementSymbols, WeightsAndRadiiOfTheReferenceElements) {
    struct Row { const char* sym; int32_t z; float weight, radius, covrad, atrad; };
    // D and T answer with atomic number 1 and the radii of H; the weight alone sets the three
    // apart.
    const Row rows[] = {
        {"H ", 1, 1.0079f, 0.78f, 0.32f, 0.79f},
        {"D ", 1, 2.0141f, 0.78f, 0.32f, 0.79f},
        {"T ", 1, 3.016f, 0.78f, 0.32f, 0.79f},
        {"C ", 6, 12.011f, 0.916f, 0.77f, 0.91f},
        {"O ", 8, 15.9994f, 0.89f, 0.73f, 0.65f},
        {"FE", 26, 55.847f, 1.274f, 1.17f, 1.72f},
        {"CU", 29, 63.546f, 1.278f, 1.17f, 1.57f},
        {"U ", 92, 238.029f, 1.56f, 1.42f, 2.00f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sym);
        const Atwt r = look_up(row.sym);
        EXPECT_EQ(r.err, 0);
        EXPECT_EQ(r.z, row.z);
        EXPECT_EQ(r.weight, row.weight);
        EXPECT_EQ(r.radius, row.radius);
        EXPECT_EQ(r.covrad, row.covrad);
        EXPECT_EQ(r.atrad, row.atrad);
    }
    // A one-letter symbol given without its blank is the same field.
    EXPECT_EQ(look_up("D").z, 1);
    EXPECT_EQ(look_up("D").weight, 2.0141f);
    EXPECT_EQ(look_up("CL").z, 17);
    // The highest atomic number with a symbol of its own; MD, the next element, is expected to be
    // unknown in the test below.
    EXPECT_EQ(look_up("FM").z, 100);
}

// Matching is exact on both characters: small letters, a leading blank or a digit make the symbol
// unknown. The outputs must then be set to zero rather than left at their presets.
TEST(ElementSymbols, UnknownOrMixedCaseSymbolGivesErrorAndZeros) {
    for (const char* sym : {"Cl", "cl", "Fe", "XX", "  ", "C1", " C", "MD"}) {
        SCOPED_TRACE(sym);
        const Atwt r = look_up(sym);
        EXPECT_EQ(r.err, 1);
        EXPECT_EQ(r.z, 0);
        EXPECT_EQ(r.weight, 0.0f);
        EXPECT_EQ(r.radius, 0.0f);
        EXPECT_EQ(r.covrad, 0.0f);
        EXPECT_EQ(r.atrad, 0.0f);
    }
}

// Each symbol is found at its own atomic number, so no entry hides another, and every value is
// of a physically possible size (a row shifted against its symbol would fail here).
TEST(ElementSymbols, EverySymbolIsUniqueUpperCaseAndPlausible) {
    std::set<std::string> seen;
    // The symbol table is longer than the range of atomic numbers: entries 101 and 102 stand for
    // atomic number 1, as D and T do, which is why z above 100 is treated apart below.
    for (int z = 1; z <= 102; ++z) {
        const std::string sym(element_data::ASYM(z).view());
        SCOPED_TRACE(sym);
        EXPECT_TRUE(seen.insert(sym).second);
        EXPECT_TRUE(sym[0] >= 'A' && sym[0] <= 'Z');
        EXPECT_TRUE(sym[1] == ' ' || (sym[1] >= 'A' && sym[1] <= 'Z'));
        const Atwt r = look_up(sym.c_str());
        EXPECT_EQ(r.err, 0);
        EXPECT_EQ(r.z, z > 100 ? 1 : z);
        // Weight per unit of charge catches a shifted row. Hydrogen gives 1.0079, just over the
        // lower limit, and uranium 238.029 / 92 = 2.59, under 2.7. Tritium with 3.016 / 1 needs
        // the wider limit of 3.1.
        const float per_z = r.weight / static_cast<float>(r.z);
        EXPECT_GE(per_z, 1.0f);
        EXPECT_LE(per_z, z > 100 ? 3.1f : 2.7f);
        for (float radius : {r.radius, r.covrad, r.atrad}) {
            EXPECT_GT(radius, 0.3f);
            EXPECT_LT(radius, 3.5f);
        }
    }
}

TEST(ScatteringCoefficients, CarbonAndIronRows) {
    const std::array<float, 9> c = {2.3100f, 20.8439f, 1.0200f, 10.2075f, 1.5886f,
                                    0.5687f, 0.8650f, 51.6512f, 0.2156f};
    const std::array<float, 9> fe = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f,
                                     15.3535f, 2.3045f, 76.8805f, 1.0369f};
    EXPECT_EQ(coefficients(6), c);
    EXPECT_EQ(coefficients(26), fe);
}

// Four Gaussians in s squared plus a constant. At s = 0 each exponential is 1, so the result is
// the sum of the four a values and c.
float form_factor(const std::array<float, 9>& f, float s) {
    const float s2 = s * s;
    return f[0] * std::exp(-f[1] * s2) + f[2] * std::exp(-f[3] * s2) +
           f[4] * std::exp(-f[5] * s2) + f[6] * std::exp(-f[7] * s2) + f[8];
}

TEST(ScatteringCoefficients, FormFactorAtZeroAngleIsTheElectronCount) {
    const float carbon = form_factor(coefficients(6), 0.0f);
    // 2.3100 + 1.0200 + 1.5886 + 0.8650 + 0.2156 = 5.9992, which rounds to 6.00 at two decimals.
    EXPECT_NEAR(carbon, 5.9992f, 1e-5f);
    EXPECT_EQ(std::lround(carbon * 100.0f), 600);
    for (int z = 1; z <= 98; ++z) {
        SCOPED_TRACE(z);
        const std::array<float, 9> f = coefficients(z);
        // The coefficients come from a fit, so their sum meets the electron count only nearly; the
        // tolerance is absolute and the same for light and heavy elements.
        EXPECT_NEAR(form_factor(f, 0.0f), static_cast<float>(z), 0.06f);
        // and it falls off with angle: every b is positive
        for (int i : {1, 3, 5, 7}) EXPECT_GT(f[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_LT(form_factor(f, 1.0f), form_factor(f, 0.2f));
    }
}

// The presets of -99 must be overwritten with zeros, so both routines have to write their part
// even where no coefficients exist.
TEST(ScatteringCoefficients, EinsteiniumAndFermiumHaveNone) {
    const std::array<float, 9> zero{};
    EXPECT_EQ(coefficients(99), zero);
    EXPECT_EQ(coefficients(100), zero);
}

TEST(Dispersion, IronAndCopperRows) {
    struct Row { int32_t z; std::array<float, 5> fp, fpp; };
    const Row rows[] = {
        {26, {0.244f, 0.301f, -1.179f, -2.095f, -1.339f}, {0.545f, 0.845f, 3.204f, 0.566f, 0.764f}},
        {29, {0.265f, 0.263f, -2.019f, -1.129f, -0.795f}, {0.826f, 1.266f, 0.589f, 0.888f, 1.196f}},
    };
    for (const Row& row : rows) {
        for (int j = 1; j <= 5; ++j) {
            // One number names the failing pair: 263 is atomic number 26 with radiation 3.
            SCOPED_TRACE(row.z * 10 + j);
            float fp = -99.0f, fpp = -99.0f;
            CDSFD1(row.z, j, fp);
            CDSFD2(row.z, j, fpp);
            EXPECT_EQ(fp, row.fp[static_cast<std::size_t>(j - 1)]);
            EXPECT_EQ(fpp, row.fpp[static_cast<std::size_t>(j - 1)]);
        }
    }
}

TEST(Dispersion, ZeroWhereThereIsNoDataAndEdgesWhereExpected) {
    // Both ends of the range are covered: the two lightest elements and the two behind 98, the
    // last one with values.
    for (int z : {1, 2, 99, 100}) {
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(z * 10 + j);
            float fp = -99.0f, fpp = -99.0f;
            CDSFD1(z, j, fp);
            CDSFD2(z, j, fpp);
            EXPECT_EQ(fp, 0.0f);
            EXPECT_EQ(fpp, 0.0f);
        }
    }
    // f'' is never negative and, from carbon on, positive at three decimals; for Fe it jumps
    // across its K edge, which lies between the Fe and the Cu wavelengths.
    for (int z = 3; z <= 98; ++z) {
        for (int j = 1; j <= 5; ++j) {
            float fpp = -1.0f;
            CDSFD2(z, j, fpp);
            // Atomic numbers 3 to 5 may round to 0.000, so for them zero is still accepted.
            if (z >= 6) {
                EXPECT_GT(fpp, 0.0f) << z << " " << j;
            } else {
                EXPECT_GE(fpp, 0.0f) << z << " " << j;
            }
        }
    }
    float fe_at_cu = 0.0f, fe_at_fe = 0.0f;
    CDSFD2(26, kCu, fe_at_cu);
    CDSFD2(26, kFe, fe_at_fe);
    // With the values tested above, 3.204 at Cu stands against 4 * 0.566 = 2.264 at Fe. Swapped
    // radiation columns would fail here.
    EXPECT_GT(fe_at_cu, 4.0f * fe_at_fe);
}

TEST(Absorption, CarbonAndIronRows) {
    const std::array<float, 5> c = {0.354f, 0.535f, 4.219f, 8.547f, 14.46f};
    const std::array<float, 5> fe = {19.31f, 37.74f, 304.4f, 70.4f, 113.1f};
    for (int j = 1; j <= 5; ++j) {
        float mu = -1.0f;
        int32_t kend = -1;
        CDABSC(6, j, mu, kend);
        EXPECT_EQ(mu, c[static_cast<std::size_t>(j - 1)]);
        // Zero says that the value is the element's own; otherwise kend names the element it was
        // taken from.
        EXPECT_EQ(kend, 0);
        CDABSC(26, j, mu, kend);
        EXPECT_EQ(mu, fe[static_cast<std::size_t>(j - 1)]);
        EXPECT_EQ(kend, 0);
    }
}

TEST(Absorption, HeavyElementsWithoutValuesBorrowTheirNeighbours) {
    // Maps an atomic number to the kend expected for it. Neighbours are not always the next lower
    // element: 85 takes its value from 86 and 88 from 90, while 95 to 100 share that of 94.
    const std::map<int32_t, int32_t> borrowed = {
        {84, 83}, {85, 86}, {86, 0}, {87, 86}, {88, 90}, {89, 90}, {90, 0}, {91, 92},
        {92, 0}, {93, 94}, {94, 0}, {95, 94}, {96, 94}, {97, 94}, {98, 94}, {99, 94},
        {100, 94}};
    for (const auto& [z, from] : borrowed) {
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(z * 10 + j);
            // The presets differ, so two calls that wrote nothing could not pass as equal.
            float mu = -1.0f, own = -2.0f;
            int32_t kend = -1, kown = -1;
            CDABSC(z, j, mu, kend);
            EXPECT_EQ(kend, from);
            CDABSC(from == 0 ? z : from, j, own, kown);
            // The lender must have a value of its own, which rules out a chain of borrowing.
            EXPECT_EQ(kown, 0);
            EXPECT_EQ(mu, own);
        }
    }
    float po = 0.0f, bi = 0.0f;
    int32_t kend = 0;
    CDABSC(84, kCu, po, kend);
    CDABSC(83, kCu, bi, kend);
    EXPECT_EQ(po, bi);
    // Reads the table itself, so the check does not rest on two calls of the same routine agreeing
    // with each other.
    EXPECT_EQ(po, element_data::ABSCO(83, kCu));
}

TEST(Absorption, PlaceholderIsNeverReturnedAndEdgesAreWhereExpected) {
    // The range includes the borrowing elements from 84 on, so the value they receive is tested as
    // well.
    for (int z = 1; z <= 100; ++z) {
        for (int j = 1; j <= 5; ++j) {
            float mu = 0.0f;
            int32_t kend = 0;
            CDABSC(z, j, mu, kend);
            EXPECT_GT(mu, 0.0f) << z << " " << j;
            EXPECT_NE(mu, 2000.0f) << z << " " << j;
        }
    }
    // Each radiation lies just above the K edge of the first element and just below that of
    // the second, so the first absorbs several times more: this pins the energies used.
    struct Edge { int j; int32_t above, below; };
    const Edge edges[] = {{kAg, 43, 44}, {kMo, 39, 40}, {kCu, 27, 28},
                          {kFe, 24, 25}, {kCr, 22, 23}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.j);
        float hi = 0.0f, lo = 0.0f;
        int32_t kend = 0;
        CDABSC(e.above, e.j, hi, kend);
        CDABSC(e.below, e.j, lo, kend);
        EXPECT_GT(hi, 4.0f * lo);
    }
}

// Re-reads the published sources through the system Python and compares a sample of elements
// with the tables. The reference elements (H, C, O, Fe, Cu, U) keep their own values and are
// compared with the wider tolerances the generator accepts for them.
const char* kSourceScript = R"PY(
import sys
try:
    import gemmi, xraylib
    from cctbx.eltbx import sasaki, tiny_pse, icsd_radii
except ImportError as exc:
    print("missing:", exc)
    sys.exit(3)
LAMBDAS = [0.560871, 0.71073, 1.541838, 1.937355, 2.291002]
HC = 12.398419843320026
for z in [int(a) for a in sys.argv[1:]]:
    sym = tiny_pse.table(z).symbol()
    it = gemmi.Element(z).it92
    coef = [it.a[0], it.b[0], it.a[1], it.b[1], it.a[2], it.b[2], it.a[3], it.b[3], it.c]
    try:
        t = sasaki.table(sym, True)
        v = [t.at_angstrom(l) for l in LAMBDAS]
        fp = [x.fp() for x in v]
        fpp = [x.fdp() for x in v]
    except Exception:
        fp = [xraylib.Fi(z, HC / l) for l in LAMBDAS]
        fpp = [-xraylib.Fii(z, HC / l) for l in LAMBDAS]
    mu = [xraylib.CS_Total(z, HC / l) for l in LAMBDAS]
    vals = [tiny_pse.table(z).weight(), icsd_radii.table(sym, True).radius()]
    vals += coef + fp + fpp + mu
    print(z, sym.upper().ljust(2).replace(" ", "_"), " ".join(repr(float(x)) for x in vals))
)PY";

// Runs the script in a child process and compares its output line by line. Without Python, or
// without one of its packages, the test returns early and require_reference decides how that
// counts.
TEST(ElementTablesSources, SampleAgreesWithInstalledSources) {
    const char* python = "/usr/bin/python3";
    if (!test::require_reference(test::file_exists(python), "python3", "/usr/bin/python3 not found")) return;
    test::TempWorkDir dir;
    // A relative name, like those in the command, so dir must exist first and be the working
    // directory.
    test::write_file("sources.py", kSourceScript);
    // Elements that borrow their absorption value are left out, because kend is expected to be 0
    // for the whole sample.
    const std::vector<int> sample = {1, 3, 6, 7, 8, 9, 14, 16, 17, 20, 26, 29, 35, 42,
                                     47, 53, 56, 64, 74, 79, 82, 83, 86, 90, 92, 94};
    std::string cmd = std::string(python) + " sources.py";
    for (int z : sample) cmd += " " + std::to_string(z);
    cmd += " > sources.out 2> sources.err";
    const int status = std::system(cmd.c_str());
    // system returns a wait status, not the exit code. A child that did not exit normally becomes
    // -1, which the assertion on 0 then reports.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The script exits with 3 when an import fails, and this has to be sorted out before other
    // codes are treated as failures.
    if (!test::require_reference(code != 3, "gemmi/cctbx/xraylib", "a Python data source cannot be imported")) return;
    ASSERT_EQ(code, 0) << "python failed; see sources.err";

    const std::set<int> reference = {1, 6, 8, 26, 29, 92};
    int checked = 0;
    for (const std::string& line : test::read_lines("sources.out")) {
        std::istringstream in(line);
        int z = 0;
        std::string sym;
        std::vector<double> v;
        in >> z >> sym;
        for (double x; in >> x;) v.push_back(x);
        // Weight and radius, nine coefficients, then f', f'' and absorption for five radiations
        // each: 26 numbers. The fixed offsets below depend on this layout.
        ASSERT_EQ(v.size(), 2u + 9u + 15u) << line;
        SCOPED_TRACE(sym);
        // The script writes C as C_ so that reading by blanks keeps a two-character symbol; the
        // look-up needs the blank back.
        for (char& ch : sym) if (ch == '_') ch = ' ';
        const bool ref = reference.count(z) > 0;

        const Atwt r = look_up(sym.c_str());
        ASSERT_EQ(r.err, 0);
        EXPECT_EQ(r.z, z);
        // Reference elements get a relative tolerance, about 0.006 for carbon. The others get an
        // absolute one, a little more than the 0.0005 that rounding to three decimals can cost.
        EXPECT_NEAR(r.weight, v[0], ref ? 5e-4 * v[0] : 6e-4);
        EXPECT_NEAR(r.radius, v[1], ref ? 0.25 : 2e-3);

        const std::array<float, 9> f = coefficients(z);
        for (int i = 0; i < 9; ++i) {
            const double src = v[static_cast<std::size_t>(2 + i)];
            // The small absolute part keeps the tolerance above zero for a coefficient at or near
            // 0.
            EXPECT_NEAR(f[static_cast<std::size_t>(i)], src, 2e-6 * std::fabs(src) + 1e-7) << i;
        }
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(j);
            float fp = 0.0f, fpp = 0.0f, mu = 0.0f;
            int32_t kend = 0;
            CDSFD1(z, j, fp);
            CDSFD2(z, j, fpp);
            CDABSC(z, j, mu, kend);
            // Index 11 is the first f' after 2 + 9 values, so j = 1 needs 10 + j; f'' starts at 16
            // and absorption at 21.
            const double src_fp = v[static_cast<std::size_t>(10 + j)];
            const double src_fpp = v[static_cast<std::size_t>(15 + j)];
            const double src_mu = v[static_cast<std::size_t>(20 + j)];
            // H and He are skipped because the tables return zero for them, whatever the source
            // gives.
            if (z > 2) {
                EXPECT_NEAR(fp, src_fp, ref ? 0.015 : 6e-4);
                EXPECT_NEAR(fpp, src_fpp, ref ? 0.015 : 6e-4);
            }
            EXPECT_EQ(kend, 0);
            EXPECT_NEAR(mu, src_mu, (ref ? 0.10 : 6e-4) * src_mu);
        }
        ++checked;
    }
    // Without this count an empty or shortened output would pass, since the loop would simply run
    // fewer times.
    EXPECT_EQ(checked, static_cast<int>(sample.size()));
}

}  // namespace
}  // namespace tormex::element_tables_test

// The scoring as a whole, through the verification's main program: a fragment placed rightly in
// P2_1/c among wrong placements of it, against the Patterson map of the crystal the right one
// makes, must come out ranked first, with the wrong ones behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "translation/verification_program.hpp"
#include "verification_support.hpp"
#include "supervisor/road_state.hpp"

namespace tormex::verification_scoring_test {
namespace {

using namespace test::verification;

struct Atom {
    float x, y, z;  // Cartesian about the fragment's centre, A
    int32_t Z;
};

// A ring of six carbon atoms with an oxygen and a nitrogen on it.
const std::vector<Atom> kFragment = {
    {1.39f, 0.0f, 0.0f, 6},     {0.695f, 1.204f, 0.0f, 6}, {-0.695f, 1.204f, 0.0f, 6}, {-1.39f, 0.0f, 0.0f, 6},
    {-0.695f, -1.204f, 0.0f, 6}, {0.695f, -1.204f, 0.0f, 6}, {2.79f, 0.0f, 0.0f, 8},     {-2.82f, 0.0f, 0.2f, 7},
};
constexpr float kSigma = 0.35f;  // A: the width of a point-atom Patterson peak

using Frac = std::array<float, 3>;

// The fragment turned by angle t about z and then about x, placed with its centre at c.
std::vector<Frac> placed(float t, float u, const Frac& c) {
    std::vector<Frac> v;
    for (const Atom& a : kFragment) {
        const float x1 = std::cos(t) * a.x - std::sin(t) * a.y, y1 = std::sin(t) * a.x + std::cos(t) * a.y;
        const float cart[3] = {x1, std::cos(u) * y1 - std::sin(u) * a.z, std::sin(u) * y1 + std::cos(u) * a.z};
        Frac f;
        for (int i = 0; i < 3; ++i) {
            f[static_cast<size_t>(i)] = c[static_cast<size_t>(i)];
            for (int k = 0; k < 3; ++k) f[static_cast<size_t>(i)] += CRYSA.CART2F(i + 1, k + 1) * cart[k];
        }
        v.push_back(f);
    }
    return v;
}

// The Patterson map of the crystal of the placed fragment and its symmetry copies: a Gaussian of
// height 10 Z_i Z_j at every interatomic vector, on an NX x NY x NZ grid.
std::vector<float> patterson(const std::vector<Frac>& model, int NX, int NY, int NZ) {
    std::vector<Frac> cell;
    std::vector<int32_t> Z;
    for (int32_t s = 1; s <= CRYSA.NSYMM; ++s)
        for (int inv : {1, -1}) {
            for (size_t n = 0; n < model.size(); ++n) {
                Frac f;
                for (int i = 0; i < 3; ++i) {
                    float r = CRYSA.TSYMM(i + 1, s);
                    for (int k = 0; k < 3; ++k) r += CRYSA.IRSYMM(i + 1, k + 1, s) * model[n][static_cast<size_t>(k)];
                    f[static_cast<size_t>(i)] = inv * r;
                }
                cell.push_back(f);
                Z.push_back(kFragment[n].Z);
            }
        }
    std::vector<float> rho(static_cast<size_t>(NX * NY * NZ), 0.0f);
    const int reach[3] = {NX / 4, NY / 4, NZ / 4};
    for (size_t i = 0; i < cell.size(); ++i)
        for (size_t j = 0; j < cell.size(); ++j) {
            double u[3];
            for (int k = 0; k < 3; ++k) u[k] = cell[i][static_cast<size_t>(k)] - cell[j][static_cast<size_t>(k)];
            const int n[3] = {NX, NY, NZ};
            int c[3];
            for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(std::lround(u[k] * n[k]));
            for (int dz = -reach[2]; dz <= reach[2]; ++dz)
                for (int dy = -reach[1]; dy <= reach[1]; ++dy)
                    for (int dx = -reach[0]; dx <= reach[0]; ++dx) {
                        const int g[3] = {c[0] + dx, c[1] + dy, c[2] + dz};
                        double d[3];
                        for (int k = 0; k < 3; ++k) d[k] = static_cast<double>(g[k]) / n[k] - u[k];
                        double r2 = 0.0;
                        for (int a = 0; a < 3; ++a)
                            for (int b = 0; b < 3; ++b) r2 += d[a] * CRYSA.RRMAT(a + 1, b + 1) * d[b];
                        if (r2 > 4.0) continue;
                        const size_t at = static_cast<size_t>(mod(g[0], NX) + NX * (mod(g[1], NY) + NY * mod(g[2], NZ)));
                        rho[at] += static_cast<float>(10.0 * Z[i] * Z[j] * std::exp(-r2 / (2.0 * kSigma * kSigma)));
                    }
        }
    return rho;
}

std::string attra_set(int32_t OR, int32_t TR, const std::vector<Frac>& atoms) {
    std::ostringstream s;
    s << "ATOMS TEST   < KIMBRA MOD=   1 OR=" << edit_I(OR, 3) << " TR=" << edit_I(TR, 3)
      << " R2= 0.300 FOM=  100\n";
    const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6", "O7", "N8"};
    for (size_t n = 0; n < atoms.size(); ++n)
        s << "ATOM  " << edit_A(names[n], 6) << "  " << edit_F(atoms[n][0], 9, 5) << edit_F(atoms[n][1], 9, 5)
          << edit_F(atoms[n][2], 9, 5) << "\n";
    s << "END\n";
    return s.str();
}

TEST(VerificationScoring, TheRightPlacementRanksFirst) {
    test::TempWorkDir dir;
    std::vector<std::string> atvec;
    const RunResult r = run_with_crystal(Crystal{}, [&] {
        const Frac centre = {0.23f, 0.31f, 0.17f};
        const std::vector<Frac> right = placed(0.4f, 0.9f, centre);
        const int NX = 30, NY = 34, NZ = 36;
        const std::vector<float> rho = patterson(right, NX, NY, NZ);
        map_file(NX, NY, NZ, [&](int x, int y, int z) { return rho[static_cast<size_t>(x + NX * (y + NY * z))]; });
        for (int k = 1; k <= 8; ++k) SINGP.PATP(k) = std::exp(-0.01f * k * k / (2.0f * kSigma * kSigma));
        SINGP.ORIGIN = 1000.0f;
        SYSTA.kstat(StatusWord::IR2MIN) = 300;
        SYSTA.kstat(StatusWord::IFOMAX) = 0;
        // The right placement third, among others shifted and turned.
        std::string attra;
        attra += attra_set(1, 1, placed(0.4f, 0.9f, {0.43f, 0.11f, 0.37f}));
        attra += attra_set(1, 2, placed(1.3f, 0.2f, centre));
        attra += attra_set(1, 3, right);
        attra += attra_set(2, 1, placed(0.4f, 0.9f, {0.23f, 0.06f, 0.42f}));
        attra += attra_set(2, 2, placed(2.2f, 1.7f, {0.61f, 0.31f, 0.77f}));
        test::write_file("attra", attra + "FINISH\n");
        test::write_file("qmsyst", "DUNSEL\nQMMAIN\nSTOP\n");
        DUNSEL();
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    atvec = test::read_lines("atvec");
    std::vector<std::string> heads;
    for (const std::string& l : atvec)
        if (l.rfind("ATOMS ", 0) == 0) heads.push_back(l);
    ASSERT_EQ(heads.size(), 5u) << joined(r.lis1);
    EXPECT_NE(heads[0].find(" OR=  1 TR=  3 TV=  1 "), std::string::npos) << joined(heads) << joined(r.lis1);
    // and it stands clearly above the rest: the only set above the CFOM limit
    EXPECT_TRUE(holds(r.lis1, " leaving  1 sets.")) << joined(r.lis1);
    EXPECT_TRUE(road().verified_models_waiting());
    EXPECT_EQ(road().fragment().sets, 1);
}

}  // namespace
}  // namespace tormex::verification_scoring_test

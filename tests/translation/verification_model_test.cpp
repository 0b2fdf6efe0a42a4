// The model input of the verification: a placed set read from its header to END, refused when it
// has one atom or more than 213, and handed on about its centroid in Cartesian coordinates with
// its atomic numbers and their sum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/verification_model.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::verification_model_test {
namespace {

using test::translation::new_dunsel_run;

using namespace test::verification;

struct Atom {
    std::string name;
    float x, y, z;
};

std::string set_text(const std::vector<Atom>& atoms) {
    std::string t = "ATOMS TEST   < KIMBRA MOD=   1 OR=  1 TR=  1 R2= 0.250 FOM=  400\n";
    for (const Atom& a : atoms) {
        t += "ATOM  " + edit_A(a.name, 6) + "  " + edit_F(a.x, 9, 5) + edit_F(a.y, 9, 5) + edit_F(a.z, 9, 5) + "\n";
    }
    return t + "END\n";
}

struct ModelRead {
    int32_t NAT = 0, ISUMZ = -1;
    FArray<float, 3, MAXAA> CARXIN;
    FArray<float, 3> XYZTIN;
    FArray<int32_t, MAXAA> IZATOM;
};

// MODSIN once per set of the file `atoms`, in one run on the crystal given; the arrays are preset
// to -9 so that a refusal shows that it left them alone.
RunResult read_sets(const Crystal& c, const std::string& atoms, std::vector<ModelRead>& out, int sets) {
    test::TempWorkDir dir;
    return run_with_crystal(c, [&] {
        test::write_file("atoms", atoms);
        const int32_t unit = SYSTA.IFILE(unit::kVerifiedSets);
        int32_t KINQ = 0;
        FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
        DunselRun& run = new_dunsel_run();
        for (int k = 0; k < sets; ++k) {
            ModelRead m;
            m.CARXIN.fill(-9.0f);
            m.XYZTIN.fill(-9.0f);
            m.IZATOM.fill(-9);
            m.ISUMZ = MODSIN(CRYSA, run.input, run.atoms, unit, m.CARXIN, m.XYZTIN.flat(), m.IZATOM.flat());
            m.NAT = run.atoms.NAT;
            out.push_back(m);
        }
    });
}

Crystal cube() {
    Crystal c;
    c.cell = "10 10 10 90 90 90";
    c.spgr = "P 1";
    c.formula = "C 6";
    c.z = "1";
    return c;
}

TEST(VerificationModel, CentredCartesianCoordinates) {
    std::vector<ModelRead> m;
    const RunResult r = read_sets(cube(), set_text({{"C1", 0.1f, 0.2f, 0.3f}, {"N2", 0.3f, 0.2f, 0.1f}}), m, 1);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].NAT, 2);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m[0].XYZTIN(j), -0.2f, 1e-6);
    const float c1[3] = {-1, 0, 1}, c2[3] = {1, 0, -1};
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(m[0].CARXIN(j, 1), c1[j - 1], 1e-5);
        EXPECT_NEAR(m[0].CARXIN(j, 2), c2[j - 1], 1e-5);
    }
    EXPECT_EQ(m[0].IZATOM(1), 6);
    EXPECT_EQ(m[0].IZATOM(2), 7);
    EXPECT_EQ(m[0].IZATOM(3), -9);
    EXPECT_EQ(m[0].ISUMZ, 13);
    EXPECT_TRUE(has(r.lis2, " Input parameter sets from file ATOMS"));
}

// In an oblique cell the coordinates are FRAC2C (x - centroid): the centroid is the plain mean of
// the fractional positions, every atom counting once, and the sum of the Cartesian coordinates
// vanishes.
TEST(VerificationModel, ObliqueCellAndTwoSetsInARow) {
    const std::vector<Atom> first = {{"C1", 0.11f, 0.52f, 0.33f}, {"C2", 0.21f, 0.47f, 0.36f}, {"O3", 0.05f, 0.61f, 0.29f},
                                     {"C4", 0.16f, 0.44f, 0.41f}, {"C5", 0.25f, 0.58f, 0.24f}, {"C6", 0.02f, 0.49f, 0.38f}};
    const std::vector<Atom> second = {{"C1", 0.61f, 0.02f, 0.83f}, {"CL2", 0.71f, 0.97f, 0.86f}};
    std::vector<ModelRead> m;
    const RunResult r = read_sets(Crystal{}, set_text(first) + set_text(second), m, 2);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].NAT, 6);
    EXPECT_EQ(m[0].ISUMZ, 5 * 6 + 8);
    EXPECT_EQ(m[1].NAT, 2);
    EXPECT_EQ(m[1].ISUMZ, 6 + 17);
    EXPECT_EQ(count_holding(r.lis2, " Input parameter sets from file ATOMS"), 1) << "the heading once per run";
    // the cell of glucose, written out: a 10.1, b 11.2, c 12.3, beta 101.5
    const double beta = 101.5 * 3.141592653589793 / 180.0;
    double mean[3] = {0, 0, 0};
    for (const Atom& a : first) {
        mean[0] += a.x / 6.0;
        mean[1] += a.y / 6.0;
        mean[2] += a.z / 6.0;
    }
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m[0].XYZTIN(j), -mean[j - 1], 2e-6);
    for (int i = 0; i < 6; ++i) {
        const double d[3] = {first[i].x - mean[0], first[i].y - mean[1], first[i].z - mean[2]};
        // x along a, y along b, z along c*
        const double cart[3] = {10.1 * d[0] + 12.3 * std::cos(beta) * d[2], 11.2 * d[1], 12.3 * std::sin(beta) * d[2]};
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m[0].CARXIN(j, i + 1), cart[j - 1], 2e-4) << i << " " << j;
    }
}

TEST(VerificationModel, SizesThatAreRefused) {
    struct Case {
        const char* what;
        int atoms;
        bool accepted;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"213 atoms", 213, true, {}},
        {"214 atoms", 214, false,
         {" Hold it .......", " The input ATOMS file contains too many atoms:", " ( max:  213) :", " DUNSEL is bypassed"}},
        {"2 atoms", 2, true, {}},
        {"1 atom", 1, false, {" The input ATOMS file contains only one atom:", " DUNSEL is bypassed"}},
    };
    for (const Case& c : cases) {
        std::vector<Atom> atoms;
        for (int i = 0; i < c.atoms; ++i) {
            atoms.push_back({"C" + std::to_string(i + 1), 0.001f * static_cast<float>(i % 97), 0.003f * static_cast<float>(i % 89),
                             0.002f * static_cast<float>(i % 83)});
        }
        std::vector<ModelRead> m;
        const RunResult r = read_sets(Crystal{}, set_text(atoms), m, 1);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << joined(r.console);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].NAT, c.atoms) << c.what;
        EXPECT_EQ(m[0].ISUMZ, c.accepted ? 6 * c.atoms : 0) << c.what;
        if (c.accepted) {
            EXPECT_EQ(m[0].IZATOM(c.atoms), 6) << c.what;
            EXPECT_FALSE(holds(r.lis1, "DUNSEL is bypassed")) << c.what;
        } else {
            EXPECT_EQ(m[0].IZATOM(1), -9) << c.what << ": the arrays are left alone";
            EXPECT_EQ(m[0].XYZTIN(1), -9.0f) << c.what;
            EXPECT_EQ(m[0].CARXIN(1, 1), -9.0f) << c.what;
            long at = position(r.lis1, c.lines[0]);
            ASSERT_GE(at, 0) << c.what << "\n" << joined(r.lis1);
            for (const std::string& l : c.lines) EXPECT_EQ(rtrim(r.lis1[static_cast<std::size_t>(at++)]), l) << c.what;
        }
    }
}

}  // namespace
}  // namespace tormex::verification_model_test

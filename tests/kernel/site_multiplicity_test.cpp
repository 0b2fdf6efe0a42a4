// Site divisors and occupancy conversion, equivalent isotropic B, reciprocal-axis anisotropic
// terms; the site divisors and B(eq) are checked against gemmi and cctbx.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crystal_fixtures.hpp"
#include "file_fixtures.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::site_multiplicity_test {
namespace {

// A table of atoms written as rows of ten parameters, as the atom table ATXYZ(10, N).
template <std::size_t N>
FSpan2<float> atom_table(float (&atoms)[N][10]) {
    return FSpan2<float>(&atoms[0][0], 10, static_cast<int>(N));
}
template <std::size_t N>
FSpan2<const float> atom_table(const float (&atoms)[N][10]) {
    return FSpan2<const float>(&atoms[0][0], 10, static_cast<int>(N));
}

// The site divisor of one position.
int32_t divisor(float x, float y, float z) {
    FArray<float, kAtomParams, 1> atom = {x, y, z, 1.0f, 0, 0, 0, 0, 0, 0};
    FArray<int32_t, 1> m = {-1};
    ATOMOC(0, atom, m, 1);
    EXPECT_EQ(AtomSites(atom).occupancy(1), 1.0f);  // key 0 changes nothing
    return m(1);
}

TEST(Atomoc, CentresOfInversionInPminus1) {
    test::TempWorkDir dir;
    test::set_p1bar({10, 10, 10, 90, 90, 90});
    EXPECT_EQ(divisor(0, 0, 0), 2);
    EXPECT_EQ(divisor(0.5f, 0.5f, 0.5f), 2);  // its image differs by a lattice translation
    EXPECT_EQ(divisor(0.5f, 0, 1), 2);
    EXPECT_EQ(divisor(0.1f, 0.2f, 0.3f), 1);
    // an atom d from the centre has its image at 2d: on the centre while 2d <= 0.04 Angstrom
    EXPECT_EQ(divisor(0.0019f, 0, 0), 2);
    EXPECT_EQ(divisor(0.0021f, 0, 0), 1);
}

TEST(Atomoc, OccupancyConversion) {
    test::TempWorkDir dir;
    test::set_p1bar({10, 10, 10, 90, 90, 90});
    // atoms: on a centre (N 2) with 0.49998; general with 0.99995; on a centre with 1.0
    float atoms[3][10] = {{0, 0, 0, 0.49998f}, {0.1f, 0.2f, 0.3f, 0.99995f}, {0.5f, 0.5f, 0.5f, 1.0f}};
    const AtomSites list = atom_table(atoms);
    FArray<int32_t, 3> mself = {-7, -7, -7};
    ATOMOC(2, list, mself, 3);
    EXPECT_EQ(list.occupancy(1), 1.0f);  // 0.99996 is taken as exactly 1
    EXPECT_EQ(list.occupancy(2), 1.0f);
    EXPECT_EQ(list.occupancy(3), 2.0f);
    EXPECT_EQ(mself(1), -7);  // only key 0 writes the divisors
    ATOMOC(1, list, mself, 3);
    EXPECT_EQ(list.occupancy(1), 0.5f);
    EXPECT_EQ(list.occupancy(3), 1.0f);
    ATOMOC(1, list, mself, 3);  // a second division divides again
    EXPECT_EQ(list.occupancy(1), 0.25f);
    ATOMOC(-1, list, mself, 3);
    EXPECT_EQ(list.occupancy(1), 0.25f);
    ATOMOC(0, list, mself, 3);
    EXPECT_EQ(mself(1), 2);
    EXPECT_EQ(mself(2), 1);
    EXPECT_EQ(mself(3), 2);
    // divide then multiply restores a full occupancy exactly on any site
    FArray<float, kAtomParams, 1> a = {0, 0.5f, 0, 1.0f, 0, 0, 0, 0, 0, 0};
    FArray<int32_t, 1> m;
    ATOMOC(1, a, m, 1);
    ATOMOC(2, a, m, 1);
    EXPECT_EQ(AtomSites(a).occupancy(1), 1.0f);
}

TEST(Atomoc, SiteDivisorsInP21cAgreeWithGemmi) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::load_p21c();
    const std::vector<std::array<float, 3>> positions = {
        {0, 0, 0},      {0.5f, 0, 0},      {0, 0.5f, 0},      {0.5f, 0.5f, 0.5f}, {0.1f, 0.2f, 0.3f},
        {0, 0.25f, 0.25f}, {0.0019f, 0, 0}, {0.0021f, 0, 0},   {1, 1.5f, -1},      {0.25f, 0.25f, 0.25f},
        {0.5f, 0.25f, 0.75f}, {0, 0, 0.5f}, {0.999f, 0.001f, 0.0005f}, {0.3f, 0.75f, 0.2f}};
    std::ostringstream script;
    script << "import gemmi\n"
              "st = gemmi.SmallStructure()\n"
              "st.cell = gemmi.UnitCell(10.123, 8.456, 15.789, 90, 98.76, 90)\n"
              "st.spacegroup_hm = 'P 1 21/c 1'\n"
              "st.setup_cell_images()\n";
    for (const auto& p : positions) {
        script << "print(1 + st.cell.is_special_position(gemmi.Fractional(" << p[0] << ", " << p[1] << ", " << p[2]
               << "), 0.04))\n";
    }
    const std::string out = test::system_python(script.str());
    if (out.empty()) return;  // a missing reference or a failed script, reported by the helper
    std::istringstream in(out);
    for (const auto& p : positions) {
        int32_t want = 0;
        in >> want;
        EXPECT_EQ(divisor(p[0], p[1], p[2]), want) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(Atbeq, RightAnglesAndTheListingLine) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    CRYSA.CELL(4) = 90.0f;
    CRYSA.CELL(5) = 90.0f;
    CRYSA.CELL(6) = 90.0f;
    const FArray<float, 10, 1> atom = {0, 0, 0, 1, 2.0f, 3.0f, 7.0f, 0.5f, 0.6f, 0.7f};
    FArray<float, 1> beq;
    ATBEQ(atom, beq, 1);
    EXPECT_EQ(beq(1), 4.0f);  // (B11 + B22 + B33) / 3: the cross terms have weight 0
    EXPECT_EQ(atbeq_state.D, 3.0f);
    ATBEQ(atom, beq, 1);
    const FArray<float, 10, 25> atoms;
    FArray<float, 25> beqs;
    ATBEQ(atoms, beqs, 25);
    const auto lis1 = test::unit_records(7);
    EXPECT_EQ(test::count_of(lis1, " ATBEQ ....  NAT=    1"), 1);
    EXPECT_EQ(test::count_of(lis1, " ATBEQ ....  NAT=   25"), 1);
}

// One atom of a list gives the value ATBEQ gives it over the whole list, bit for bit, and sets
// the cell terms up only when they are not current.
TEST(Atbeq, OneAtomOfAList) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const float cell[6] = {10, 11, 12, 80, 85, 95};
    for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = cell[i - 1];
    const float atoms[3][10] = {{0, 0, 0, 1, 3.0f, 4.0f, 5.0f, -0.4f, 0.8f, 1.2f},
                                {0.5f, 0, 0, 1, 2.1f, 2.2f, 2.3f, 0.1f, 0.2f, 0.3f},
                                {0, 0.5f, 0, 1, 1.5f, 1.5f, 2.5f, 0, 0, 0.75f}};
    const ConstAtomSites list = atom_table(atoms);
    const float first = equivalent_b(list, 2);  // the first call sets the terms up
    FArray<float, 3> beq;
    ATBEQ(list, beq, 3);
    EXPECT_EQ(first, beq(2));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(equivalent_b(list, i), beq(i)) << i;
    EXPECT_NE(beq(1), beq(2));
    const auto lis1 = test::unit_records(7);
    EXPECT_EQ(test::count_of(lis1, " ATBEQ ....  NAT=    1"), 1);
    EXPECT_EQ(test::count_of(lis1, " ATBEQ ....  NAT=    3"), 1);
}

TEST(Atbeq, AgreesWithCctbx) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    struct Case {
        std::array<float, 6> cell;
        std::array<float, 6> b;  // B11 B22 B33 B23 B13 B12
    } cases[] = {
        {{10.123f, 8.456f, 15.789f, 90, 98.76f, 90}, {2.1f, 2.2f, 2.3f, 0.1f, 0.2f, 0.3f}},
        {{10, 11, 12, 80, 85, 95}, {3.0f, 4.0f, 5.0f, -0.4f, 0.8f, 1.2f}},
        {{7, 7, 9, 90, 90, 120}, {1.5f, 1.5f, 2.5f, 0, 0, 0.75f}},
        {{6.5f, 6.5f, 6.5f, 72, 72, 72}, {2.0f, 2.0f, 2.0f, 0.3f, 0.3f, 0.3f}},
    };
    std::ostringstream script;
    script << "from cctbx import uctbx, adptbx\n";
    for (const Case& c : cases) {
        script << "uc = uctbx.unit_cell((" << c.cell[0] << "," << c.cell[1] << "," << c.cell[2] << "," << c.cell[3]
               << "," << c.cell[4] << "," << c.cell[5] << "))\n"
               << "print(adptbx.u_cart_as_u_iso(adptbx.u_cif_as_u_cart(uc, (" << c.b[0] << "," << c.b[1] << ","
               << c.b[2] << "," << c.b[5] << "," << c.b[4] << "," << c.b[3] << "))))\n";
    }
    const std::string out = test::system_python(script.str());
    if (out.empty()) return;  // a missing reference or a failed script, reported by the helper
    std::istringstream in(out);
    for (const Case& c : cases) {
        for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = c.cell[static_cast<std::size_t>(i - 1)];
        const float atoms[2][10] = {{0, 0, 0, 1, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]}, {}};
        FArray<float, 2> beq;
        ATBEQ(atom_table(atoms), beq, 2);  // two atoms: the cell terms are set up again
        double want = 0.0;
        in >> want;
        EXPECT_NEAR(beq(1), want, 2e-6 * want) << c.cell[5];
    }
}

TEST(Atbeta, ReciprocalAxisTerms) {
    test::TempWorkDir dir;
    test::set_p1bar({5, 8, 10, 90, 90, 90});
    float atoms[2][10] = {{0, 0, 0, 1, 2.0f, 3.0f, 4.0f, 0.5f, 0.6f, 0.7f},
                          {0.1f, 0.1f, 0.1f, 1, 2.5f, kIsotropicMark, 9, 9, 9, 9}};
    const AtomSites list = atom_table(atoms);
    ATBETA(list, 2);
    const float as = 0.2f, bs = 0.125f, cs = 0.1f;
    EXPECT_FLOAT_EQ(list.bij(Bij::b11, 1), 2.0f * as * as);
    EXPECT_FLOAT_EQ(list.bij(Bij::b22, 1), 3.0f * bs * bs);
    EXPECT_FLOAT_EQ(list.bij(Bij::b33, 1), 4.0f * cs * cs);
    EXPECT_FLOAT_EQ(list.bij(Bij::b23, 1), 0.5f * 2 * bs * cs);
    EXPECT_FLOAT_EQ(list.bij(Bij::b13, 1), 0.6f * 2 * as * cs);
    EXPECT_FLOAT_EQ(list.bij(Bij::b12, 1), 0.7f * 2 * as * bs);
    // an isotropic atom is left as it is
    const float iso[10] = {0.1f, 0.1f, 0.1f, 1, 2.5f, kIsotropicMark, 9, 9, 9, 9};
    for (int j = 1; j <= kAtomParams; ++j) EXPECT_EQ(list.params(2)(j), iso[j - 1]) << j;
}

}  // namespace
}  // namespace tormex::site_multiplicity_test

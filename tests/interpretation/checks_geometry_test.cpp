// The geometric checks of a new atom list: the distance and angle tables with their warnings, the
// penalties and the demotions of the geometric figure of badness, the difference-map warning and
// the Patterson peak list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "checks_support.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/geometry_check.hpp"
#include "interpretation/geometry_tables.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::checks_geometry_test {
namespace {

using test::has_line;

// Fixture for the checks, which work on process-wide records such as ATOMX, XDATX and SEARDA
// rather than on arguments. A test fills those records, calls the routine and reads back both the
// records and the two listings. The member dir is constructed before SetUp runs and outlives the
// test body, so the listings are opened and read within its lifetime.
class ChecksGeometry : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    // IPRY is set non-zero so that the tables reach the listings; one test sets it to 0 to silence
    // them. The three cycle counters at 1 are what the expected heading "[cycle  1 /  1 1]" shows.
    void SetUp() override {
        test::open_check_listings();
        test::set_search_defaults();
        SEARDA.IPRY = 24;
        RECYXX.NRECYR = 1;
        RECYXX.NRECYS = 1;
        RECYXX.NRECYT = 1;
    }
    // Places atom i in both coordinate stores, because a contact takes the central atom from ATXYZ
    // and its partners from ATX4. The radius 0.77 lets two default atoms touch up to 1.54 A, and
    // the height 10 later enters the figure of badness. A test that wants another radius must set
    // it after this call. NAT is only ever raised here, so a test that starts a new list has to
    // set it to 0 itself.
    void atom(int i, const char* name, int z, std::array<float, 3> xyz) {
        ATNAMA.ATNAME(i) = name;
        ATOMX.IZAT(i) = z;
        const Fractional at(xyz[0], xyz[1], xyz[2]);
        AtomSites(ATOMX.ATXYZ).set_position(i, at);
        const PeakList peaks = ATOMX.ATX4;
        peaks.set_position(i, at);
        cycle_atom_values.radius(i) = 0.77f;
        peaks.value(i) = 10.0f;
        XDATX.NAT = std::max(XDATX.NAT, i);
    }
};

// ---- Tables 315-1 and 315-2 ---------------------------------------------------------------

TEST_F(ChecksGeometry, TablesWithSpecialPositionsShortContactsAndAngles) {
    test::set_group({"x,y,z"}, 2, 1);  // P-1
    test::set_cell(10, 10, 10, 90, 90, 90);
    atom(1, "C1", 6, {0.0f, 0.0f, 0.0f});     // on the inversion centre
    atom(2, "C2", 6, {0.13f, 0.0f, 0.0f});    // 1.3 A from C1 and from its image
    // The inversion with a cell shift takes x = 0.55 to 0.45, which is 0.1 of a 10 A axis. That is
    // within the radius sum of 1.54 A, so the atom is listed as its own partner, "3 1.00".
    atom(3, "C3", 6, {0.55f, 0.5f, 0.5f});    // 1.0 A from its own image
    atom(4, "N4", 7, {0.3f, 0.3f, 0.3f});     // 0.6 A from O5
    atom(5, "O5", 8, {0.3f, 0.3f, 0.36f});
    atom(6, "C6", 6, {0.7f, 0.9f, 0.9f});     // alone
    cycle_atom_values.integral(1) = 612.0f;
    // Atoms 1 to 5 count as input atoms and atom 6 falls under the "New atoms:" heading. The split
    // also decides the input-error note, which appears here because atoms 4 and 5 are both input
    // atoms.
    SEARDA.NATSN = 5;
    // Arms the reset of the penalty tables, so that LFOB below counts what this one run of
    // geometry_tables records.
    GEOFOB(0, 0, 0.0f);
    geometry_tables();
    const auto lis1 = test::listing_lines("lis1");
    const auto lis2 = test::listing_lines("lis2");
    const std::vector<std::string> want = {
        " Table 315-1  Interatomic bonding distances  (Angstrom)",
        "  No. name  integr N1 dist  N2 dist  N3 dist  ....",
        "    1 lies on a symmetry element",
        "    1 C1      612.   2 1.30   2 1.30",
        "    2 C2        0.   1 1.30   1 1.30",
        "    3 is close to a symm. element",
        "    3 C3        0.   3 1.00",
        "    4 short contact with No.   5",
        "+                              ... possible input error ...",
        "    4 N4        0.   5 0.60",
        "    5 short contact with No.   4",
        "    5 O5        0.   4 0.60",
        " New atoms:",
        "    6 C6        0. *",
        " Table 315-2    Interatomic bonding angles",
        "  No name integr  N1-No-N2 ang  N1-No-N3 ang  ......",
        "   1 C1     612.   2  1  2 180",
        "   2 C2       0. *",  // both contacts in one direction: the angle 0 is not kept
        "   3 C3       0. *",
        "   6 C6       0. *",
    };
    for (const std::string& l : want) EXPECT_TRUE(has_line(lis1, l)) << l;
    EXPECT_TRUE(has_line(lis2, " ***** TORBB  *****                             [cycle  1 /  1 1]"));
    EXPECT_EQ(test::count_lines(lis1, "possible input error"), 2);
    // The contacts under 1.2 A between light atoms are what the geometric check has recorded.
    const GeofobState& g = geofob_state;
    ASSERT_EQ(g.LFOB, 3);
    // Entry 1 is C3 against its own image, so both atom numbers are 3. At 1.00 A it is 0.2 A under
    // the limit of 1.2; over the scale of 0.1 that would be 2, and the penalty stops at 1.4.
    EXPECT_EQ(g.IFOB(2, 1), 3);
    EXPECT_EQ(g.IFOB(3, 1), 3);
    EXPECT_FLOAT_EQ(g.AFOB(1), 1.4f);
    // The pair N4 and O5 is printed from both sides in the table but recorded once, which is why
    // three entries cover two distances and one angle.
    EXPECT_EQ(g.IFOB(2, 2), 4);
    EXPECT_EQ(g.IFOB(3, 2), 5);
    // For an angle, rows 1 and 3 hold the end atoms and row 2 the atom at the vertex. C2 is met
    // twice, directly and as its image at -0.13, which makes 180 degrees at C1. The capped penalty
    // 1.4 is weighted by 0.5, hence 0.7.
    EXPECT_EQ(g.IFOB(1, 3), 2);  // and the straight angle at C1, weighted
    EXPECT_EQ(g.IFOB(2, 3), 1);
    EXPECT_FLOAT_EQ(g.AFOB(3), 0.7f);
    EXPECT_EQ(XXANG.KLANG(1), 180);
    // An input atom close to a new atom: the short contact without the input-error note.
    SEARDA.NATSN = 4;
    geometry_tables();
    const auto again = test::listing_lines("lis1");
    // The listing keeps growing over both runs, so these counts are cumulative. The error note
    // stays at the 2 of the first run, while the short contacts go from 2 to 4.
    EXPECT_EQ(test::count_lines(again, "possible input error"), 2);
    EXPECT_EQ(test::count_lines(again, "short contact with No."), 4);
}

TEST_F(ChecksGeometry, TwelveContactsWideTablesAndNothingPrinted) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(20, 20, 20, 90, 90, 90);
    // Atom 1 with twelve neighbours at 1.4 A on the faces and edges of a small cube around it.
    atom(1, "C1", 6, {0.5f, 0.5f, 0.5f});
    // On the 20 A axes d is 0.07 x 20 = 1.4 A, and e gives 0.0495 x 20 x sqrt(2) = 1.40 A along a
    // face diagonal, so the twelve distances print alike.
    const float d = 0.07f, e = 0.0495f;
    const std::array<float, 3> around[12] = {{d, 0, 0}, {-d, 0, 0}, {0, d, 0},  {0, -d, 0},  {0, 0, d},   {0, 0, -d},
                                             {e, e, 0}, {e, -e, 0}, {-e, e, 0}, {-e, -e, 0}, {e, 0, e}, {0, e, -e}};
    for (int k = 0; k < 12; ++k) {
        atom(k + 2, "C", 6, {0.5f + around[k][0], 0.5f + around[k][1], 0.5f + around[k][2]});
        // Two neighbours have a radius sum of 0.6 A, while the closest pair of them is about 1.07
        // A apart. This must follow atom(), which would put the radius back to 0.77.
        cycle_atom_values.radius(k + 2) = 0.3f;  // the neighbours reach atom 1 only
    }
    // With a neighbour's 0.3 the sum is 1.5 A, just enough to take in the contacts at 1.4 A.
    cycle_atom_values.radius(1) = 1.2f;
    SEARDA.NATSN = 13;
    geometry_tables();
    auto lis1 = test::listing_lines("lis1");
    EXPECT_TRUE(has_line(lis1, "    1 C1        0.   2 1.40   3 1.40   4 1.40   5 1.40   6 1.40   7 1.40"));
    EXPECT_TRUE(has_line(lis1, "                     8 1.40   9 1.40  10 1.40  11 1.40  12 1.40  13 1.40"));
    EXPECT_EQ(test::count_lines(lis1, " Note: angles are calculated only for the first 9 contacts"), 1);
    // 36 angles of the first nine contacts, four a line: the first line and eight continuations.
    EXPECT_TRUE(has_line(lis1, "   1 C1       0.   2  1  3 180   2  1  4  90   2  1  5  90   2  1  6  90"));
    EXPECT_TRUE(has_line(lis1, std::string(16, ' ') + "   7  1 10  90   8  1  9  90   8  1 10  90   9  1 10 180"));
    EXPECT_EQ(geofob_state.LFOBC, 1);  // crowded: the first nine neighbours are kept
    // Neighbour n is stored in row n + 1, so row 10 holds the ninth neighbour, atom 10.
    EXPECT_EQ(geofob_state.IFOBC(10, 1), 10);
    // A hundred atoms: the wide angle table.
    for (int i = 14; i <= 100; ++i) {
        // These fillers stand 0.18 A apart, but their radius is set to 0, so they have no contacts
        // among themselves, and atom 1 is too far away to reach them. They raise the atom count
        // without disturbing the contacts checked above.
        atom(i, "C", 6, {0.05f + 0.009f * static_cast<float>(i - 14), 0.1f, 0.1f});
        cycle_atom_values.radius(i) = 0.0f;
    }
    SEARDA.NATSN = 100;
    geometry_tables();
    lis1 = test::listing_lines("lis1");
    EXPECT_TRUE(has_line(lis1, "   No name  integr     N1-No-N2  ang      N1-No-N3 ang  ..."));
    EXPECT_TRUE(has_line(lis1, "    1  C1        0.   2   3 180.   2   4  90.   2   5  90.   2   6  90."));
    EXPECT_TRUE(has_line(lis1, "  100  C         0. *"));
    // No unit: nothing but the heading of the auxiliary listing, the work done all the same.
    const std::size_t before = test::listing_lines("lis1").size();
    SEARDA.IPRY = 0;
    // Without this reset the LFOBC of 1 checked below could be left over from the earlier runs;
    // with it, the silent run must have recorded the crowded atom anew.
    GEOFOB(0, 0, 0.0f);
    geometry_tables();
    EXPECT_EQ(test::listing_lines("lis1").size(), before);
    EXPECT_EQ(geofob_state.LFOBC, 1);
}

// The contact rule written out as a plain loop over every partner and image, the way the tables
// define it; the cell-list search must give the same contacts, in the same order, to the bit.
int32_t exhaustive_contacts(int32_t I, int32_t NAT, float DMAXB, FSpan<int32_t> IDUM, FSpan<float> DUM,
                            FSpan2<float> VEC, int32_t& II) {
    // The central atom is read from the atom list and the partners from the peak list. The two can
    // differ slightly, so swapping the sources would change the distances.
    const ConstPeakList peaks = ATOMX.ATX4;
    const Fractional X = ConstAtomSites(ATOMX.ATXYZ).position(I);
    Fractional XS, XST;
    FracDelta Z;
    int32_t N = 0;
    II = 0;
    for (int32_t J = 1; J <= NAT; ++J) {
        const float rsum = cycle_atom_values.radius(I) + cycle_atom_values.radius(J);
        for (int32_t IS = 1; IS <= CRYSA.NSYMM; ++IS) {
            SYMOP1(IS, peaks.position(J), XS);
            for (int32_t IC = 1; IC <= CRYSA.ICENT; ++IC) {
                for (int32_t IL = 1; IL <= CRYSA.NLATT; ++IL) {
                    // Skips the atom itself under the identity operation. Its other images remain,
                    // because they show whether the atom lies on or near a symmetry element.
                    if (J == I && IS == 1 && IC == 1 && IL == 1) continue;
                    SYMOP2(IC, IL, XS, XST);
                    float DIST2 = 0.0f;
                    DISTSQ(X, XST, DMAXB, Z, DIST2);
                    // Squares are compared, so the root is taken only for contacts that are kept.
                    // A distance equal to the radius sum still counts.
                    if (DIST2 > rsum * rsum) continue;
                    if (J == I) {
                        // II stays 0 when no image of the atom itself is within reach. An image
                        // closer than 0.2 A (0.04 squared) means the atom is on the element: II is
                        // 1 and no contact is listed. A farther one sets 2 and is listed. The last
                        // such image decides, so the order of the loops is part of the result.
                        II = 1;
                        if (DIST2 < 0.04f) continue;
                        II = 2;
                    }
                    if (N >= std::min(IDUM.size(), DUM.size())) continue;
                    ++N;
                    IDUM(N) = J;
                    DUM(N) = std::sqrt(DIST2);
                    // VEC may have fewer columns than there are contacts. Contacts beyond them
                    // keep their number and distance but get no vector.
                    if (N <= VEC.cols()) {
                        for (int L = 1; L <= 3; ++L) VEC(L, N) = Z(L);
                    }
                }
            }
        }
    }
    return N;
}

TEST(ChecksContactSearch, CellListGivesTheExhaustiveContacts) {
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        int icent, ilatt;
        std::array<double, 6> cell;
        int atoms;
        float rmin, rmax, DMAXB;
        int slots;  // room for contacts per atom
    };
    // The cases vary what a cell search can get wrong. In the tiny cell one partner is met through
    // many images, in the case with radii beyond the bound the sums run from 2.0 to 3.2 A against
    // a DMAXB of 1.5, and in the last one only five contacts fit.
    const std::vector<Case> cases = {
        {"P-1, oblique cell with a short axis", {"x,y,z"}, 2, 1, {4.6, 7.9, 9.3, 77.0, 84.0, 101.0}, 40, 0.6f, 1.0f, 1.95f, 200},
        {"P21/c, crowded", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1, {10.5, 20.9, 20.5, 90.0, 94.1, 90.0}, 300, 0.7f, 1.0f, 2.0f, 200},
        {"I-4, centred", {"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z"}, 1, 5, {12.0, 12.0, 7.5, 90.0, 90.0, 90.0}, 60, 0.5f, 1.1f, 1.95f, 200},
        {"R-3, hexagonal axes", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, 2, 7, {14.0, 14.0, 9.0, 90.0, 90.0, 120.0}, 50, 0.6f, 0.9f, 1.95f, 200},
        {"P1, radii beyond the bound", {"x,y,z"}, 1, 1, {8.0, 9.0, 10.0, 90.0, 90.0, 90.0}, 80, 1.0f, 1.6f, 1.5f, 200},
        {"Pmmm, a tiny cell", {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 2, 1, {3.1, 3.3, 3.6, 90.0, 90.0, 90.0}, 6, 0.8f, 1.2f, 2.5f, 200},
        {"P21/c, room for five contacts", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1, {6.0, 7.0, 8.0, 90.0, 100.0, 90.0}, 40, 1.0f, 1.3f, 2.6f, 5},
    };
    // The generator runs on from case to case, so inserting a case changes the atoms of those
    // after it. The engine's sequence is fixed by the standard but the distribution's is not,
    // which is why the totals are checked against lower bounds and not exact numbers.
    std::mt19937 rng(1995);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This test has no fixture, so the shared records of the previous case are cleared here,
        // before the group, cell and atoms are filled in.
        reset_process_state();
        test::set_group(c.ops, c.icent, c.ilatt);
        test::set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        const AtomSites sites = ATOMX.ATXYZ;
        const PeakList peaks = ATOMX.ATX4;
        for (int i = 1; i <= c.atoms; ++i) {
            for (int L = 1; L <= 3; ++L) {
                float x = u(rng);
                // On and near special positions, on the cell's faces, outside the cell, far out.
                if (i % 7 == 1) x = 0.5f * static_cast<float>(static_cast<int>(u(rng) * 3.0f));
                // The truncation gives 0, 1 or 2, so the coordinate is 0, 0.5 or 1 with a shift of
                // 0.01. The rules can combine: atom 36 leaves 1 on division by 7 and 3 on division
                // by 11, so it gets a special value and then a shift of -2 to 2 cells.
                if (i % 7 == 2) x = 0.5f * static_cast<float>(static_cast<int>(u(rng) * 3.0f)) + 0.01f;
                if (i % 11 == 3) x += static_cast<float>(static_cast<int>(u(rng) * 5.0f)) - 2.0f;
                if (i == 5 && L == 2) x += 40.0f;
                sites.coord(L, i) = x;
                peaks.coord(L, i) = x;
            }
            // Only the atom list is moved. A search that took the central atom from the peaks
            // would give other distances here.
            if (i % 9 == 4) sites.x(i) += 0.003f;  // the list and the peaks apart a little
            cycle_atom_values.radius(i) = c.rmin + (c.rmax - c.rmin) * u(rng);
        }
        HArray<int32_t, 1> IDUM(c.slots), IDUM0(c.slots);
        HArray<float, 1> DUM(c.slots), DUM0(c.slots);
        FArray<float, 3, 9> VEC, VEC0;
        // The search is given just the atom count and the distance bound, so positions and radii
        // must already stand in the shared records at this point.
        ContactSearch search(c.atoms, c.DMAXB);
        int total = 0, capped = 0;
        std::array<int, 3> states{};
        for (int I = 1; I <= c.atoms; ++I) {
            // The value -1 is none of the three states, so a search that leaves II unset fails the
            // comparison.
            int32_t II = -1, II0 = -1;
            const int32_t N = search.contacts(I, IDUM.flat(), DUM.flat(), VEC, II);
            const int32_t N0 = exhaustive_contacts(I, c.atoms, c.DMAXB, IDUM0.flat(), DUM0.flat(), VEC0, II0);
            ASSERT_EQ(N, N0) << "atom " << I;
            EXPECT_EQ(II, II0) << "atom " << I;
            for (int n = 1; n <= N; ++n) {
                ASSERT_EQ(IDUM(n), IDUM0(n)) << "atom " << I << " contact " << n;
                // The distances are compared for exact equality, without tolerance. The search
                // must therefore do the same arithmetic on the same operands as the plain loop.
                ASSERT_EQ(DUM(n), DUM0(n)) << "atom " << I << " contact " << n;
                // VEC has nine columns, so vectors are compared for the first nine contacts only.
                for (int L = 1; L <= 3 && n <= 9; ++L) ASSERT_EQ(VEC(L, n), VEC0(L, n)) << "atom " << I;
            }
            total += N;
            capped += N == c.slots ? 1 : 0;
            ++states[static_cast<std::size_t>(II)];
        }
        EXPECT_GT(total, c.atoms / 2);  // the cases do have contacts to find
        if (c.slots < 10) {
            EXPECT_GT(capped, 0);  // the room runs out, as the case means it to
        }
        compared += total;
        std::printf("  %-40s %5d contacts, atoms on (near) symmetry elements %d (%d)\n", c.what, total, states[1],
                    states[2]);
    }
    // Guards against a run that passes because there was hardly anything to compare.
    EXPECT_GT(compared, 1000);
}

TEST(ChecksAngles, StraightAndFoldedContacts) {
    const float D2R = static_cast<float>(std::atan(1.0) / 45.0);
    // The third argument is the squared distance between the end atoms, used by the cosine rule.
    // For sides 1, 1 and square 2 the cosine is (1 + 1 - 2) / 2 = 0, thus 90 degrees. In the
    // straight and folded cases rounding can carry the cosine just past -1 or 1, where acos has no
    // value, yet 180 and 0 must come out.
    EXPECT_EQ(angle_degrees(1.3f, 1.3f, 2.6f * 2.6f, D2R), 180);
    EXPECT_EQ(angle_degrees(1.3f, 1.3f, 0.0f, D2R), 0);
    EXPECT_EQ(angle_degrees(1.0f, 1.0f, 2.0f, D2R), 90);
    EXPECT_EQ(angle_degrees(1.4f, 1.4f, 3.0f * 1.96f, D2R), 120);
}

// ---- Geometric figure of badness ----------------------------------------------------------

TEST(ChecksPenalties, DistancesAnglesAndQNames) {
    // The scales are 0.1 A below 1.2 and 0.13 A above 1.57. So 1.15 gives 0.05 / 0.1 = 0.5 and
    // 1.635 gives 0.065 / 0.13 = 0.5, the limits themselves give 0, and 1.0 and 1.83 would give 2
    // but are capped at 1.4.
    const float DELMIN = 1.2f - 1.1f, DELMAX = 1.7f - 1.57f, ELMIN = 13.0f, ELMAX = 13.0f;
    struct D {
        float d, fob;
    };
    for (const D& c : {D{1.15f, 0.5f}, D{1.0f, 1.4f}, D{1.2f, 0.0f}, D{1.57f, 0.0f}, D{1.83f, 1.4f}, D{1.635f, 0.5f}}) {
        EXPECT_NEAR(distance_penalty(c.d, DELMIN, DELMAX), c.fob, 1e-5f) << c.d;
    }
    EXPECT_NEAR(0.5f * angle_penalty(95.0f, ELMIN, ELMAX), 0.5f * 8.0f / 13.0f, 1e-6f);
    EXPECT_NEAR(0.5f * angle_penalty(150.0f, ELMIN, ELMAX), 0.7f, 1e-6f);
    // The penalty is scaled by the second argument over the third and by the atom's number over
    // 10, at most 1. So 2 x 10/10 x 3/10 = 0.6, while for atom 12 it is 2 x 10/20 x 1 = 1.0.
    EXPECT_NEAR(badness_figure(2.0f, 10.0f, 10.0f, 3), 0.6f, 1e-6f);
    EXPECT_NEAR(badness_figure(2.0f, 10.0f, 20.0f, 12), 1.0f, 1e-6f);
    struct N {
        const char* in;
        const char* out;
    };
    // The letters before the first digit are replaced by Q and the rest is kept, including a
    // trailing letter as in Q1A.
    for (const N& c : {N{"CL3", "Q3"}, N{"C12", "Q12"}, N{"N1A", "Q1A"}, N{"Q5", "Q5"}, N{"BR1234", "Q1234"}}) {
        EXPECT_EQ(q_peak_name(c.in).trimmed(), c.out) << c.in;
    }
}

TEST_F(ChecksGeometry, RecordingKeepsLightAtomsOnly) {
    for (int i = 1; i <= 7; ++i) atom(i, "C", i == 7 ? 35 : 6, {0.1f * static_cast<float>(i), 0.0f, 0.0f});
    // The view lets the test write the contact records by hand, so the distances judged are those
    // given here and not those between the atoms placed above.
    const GeometryView v;
    v.contact_counts(1) = 6;
    const int partners[6] = {2, 3, 4, 5, 6, 7};
    const float dist[6] = {1.15f, 1.0f, 1.2f, 1.57f, 1.83f, 1.0f};
    for (int n = 1; n <= 6; ++n) {
        v.contact_atoms(n) = partners[n - 1];
        v.contact_distances(n) = dist[n - 1];
    }
    // The first argument selects the action: 0 with atom 0 resets, 0 with an atom number records
    // that atom's distances, a positive count records that many angles at the atom, and -1
    // evaluates what has been recorded.
    GEOFOB(0, 0, 0.0f);
    GEOFOB(0, 1, 0.0f);
    const GeofobState& g = geofob_state;
    ASSERT_EQ(g.LFOB, 3);
    // Of the six contacts, those at 1.2 and 1.57 A cost nothing and the one to atom 7 is passed
    // over because it is heavy. That leaves partners 2, 3 and 6.
    EXPECT_EQ(g.IFOB(3, 1), 2);
    EXPECT_NEAR(g.AFOB(1), 0.5f, 1e-5f);
    EXPECT_EQ(g.IFOB(3, 2), 3);
    EXPECT_EQ(g.IFOB(3, 3), 6);
    EXPECT_FLOAT_EQ(g.AFOB(3), 1.4f);
    ASSERT_EQ(g.LFOBC, 1);  // six contacts, the heavy one included
    EXPECT_EQ(g.IFOBC(7, 1), 7);
    XXANG.KANG(1) = 2, XXANG.LANG(1) = 3, XXANG.KLANG(1) = 95;
    XXANG.KANG(2) = 2, XXANG.LANG(2) = 4, XXANG.KLANG(2) = 110;
    XXANG.KANG(3) = 3, XXANG.LANG(3) = 6, XXANG.KLANG(3) = 150;
    XXANG.KANG(4) = 2, XXANG.LANG(4) = 7, XXANG.KLANG(4) = 95;
    // Of the four angles, 95 and 150 degrees add entries 4 and 5. The 110 degrees are acceptable,
    // and the last angle is skipped although it is also 95, because its end atom 7 is heavy.
    GEOFOB(4, 1, 0.0f);
    ASSERT_EQ(g.LFOB, 5);
    EXPECT_EQ(g.IFOB(1, 4), 2);
    EXPECT_NEAR(g.AFOB(4), 0.5f * 8.0f / 13.0f, 1e-5f);
    EXPECT_NEAR(g.AFOB(5), 0.7f, 1e-5f);
    // A heavy atom records nothing; the reset starts empty tables at the next recording.
    GEOFOB(0, 7, 0.0f);
    EXPECT_EQ(g.LFOB, 5);
    GEOFOB(0, 0, 0.0f);
    GEOFOB(0, 7, 0.0f);
    EXPECT_EQ(g.LFOB, 0);
    EXPECT_EQ(g.LFOBC, 0);
}

TEST_F(ChecksGeometry, DemotionsDuringRecyclingAndRetentionOutsideIt) {
    struct Case {
        bool recycling;
        int NRECYR, NATSN;
        const char* name8;  // atom 8's name after the evaluation
        int IZAT8, KEYS24;
        std::vector<std::string> lis1, lis2;
    };
    // The figure 1.12 is the capped penalty 1.4 for a contact of 1.0 A, times 8/10 for atom 8,
    // with the height factor at 10/10.
    const std::string m1 = " Bad geometry: atom   8 C8     GEOFOB =  1.12 atom rejected :Q";
    const std::vector<Case> cases = {
        // A new atom in the first cycle: rejected; one more peak not output than input atoms.
        {true, 1, 6, "Q8", 1, 0, {" Nr of peaks not output because of bad geometry:   1"}, {m1}},
        // An input atom from the second cycle on: rejected and counted.
        {true, 2, 8, "Q8", 1, 1, {" Bad geometry: atom   8 C8     is rejected !"}, {m1}},
        // An input atom in the first cycle: retained.
        {true, 1, 8, "C8", 6, 0, {" Bad geometry for atom   8 C8      but atom is retained !"},
         {" Bad geometry: atom   8 C8     GEOFOB =  1.12 atom retained !!"}},
        // Outside recycling nothing is renamed.
        {false, 2, 6, "C8", 6, 0, {}, {" Bad geometry: atom   8 C8     GEOFOB =  1.12 atom retained !!"}},
    };
    int verdicts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.NRECYR) + " " + std::to_string(c.NATSN));
        // The atom() calls below rebuild names, atomic numbers and heights, which undoes a
        // renaming to Q8 by the case before; NAT has to be cleared by hand.
        XDATX.NAT = 0;
        for (int i = 1; i <= 8; ++i) atom(i, ("C" + std::to_string(i)).c_str(), 6, {0.1f * i, 0.5f, 0.5f});
        XDATX.NATS = 6;
        SEARDA.NATREC = 8;
        SYSTC.set(RunSwitch::SWRECY, c.recycling);
        RECYXX.NRECYR = c.NRECYR;
        SEARDA.NATSN = c.NATSN;
        // A value the evaluation would not produce, so that an expected 0 proves the counter was
        // set and not just left alone.
        SYSTA.key(KeyWord::rejected_carried_atoms) = -5;
        const GeometryView v;
        GEOFOB(0, 0, 0.0f);
        // The contact puts the same penalty on atoms 7 and 8. Atom 8 has the higher figure, 1.12
        // against 0.98, so it is the one judged.
        v.contact_counts(7) = 1, v.contact_atoms(1) = 8, v.contact_distances(1) = 1.0f;
        GEOFOB(0, 7, 0.0f);
        GEOFOB(-1, 0, 6.0f);  // SCFOB = 10; heights 10: figures 1.4 x 7/10 and 1.4 x 8/10
        EXPECT_EQ(ATNAMA.ATNAME(8).trimmed(), c.name8);
        EXPECT_EQ(ATOMX.IZAT(8), c.IZAT8);
        EXPECT_EQ(ATOMX.IZAT(7), 6);  // one verdict: atom 7's penalty went with atom 8
        EXPECT_EQ(SYSTA.key(KeyWord::rejected_carried_atoms), c.KEYS24);
        const auto lis1 = test::listing_lines("lis1");
        const auto lis2 = test::listing_lines("lis2");
        for (const std::string& l : c.lis1) EXPECT_TRUE(has_line(lis1, l)) << l;
        for (const std::string& l : c.lis2) EXPECT_TRUE(has_line(lis2, l)) << l;
        ++verdicts;
        // The listing accumulates over the cases and the same message can be expected twice, so
        // finding the line is not enough. The running count shows that this case added exactly one
        // verdict.
        EXPECT_EQ(test::count_lines(lis2, "GEOFOB ="), verdicts);
    }
    EXPECT_EQ(test::count_lines(test::listing_lines("lis1"), "Nr of peaks not output"), 1);
}

TEST_F(ChecksGeometry, EvaluationsThatChangeNothing) {
    for (int i = 1; i <= 5; ++i) atom(i, "C", 6, {0.1f * i, 0.5f, 0.5f});
    SYSTC.set(RunSwitch::SWRECY, true);
    RECYXX.NRECYR = 3;
    const GeometryView v;
    GEOFOB(0, 0, 0.0f);
    // A contact of 0.9 A earns the full penalty, so the evaluation below has something to judge
    // and leaves the atoms alone only because the list is too short.
    v.contact_counts(1) = 1, v.contact_atoms(1) = 2, v.contact_distances(1) = 0.9f;
    GEOFOB(0, 1, 0.0f);
    SYSTA.key(KeyWord::rejected_carried_atoms) = 9;
    GEOFOB(-1, 0, 6.0f);  // five atoms or fewer: untouched
    EXPECT_EQ(SYSTA.key(KeyWord::rejected_carried_atoms), 9);
    EXPECT_EQ(ATOMX.IZAT(2), 6);
    // The sixth atom takes the list over the limit, so the evaluation now runs and clears the
    // counter from 9 to 0.
    atom(6, "C", 6, {0.7f, 0.5f, 0.5f});
    GEOFOB(0, 0, 0.0f);
    GEOFOB(-1, 0, 6.0f);  // a reset, then the evaluation: nothing judged
    EXPECT_EQ(SYSTA.key(KeyWord::rejected_carried_atoms), 0);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), "Bad geometry"), 0);
    SYSTC.set(RunSwitch::REN98, true);  // late-cycle mode: the check is off
    SYSTA.key(KeyWord::rejected_carried_atoms) = 9;
    GEOFOB(0, 0, 0.0f);
    GEOFOB(0, 1, 0.0f);
    GEOFOB(-1, 0, 6.0f);
    // Even with the check switched off the evaluation clears the counter, unlike the return for a
    // short list, which left it at 9.
    EXPECT_EQ(SYSTA.key(KeyWord::rejected_carried_atoms), 0);
    EXPECT_EQ(ATOMX.IZAT(1), 6);
    EXPECT_EQ(geofob_state.LFOB, 0);
}

// ---- Difference and Patterson maps --------------------------------------------------------

TEST_F(ChecksGeometry, DifferenceMapWarning) {
    TORBD();
    const auto lis1 = test::listing_lines("lis1");
    const auto lis2 = test::listing_lines("lis2");
    EXPECT_TRUE(has_line(lis1, " ESPECIALLY WITH VERY STRONG \"RESIDUAL\" PEAKS..."));
    EXPECT_EQ(test::count_lines(lis2, " WARNING !!, INPUT ATOMS ARE NOT AVERAGED WITH"), 2);
}

TEST_F(ChecksGeometry, PattersonPeaksForTheHeavyAtomSearch) {
    test::set_group({"x,y,z"}, 1, 5);  // I-centred: the vector length is the shortest of two
    test::set_cell(10, 10, 10, 90, 90, 90);
    SYSTB.CCODE = "TEST";
    SYSTB.PROGNM = "VOZO";
    SYSTA.kstat(StatusWord::IRUN) = 7;
    SYSTA.IFILE(unit::kAtoms) = 1;
    int32_t KINQ = 0;
    // TORBP writes the peaks as atom records, so the atoms file has to be open on unit 1 before
    // the call.
    FILINQ(1, "ATOMS", Form::Formatted, Access::Output, KINQ);
    SYSTA.kstat(StatusWord::IMAP) = kMapPattersonHolva;
    const float peaks[13][4] = {{0, 0, 0, 999}, {0.6f, 0, 0, 80},  {0.45f, 0.5f, 0.5f, 70}, {0.1f, 0.2f, 0.3f, 60},
                                {0.1f, 0.1f, 0.1f, 55}, {0.2f, 0.1f, 0.1f, 50}, {0.3f, 0.1f, 0.1f, 45},
                                {0.4f, 0.1f, 0.1f, 40}, {0.1f, 0.3f, 0.1f, 35}, {0.1f, 0.4f, 0.1f, 30},
                                {0.1f, 0.1f, 0.3f, 0.51f}, {0.1f, 0.1f, 0.4f, 0.5f}, {0.2f, 0.2f, 0.2f, 20}};
    const PeakList list = ATOMX.ATX4;
    for (int i = 1; i <= 13; ++i) {
        list.set_position(i, Fractional(peaks[i - 1][0], peaks[i - 1][1], peaks[i - 1][2]));
        list.value(i) = peaks[i - 1][3];
    }
    SEARDA.NPIC = 13;
    SEARDA.NATX = 13;
    TORBP();
    EXPECT_EQ(SYSTA.key(KeyWord::IDOKA), 17);
    // NAT follows NATX, not the 11 peaks written to the file.
    EXPECT_EQ(XDATX.NAT, 13);
    const auto atoms = test::listing_lines("atoms");
    ASSERT_GE(atoms.size(), 4u);
    EXPECT_EQ(atoms[0], "ATOMS  TEST   generated by program VOZO      0   RUN   7");
    EXPECT_EQ(atoms[1], "REMARK Patterson peaks (not atoms !)");
    EXPECT_EQ(atoms[2], "ATOM   Q  1   0.00000 0.00000 0.00000 Peakheight     999.");
    // The coordinate 0.6 is brought to -0.4 by a whole cell, while 0.5 stays as it is. The vector
    // length is then 4.00 A.
    EXPECT_EQ(atoms[3], "ATOM   Q  2  -0.40000 0.00000 0.00000 Peakheight      80.");
    EXPECT_EQ(atoms[12], "ATOM   Q 11   0.10000 0.10000 0.30000 Peakheight       1.");
    EXPECT_EQ(atoms.back(), "END");
    // Two heading lines, eleven peaks and END. The peak of height 20 after the low one is not
    // written either: the list stops at the first low peak instead of skipping it.
    EXPECT_EQ(atoms.size(), 14u);  // the peak of height 0.5 ends the list
    const auto lis1 = test::listing_lines("lis1");
    const auto lis2 = test::listing_lines("lis2");
    // (0.45, 0.5, 0.5) is 0.5 A from the centring vector.
    EXPECT_TRUE(has_line(lis1, "       3     70.  0.4500  0.5000  0.5000    0.50"));
    EXPECT_TRUE(has_line(lis1, "       2     80. -0.4000  0.0000  0.0000    4.00"));
    EXPECT_EQ(test::count_lines(lis1, "Peak  height"), 1);
    EXPECT_TRUE(has_line(lis2, "      11      1.  0.1000  0.1000  0.3000    3.32"));
    // The main listing shows the ten highest peaks only, so the eleventh appears just on the
    // second listing. Its length is sqrt(1 + 1 + 9) = 3.32 A.
    EXPECT_FALSE(has_line(lis1, "      11      1.  0.1000  0.1000  0.3000    3.32"));
    EXPECT_TRUE(has_line(lis2, " Patterson peak coordinates written to file atoms"));
}

TEST_F(ChecksGeometry, PattersonPeaksOfTheOrientationMapLeaveAtomsAlone) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 10, 10, 90, 90, 90);
    // An existing file with known content: the orientation map must leave it unchanged to the
    // byte, although IFILE marks the atoms file just as in the test before.
    test::write_file("atoms", "ATOMS  TEST\nEND\n");
    SYSTA.IFILE(unit::kAtoms) = 1;
    SYSTA.kstat(StatusWord::IMAP) = kMapPattersonOrient;
    PeakList(ATOMX.ATX4).value(1) = 0.4f;  // the first peak is too low: headings only
    SEARDA.NPIC = 5;
    SEARDA.NATX = 3;
    TORBP();
    EXPECT_EQ(XDATX.NAT, 3);
    EXPECT_EQ(test::file_bytes("atoms"), "ATOMS  TEST\nEND\n");
    EXPECT_TRUE(has_line(test::listing_lines("lis1"), " List of ten highest Patterson peaks and their vector length"));
}

}  // namespace
}  // namespace tormex::checks_geometry_test

// The inversion of a structure: the symbol look-ups, the inversion point, and both roads through
// the option (mirror into the enantiomorphic partner group, inversion through a point), with the
// back-ups of the atom set and of the crystal input's space-group record.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ridorer_fixtures.hpp"
#include "utilities/invert_structure.hpp"

namespace tormex::invert_structure_test {
namespace {

using test::has_line;
using test::trimmed;

// Checks inversion at two levels. The InvertSymbols tests call the look-up functions directly with
// tables of cases, while the InvertOption tests run the whole option in this process inside a
// temporary directory. Those build crystal data first, then write the atom file, run INVERT under
// a scripted console and read back the files it leaves. The option also works on process-wide
// state such as SYSTA and CRYSB, so a test sets flags there before the run and inspects the result
// afterwards.
struct Xyz {
    std::string name;
    float x, y, z;
};

// The atoms of the first set of an atom file.
std::vector<Xyz> atoms_of(const std::string& file) {
    std::vector<Xyz> out;
    for (const std::string& l : test::read_lines(file)) {
        // Stopping at the first END keeps later sets in the same file out of the result.
        if (l.rfind("END", 0) == 0) break;
        if (l.rfind("ATOM ", 0) != 0) continue;
        // Dropping the five characters of "ATOM " leaves the name first; occupancy and B stay
        // unread on the stream.
        std::istringstream in(l.substr(5));
        Xyz a;
        in >> a.name >> a.x >> a.y >> a.z;
        out.push_back(a);
    }
    return out;
}

// Matches a part anywhere in a line, for checks where the rest of the record does not matter.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines) {
        if (l.find(part) != std::string::npos) return true;
    }
    return false;
}

// The plain means of x, y and z are 0.25, 0.3167 and 0.35; the P 21 21 2 case of the point
// inversion depends on them, so changing an atom can move its expected point.
const std::vector<std::string> kAtoms = {"CL1 0.1000 0.2000 0.3000 1.0 3.0", "C1 0.4000 0.1500 0.7000 1.0 3.0",
                                         "O1 0.2500 0.6000 0.0500 1.0 3.0"};

// Row 0 means that no partner group was found. Single blanks and a leading blank are squeezed out,
// but one of two adjacent blanks survives: "P  31 2 1" becomes "P 3121" and misses the table. The
// look-up is also case-sensitive, so "p3121" misses too.
TEST(InvertSymbols, SqueezeAndTableLookUps) {
    struct Case {
        const char* spgr;
        const char* squeezed;
        int row;
    };
    const Case cases[] = {{"P 31 2 1", "P3121", 3},  {"P3121", "P3121", 3},     {" P 43 21 2", "P43212", 12},
                          {"P  31 2 1", "P 3121", 0}, {"p 31 2 1", "p3121", 0}, {"P 41 3 2", "P4132", 21},
                          {"I 41", "I41", 0},         {"P 21 21 2", "P21212", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(squeeze_space_group(FStr<16>(c.spgr)).trimmed(), c.squeezed) << c.spgr;
        EXPECT_EQ(enantiomorph_row(FStr<16>(c.spgr)), c.row) << c.spgr;
    }
    // Partners sit in neighbouring rows: 3 leads to 4, and 12 leads back to 11.
    EXPECT_EQ(enantiomorph_partner(3), 4);
    EXPECT_EQ(enantiomorph_partner(12), 11);
    EXPECT_EQ(enantiomorph_printed(4), "P 32 2 1 ");
}

// On a polar axis the doubled point is g + 0.5, so the inversion carries the centre of gravity to
// 0.5: g = 0.2 gives 0.7, hence the point 0.35. On the other axes the point is a fixed fraction,
// as in the orthorhombic case where 0.1, 0.5 and 0.9 give 0.25, 0.5 and 0.75. The special-table
// groups ignore g. In these cases ipola is a sum of 2 for y and 4 for z, with 3 for x and y, 7 for
// all three axes and 8 for [111].
TEST(InvertSymbols, InversionPointFromTableAxesAndCentreOfGravity) {
    struct Case {
        const char* what;
        const char* spgr;
        int ipola, isyst;
        Vec3f g, point;
    };
    const Case cases[] = {
        {"special table", "I 41", 4, 4, {0.3f, 0.3f, 0.3f}, {0.5f, 0.25f, 0.5f}},
        {"special table, F d d 2", "F D D 2", 4, 3, {0.3f, 0.3f, 0.3f}, {0.125f, 0.125f, 0.5f}},
        {"P1, all axes polar", "P 1", 7, 1, {0.2f, 0.4f, 0.7f}, {0.35f, 0.45f, 0.6f}},
        {"orthorhombic, no polar axis", "P 21 21 2", 0, 3, {0.1f, 0.5f, 0.9f}, {0.25f, 0.5f, 0.75f}},
        {"tetragonal, polar z", "P 4", 4, 4, {0.1f, 0.9f, 0.3f}, {0.5f, 0.5f, 0.4f}},
        {"monoclinic, polar y", "P 21", 2, 2, {0.1f, 0.3f, 0.5f}, {0.25f, 0.4f, 0.5f}},
        {"orthorhombic, polar x and y", "P M M 2", 3, 3, {0.1f, 0.3f, 0.9f}, {0.3f, 0.4f, 0.75f}},
        {"cubic, not polar", "I -4 3 D", 0, 8, {0.1f, 0.3f, 0.9f}, {0.5f, 0.5f, 0.5f}},
        {"along [111]", "R 3", 8, 5, {0.1f, 0.3f, 0.9f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        // The function returns twice the point, the form needed for x' = a - x, so the check
        // halves it.
        const Vec3f a = inversion_doubled_point(FStr<16>(c.spgr), c.ipola, c.isyst, c.g);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(j) / 2.0f, c.point(j), 1e-6) << c.what << " axis " << j;
    }
}

TEST(InvertOption, MirrorIntoThePartnerGroupAskedByTheUser) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 31 2 1", "10 10 20 90 90 120");
    test::write_atoms(kAtoms);
    // Taken before the run so that the input can be compared byte for byte afterwards.
    const std::string crysin = test::file_bytes("crysin");
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("INVERT"), -1) << console.output();
    const auto a = atoms_of("atoms");
    // A fatal check, because the lines below index into the vector.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(a[0].x, 0.1f, 1e-6);
    EXPECT_NEAR(a[0].y, 0.2f, 1e-6);
    // Only z changes, to 1 - z: 0.3 becomes 0.7 for CL1, and 0.05 becomes 0.95 for O1.
    EXPECT_NEAR(a[0].z, 0.7f, 1e-6);
    EXPECT_NEAR(a[2].z, 0.95f, 1e-6);
    EXPECT_TRUE(has_line(test::read_lines("atoms"), "REMARK  Atoms mirrored: x,y,z -> x,y,1-z"));
    const auto screen = trimmed(console.lines());
    EXPECT_TRUE(has_line(screen, " Space group P 31 2 1  is the enantiomer of P 32 2 1"));
    EXPECT_TRUE(has_line(screen, " NOTE !! inversion in space group P 31 2 1"));
    EXPECT_TRUE(has_line(screen, " but TORMEX did NOT change CRYSIN or the symmetry in RES !"));
    EXPECT_TRUE(has_line(screen, " The output abc12.res file contains"));
    EXPECT_EQ(test::file_bytes("crysin"), crysin);
    // The set as it was is kept in ATOLD; the result file is written.
    const auto old = test::read_lines("atold");
    EXPECT_TRUE(contains(old, "First set appended by program INVERT"));
    EXPECT_TRUE(contains(old, "0.300"));
    EXPECT_TRUE(test::file_exists("abc12.res"));
}

TEST(InvertOption, MirrorInAnAutomaticRunChangesTheSpaceGroup) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 31 2 1", "10 10 20 90 90 120");
    test::write_atoms(kAtoms);
    // This flag is the only difference in set-up from the test before; with it the option rewrites
    // the space group itself instead of leaving that to the user.
    SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("INVERT"), -1) << console.output();
    const auto crysin = test::read_lines("crysin");
    EXPECT_TRUE(has_line(crysin, "SPGR      P 32 2 1")) << test::file_bytes("crysin");
    // The old symbol must be gone from crysin, while the cell and formula records survive the
    // rewrite.
    EXPECT_FALSE(contains(crysin, "P 31 2 1"));
    EXPECT_TRUE(contains(crysin, "CELL"));
    EXPECT_TRUE(contains(crysin, "FORMUL"));
    const auto lis1 = trimmed(test::read_lines("lis1"));
    EXPECT_TRUE(has_line(lis1, " crysin space-group record before the change (kept here):"));
    EXPECT_TRUE(has_line(lis1, " SPGR P 31 2 1")) << test::file_bytes("lis1");
    EXPECT_TRUE(contains(trimmed(console.lines()), " NOTE !! TORMEX changed the symmetry in crysin and in abc12.res !"));
    // The space group in memory must follow the file; squeezing makes the comparison independent
    // of the blanks in the symbol.
    EXPECT_EQ(squeeze_space_group(CRYSB.SPGR).trimmed(), "P3221");
    EXPECT_TRUE(test::file_exists("abc12.res"));
}

// Neither group has a row in the enantiomorph table, so both take the road through a point, and
// the screen must not mention an enantiomer.
TEST(InvertOption, InversionThroughAPoint) {
    struct Case {
        const char* spgr;
        const char* cell;
        Vec3f doubled;
        const char* remark;
    };
    // I 41 from the table; P 21 21 2 from the centre of gravity (0.25, 0.3167, 0.35): y and z
    // through 0.5, x through 0.5.
    const Case cases[] = {
        {"I 41", "10 10 20 90 90 90", {1.0f, 0.5f, 1.0f}, "REMARK  Inversion point:   0.50000  0.25000  0.50000"},
        {"P 21 21 2", "10 11 12 90 90 90", {1.0f, 1.0f, 1.0f}, "REMARK  Inversion point:   0.50000  0.50000  0.50000"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::make_crystal_data(c.spgr, c.cell);
        test::write_atoms(kAtoms);
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("INVERT"), -1) << console.output();
        const auto a = atoms_of("atoms");
        ASSERT_EQ(a.size(), 3u);
        // Each coordinate becomes the doubled point minus its old value: in I 41, CL1 goes from
        // (0.1, 0.2, 0.3) to (0.9, 0.3, 0.7).
        EXPECT_NEAR(a[0].x, c.doubled(1) - 0.1f, 1e-5) << c.spgr;
        EXPECT_NEAR(a[0].y, c.doubled(2) - 0.2f, 1e-5) << c.spgr;
        EXPECT_NEAR(a[0].z, c.doubled(3) - 0.3f, 1e-5) << c.spgr;
        EXPECT_TRUE(has_line(test::read_lines("atoms"), c.remark)) << test::file_bytes("atoms");
        EXPECT_FALSE(contains(trimmed(console.lines()), "enantiomer")) << c.spgr;
        // Clears the process-wide state so that the next space group does not start from this
        // one's data.
        reset_process_state();
    }
}

}  // namespace
}  // namespace tormex::invert_structure_test

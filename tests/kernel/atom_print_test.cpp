// The printed table of an atom list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crystal_fixtures.hpp"
#include "file_fixtures.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::atom_print_test {
namespace {

using Records = std::vector<std::string>;

// Checks the table that ATOMPR writes to unit 8 for an atom list. The fixture stores thirty plain
// atoms, a test overwrites the ones it cares about, and print returns just the records that its
// own call added. The tests then compare the count line, the header, the atom lines and the
// closing line of a shortened table. Which of the three headers appears depends on the atoms that
// are really printed, not on the whole list.
const std::string kPlain = " Atom name    x        y        z        Z";
const std::string kWithB = " Atom name    x        y        z        Z   occ.f.      B";
const std::string kWithBeq = " Atom name    x        y        z        Z   occ.f.      B.equiv.";
const std::string kCut = " Printing of remaining atoms supressed.";

struct PrintTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    FArray<float, 10, 30> atoms;
    FArray<FStr<6>, 30> names;
    FArray<int32_t, 30> iz;
    void SetUp() override {
        test::set_p1bar({10, 12, 14, 90, 90, 90});
        // Each default atom has occupancy 1 and a zero fifth slot, so its line ends after the
        // atomic number and a table of such atoms gets the plain header.
        for (int n = 1; n <= 30; ++n) set_atom(n, "C" + std::to_string(n), 6, {0.1f, 0.2f, 0.3f, 1.0f, 0.0f, kIsotropicMark});
    }
    void set_atom(int n, const std::string& name, int32_t z, std::vector<float> slots) {
        names(n) = name;
        iz(n) = z;
        // Padding to ten slots overwrites all that an earlier atom held at n, so a short list
        // leaves no old values behind.
        slots.resize(10, 0.0f);
        for (int j = 1; j <= 10; ++j) atoms(j, n) = slots[static_cast<std::size_t>(j - 1)];
    }
    // The lines that one table adds to the auxiliary listing.
    Records print(int32_t napr, int32_t nat) {
        // WR24 runs before the records are counted, so whatever it adds to unit 8 is not taken for
        // part of the table.
        WR24();
        const std::size_t before = test::unit_records(8).size();
        ATOMPR(8, napr, atoms, names, iz, nat);
        const Records all = test::unit_records(8);
        return Records(all.begin() + static_cast<long>(before), all.end());
    }
};

// The printed lines of the atoms of a table, after its count line and header.
Records atom_lines(const Records& out) {
    Records v;
    bool in = false;
    for (const std::string& l : out) {
        // The three headers share this beginning, so the test holds for any of them; the count
        // line before it is passed over.
        if (l.rfind(" Atom name", 0) == 0) {
            in = true;
            continue;
        }
        if (in && l != kCut) v.push_back(l);
    }
    return v;
}

TEST_F(PrintTest, EmptyList) {
    const Records out = print(7, 0);
    EXPECT_TRUE(test::has_run(out, {" Number of atoms stored:   0", kPlain}));
    EXPECT_EQ(out.back(), kPlain);
}

TEST_F(PrintTest, HowManyAtomsArePrinted) {
    struct Case {
        int32_t napr;
        int32_t nat;
        std::size_t printed;
        bool cut;
    } cases[] = {{7, 18, 18, false}, {7, 19, 7, true}, {2, 5, 5, false}, {2, 6, 2, true},
                 {0, 10, 3, true},   {0, 2, 2, false}, {-4, 10, 3, true}, {17, 30, 30, false}};
    // Shortening starts well above napr: with 7, 18 atoms are all printed but 19 give only 7; with
    // 2, the step is from 5 to 6. A napr of 0 or -4 prints 3 of 10 atoms.
    for (const Case& c : cases) {
        const Records out = print(c.napr, c.nat);
        // The count is right-justified in four columns, so one digit follows three blanks and two
        // digits follow two.
        EXPECT_EQ(out.front(), " Number of atoms stored:" + std::string(c.nat < 10 ? "   " : "  ") + std::to_string(c.nat));
        EXPECT_EQ(atom_lines(out).size(), c.printed) << c.napr << " " << c.nat;
        EXPECT_EQ(out.back() == kCut, c.cut) << c.napr << " " << c.nat;
    }
}

TEST_F(PrintTest, PlainLinesEndAfterTheAtomicNumber) {
    const Records out = print(7, 2);
    EXPECT_EQ(out, (Records{" Number of atoms stored:   2", kPlain, "   C1        0.10000  0.20000  0.30000   6",
                            "   C2        0.10000  0.20000  0.30000   6"}));
}

TEST_F(PrintTest, OccupancyAndBWhereTheySaySomething) {
    // Occupancy 0 is enough to bring out both columns, even with B at 0. C1 keeps its short line
    // under the wider header.
    set_atom(2, "Q1", 1, {0.5f, 0.25f, 0.125f, 0.0f, 0.0f, kIsotropicMark});  // a peak
    set_atom(3, "O1", 8, {0.5f, 0.25f, 0.125f, 1.0f, 3.25f, kIsotropicMark});
    const Records out = print(7, 3);
    EXPECT_EQ(out, (Records{" Number of atoms stored:   3", kWithB, "   C1        0.10000  0.20000  0.30000   6",
                            "   Q1        0.50000  0.25000  0.12500   1   0.0000   0.0000",
                            "   O1        0.50000  0.25000  0.12500   8   1.0000   3.2500"}));
}

TEST_F(PrintTest, AnisotropicAtomShowsBEquivalent) {
    // The sixth slot holds a real value in place of kIsotropicMark, which makes the atom
    // anisotropic. In this right-angled cell the printed B is the mean of slots 5 to 7: (2 + 3 +
    // 7) / 3 = 4; slots 8 to 10 do not enter.
    set_atom(2, "N1", 7, {0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 3.0f, 7.0f, 0.1f, 0.2f, 0.3f});
    const Records out = print(7, 2);
    EXPECT_EQ(out.back(), "   N1        0.10000  0.20000  0.30000   7   1.0000   4.0000");
    EXPECT_TRUE(test::has_run(out, {kWithBeq}));
}

TEST_F(PrintTest, AnisotropicAtomBeyondThePrintedOnesLeavesTheHeader) {
    // With napr 7 and 19 atoms only the first 7 are printed, so atom 19 must not widen the header.
    set_atom(19, "N1", 7, {0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 3.0f, 7.0f, 0.1f, 0.2f, 0.3f});
    const Records out = print(7, 19);
    EXPECT_TRUE(test::has_run(out, {kPlain}));
    EXPECT_EQ(test::count_of(out, kWithBeq), 0);
}

}  // namespace
}  // namespace tormex::atom_print_test

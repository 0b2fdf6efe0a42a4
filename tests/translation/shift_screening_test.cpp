// The screening of translation peaks: peak positions turned into shift vectors by the origin key,
// shifts equal under an origin shift and a lattice vector removed, the origin records of the
// crystal-data file, the contact summary, the table and its cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "pass_test_support.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/shift_screening.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::shift_screening_test {
namespace {

using namespace test;
using namespace test::translation;

// Calls peak_shift directly, without a pass, so each case depends on nothing but the peak, the
// origin key and IPOLA.
TEST(ShiftScreening, PeakPositionsBecomeShiftVectors) {
    struct Case {
        const char* what;
        int32_t IORG;
        int32_t IPOLA;
        Vec3f peak;
        Vec3f shift;
    };
    // Components are brought into the cell before they are halved: -0.4 becomes 0.6 and then 0.3,
    // where halving first would end at 0.8. Keys 2 and 4 branch on x at 0.5: under key 4, (0.7,
    // 0.2, 0.9) moves by half a cell along each axis to (0.2, 0.7, 0.4). The key 5 results equal
    // (0, y - 2x, -x - y) reduced into the cell, so (0.1, 0.3) gives 0.1 and -0.4, which becomes
    // 0.6.
    const Case cases[] = {
        {"key 1: halved", 1, 0, {0.6f, 0.2f, 0.9f}, {0.3f, 0.1f, 0.45f}},
        {"key 1: negative and beyond the cell first reduced", 1, 0, {-0.4f, 0.2f, -1.2f}, {0.3f, 0.1f, 0.4f}},
        {"a key outside 1..5 halves too", 0, 0, {0.6f, 0.2f, 0.9f}, {0.3f, 0.1f, 0.45f}},
        {"key 2, x from 0.5", 2, 0, {0.7f, 0.8f, 0.6f}, {0.2f, 0.3f, 0.3f}},
        {"key 2, x below 0.5", 2, 0, {0.3f, 0.8f, 0.6f}, {0.3f, 0.8f, 0.3f}},
        {"key 3: z halved", 3, 0, {0.7f, 0.8f, 0.6f}, {0.7f, 0.8f, 0.3f}},
        {"key 4, x from 0.5", 4, 0, {0.7f, 0.2f, 0.9f}, {0.2f, 0.7f, 0.4f}},
        {"key 4, x below 0.5", 4, 0, {0.3f, 0.2f, 0.9f}, {0.3f, 0.2f, 0.9f}},
        {"along [111]: the third component has no effect", 5, 8, {0.1f, 0.3f, 0.8f}, {0.0f, 0.1f, 0.6f}},
        {"along [111], another third component", 5, 8, {0.1f, 0.3f, 0.2f}, {0.0f, 0.1f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3f s = peak_shift(c.peak, c.IORG, c.IPOLA);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s(i), c.shift(i), 2e-6f) << "component " << i;
    }
}

// The peak list after COTRA3, with its end mark.
struct Screened {
    PassRun run;
    // Stays at -1 when the pass ends before the list is read, which keeps that apart from an empty
    // list with its count of 0.
    int32_t npk = -1;
    std::vector<Peak> peaks;
    // Runs parallel to peaks: entry i belongs to the same shift.
    std::vector<int32_t> ibots;
    float end_mark = 0.0f;
};

// COTRA3 on `peaks` (in the coordinates of the translation function) with the origin key of the
// pass; `prepare` runs after the crystal data and before the screening.
Screened screen_peaks(const std::string& cell, const std::string& spgr, const std::string& z, const std::string& atoms,
                      const std::vector<Peak>& peaks, int32_t IORG, const std::function<void()>& prepare = {}) {
    Screened s;
    // The callback fills the other members of s while the pass runs; the assignment then sets the
    // run member alone, so what was collected is kept.
    s.run = run_pass(cell, spgr, z, atoms, [&] {
        if (prepare) prepare();
        set_peaks(peaks);
        // Set by hand after the crystal data are in place, so a test can choose the key on its
        // own. It must be there before COTRA3 turns the peaks into shifts.
        kimbra_run().COTRA.IORG = IORG;
        entry_COTRA3(kimbra_run());
        s.npk = kimbra_run().PIEK.NPK;
        // From here on SH holds shift vectors and no longer the peak positions that set_peaks put
        // there. The record counts from 1, the vectors of s from 0.
        for (int i = 1; i <= kimbra_run().PIEK.NPK; ++i) {
            s.peaks.push_back({kimbra_run().PIEK.RHO(i), kimbra_run().PIEK.SH(1, i), kimbra_run().PIEK.SH(2, i), kimbra_run().PIEK.SH(3, i)});
            s.ibots.push_back(kimbra_run().PIEK.IBOTS(i));
        }
        // The mark sits one place past the last kept entry, so with an empty list it is in entry
        // 1.
        s.end_mark = kimbra_run().PIEK.RHO(kimbra_run().PIEK.NPK + 1);
    });
    return s;
}

// One atom that no shift used here brings within 3 Angstrom of an image.
const std::string kLoneAtom = fragment_file({{"C1", 0.25f, 0.0f, 0.25f}});

TEST(ShiftScreening, EquivalentShiftsAreRemoved) {
    // P-1 has the eight origins of the half cell. Shifts are half the peak positions (key 1).
    struct Case {
        const char* what;
        std::vector<Peak> peaks;
        std::vector<float> kept_x;
        Lines removed;
    };
    // In the 10 Angstrom cell the chain has shifts at x = 0.10, 0.13 and 0.16. Neighbours are 0.3
    // Angstrom apart and count as equal, but the first and third are 0.6 apart. The third stays
    // because the second, once removed, is no longer compared with. For the origin shift, 0.01 and
    // 0.49 differ by 0.48, which is 0.02 or 0.2 Angstrom short of one half.
    const Case cases[] = {
        {"a chain: the second equals the first, the third the second only",
         {{100, 0.2f, 0.2f, 0.2f}, {90, 0.26f, 0.2f, 0.2f}, {80, 0.32f, 0.2f, 0.2f}},
         {0.1f, 0.16f},
         {" shiftvector  2 =  0.1300  0.1000  0.1000 =  1"}},
        {"equal by the origin shift (1/2, 0, 0)",
         {{100, 0.02f, 0.2f, 0.2f}, {90, 0.98f, 0.2f, 0.2f}},
         {0.01f},
         {" shiftvector  2 =  0.4900  0.1000  0.1000 =  1"}},
        {"the earlier one stays whatever the heights",
         {{60, 0.2f, 0.2f, 0.2f}, {100, 0.22f, 0.2f, 0.2f}},
         {0.1f},
         {" shiftvector  2 =  0.1100  0.1000  0.1000 =  1"}},
        {"0.5 Angstrom apart: both stay", {{100, 0.2f, 0.2f, 0.2f}, {90, 0.3f, 0.2f, 0.2f}}, {0.1f, 0.15f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", kLoneAtom, c.peaks, 1);
        ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
        // Must stop the test on a mismatch, since the loop below indexes peaks by the length of
        // kept_x.
        ASSERT_EQ(s.peaks.size(), c.kept_x.size());
        for (std::size_t i = 0; i < c.kept_x.size(); ++i) EXPECT_NEAR(s.peaks[i].x, c.kept_x[i], 1e-6f);
        if (c.removed.empty()) {
            EXPECT_FALSE(holds(s.run.lis2, "TEMP: Removed"));
        } else {
            // Compares the full lines, so both the number of the removed shift and the number of
            // the one it equals are checked. These are places in the list before the removal.
            EXPECT_EQ(after(s.run.lis2, " TEMP: Removed (close contact):", c.removed.size()), c.removed);
            EXPECT_EQ(count(s.run.lis2, " TEMP: Removed (close contact):"), 1);
        }
    }
}

TEST(ShiftScreening, LatticeVectorsCountOnlyAcrossThePolarDirections) {
    // C2, polar along y: the centring vector (1/2, 1/2, 0) is compared as (1/2, 0, 0), so shifts at
    // x = 0.01 and 0.49 are equal; a difference along y still counts.
    TempWorkDir dir;
    // Halving gives shifts (0.01, 0.2, 0.1), (0.49, 0.2, 0.1) and (0.49, 0.45, 0.1). The second
    // falls to the first through the centring vector. The third differs from the first by 0.25
    // along y, or 2.75 Angstrom, and moves up to second place.
    const Screened s = screen_peaks("10 11 12 90 95 90", "C 2", "4", kLoneAtom,
                                    {{100, 0.02f, 0.4f, 0.2f}, {90, 0.98f, 0.4f, 0.2f}, {80, 0.98f, 0.9f, 0.2f}}, 1);
    ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
    ASSERT_EQ(s.npk, 2);
    EXPECT_NEAR(s.peaks[0].x, 0.01f, 1e-6f);
    EXPECT_NEAR(s.peaks[1].y, 0.45f, 1e-6f);
    EXPECT_EQ(after(s.run.lis2, " TEMP: Removed (close contact):", 1),
              (Lines{" shiftvector  2 =  0.4900  0.2000  0.1000 =  1"}));
}

TEST(ShiftScreening, AlongTheBodyDiagonalTheOneOriginIsScreenedWithoutTheFile) {
    // R3 on rhombohedral axes: the crystal-data file is not read for origins (its records are
    // taken away here), yet two shifts 0.14 Angstrom apart are one.
    TempWorkDir dir;
    // Key 5 turns the peaks into (0, 0.1, 0.6), (0, 0.11, 0.59) and (0, 0.9, 0.5). The first two
    // match although their third peak components, 0.8 and 0.5, are far apart, because that
    // component has no effect on the shift.
    const Screened s = screen_peaks("10 10 10 80 80 80", "R 3", "3", kLoneAtom,
                                    {{100, 0.1f, 0.3f, 0.8f}, {90, 0.1f, 0.31f, 0.5f}, {80, 0.2f, 0.3f, 0.8f}}, 5, [] {
                                        // The unit is closed with its file kept, so that the
                                        // records are then changed by file name and not under an
                                        // open unit.
                                        FILCLO(unit::kCrystalData, Disposition::Keep);
                                        holva::replace_records("crysda", "NORIG", {});
                                        holva::replace_records("crysda", "ORGVEC", {});
                                    });
    ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
    ASSERT_EQ(s.npk, 2);
    EXPECT_NEAR(s.peaks[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.peaks[0].y, 0.1f, 1e-6f);
    EXPECT_NEAR(s.peaks[0].z, 0.6f, 1e-6f);
    EXPECT_NEAR(s.peaks[1].y, 0.9f, 1e-6f);  // 0.3 - 0.4 reduced
    EXPECT_NEAR(s.peaks[1].z, 0.5f, 1e-6f);
    EXPECT_EQ(count(s.run.lis2, " TEMP: Removed (close contact):"), 1);
}

TEST(ShiftScreening, OriginRecordsOfTheCrystalDataFile) {
    // Two peaks on one place in P-1, with the origin records replaced.
    const std::vector<Peak> twins = {{100, 0.2f, 0.2f, 0.2f}, {90, 0.2f, 0.2f, 0.2f}};
    // Builds the prepare step for one case. The old ORGVEC records go first, because the new ones
    // arrive together with NORIG in the same list and would be taken away by the opposite order.
    auto records = [](const Lines& lines) {
        return [lines] {
            FILCLO(unit::kCrystalData, Disposition::Keep);
            holva::replace_records("crysda", "ORGVEC", {});
            holva::replace_records("crysda", "NORIG", lines);
        };
    };
    const std::string zero = "ORGVEC     0.0000000 0.0000000 0.0000000";
    const std::string body = "ORGVEC     0.5000000 0.5000000 0.5000000";
    struct Case {
        const char* what;
        Lines lines;
        int32_t npk;
        // A null pointer marks a case that must run to its end. The npk of the error cases is a
        // filler that is not compared.
        const char* error;
    };
    // With a count of 0 even two identical shifts both stay, as there is no origin to compare them
    // under. The single zero origin of a primitive cell removes nothing either, whereas two
    // origins are enough to find the twins.
    const Case cases[] = {
        {"no origin shift to compare with", {"NORIG              0"}, 2, nullptr},
        {"one origin in a primitive cell: nothing to remove", {"NORIG              1", zero}, 2, nullptr},
        {"two origins", {"NORIG              2", zero, body}, 1, nullptr},
        {"no NORIG record", {}, -1, " ERROR :  No NORIG record on CRYSDA file"},
        {"more origins than a group has", {"NORIG              9", zero}, -1, " ERROR :  Origin shift records on CRYSDA file incorrect"},
        {"an origin record missing", {"NORIG              2", zero}, -1, " ERROR :  Origin shift records on CRYSDA file incorrect"},
        {"a count that is no number", {"NORIG            two", zero}, -1, " ERROR :  Origin shift records on CRYSDA file incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", kLoneAtom, twins, 1, records(c.lines));
        if (c.error == nullptr) {
            ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
            EXPECT_EQ(s.npk, c.npk);
        } else {
            EXPECT_EQ(s.run.status, 1);
            EXPECT_TRUE(has(s.run.console, c.error)) << joined(s.run.console);
            // The wording on the console differs between the failures, but each ends the run under
            // the same error number in the listing.
            EXPECT_TRUE(holds(s.run.lis1, "ERROR NUMBER   238")) << joined(s.run.lis1);
        }
    }
}

TEST(ShiftScreening, ContactSummaryTableAndCut) {
    // Two atoms whose inverted images meet along x only, (x1 + x2) a apart (a = 9.64: 2.41; a = 12:
    // 3.0); or 0.5 apart (a bad contact).
    const std::string pair = fragment_file({{"C1", 0.125f, 0.25f, 0.0f}, {"C2", 0.125f, -0.25f, 0.0f}});
    // Inverting C2 gives (0.075, 0.25, 0), which is 0.05 from C1 along x: 0.5 Angstrom in the 10
    // Angstrom cell. In the pair above the gap is 0.25 of the cell edge.
    const std::string close = fragment_file({{"C1", 0.125f, 0.25f, 0.0f}, {"C2", -0.075f, -0.25f, 0.0f}});
    const std::vector<Peak> one = {{100, 0, 0, 0}};
    struct Case {
        const char* what;
        std::string cell;
        std::string atoms;
        Lines summary;  // the lines between the contact check and the table
        std::string row;
    };
    // A distance is printed in the row when it is below 3.0. At exactly 3.0 the heading for it
    // still appears but the row ends after the shift. The six blanks before 2.41 fill the column
    // of the contact count, which stays empty unless a contact is bad.
    const Case cases[] = {
        {"no contact", "10 10 10 90 90 90", kLoneAtom, {"", " No close contacts", ""},
         "   1   100.  0.00000  0.00000  0.00000"},
        {"a contact of 2.41", "9.64 10 10 90 90 90", pair, {"", " No close contacts", "", edit_X(33) + "Shortest distance:"},
         "   1   100.  0.00000  0.00000  0.00000" + edit_X(6) + "   2.41"},
        {"a contact of exactly 3.0: no distance in the row", "12 10 10 90 90 90", pair,
         {"", " No close contacts", "", edit_X(33) + "Shortest distance:"}, "   1   100.  0.00000  0.00000  0.00000"},
        {"a bad contact", "10 10 10 90 90 90", close,
         {"   1 of the shift vectors lead to bad contacts.", "   Number of contacts (nr)  and shortests distance:",
          edit_X(42) + "nr   dist"},
         "   1   100.  0.00000  0.00000  0.00000     1   0.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const Screened s = screen_peaks(c.cell, "P -1", "2", c.atoms, one, 1);
        ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
        Lines table = after(s.run.lis1, " Possible shift vectors:", 2);
        ASSERT_EQ(table.size(), 2u) << joined(s.run.lis1);
        EXPECT_EQ(table[0], " TR=   FOM    Tx       Ty       Tz");
        EXPECT_EQ(table[1], c.row);
        // the summary stands right before the table
        const auto at = std::find(s.run.lis1.begin(), s.run.lis1.end(), " Possible shift vectors:");
        // Takes as many lines as the summary has, ending just before the heading, so an extra line
        // between the two would break the comparison.
        const Lines before(at - static_cast<long>(c.summary.size()), at);
        EXPECT_EQ(before, c.summary);
    }
}

TEST(ShiftScreening, TheCutKeepsTheFirstTwoAndWhatLiesAboveHalf) {
    struct Case {
        std::vector<float> heights;
        int32_t npk;
    };
    // The threshold is half the height of the first peak, and a later peak must lie above it: 51
    // passes and 50 does not. The second peak is exempt, so {100, 50, 50} leaves 2.
    const Case cases[] = {
        {{100, 50, 50}, 2},       // the third, exactly half, is not counted; the second always stays
        {{100, 80, 51, 50}, 3},
        {{100}, 1},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        std::vector<Peak> peaks;
        // The step of 0.2 puts the shifts 0.1 or 1 Angstrom apart along x, too far to be equal
        // under any half-cell origin, so the cut alone decides how many stay.
        for (std::size_t i = 0; i < c.heights.size(); ++i) peaks.push_back({c.heights[i], 0.2f * static_cast<float>(i), 0.4f, 0.4f});
        const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", kLoneAtom, peaks, 1);
        ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
        EXPECT_EQ(s.npk, c.npk);
        EXPECT_EQ(s.end_mark, -9999.0f);
        // Asks for one line more than the rows expected, to catch a row printed past the cut. The
        // listing may end before that line, hence the size check below.
        const Lines rows = after(s.run.lis1, " TR=   FOM    Tx       Ty       Tz", static_cast<std::size_t>(c.npk) + 1);
        for (int i = 0; i < c.npk; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].substr(0, 4), edit_I(i + 1, 4));
        if (rows.size() > static_cast<std::size_t>(c.npk)) {
            EXPECT_NE(rows.back().substr(0, 4), edit_I(c.npk + 1, 4));
        }
    }
}

TEST(ShiftScreening, ContactCountsAndAtomsOnSymmetryElements) {
    // 120 atoms on one place, 0.5 Angstrom from the inverted image: every one collides and
    // coincides with its image.
    std::vector<Atom> crowd(120, Atom{"C", 0.025f, 0.0f, 0.0f});
    {
        TempWorkDir dir;
        const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", fragment_file(crowd), {{100, 0, 0, 0}}, 1);
        ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
        // The stored count is capped at 79, while the table row still shows the full 120.
        EXPECT_EQ(s.ibots[0], 79) << "capped for the placing";
        EXPECT_TRUE(has(s.run.lis1, "   1   100.  0.00000  0.00000  0.00000   120   0.50")) << joined(s.run.lis1);
        EXPECT_TRUE(has(s.run.lis1, " Symmetry ?? shift nr.   1"));
    }
    // ISAME against NAT / 3: one coinciding atom of three gives no line, two do; an entry beyond
    // the cut is reported too.
    struct Case {
        std::vector<Atom> atoms;
        bool line;
    };
    const Case cases[] = {
        {{{"C1", 0.025f, 0, 0}, {"C2", 0.25f, 0.25f, 0.25f}, {"C3", 0.4f, 0.1f, 0.25f}}, false},
        {{{"C1", 0.025f, 0, 0}, {"C2", 0.025f, 0, 0}, {"C3", 0.25f, 0.25f, 0.25f}}, true},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        // Halving gives shifts (0.25, 0.25, 0.25), (0.25, 0.25, 0) and (0, 0, 0). The third, at
        // exactly half the height, is cut but still reported. It leaves the atoms at x = 0.025
        // beside the inversion centre at the origin: one atom equals NAT / 3 = 1 and gives no
        // line, two exceed it. Shift 1 carries the atom at (0.25, 0.25, 0.25) onto the centre at
        // (0.5, 0.5, 0.5), a single atom again, so no line may name it.
        const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", fragment_file(c.atoms),
                                        {{100, 0.5f, 0.5f, 0.5f}, {80, 0.5f, 0.5f, 0.0f}, {50, 0, 0, 0}}, 1);
        ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
        EXPECT_EQ(s.npk, 2);
        EXPECT_EQ(has(s.run.lis1, " Symmetry ?? shift nr.   3"), c.line) << joined(s.run.lis1);
        EXPECT_FALSE(holds(s.run.lis1, " Symmetry ?? shift nr.   1"));
    }
}

// With no peaks the pass still ends normally, sets the end mark and prints the table headings with
// no summary of contacts beyond the line that there are none.
TEST(ShiftScreening, AnEmptyList) {
    TempWorkDir dir;
    const Screened s = screen_peaks("10 10 10 90 90 90", "P -1", "2", kLoneAtom, {}, 1);
    ASSERT_EQ(s.run.status, 0) << joined(s.run.console);
    EXPECT_EQ(s.npk, 0);
    EXPECT_EQ(s.end_mark, -9999.0f);
    EXPECT_EQ(after(s.run.lis1, " No close contacts", 3),
              (Lines{"", " Possible shift vectors:", " TR=   FOM    Tx       Ty       Tz"}));
}

}  // namespace
}  // namespace tormex::shift_screening_test

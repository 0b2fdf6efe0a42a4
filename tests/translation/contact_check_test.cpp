// The contact check of a translation pass: the height cuts and their gap rules, the centroid
// rule, bad contacts between different atoms and with an atom's own image, the warnings, the
// listing limiter, and a model too large for the image table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "pass_test_support.hpp"
#include "runtime/fortran_edit.hpp"
#include "translation/contact_check.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::contact_check_test {
namespace {

using namespace test;
using namespace test::translation;

// One atom far from every symmetry element of P-1: no contact under a zero shift.
const std::string kLoneAtom = fragment_file({{"C1", 0.25f, 0.25f, 0.25f}});

struct Check {
    PassRun run;
    std::vector<float> rho;
    std::vector<int32_t> ibots;
    std::vector<float> bots;
    std::vector<int32_t> isame;
    int32_t npk = -1;
};

// DISCHK on the peaks in P-1 (or the space group given) with the fragment `atoms`; the entries
// on entry are reported after the call.
Check check(const std::vector<Peak>& peaks, const std::string& atoms, const std::string& cell = "10 10 10 90 90 90",
            const std::string& spgr = "P -1", const std::string& z = "2") {
    Check c;
    c.run = run_pass(cell, spgr, z, atoms, [&] {
        set_peaks(peaks);
        FArray<int32_t, MAXSHF> ISAME;
        entry_DISCHK(kimbra_run(), ISAME, MAXSHF);
        c.npk = kimbra_run().PIEK.NPK;
        for (std::size_t i = 1; i <= peaks.size(); ++i) {
            const int k = static_cast<int>(i);
            c.rho.push_back(kimbra_run().PIEK.RHO(k));
            c.ibots.push_back(kimbra_run().PIEK.IBOTS(k));
            c.bots.push_back(kimbra_run().PIEK.BOTS(k));
            c.isame.push_back(ISAME(k));
        }
    });
    return c;
}

std::vector<Peak> at_origin(const std::vector<float>& heights) {
    std::vector<Peak> p;
    for (float h : heights) p.push_back({h, 0.0f, 0.0f, 0.0f});
    return p;
}

TEST(ContactCheck, HeightCutsAndGapRules) {
    struct Case {
        const char* what;
        std::vector<float> heights;
        int32_t npk;
        std::vector<float> rho;  // heights on return
    };
    const Case cases[] = {
        {"below half the first", {100, 49}, 1, {100, -1}},
        {"exactly half passes", {100, 50}, 2, {100, 50}},
        // 95 -> 75 is a step of 1.267 and 100 -> 75 two of 1.333: either rule alone cuts 74
        {"a step of 1.267 with two of 1.333 cuts below 0.99 of the entry", {100, 95, 75, 74}, 3, {100, 95, 75, -1}},
        // 99 -> 78 is a step of 1.269, but 100 -> 78 two of only 1.282 and 99 -> 77 two of 1.286:
        // the one-step rule alone cuts 77 (below 0.99 x 78 = 77.22)
        {"a step of 1.269 alone cuts below 0.99 of the entry", {100, 99, 78, 77}, 3, {100, 99, 78, -1}},
        {"a step of exactly 1.25 does not", {100, 80, 79}, 3, {100, 80, 79}},
        {"two steps of 1.316 cut", {100, 90, 76, 75}, 3, {100, 90, 76, -1}},
        {"a rising height is lowered", {100, 90, 95}, 3, {100, 90, 90}},
        // 68.6 is below 0.99 of 69.4 (the two-step rule at entry 3) but passes, because the flat
        // run after the drop lowers the limit to 0.99 of 69.2 at entry 5
        {"a flat run after a drop", {100, 69.5f, 69.4f, 69.3f, 69.2f, 68.6f, 67.0f}, 6,
         {100, 69.5f, 69.4f, 69.3f, 69.2f, 68.6f, -1}},
        {"no height at all", {0, 0}, 0, {-1, -1}},
        {"a negative first height", {-5}, 0, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const Check r = check(at_origin(c.heights), kLoneAtom);
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_EQ(r.npk, c.npk);
        for (std::size_t i = 0; i < c.rho.size(); ++i) EXPECT_FLOAT_EQ(r.rho[i], c.rho[i]) << "entry " << i + 1;
        const bool any_cut = static_cast<std::size_t>(c.npk) < c.heights.size();
        EXPECT_EQ(count(r.run.lis2, " The following shift(s) are rejected:"), any_cut ? 1 : 0);
    }
}

TEST(ContactCheck, EntryLinesShowTheHeightsAfterTheRules) {
    TempWorkDir dir;
    const Check r = check({{100, 0.1f, 0.2f, 0.3f}, {90, 0, 0, 0}, {95, 0, 0, 0}, {40, 0.5f, 0, 0}}, kLoneAtom);
    ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
    const Lines& aux = r.run.lis2;
    EXPECT_TRUE(has(aux, " Shifts, with distance check"));
    EXPECT_TRUE(has(aux, " Peak height    Tx      Ty      Tz        contacts by symmetry: Angstrom"));
    EXPECT_TRUE(has(aux, edit_X(63) + "max: 3.00"));
    EXPECT_TRUE(has(aux, "   1   100.  0.1000  0.2000  0.3000"));
    EXPECT_TRUE(has(aux, "   3    90.  0.0000  0.0000  0.0000")) << "listed lowered to 90";
    EXPECT_EQ(after(aux, " The following shift(s) are rejected:", 2), (Lines{"", "   4    40.  0.5000  0.0000  0.0000"}));
    EXPECT_EQ(r.npk, 3);
}

TEST(ContactCheck, ShiftsThatWouldTakeTheCentroidBeyondTheCell) {
    // the centroid lies at x = 0.7
    const std::string atoms = fragment_file({{"C1", 0.7f, 0.1f, 0.1f}, {"C2", 0.7f, 0.2f, 0.3f}});
    TempWorkDir dir;
    float moved = 0.0f;
    float kept = 0.0f;
    const PassRun r = run_pass("10 10 10 90 90 90", "P -1", "2", atoms, [&] {
        set_peaks({{100, 0.35f, 0.0f, 0.0f}, {100, 0.3f, 0.0f, 0.0f}});
        FArray<int32_t, MAXSHF> ISAME;
        entry_DISCHK(kimbra_run(), ISAME, MAXSHF);
        moved = kimbra_run().PIEK.SH(1, 1);
        kept = kimbra_run().PIEK.SH(1, 2);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_FLOAT_EQ(moved, 0.35f - 1.0f);
    EXPECT_EQ(kept, 0.3f) << "a sum of exactly 1.0 stays";
}

TEST(ContactCheck, BadContactsBetweenAtomsAndWithTheirOwnImages) {
    // In P-1 an atom at y = 0.25 and one at y = -0.25 meet each other's inverted image along x
    // only, (x1 + x2) a apart; an atom at (x, 0, 0) meets its own image 2 x a away.
    struct Case {
        const char* what;
        std::string cell;
        std::vector<Atom> atoms;
        int32_t ibots;
        float bots;
        int32_t isame;
        bool on_symmetry_element;
    };
    const Case cases[] = {
        {"different atoms 2.40 apart", "9.6 10 10 90 90 90", {{"C1", 0.125f, 0.25f, 0}, {"C2", 0.125f, -0.25f, 0}}, 1, 2.4f, 0, false},
        {"different atoms 2.41 apart", "9.64 10 10 90 90 90", {{"C1", 0.125f, 0.25f, 0}, {"C2", 0.125f, -0.25f, 0}}, 0, 2.41f, 0, false},
        {"different atoms 0.5 apart", "10 10 10 90 90 90", {{"C1", 0.125f, 0.25f, 0}, {"C2", -0.075f, -0.25f, 0}}, 1, 0.5f, 1, false},
        {"own image 0.3 away: on the element", "10 10 10 90 90 90", {{"C1", 0.015f, 0, 0}}, 0, 0.3f, 1, true},
        {"own image 0.5 away", "10 10 10 90 90 90", {{"C1", 0.025f, 0, 0}}, 1, 0.5f, 1, false},
        {"own image 0.9 away", "10 10 10 90 90 90", {{"C1", 0.045f, 0, 0}}, 0, 0.9f, 0, true},
        {"nothing within 3.0", "10 10 10 90 90 90", {{"C1", 0.25f, 0.25f, 0.25f}}, 0, 999.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const Check r = check({{100, 0, 0, 0}}, fragment_file(c.atoms), c.cell);
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_EQ(r.ibots[0], c.ibots);
        EXPECT_NEAR(r.bots[0], c.bots, 1e-4f);
        EXPECT_EQ(r.isame[0], c.isame);
        EXPECT_EQ(has(r.run.lis2, edit_X(63) + "symmetry?"), c.on_symmetry_element);
        EXPECT_EQ(has(r.run.lis2, edit_X(66) + "? skip"), c.ibots > 0);
        EXPECT_EQ(holds(r.run.lis2, "  (Sym. 2)  ="), c.bots < 3.0f) << "a contact line for every contact";
    }
}

TEST(ContactCheck, ContactLinesOfPrimitiveAndCentredCells) {
    {
        TempWorkDir dir;
        const Check r = check({{100, 0, 0, 0}}, fragment_file({{"C1", 0.125f, 0.25f, 0}, {"O2", 0.126f, -0.25f, 0}}),
                              "9.64 10 10 90 90 90");
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_TRUE(has(r.run.lis2, edit_X(35) + "C1     ---- O2      (Sym. 2)  =  2.42")) << joined(r.run.lis2);
    }
    {
        // C2/m: the first image within reach is that of the two-fold, with the null translation
        TempWorkDir dir;
        const Check r = check({{100, 0, 0, 0}}, fragment_file({{"C1", 0.025f, 0.5f, 0}}), "10 10 10 90 90 90",
                              "C 2/M", "8");
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_TRUE(has(r.run.lis2, edit_X(35) + "C1     --- C1     (Sym. 2 1)  =  0.50")) << joined(r.run.lis2);
        EXPECT_EQ(r.ibots[0], 1);
    }
}

TEST(ContactCheck, WarningsOfTheLeadingCollidingShifts) {
    // One atom at (0.1, 0.2, 0.3): a shift to (0.025, 0, 0) brings it 0.5 Angstrom from its own
    // inverted image; a shift to (0.25, 0.25, 0.25) keeps it clear.
    const Peak colliding = {100, -0.075f, -0.2f, -0.3f};
    const Peak clear = {100, 0.15f, 0.05f, -0.05f};
    struct Case {
        std::vector<int> colliding;
        Lines spool;
    };
    const Case cases[] = {
        {{2, 7, 9}, {" Warning: shift nr.  2 (pk = 100.)  leads to bad contacts", edit_X(9) + "Also for others .."}},
        {{7, 9}, {}},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        std::vector<Peak> peaks;
        for (int i = 1; i <= 10; ++i) {
            const bool hit = std::find(c.colliding.begin(), c.colliding.end(), i) != c.colliding.end();
            peaks.push_back(hit ? colliding : clear);
        }
        const Check r = check(peaks, fragment_file({{"C1", 0.1f, 0.2f, 0.3f}}));
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        Lines spool;
        for (const std::string& l : r.run.lis1) {
            if (holds({l}, "Warning: shift") || holds({l}, "Also for others") || holds({l}, "Note for shift")) spool.push_back(l);
        }
        EXPECT_EQ(spool, c.spool);
        EXPECT_EQ(count(r.run.lis2, edit_X(66) + "? skip"), static_cast<long>(c.colliding.size()));
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(r.ibots[static_cast<std::size_t>(i - 1)] > 0, peaks[i - 1].x < 0.0f);
    }
    {
        // three atoms on one place near the centre: each coincides with an image
        TempWorkDir dir;
        const Check r = check({colliding}, fragment_file({{"C1", 0.1f, 0.2f, 0.3f}, {"C2", 0.1f, 0.2f, 0.3f}, {"C3", 0.1f, 0.2f, 0.3f}}));
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_EQ(r.ibots[0], 3);
        EXPECT_EQ(r.isame[0], 3);
        EXPECT_TRUE(has(r.run.lis1, " Note for shift nr.  1:   3 atom pairs coincide by symmetry !")) << joined(r.run.lis1);
    }
}

TEST(ContactCheck, CollidingShiftsDoNotEndTheListByTheirHeights) {
    // The three highest shifts put the one atom against its own inverted image; the heights drop
    // by more than 1.3 over two entries among them (485 to 361), which must not cut the shifts
    // behind them that collide with nothing. Among those the rules apply as usual: 345, 330, 250
    // is a drop of 1.32 over two entries, so the list ends after 250.
    const Peak colliding = {0, -0.075f, -0.2f, -0.3f};
    const Peak clear = {0, 0.15f, 0.05f, -0.05f};
    const struct {
        float height;
        const Peak& where;
    } list[] = {{485, colliding}, {420, colliding}, {361, colliding}, {345, clear},
                {330, clear},     {250, clear},     {240, clear}};
    std::vector<Peak> peaks;
    for (const auto& e : list) {
        Peak p = e.where;
        p.rho = e.height;
        peaks.push_back(p);
    }
    TempWorkDir dir;
    const Check r = check(peaks, fragment_file({{"C1", 0.1f, 0.2f, 0.3f}}));
    ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
    EXPECT_EQ(r.npk, 6) << joined(r.run.lis2);
    for (int i = 1; i <= 3; ++i) EXPECT_GT(r.ibots[static_cast<std::size_t>(i - 1)], 0) << i;
    EXPECT_EQ(r.ibots[3], 0);
}

// The contact lines of each shift in the auxiliary listing, by the shift's entry line.
std::vector<Lines> contact_lines_by_shift(const Lines& aux, int shifts) {
    std::vector<Lines> by(static_cast<std::size_t>(shifts));
    int current = 0;
    for (const std::string& l : aux) {
        for (int k = 1; k <= shifts; ++k) {
            if (l.rfind(edit_I(k, 4) + "   100.", 0) == 0) current = k;
        }
        if (current > 0 && (holds({l}, "(Sym.") || holds({l}, "max: "))) by[static_cast<std::size_t>(current - 1)].push_back(l);
    }
    return by;
}

TEST(ContactCheck, TheListingLimiterShortensTheListNotTheCounts) {
    // Five atoms A at (0.13, 0.25, 0) and five B at x = 0.12 .. 0.16, y = -0.25: every A meets the
    // inverted image of every B at 2.5, 2.6, 2.7, 2.8 and 2.9 Angstrom, 25 contacts per shift,
    // none bad. Shifts by halves of the cell edges keep every contact.
    std::vector<Atom> atoms;
    for (int i = 1; i <= 5; ++i) atoms.push_back({"C", 0.13f, 0.25f, 0.0f});
    const float xb[] = {0.12f, 0.13f, 0.14f, 0.15f, 0.16f};
    for (float x : xb) atoms.push_back({"N", x, -0.25f, 0.0f});
    std::vector<Peak> peaks;
    for (int k = 0; k < 8; ++k) peaks.push_back({100, 0.5f * static_cast<float>(k % 2), 0.5f * static_cast<float>((k / 2) % 2), 0.0f});
    TempWorkDir dir;
    const Check r = check(peaks, fragment_file(atoms));
    ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(r.ibots[k], 0);
        EXPECT_NEAR(r.bots[k], 2.5f, 1e-4f);
        EXPECT_EQ(r.isame[k], 0);
    }
    const std::vector<Lines> by = contact_lines_by_shift(r.run.lis2, 8);
    EXPECT_EQ(by[0].size(), 25u);
    EXPECT_EQ(by[1].size(), 25u);
    // shift 3 starts with 50 lines listed: before its ninth contact the limit falls to the
    // shortest distance so far, 2.5; the longer contacts of the shift are no longer listed
    const std::string limit25 = edit_X(63) + "max: 2.50";
    ASSERT_GE(by[2].size(), 9u);
    EXPECT_EQ(by[2][8], limit25);
    long listed = 0;
    for (std::size_t i = 8; i < by[2].size(); ++i) {
        if (by[2][i] == limit25) continue;
        EXPECT_TRUE(holds({by[2][i]}, "=  2.50")) << by[2][i];
        ++listed;
    }
    EXPECT_EQ(listed, 3) << "A3, A4 and A5 with B1";
    // once more than 99 lines are listed, the limit falls to 2.4 after three contacts
    EXPECT_TRUE(std::find(by[7].begin(), by[7].end(), edit_X(63) + "max: 2.40") != by[7].end()) << joined(by[7]);
    long listed8 = std::count_if(by[7].begin(), by[7].end(), [](const std::string& l) { return holds({l}, "(Sym."); });
    EXPECT_EQ(listed8, 3);
}

TEST(ContactCheck, AModelTooLargeForTheImageTableIsNotChecked) {
    // F m -3 m: 47 operators besides the identity and four lattice translations; 53 atoms give
    // 9964 images, 54 give 10152, more than the table holds.
    for (int nat : {53, 54}) {
        SCOPED_TRACE(nat);
        std::vector<Atom> atoms;
        for (int i = 0; i < nat; ++i) {
            atoms.push_back({"C", 0.02f + 0.003f * static_cast<float>(i), 0.03f + 0.002f * static_cast<float>(i % 7),
                             0.04f + 0.001f * static_cast<float>(i % 11)});
        }
        TempWorkDir dir;
        const Check r = check({{100, 0, 0, 0}, {40, 0, 0, 0}}, fragment_file(atoms), "20 20 20 90 90 90", "F M -3 M", "192");
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        const bool too_large = nat == 54;
        EXPECT_EQ(has(r.run.lis1, " Contacts not checked:   10152 images of the model, at most 10000"), too_large)
            << joined(r.run.lis1);
        EXPECT_EQ(holds(r.run.console, "contacts of the shifted model are not checked"), too_large);
        EXPECT_EQ(r.ibots[0] > 0, !too_large) << "atoms a few tenths of an Angstrom apart collide";
        if (too_large) {
            EXPECT_EQ(r.bots[0], 999.0f);
        }
        EXPECT_EQ(r.npk, 1) << "the height cut applies all the same";
    }
}

TEST(ContactCheck, EmptyListAndMissingAtomsFile) {
    {
        TempWorkDir dir;
        const Check r = check({}, kLoneAtom);
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_EQ(r.npk, 0);
        EXPECT_EQ(after(r.run.lis2, " Shifts, with distance check", 2),
                  (Lines{" Peak height    Tx      Ty      Tz        contacts by symmetry: Angstrom", edit_X(63) + "max: 3.00"}));
        EXPECT_FALSE(holds(r.run.lis2, "rejected"));
    }
    {
        TempWorkDir dir;
        const Check r = check({{100, 0, 0, 0}}, "");
        EXPECT_EQ(r.run.status, 1);
        EXPECT_TRUE(holds(r.run.console, " ERROR :  No ATOMS file found")) << joined(r.run.console);
        EXPECT_TRUE(holds(r.run.lis1, "DISCHK")) << joined(r.run.lis1);
    }
}

TEST(ContactCheck, FrameAndDistanceOfAnObliqueCell) {
    // The lower-triangular frame keeps lengths: a fractional difference has the length that the
    // metric of the cell gives it, whatever the angles.
    const FArray<float, 6> cell = {7.1f, 9.3f, 11.7f, 81.0f, 104.5f, 96.2f};
    const Mat33f Q = contact_frame(cell);
    EXPECT_EQ(Q(1, 2), 0.0f);
    EXPECT_EQ(Q(1, 3), 0.0f);
    EXPECT_EQ(Q(2, 3), 0.0f);
    const double rad = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cell(4) * rad), cb = std::cos(cell(5) * rad), cg = std::cos(cell(6) * rad);
    const double G[3][3] = {{cell(1) * cell(1), cell(1) * cell(2) * cg, cell(1) * cell(3) * cb},
                            {cell(1) * cell(2) * cg, cell(2) * cell(2), cell(2) * cell(3) * ca},
                            {cell(1) * cell(3) * cb, cell(2) * cell(3) * ca, cell(3) * cell(3)}};
    const Vec3f ds[] = {{0.1f, 0.0f, 0.0f}, {0.0f, -0.12f, 0.05f}, {0.07f, 0.11f, -0.09f}, {-0.2f, 0.15f, 0.1f}};
    for (const Vec3f& d : ds) {
        double q = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q += d(i + 1) * G[i][j] * d(j + 1);
        const float D = contact_distance(Q, d, 10.0f, 100.0f);
        EXPECT_NEAR(D, std::sqrt(q), 1e-4 * std::sqrt(q));
        // beyond the limit: no distance, whichever component shows it first
        EXPECT_LT(contact_distance(Q, d, static_cast<float>(std::sqrt(q)) * 0.5f, static_cast<float>(q) * 0.25f), 0.0f);
    }
}

}  // namespace
}  // namespace tormex::contact_check_test

// The comparison of atom sets: models moved by permitted origin shifts, inverted and shifted
// along a polar axis against their reference sets; the lis6 report, the figure-of-merit table and
// the test record; the refusals and missing files; and the arithmetic of the origin choice and of
// the polar shift search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crystal_data_fixture.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/road_verdict.hpp"
#include "utilities/compat.hpp"
#include "utility_fixtures.hpp"
#include "supervisor/road_state.hpp"

namespace tormex::compat_test {
namespace {

using Lines = std::vector<std::string>;

struct Atom {
    const char* name;
    float x, y, z;
};

void write_set(const char* file, const char* word, const std::string& code, const std::vector<Atom>& atoms) {
    Lines r = {std::string(word) + " " + code + " test set"};
    char buf[120];
    for (const Atom& a : atoms) {
        std::snprintf(buf, sizeof buf, "ATOM %-6s %10.6f %10.6f %10.6f 1.0 3.0", a.name, a.x, a.y, a.z);
        r.emplace_back(buf);
    }
    r.emplace_back("END");
    test::write_records(file, r);
}

// The listings as the supervisor opens them, the comparisons, then everything written back.
void open_listings() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}
void close_listings() {
    WR24();
    Units::instance().sync_all();
    for (int u : {7, 8, 25, 26}) Units::instance().close(u, true);
}

// Model atom = reference atom moved so that the comparison's candidate brings it back: the
// origin shift o subtracted, and for the inverted hand x -> -x - o.
std::vector<Atom> moved(const std::vector<Atom>& ref, const Vec3f& o, bool invert, float polar_shift = 0.0f,
                        int polar_axis = 0) {
    std::vector<Atom> m;
    for (const Atom& a : ref) {
        float x[3] = {a.x, a.y, a.z};
        for (int i = 0; i < 3; ++i) {
            x[i] = invert ? -x[i] - o(i + 1) : x[i] - o(i + 1);
            if (i + 1 == polar_axis) x[i] += polar_shift;
        }
        m.push_back(Atom{a.name, x[0], x[1], x[2]});
    }
    return m;
}

const std::string kCode = "CMP1";
// Seven atoms of a small molecule in general positions of a 10 x 12 x 14 A cell.
const std::vector<Atom> kRef = {{"S1", 0.1210f, 0.2130f, 0.3020f}, {"O1", 0.2350f, 0.1970f, 0.3510f},
                                {"O2", 0.0610f, 0.3200f, 0.2750f}, {"N1", 0.0320f, 0.1210f, 0.3870f},
                                {"C1", 0.1530f, 0.1390f, 0.1960f}, {"C2", 0.2630f, 0.1830f, 0.1450f},
                                {"C3", 0.2910f, 0.1020f, 0.0790f}};
const std::string kCell = "  10.00000  12.00000  14.00000  90.00000  90.00000  90.00000";
const std::string kMonoclinicCell = "  10.00000  12.00000  14.00000  90.00000 101.00000  90.00000";

// The crystal data of the compound (S O2 N C3) in a cell and space group.
void compound(const std::string& cell, const std::string& spgr) {
    test::make_crystal_data_of_compound(kCode, cell, spgr, "S     1.00 O     2.00 N     1.00 C     3.00");
}

// The compound in P2_1 with a bromine atom (the first reference atom as BR1): its crystal data,
// and the reference set in ATLIT, which is returned.
std::vector<Atom> polar_compound() {
    test::make_crystal_data_of_compound(kCode, kMonoclinicCell, "P 21", "BR    1.00 O     2.00 N     1.00 C     3.00");
    std::vector<Atom> ref = kRef;
    ref[0].name = "BR1";
    write_set("atlit", "ATLIT", kCode, ref);
    return ref;
}

TEST(CompatOrigins, ModelShiftedByEachOriginAndInvertedIsFullyPaired) {
    test::TempWorkDir dir;
    compound(kCell, "P 21 21 21");
    ASSERT_FALSE(HasFatalFailure());
    write_set("atlit", "ATLIT", kCode, kRef);
    open_listings();
    write_set("atoms", "ATOMS", kCode, kRef);
    COMPAT();  // the first comparison reads the origin shifts
    const Blank7Record& B = BLANK7;
    ASSERT_EQ(CRYSA.ICENT, 1);
    ASSERT_EQ(B.NORIG, 8);
    for (int k = 1; k <= B.NORIG; ++k) {
        for (const bool invert : {false, true}) {
            const Vec3f o = {B.ORGVEC(1, k), B.ORGVEC(2, k), B.ORGVEC(3, k)};
            std::vector<Atom> model = moved(kRef, o, invert);
            // One atom as a symmetry image one cell away: the pairing runs over the images.
            model[4] = Atom{"C1", 0.5f - model[4].x + 1.0f, -model[4].y, 0.5f + model[4].z};
            write_set("atoms", "ATOMS", kCode, model);
            COMPAT();
            const int J = invert ? B.NORIG + k : k;
            EXPECT_EQ(B.NSUM(J), 7) << "shift " << k << " inverted " << invert;
            for (int IO = 1; IO <= 7; ++IO) {
                EXPECT_EQ(B.ISC(J, IO), IO) << k << " " << invert;
                EXPECT_LT(B.DSC(J, IO), 1e-4f);
            }
            for (int other = 1; other <= 2 * B.NORIG; ++other)
                if (other != J) {
                    EXPECT_LT(B.NSUM(other), 7) << k << " " << invert << " candidate " << other;
                }
        }
    }
    close_listings();
    const Lines lis1 = test::file_records("lis1");
    EXPECT_EQ(test::count_of(lis1, " COMPAT RESULT IPAT= 0: paired ATOMS  7 of  7, ATLIT  7 of  7, dev 0.00"), 17);
    const Lines lis6 = test::file_records("lis6");
    EXPECT_TRUE(test::has_line(lis6, " COMPAT ------------------------- CALL nr 17"));
    EXPECT_EQ(test::count_of(lis6, " All atom nominations are correct."), 17);
}

TEST(CompatOrigins, CentrosymmetricGroupPairsTheInvertedModelAtTheShiftItself) {
    test::TempWorkDir dir;
    compound(kMonoclinicCell, "P 21/C");
    ASSERT_FALSE(HasFatalFailure());
    write_set("atlit", "ATLIT", kCode, kRef);
    // The crystal data are read at the first comparison: take the shifts from there.
    write_set("atoms", "ATOMS", kCode, kRef);
    open_listings();
    COMPAT();
    const Blank7Record& B = BLANK7;
    ASSERT_EQ(CRYSA.ICENT, 2);
    ASSERT_EQ(B.NORIG, 8);
    const Vec3f o = {B.ORGVEC(1, 6), B.ORGVEC(2, 6), B.ORGVEC(3, 6)};
    write_set("atoms", "ATOMS", kCode, moved(kRef, o, true));
    COMPAT();
    EXPECT_EQ(B.NSUM(6), 7);
    for (int J = 9; J <= 16; ++J) EXPECT_EQ(B.NSUM(J), 0);
    close_listings();
    const Lines lis6 = test::file_records("lis6");
    // The hit block of the second comparison: 16 counts in one line, then an empty line.
    std::vector<std::size_t> blocks;
    for (std::size_t i = 0; i < lis6.size(); ++i)
        if (lis6[i] == " nr of hits for each origin shift:") blocks.push_back(i);
    ASSERT_EQ(blocks.size(), 2U);
    ASSERT_LT(blocks[1] + 2, lis6.size());
    // Candidate 6 holds all seven; the inverted candidates 9 to 16 stay at 0 (a chance pair or
    // two at other shifts of this small cell may show in 1 to 8).
    const std::string& counts = lis6[blocks[1] + 1];
    ASSERT_EQ(counts.size(), 48U);
    EXPECT_EQ(counts.substr(15, 3), "  7");
    EXPECT_EQ(counts.substr(24), "  0  0  0  0  0  0  0  0");
    EXPECT_EQ(lis6[blocks[1] + 2], "");
}

TEST(CompatListing, ReportFigureOfMeritTableAndTestRecord) {
    test::TempWorkDir dir;
    compound(kCell, "P 21 21 21");
    ASSERT_FALSE(HasFatalFailure());
    write_set("atlit", "ATLIT", kCode, kRef);
    // A model of the right structure with C3 moved 0.35 A along a (weight 0.25), O2 named as a
    // carbon atom and one atom (C9) that is nowhere near the reference.
    std::vector<Atom> model = kRef;
    model[6].x += 0.035f;
    model[2].name = "C5";
    model.push_back(Atom{"C9", 0.70f, 0.70f, 0.70f});
    write_set("atoms", "ATOMS", kCode, model);
    test::write_file("lis6", "LIS6 of an earlier run\n");
    open_listings();
    COMPAT();
    close_listings();
    const Lines lis6 = test::file_records("lis6");
    ASSERT_GE(lis6.size(), 12U);
    EXPECT_EQ(Lines(lis6.begin(), lis6.begin() + 12),
              (Lines{"LIS6 CMP1", "", " COMPAT: compare files ATLIT and ATOMS", " =====================================", "",
                     " NSYMM, ICENT, NLATT, IPOLA:  4 1 1 0", " Nr of origin vectors NORIG:  8", "",
                     "                             Number of atoms present    in atlit  :    7", "",
                     " rms Z from atlit is :   8.791",
                     "                             Number of atoms in the model (ATOMS) :    8"}));
    // Model order: C5 on O2 marked "*", C3 at 0.35 A marked "X", C9 without partner; the
    // reference order lists C3 with its deviation as well.
    EXPECT_TRUE(test::has_run(lis6, {"", " ATOMS atom S1    O1    C5    N1    C1    C2    C3    C9",
                                     " ATLIT atom S1    O1   *O2    N1    C1    C2    C3    ?",
                                     " distance   .00   .00   .00   .00   .00   .00  X.35"}))
        << testing::PrintToString(lis6);
    EXPECT_TRUE(test::has_run(lis6, {"", " ATLIT atom S1    O1    O2    N1    C1    C2    C3",
                                     " ATOMS atom S1    O1   *C5    N1    C1    C2    C3",
                                     " distance   .00   .00   .00   .00   .00   .00  X.35"}));
    EXPECT_TRUE(test::has_run(lis6, {"", " Atom nomination ATLIT - ATOMS changed:", "",
                                     "          nr   3 O2      3 C5"}));
    EXPECT_TRUE(test::has_line(lis6, "                             Nr of atoms identified within 0.3 A  :    6"));
    EXPECT_TRUE(test::has_line(lis6, " Atoms < 0.6 A  :    7  Stand. dev. = 0.13  Max. dev. = 0.35"));
    EXPECT_TRUE(test::has_line(lis6, " W(dev =0.3-->0.4) = 1-->0 : Weighted number of hits (< 0.4 A)  :   6.25"));
    // Figures: 6 and 7 of 7 reference atoms within 0.3 and 0.4 A; the model's paired Z sum
    // 16+8+6+7+6+6+0.25*6 = 50.5 of the reference's 57 (89 %); Z^2 sums 486 of 541 (90 %), the
    // same for occupancy x W x Z^2; their mean 91 %.
    const Lines table = {"", " Figures Of Merrit from COMPAT:      (IPAT= 0)", "",
                         "  WSUM3  WSUM4  ZFOMA  ZFOMB  ZBEST   CFOM   (%)"};
    for (const Lines& l : {test::file_records("lis2"), lis6, test::file_records("lis3")}) {
        EXPECT_TRUE(test::has_run(l, table)) << testing::PrintToString(l);
    }
    const Lines lis2 = test::file_records("lis2");
    EXPECT_TRUE(test::has_line(lis2, "     86.   100.    89.    90.    90.    91."))
        << testing::PrintToString(lis2);
    EXPECT_TRUE(test::has_line(lis2, " $TE COMPAT  IPAT= 0     86. 100.  89.  90.  90.  FOM=  91."));
    EXPECT_TRUE(test::has_line(lis2, " COMPAT RESULT IPAT= 0: paired ATOMS  7 of  8, ATLIT  7 of  7, dev 0.35"));
    EXPECT_EQ(lis6.back(), " COMPAT finished");
}

// Two atoms of the model on one reference site (a split peak, a disorder component) both find
// that reference atom: the result line counts the model atoms paired and, apart, the reference
// atoms paired, and the verdict of a road takes the reference atoms paired against the reference.
TEST(CompatListing, TwoModelAtomsOnOneReferenceSite) {
    test::TempWorkDir dir;
    compound(kCell, "P 21 21 21");
    ASSERT_FALSE(HasFatalFailure());
    write_set("atlit", "ATLIT", kCode, kRef);
    std::vector<Atom> model = kRef;
    model.push_back(Atom{"C3B", kRef[6].x + 0.02f, kRef[6].y, kRef[6].z});  // 0.2 A from C3
    write_set("atoms", "ATOMS", kCode, model);

    road_state.clear();  // no set of a chain under expansion
    open_listings();
    COMPAT();
    close_listings();
    const Lines lis2 = test::file_records("lis2");
    EXPECT_TRUE(test::has_line(lis2, " COMPAT RESULT IPAT= 0: paired ATOMS  8 of  8, ATLIT  7 of  7, dev 0.20"))
        << testing::PrintToString(lis2);
    EXPECT_EQ(road().comparison().paired, 7);
    EXPECT_EQ(road().comparison().reference, 7);
}

TEST(CompatPolar, ModelShiftedAlongThePolarAxisIsMatched) {
    test::TempWorkDir dir;
    const std::vector<Atom> ref = polar_compound();
    ASSERT_FALSE(HasFatalFailure());
    write_set("atoms", "ATOMS", kCode, ref);
    open_listings();
    COMPAT();
    const Blank7Record& B = BLANK7;
    ASSERT_EQ(CRYSA.IPOLA, 2);
    EXPECT_EQ(B.IP(2), 1);
    for (int k = 1; k <= B.NORIG; ++k) {
        for (const bool invert : {false, true}) {
            const Vec3f o = {B.ORGVEC(1, k), B.ORGVEC(2, k), B.ORGVEC(3, k)};
            write_set("atoms", "ATOMS", kCode, moved(ref, o, invert, 0.3137f, 2));
            COMPAT();
            const CompareFigures f = compare_figures(32, B.NSUM, B.ISC, B.DSC, COMPARE_ATOMS.IZOT,
                                                     COMPARE_ATOMS.OTXYZ, COMPX.NOT, 7, B.ZSUMA, B.ZFAMA, B.ZFAMB);
            EXPECT_EQ(f.NBEST, 7) << k << " " << invert;
            EXPECT_LT(f.DBEST, 0.01f) << k << " " << invert;
        }
    }
    close_listings();
    const Lines lis6 = test::file_records("lis6");
    EXPECT_TRUE(test::has_line(lis6, " Polar direction(s): y"));
    // Cell contents Br 4, O 8, N 4, C 12: mean Z 9.57, (35 + 9.57) / 2 = 22.
    EXPECT_TRUE(test::has_line(lis6, " Threshold: Z(min) = 22"));
    EXPECT_EQ(test::count_of(test::file_records("lis1"),
                             " COMPAT RESULT IPAT= 0: paired ATOMS  7 of  7, ATLIT  7 of  7, dev 0.00"),
              1 + 2 * BLANK7.NORIG);
}

TEST(CompatPolar, NoHitEndsTheComparisonWithoutFiguresAndAFullShiftListIsReported) {
    test::TempWorkDir dir;
    const std::vector<Atom> ref = polar_compound();
    ASSERT_FALSE(HasFatalFailure());
    // The bromine atom of the model is nowhere near any image of the reference bromine, in any
    // projection along b.
    std::vector<Atom> model = ref;
    model[0] = Atom{"BR1", 0.25f, 0.5f, 0.05f};
    write_set("atoms", "ATOMS", kCode, model);
    open_listings();
    COMPAT();
    // The shift list is full: the search refuses with its line and stores nothing.
    int32_t JORP = 32;
    float WENDO = 7.0f;
    SHIFT1(1, JORP, WENDO);
    EXPECT_EQ(JORP, 32);
    EXPECT_EQ(WENDO, 7.0f);
    close_listings();
    const Lines lis6 = test::file_records("lis6");
    EXPECT_TRUE(test::has_run(lis6, {" Threshold: Z(min) = 22", " Not a single hit !", "", " COMPAT finished"}))
        << testing::PrintToString(lis6);
    const Lines lis2 = test::file_records("lis2");
    EXPECT_FALSE(test::has_line(lis2, " $TE COMPAT  IPAT= 0"));
    EXPECT_TRUE(test::has_line(lis2, " More then 32 shift vectors! reduce.."));
}

TEST(CompatDriver, RefusedGroupsMissingFilesAndTheCurrentAtomList) {
    struct Refusal {
        const char* spgr;
        const char* line;
    };
    for (const Refusal& r : {Refusal{"P 1", " COMPAT: present sp.gr. not programmed"},
                             Refusal{"P M", " COMPAT: not completed !!"}}) {
        test::TempWorkDir dir;
        compound(kMonoclinicCell, r.spgr);
        ASSERT_FALSE(HasFatalFailure());
        write_set("atlit", "ATLIT", kCode, kRef);
        write_set("atoms", "ATOMS", kCode, kRef);
        open_listings();
        COMPAT();
        COMPAT();  // switched off: nothing more
        close_listings();
        const Lines lis6 = test::file_records("lis6");
        EXPECT_EQ(lis6.back(), r.line) << r.spgr;
        EXPECT_EQ(test::count_of(test::file_records("lis1"), " COMPAT called: see file lis6"), 1) << r.spgr;
        reset_process_state();
    }

    // No reference set: two lines in lis2 once, nothing at all later; no lis6.
    {
        test::TempWorkDir dir;
        compound(kCell, "P 21 21 21");
        write_set("atoms", "ATOMS", kCode, kRef);
        open_listings();
        COMPAT();
        write_set("atlit", "ATLIT", kCode, kRef);
        COMPAT();
        close_listings();
        const Lines lis2 = test::file_records("lis2");
        EXPECT_TRUE(test::has_run(lis2, {"", " COMPAT called:", " No COMPAT:  ATLIT file not found"}));
        EXPECT_EQ(test::count_of(lis2, " COMPAT called:"), 1);
        EXPECT_FALSE(test::file_exists("lis6"));
        reset_process_state();
    }
    // No model at the first call: the second call is the first comparison.
    {
        test::TempWorkDir dir;
        compound(kCell, "P 21 21 21");
        write_set("atlit", "ATLIT", kCode, kRef);
        open_listings();
        COMPAT();
        write_set("atoms", "ATOMS", kCode, kRef);
        // What a program before the comparison left as the current atom list stays as it was.
        AtomSites(ATOMX.ATXYZ).x(1) = 0.625f;
        ATOMX.IZAT(1) = 26;
        XDATX.NAT = 1;
        XDATX.KEYT = 2;
        const AtomxRecord before = ATOMX;
        COMPAT();
        EXPECT_EQ(std::memcmp(&before, &ATOMX, sizeof(AtomxRecord)), 0);
        EXPECT_EQ(XDATX.NAT, 1);
        EXPECT_EQ(XDATX.KEYT, 2);
        close_listings();
        EXPECT_TRUE(test::has_line(test::file_records("lis2"), " No COMPAT:  ATOMS file not found"));
        const Lines lis6 = test::file_records("lis6");
        EXPECT_EQ(lis6.front(), "LIS6 CMP1");
        EXPECT_FALSE(test::has_line(lis6, " COMPAT ------------------------- CALL nr  2"));
    }
}

TEST(CompatDriver, ClosingStepOfARunComparesAndTheNextProgramReadsItsOwnFile) {
    test::TempWorkDir dir;
    compound(kCell, "P 21 21 21");
    ASSERT_FALSE(HasFatalFailure());
    write_set("atlit", "ATLIT", kCode, kRef);
    write_set("atoms", "ATOMS", kCode, kRef);
    // The closing step as the calculation chain queues it, with a later block for the next step.
    SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    test::write_records("conda", {"CONDA " + kCode, "PROGRAM ZEBO AT2X", "PROGRAM QMMAIN", "FINISH"});
    QMJOBX.LITJ(1) = kCode;
    QMJOBX.LITJ(2) = "GELMOR";
    test::write_records("qmsyst", {"ZEBO", "STOP"});
    open_listings();
    AtomSites(ATOMX.ATXYZ).y(3) = 0.375f;
    XDATX.NAT = 3;
    const AtomxRecord before = ATOMX;
    test::ScriptedConsole console;
    ZEBO();
    EXPECT_EQ(std::memcmp(&before, &ATOMX, sizeof(AtomxRecord)), 0);
    close_listings();
    EXPECT_TRUE(test::has_line(test::file_records("lis2"), " $TE COMPAT  IPAT= 0    100. 100. 100. 100. 100.  FOM= 100."));
    EXPECT_TRUE(test::file_exists("cmp1.res"));
}

TEST(CompatFigures, WeightsChoiceAndSumsOverExaminedCandidates) {
    struct W {
        float d, w;
    };
    for (const W& c : {W{0.0f, 1.0f}, W{0.3f, 1.0f}, W{0.35f, 0.25f}, W{0.4f, 0.0f}, W{0.41f, 0.0f}}) {
        EXPECT_NEAR(pair_weight(c.d), c.w, 1e-5f) << c.d;
    }
    // Three candidates over three model atoms (Z 6, 8, 16), occupancy 1.
    FArray<int32_t, 32> NSUM;
    FArray<int32_t, 32, 510> ISC;
    FArray<float, 32, 510> DSC;
    FArray<int32_t, 510> IZOT;
    FArray<float, 10, 510> OTXYZ;
    IZOT(1) = 6;
    IZOT(2) = 8;
    IZOT(3) = 16;
    for (int i = 1; i <= 3; ++i) AtomSites(OTXYZ).occupancy(i) = 1.0f;
    auto pair = [&](int J, int IO, int IA, float d) {
        ISC(J, IO) = IA;
        DSC(J, IO) = d;
        ++NSUM(J);
    };
    // Candidate 1: two pairs. Candidate 2: one pair (below 1: skipped). Candidate 3: two pairs, a
    // smaller weighted sum but a tie in count -> not chosen; candidate 4 equal to 1 -> the later wins.
    pair(1, 1, 1, 0.1f);
    pair(1, 3, 3, 0.2f);
    pair(2, 2, 2, 0.0f);
    pair(3, 1, 1, 0.35f);
    pair(3, 2, 2, 0.1f);
    pair(4, 1, 1, 0.1f);
    pair(4, 3, 3, 0.2f);
    const CompareFigures f = compare_figures(4, NSUM, ISC, DSC, IZOT, OTXYZ, 3, 3, 356.0f, 30.0f, 356.0f);
    EXPECT_EQ(f.JBEST, 4);
    EXPECT_EQ(f.NBEST, 2);
    EXPECT_FLOAT_EQ(f.WBEST, 2.0f);
    EXPECT_FLOAT_EQ(f.DBEST, 0.2f);
    EXPECT_NEAR(f.DISSD, std::sqrt(0.05f / 2.0f), 1e-6f);
    // ZFOMA collects candidates 1, 3 and 4: (6 + 16) + (0.25 * 6 + 8) + (6 + 16) = 53.5 > 30.
    EXPECT_NEAR(f.ZFOMA, 100.0f * 30.0f / 53.5f, 1e-3f);
    EXPECT_NEAR(f.ZBEST, (36.0f + 256.0f) / 356.0f, 1e-6f);
    EXPECT_NEAR(f.WSUM3, 66.6667f, 1e-3f);
    // No candidate with a pair: candidate 1, everything 0.
    FArray<int32_t, 32> none;
    const CompareFigures z = compare_figures(4, none, ISC, DSC, IZOT, OTXYZ, 3, 3, 356.0f, 30.0f, 356.0f);
    EXPECT_EQ(z.JBEST, 1);
    EXPECT_EQ(z.NBEST, 0);
    EXPECT_EQ(z.ZFOM, 0.0f);
}

TEST(CompatPolarSearch, WindowsOfTheShiftSearch) {
    EXPECT_EQ(polar_bins(10.0f), 50);
    EXPECT_EQ(polar_bins(10.1f), 51);
    EXPECT_EQ(polar_bins(99.6f), 498);
    EXPECT_EQ(polar_bins(150.0f), 498);  // a longer axis gets wider bins
    FArray<float, 8> d;
    FArray<int32_t, 8> w;
    std::vector<PolarShift> got;
    float WENDO = 0.0f;
    // One hit: one shift, its difference and weight.
    d(1) = 0.4321f;
    w(1) = 12;
    polar_shift_windows(d, w, 1, 10.0f, 32, WENDO, got);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_FLOAT_EQ(got[0].shift, 0.4321f);
    EXPECT_EQ(got[0].weight, 12.0f);
    EXPECT_EQ(WENDO, 12.0f);
    // Two clusters of equal weight: the lower bins first; then a window of exactly 0.3 of WENDO
    // is accepted and the next one below is not.
    got.clear();
    WENDO = 0.0f;
    d(1) = 0.70f, w(1) = 10;
    d(2) = 0.20f, w(2) = 10;
    d(3) = 0.50f, w(3) = 3;
    d(4) = 0.90f, w(4) = 2;
    polar_shift_windows(d, w, 4, 10.0f, 32, WENDO, got);
    ASSERT_EQ(got.size(), 3U);
    EXPECT_FLOAT_EQ(got[0].shift, 0.20f);
    EXPECT_FLOAT_EQ(got[1].shift, 0.70f);
    EXPECT_FLOAT_EQ(got[2].shift, 0.50f);
    // A cluster across the end of the axis: its window wraps and the mean takes the values as
    // they are; room for one shift only.
    got.clear();
    WENDO = 0.0f;
    d(1) = 0.995f, w(1) = 1;
    d(2) = 0.005f, w(2) = 1;
    polar_shift_windows(d, w, 2, 10.0f, 1, WENDO, got);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_FLOAT_EQ(got[0].shift, 0.5f);
    EXPECT_EQ(got[0].weight, 2.0f);
}

}  // namespace
}  // namespace tormex::compat_test

// The placed fragments: the output limit, acceptance by R2 and Q2, figures of merit lowered for
// contacts, special positions, the set layout of ATOMS and ATTRA, the keep file across passes, and
// numbers too large for the header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "fragment_data_support.hpp"
#include "pass_test_support.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/placement.hpp"
#include "translation/shift_r2.hpp"
#include "translation/shift_screening.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"
#include "planted_road.hpp"

namespace tormex::placement_test {
namespace {

using namespace test;
using namespace test::translation;

// One shift of a pass: height, vector, contact count, and the R2 and Q2 of the R2 test.
struct Shift {
    float rho, x, y, z;
    int32_t ibots;
    float r2, q2;
};

// Two atoms far from every symmetry element of P-1 (a = b = c = 10).
const std::vector<Atom> kFragment = {{"C1", 0.25f, 0.25f, 0.25f}, {"O2", 0.3f, 0.2f, 0.35f}};

// The fragment read from ATOMS into the current atom list, as the contact check leaves it.
void load_fragment() {
    int32_t KINQ = 0;
    const int32_t unit = SYSTA.IFILE(unit::kFragmentAtoms);
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
    ATOMIN(unit, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
}

// One pass: the fragment written to ATOMS, the shifts into kimbra_run().PIEK and SEDEL2, then SHIFTR.
void pass(const std::vector<Atom>& atoms, const std::vector<Shift>& shifts, Sedel2& SEDEL2) {
    write_file("atoms", fragment_file(atoms));
    load_fragment();
    std::vector<Peak> peaks;
    for (const Shift& s : shifts) peaks.push_back({s.rho, s.x, s.y, s.z});
    set_peaks(peaks);
    KERNZA(0.0f, SEDEL2, 2 * MAXSHF);
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        kimbra_run().PIEK.IBOTS(k) = shifts[i].ibots;
        SEDEL2(k, ShiftR2Column::r2) = shifts[i].r2;
        SEDEL2(k, ShiftR2Column::q2) = shifts[i].q2;
    }
    entry_SHIFTR(kimbra_run(), SEDEL2);
}

PassRun run(const std::function<void()>& body) { return run_pass("10 10 10 90 90 90", "P -1", "2", "", body); }

// The header records of a set file.
Lines headers(const Lines& file) {
    Lines h;
    for (const std::string& l : file) {
        if (l.rfind("ATOMS ", 0) == 0) h.push_back(l);
    }
    return h;
}

std::string padded(const std::string& record, std::size_t n = 80) { return record + std::string(n > record.size() ? n - record.size() : 0, ' '); }

TEST(Placement, OutputLimitFromTheSolutionsAskedFor) {
    struct Case {
        int32_t MORIE;
        int32_t previous;
        int32_t MOUT;
    };
    const Case cases[] = {{1, 30, 3}, {2, 30, 5}, {3, 30, 6}, {4, 30, 8},   {5, 30, 9},   {6, 30, 10},  {7, 30, 10},
                          {10, 30, 10}, {11, 30, 11}, {15, 30, 15}, {20, 30, 20}, {21, 30, 20}, {55, 30, 20}, {0, 30, 30},
                          {0, 7, 7}, {-3, 12, 12}};
    for (const Case& c : cases) EXPECT_EQ(output_limit(c.MORIE, c.previous), c.MOUT) << "MORIE " << c.MORIE;

    // A first pass asked for nothing writes up to 30 sets; the accepted count is the next MORIE.
    TempWorkDir dir;
    std::vector<Shift> many;
    for (int i = 0; i < 32; ++i) many.push_back({100, 0.01f * static_cast<float>(i), 0.0f, 0.0f, 0, 0.2f, 1.0f});
    Sedel2 S;
    int32_t mout_first = 0;
    int32_t morie_first = 0;
    int32_t mout_second = 0;
    const PassRun r = run([&] {
        pass(kFragment, many, S);
        mout_first = kimbra_run().placements.MOUT;
        morie_first = road().fragment().sets;
        test::plant_fragment_sets(0);  // a pass that accepted nothing leaves the limit as it was
        pass(kFragment, {many[0]}, S);
        mout_second = kimbra_run().placements.MOUT;
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(mout_first, 30);
    EXPECT_EQ(morie_first, 32);
    EXPECT_EQ(mout_second, 30);
    EXPECT_TRUE(has(r.lis1, " Input param MORIE= 32 > output only 30 sets !")) << joined(r.lis1);
    EXPECT_EQ(headers(read_lines("attra")).size(), 31u) << "30 sets of the first pass, 1 of the second";
}

// The limit is the run's: a pass asked for nothing keeps the limit of its own run's earlier
// passes, and a new run in the same process starts again from 30.
TEST(Placement, OutputLimitBelongsToTheRun) {
    TempWorkDir dir;
    std::vector<Shift> many;
    for (int i = 0; i < 12; ++i) many.push_back({100, 0.01f * static_cast<float>(i), 0.0f, 0.0f, 0, 0.2f, 1.0f});
    Sedel2 S;
    std::size_t sets_kept_run = 0;
    const PassRun r = run([&] {
        test::plant_fragment_sets(2);  // 5 sets a pass
        pass(kFragment, many, S);
        test::plant_fragment_sets(0);
        pass(kFragment, many, S);
        sets_kept_run = headers(read_lines("atoms")).size();
        new_kimbra_run();
        test::plant_fragment_sets(0);
        pass(kFragment, many, S);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(sets_kept_run, 5u) << "the second pass keeps the limit of the first";
    EXPECT_EQ(headers(read_lines("atoms")).size(), 12u) << "a new run writes up to 30 sets";
}

TEST(Placement, AcceptanceByR2AndQ2) {
    const float mark = kR2Mark;
    const std::vector<Shift> shifts = {
        {100, 0.1f, 0, 0, 0, 0.20f, 1.00f},         {100, 0.2f, 0, 0, 0, 0.30f + mark, 0.50f},
        {100, 0.3f, 0, 0, 0, 0.25f, 0.00f},         {100, 0.4f, 0, 0, 0, 0.26f, 0.80f},
        {100, 0.5f, 0, 0, 0, 0.27f, 0.70f},         {100, 0.6f, 0, 0, 0, 0.28f, 0.70f},
        {100, 0.7f, 0, 0, 0, 0.29f, 0.70f},         {100, 0.8f, 0, 0, 0, 0.30f + mark, 0.60f},
        {100, 0.9f, 0, 0, 0, 0.50f + mark, 0.10f},  {100, 0.05f, 0, 0, 0, 0.30f, 0.60f},
    };
    TempWorkDir dir;
    Sedel2 S;
    int32_t morie = 0;
    const PassRun r = run([&] {
        pass(kFragment, shifts, S);
        morie = road().fragment().sets;
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const Lines expected = {
        " KIMBRA shift # 1  R2 = 0.200   Q2= 1.00   accepted:  TR= 1",
        " KIMBRA shift # 2  R2 = 0.300   Q2= 0.50   accepted:  TR= 2  R2=BIG !",
        " KIMBRA shift # 3  R2 = 0.250   Q2= 0.00   rejected          R2=BIG",
        " KIMBRA shift # 4  R2 = 0.260   Q2= 0.80   accepted:  TR= 3",
        " KIMBRA shift # 8  R2 = 0.300   Q2= 0.60   accepted:  TR= 7  R2=BIG !",
        " KIMBRA shift # 9  R2 = 0.500   Q2= 0.10   rejected          R2=BIG",
        " KIMBRA shift #10  R2 = 0.300   Q2= 0.60   accepted:  TR= 8",
        " Number of shift vectors found by KIMBRA : 10",
        " Number of vectors accepted after R2 test:  8",
    };
    for (const std::string& l : expected) EXPECT_TRUE(has(r.lis1, l)) << l;
    EXPECT_EQ(morie, 8);
    EXPECT_NEAR(S(2, 1), 0.30f, 1e-4f) << "the mark taken off an accepted shift";
    EXPECT_GT(S(9, 1), mark) << "a rejected one keeps it";
    const Lines sets = headers(read_lines("atoms"));
    ASSERT_EQ(sets.size(), 8u);
    EXPECT_EQ(padded(sets[1]).substr(37, 7), " TR=  2");
    EXPECT_EQ(padded(sets[1]).substr(44, 10), " R2= 0.300") << "the plain R2 in the header";
    EXPECT_TRUE(has(r.lis1, " All shift vectors have been applied and tested."));
    EXPECT_FALSE(holds(r.lis1, "Note:  all shift vectors which lead to collisions"));
}

TEST(Placement, SetLayoutOfAtomsAndAttra) {
    struct Case {
        const char* what;
        int32_t IFLEX;
        int32_t NORIE;
        int32_t IORIE;
        int32_t ibots;
        std::string header;
        std::string remark;
        std::string word;  // columns 65-70 of the header
    };
    // height 200, Q2 0.81: the figure of merit 200 x (1 - contacts / 100) x 0.9
    const Case cases[] = {
        {"model form, 5 contacts", 3, 2, 7, 5, "ATOMS TEST   < KIMBRA MOD=   3 OR=  2 TR=  1 R2= 0.200 FOM=  171 X= 5",
         "REMARK TR=  1 Shift:  0.1000  0.2000  0.3000 R2= 0.200 FOM=  171. X=  5", " X= 5 "},
        {"run form, no contact", 0, 2, 7, 0, "ATOMS TEST   < KIMBRA  RUN   1 OR=  7 TR=  1 R2= 0.200 FOM=  180",
         "REMARK TR=  1 Shift:  0.1000  0.2000  0.3000 R2= 0.200 FOM=  180. X=  0", "      "},
        {"79 contacts", 3, 2, 7, 79, "ATOMS TEST   < KIMBRA MOD=   3 OR=  2 TR=  1 R2= 0.200 FOM=   38 X= 79",
         "REMARK TR=  1 Shift:  0.1000  0.2000  0.3000 R2= 0.200 FOM=   38. X= 79", " X= 79"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Sedel2 S;
        int32_t ifomax = 0;
        const PassRun r = run([&] {
            SYSTA.kstat(StatusWord::IFLEX) = c.IFLEX;
            SYSTA.key(KeyWord::NORIE) = c.NORIE;
            test::plant_orientation_set(c.IORIE);
            pass(kFragment, {{200, 0.1f, 0.2f, 0.3f, c.ibots, 0.2f, 0.81f}}, S);
            ifomax = SYSTA.kstat(StatusWord::IFOMAX);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        const Lines expected = {c.header,
                                c.remark,
                                "REMARK  IRUN=   1",
                                "ATOM  C1        0.35000  0.45000  0.55000",
                                "ATOM  O2        0.40000  0.40000  0.65000",
                                "END",
                                ""};
        Lines atoms = read_lines("atoms");
        EXPECT_EQ(atoms, expected);
        Lines attra = read_lines("attra");
        ASSERT_FALSE(attra.empty());
        EXPECT_EQ(attra.back(), "FINISH");
        attra.pop_back();
        EXPECT_EQ(attra, expected) << "the keep file holds the same set";
        EXPECT_TRUE(has(r.lis2, " " + c.header)) << "the header in the auxiliary listing";
        EXPECT_EQ(ifomax, std::stoi(padded(c.header).substr(59, 5)));
        // the readers take the first five numbers of the header as model or run, orientation,
        // TR, R2 and figure of merit
        const ParsedRecord p = parse_record(c.header, {}, 0);
        ASSERT_GE(p.NFNUM, 5);
        EXPECT_EQ(p.FNUM(1), c.IFLEX >= 1 ? 3.0f : 1.0f);
        EXPECT_EQ(p.FNUM(2), c.IFLEX >= 1 ? 2.0f : 7.0f);
        EXPECT_EQ(p.FNUM(3), 1.0f);
        EXPECT_EQ(p.FNUM(4), 0.2f);
        EXPECT_EQ(p.FNUM(5), std::stof(padded(c.header).substr(59, 5)));
        EXPECT_EQ(padded(c.header, 70).substr(64, 6), c.word) << "columns 65-70";
    }
}

TEST(Placement, FiguresOfMeritAndTheirNotes) {
    // The best figure of merit of the search grows only from the first set of a pass.
    {
        TempWorkDir dir;
        Sedel2 S;
        int32_t ifomax = 0;
        const PassRun r = run([&] {
            SYSTA.kstat(StatusWord::IFOMAX) = 80;
            pass(kFragment, {{50, 0.1f, 0, 0, 0, 0.2f, 1.0f}, {300, 0.2f, 0, 0, 0, 0.2f, 1.0f}}, S);
            ifomax = SYSTA.kstat(StatusWord::IFOMAX);
            pass(kFragment, {{120, 0.1f, 0, 0, 0, 0.2f, 1.0f}, {300, 0.2f, 0, 0, 0, 0.2f, 1.0f}}, S);
            ifomax = ifomax * 1000 + SYSTA.kstat(StatusWord::IFOMAX);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(ifomax, 80 * 1000 + 120);
    }
    // An accepted shift beyond the output limit writes no set, but its contacts count for the note.
    {
        TempWorkDir dir;
        Sedel2 S;
        float rho4 = 0.0f;
        const PassRun r = run([&] {
            test::plant_fragment_sets(1);  // 3 sets
            pass(kFragment,
                 {{100, 0.1f, 0, 0, 0, 0.2f, 0.64f}, {100, 0.2f, 0, 0, 0, 0.2f, 1.0f}, {100, 0.3f, 0, 0, 0, 0.2f, 1.0f},
                  {100, 0.4f, 0, 0, 5, 0.2f, 0.64f}},
                 S);
            rho4 = kimbra_run().PIEK.RHO(4);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_FLOAT_EQ(rho4, 95.0f) << "lowered for contacts, not combined with Q2";
        EXPECT_EQ(headers(read_lines("atoms")).size(), 3u);
        EXPECT_TRUE(has(r.lis1, " Input param MORIE=  4 > output only  3 sets !")) << joined(r.lis1);
        EXPECT_TRUE(has(r.lis1, " Note:  all shift vectors which lead to collisions"));
        EXPECT_TRUE(has(r.lis1, " will have FOM recuced by X%, to make them less important"));
    }
    // Contacts of the first shift: the collision note, and the symmetry note above NAT / 3.
    struct Case {
        int natoms;
        bool symmetry_note;
    };
    for (const Case& c : {Case{10, true}, Case{12, false}}) {
        SCOPED_TRACE(c.natoms);
        std::vector<Atom> atoms;
        for (int i = 0; i < c.natoms; ++i) atoms.push_back({"C", 0.2f + 0.01f * static_cast<float>(i), 0.25f, 0.25f});
        TempWorkDir dir;
        Sedel2 S;
        const PassRun r = run([&] { pass(atoms, {{100, 0.1f, 0, 0, 4, 0.2f, 1.0f}}, S); });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(after(r.lis1, " NOTE: the first shift vector brings the fragment in", 1),
                  (Lines{"       collision with a symmetry related molecule!"}));
        EXPECT_EQ(has(r.lis1, edit_X(6) + " The fragment could be on a symmetry element:"), c.symmetry_note);
        EXPECT_FALSE(holds(r.lis1, "All shift vectors have been applied")) << "a single accepted shift";
    }
}

TEST(Placement, AtomsNearSpecialPositionsAreLockedOn) {
    // P-1, a = 10: an atom moved to x = 0.01 has its image 0.2 Angstrom away and is locked onto the
    // centre with a move of 0.1; at x = 0.0214 the image is 0.428 away and the move of 0.214 is
    // reported. The first shift is rejected and still moves and locks the atoms.
    const std::vector<Atom> atoms = {{"C1", 0.0f, 0.0f, 0.0f}, {"C2", 0.0114f, 0.0f, 0.0f}, {"O3", 0.2f, 0.25f, 0.3f}};
    TempWorkDir dir;
    Sedel2 S;
    const PassRun r = run([&] {
        SYSTC.set(RunSwitch::SWPRI, true);
        pass(atoms, {{100, 0.01f, 0, 0, 0, 0.2f, 0.0f}, {100, 0.01f, 0, 0, 0, 0.2f, 1.0f}}, S);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(count(r.lis1, " Shift nr  1 Atom   1 = C1     lies on a special position"), 1);
    EXPECT_EQ(count(r.lis1, " Shift nr  2 Atom   2 = C2     lies on a special position"), 1);
    EXPECT_FALSE(holds(r.lis1, "Atom   3 = O3"));
    EXPECT_EQ(count(r.lis1, " Atom locked-in: dist = 0.21 ang."), 2) << "atom 2 under both shifts";
    EXPECT_EQ(count(r.lis2, " Atom locked-in: dist = 0.21 ang."), 4) << "the spool's copy and the direct line";
    const Lines set = read_lines("atoms");
    EXPECT_TRUE(has(set, "ATOM  C1        0.00000  0.00000  0.00000")) << joined(set);
    EXPECT_TRUE(has(set, "ATOM  C2        0.00000  0.00000  0.00000"));
    EXPECT_TRUE(has(set, "ATOM  O3        0.21000  0.25000  0.30000"));
    EXPECT_TRUE(has(r.lis2, " The new coordinates are:"));
    EXPECT_TRUE(has(r.lis2, "    O3       0.21000   0.25000   0.30000"));
}

TEST(Placement, TheKeepFileAcrossPasses) {
    const Shift good = {100, 0.1f, 0, 0, 0, 0.2f, 1.0f};
    const Shift bad = {100, 0.1f, 0, 0, 0, 0.2f, -1.0f};
    // two passes with placements: one extra END between them, FINISH last; an earlier ATTRA of
    // the process before the first pass is replaced
    {
        TempWorkDir dir;
        write_file("attra", "ATOMS TEST < KIMBRA stale set\nEND\nFINISH\n");
        Sedel2 S;
        const PassRun r = run([&] {
            pass(kFragment, {good, good}, S);
            pass(kFragment, {good}, S);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        const Lines attra = read_lines("attra");
        EXPECT_EQ(headers(attra).size(), 3u) << joined(attra);
        EXPECT_FALSE(holds(attra, "stale"));
        EXPECT_EQ(count(attra, "FINISH"), 1);
        EXPECT_EQ(attra.back(), "FINISH");
        const Lines seam = {"END", "", "END", headers(attra)[2]};
        EXPECT_NE(std::search(attra.begin(), attra.end(), seam.begin(), seam.end()), attra.end()) << joined(attra);
    }
    // a pass without an accepted shift keeps nothing: the unplaced fragment stays in ATOMS, ATTRA
    // holds FINISH only; the next pass's placements start it afresh
    {
        TempWorkDir dir;
        Sedel2 S;
        Lines attra_after_first;
        Lines atoms_after_first;
        int32_t morie = -1;
        const PassRun r = run([&] {
            pass(kFragment, {bad, bad}, S);
            morie = road().fragment().sets;
            attra_after_first = read_lines("attra");
            atoms_after_first = read_lines("atoms");
            pass(kFragment, {good}, S);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(morie, 0);
        EXPECT_EQ(attra_after_first, Lines{"FINISH"});
        EXPECT_EQ(atoms_after_first.front().substr(0, 20), "ATOMS TEST < ORIENT ");
        const Lines attra = read_lines("attra");
        ASSERT_FALSE(attra.empty());
        EXPECT_EQ(attra.front().substr(0, 24), "ATOMS TEST   < KIMBRA  R") << joined(attra);
        EXPECT_EQ(attra.back(), "FINISH");
        EXPECT_EQ(headers(attra).size(), 1u);
    }
    // a pass with no shift at all, after one with placements, leaves ATTRA as it was
    {
        TempWorkDir dir;
        Sedel2 S;
        Lines before;
        const PassRun r = run([&] {
            pass(kFragment, {good}, S);
            before = read_lines("attra");
            pass(kFragment, {}, S);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(read_lines("attra"), before);
        EXPECT_TRUE(has(r.lis1, " Number of shift vectors found by KIMBRA :  0"));
    }
    // a second run in the same process starts ATTRA afresh at its first pass and gathers its
    // own passes behind it
    {
        TempWorkDir dir;
        Sedel2 S;
        std::size_t first_run_sets = 0;
        const PassRun r = run([&] {
            pass(kFragment, {good, good}, S);
            pass(kFragment, {good}, S);
            first_run_sets = headers(read_lines("attra")).size();
            new_kimbra_run();
            pass(kFragment, {good}, S);
            pass(kFragment, {good, good}, S);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(first_run_sets, 3u);
        const Lines attra = read_lines("attra");
        EXPECT_EQ(headers(attra).size(), 3u) << joined(attra);
        EXPECT_EQ(count(attra, "FINISH"), 1);
        EXPECT_EQ(attra.back(), "FINISH");
    }
}

TEST(Placement, OnePassFromTheTranslationPeaksToTheKeepFile) {
    // P2_1/c: the fragment placed at T0 gives the observed amplitudes (with some noise). The
    // translation function's peaks stand at twice the shifts (origin key 1): a decoy highest, the
    // true shift second, a near copy of it third, two more decoys. The screening removes the copy,
    // the R2 test finds the true shift best, and its set in ATTRA holds the fragment moved by T0.
    const std::vector<Atom> frag = {
        {"C1", 0.11f, 0.07f, 0.21f}, {"C2", 0.23f, 0.12f, 0.17f}, {"O3", 0.05f, 0.19f, 0.31f}, {"N4", 0.18f, 0.02f, 0.09f}};
    const Vec3f T0 = {0.21f, 0.13f, 0.27f};
    TempWorkDir dir;
    Sedel2 S;
    int32_t npk = 0;
    int32_t kstat15 = 0;
    int32_t morie = 0;
    const PassRun r = run_pass("8.5 9.5 10.5 90 97 90", "P 21/C", "4", fragment_file(frag), [&] {
        const std::vector<Index3> refl = some_reflections();
        const float SF2 = static_cast<float>(CRYSA.ICENT * CRYSA.NSYMM * frag.size());
        std::vector<float> fobs;
        std::vector<std::vector<float>> items;
        for (std::size_t n = 0; n < refl.size(); ++n) {
            fobs.push_back(static_cast<float>(std::abs(placed_factor(refl[n], frag, T0)) * (1.0 + 0.1 * std::sin(2.3 * double(n)))));
            items.push_back(binfc2_item(refl[n], frag, SF2, true));
        }
        fill_store(refl, fobs);
        write_binfc2(items);
        kimbra_run().COTRA.SCX = 1.0f;
        kimbra_run().COTRA.BOVX = 0.0f;
        kimbra_run().COTRA.EMIN = 0.0f;
        kimbra_run().COTRA.SMAX = 2.0f;
        kimbra_run().COTRA.IORG = 1;
        set_peaks({{100, 0.84f, 0.62f, 0.18f}, {90, 0.42f, 0.26f, 0.54f}, {89, 0.43f, 0.26f, 0.54f},
                   {80, 0.1f, 0.9f, 0.7f}, {70, 0.6f, 0.1f, 0.3f}});
        entry_COTRA3(kimbra_run());
        npk = kimbra_run().PIEK.NPK;
        entry_R2KIMB(kimbra_run(), S);
        kstat15 = SYSTA.kstat(StatusWord::IR2MIN);
        entry_SHIFTR(kimbra_run(), S);
        morie = road().fragment().sets;
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(npk, 4) << "the near copy of the true shift is removed";
    const Lines attra = read_lines("attra");
    const Lines sets = headers(attra);
    ASSERT_EQ(static_cast<int32_t>(sets.size()), morie);
    // the set of the lowest R2 is the true placement, with Q2 = 1
    std::size_t best = 0;
    for (std::size_t i = 1; i < sets.size(); ++i) {
        if (std::stof(padded(sets[i]).substr(49, 5)) < std::stof(padded(sets[best]).substr(49, 5))) best = i;
    }
    EXPECT_EQ(NINT(1000.0f * std::stof(padded(sets[best]).substr(49, 5))), kstat15);
    const auto at = std::find(attra.begin(), attra.end(), sets[best]);
    std::vector<std::string> atoms;
    for (auto it = at; it != attra.end() && *it != "END"; ++it) {
        if (it->rfind("ATOM  ", 0) == 0) atoms.push_back(*it);
    }
    ASSERT_EQ(atoms.size(), frag.size()) << joined(attra);
    for (std::size_t i = 0; i < frag.size(); ++i) {
        const float want[3] = {frag[i].x + T0(1), frag[i].y + T0(2), frag[i].z + T0(3)};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(std::stof(atoms[i].substr(14 + 9 * static_cast<std::size_t>(k), 9)), want[k], 1e-5f) << atoms[i];
        }
    }
    EXPECT_TRUE(has(r.lis1, " KIMBRA shift # 2  R2 =" + edit_F(std::stof(padded(sets[best]).substr(49, 5)), 6, 3) +
                                "   Q2= 1.00   accepted:  TR=" + edit_I(static_cast<int>(best) + 1, 2)))
        << joined(r.lis1);
}

TEST(Placement, NumbersTooLargeForTheHeaderEndTheRun) {
    struct Case {
        const char* what;
        int32_t IFLEX;
        int32_t NORIE;
        int32_t IRUN;
        float rho;
        const char* error;  // nullptr: written
    };
    const Case cases[] = {
        {"model 999, orientation 99, figure 9999", 999, 99, 1, 9999.0f, nullptr},
        {"model 1000", 1000, 1, 1, 100.0f, " ERROR : Too large for the set header of ATTRA: MOD=1000"},
        {"orientation 100", 1, 100, 1, 100.0f, " ERROR : Too large for the set header of ATTRA: OR=100"},
        {"figure of merit 10000", 1, 1, 1, 10000.0f, " ERROR : Too large for the set header of ATTRA: FOM=10000"},
        {"run 1000 in the run form", 0, 1, 1000, 100.0f, " ERROR : Too large for the set header of ATTRA: RUN=1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Sedel2 S;
        const PassRun r = run([&] {
            SYSTA.kstat(StatusWord::IFLEX) = c.IFLEX;
            SYSTA.kstat(StatusWord::IRUN) = c.IRUN;
            SYSTA.key(KeyWord::NORIE) = c.NORIE;
            pass(kFragment, {{c.rho, 0.1f, 0, 0, 0, 0.2f, 1.0f}}, S);
        });
        if (c.error == nullptr) {
            ASSERT_EQ(r.status, 0) << joined(r.console);
            EXPECT_EQ(headers(read_lines("atoms")),
                      Lines{"ATOMS TEST   < KIMBRA MOD= 999 OR= 99 TR=  1 R2= 0.200 FOM= 9999"});
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has(r.console, c.error)) << joined(r.console);
        }
    }
    // a TR number of 100 cannot come from a pass (at most 30 sets) and is refused as well
    TempWorkDir dir;
    const PassRun r = run([&] {
        write_file("atoms", fragment_file(kFragment));
        load_fragment();
        KimbraRun& k = kimbra_run();
        read_process_records(k);
        PlacedSet set;
        set.NNNN = 100;
        set.R2 = 0.2f;
        set.IFOM = 50;
        ATOMWT(k.settings.units.fragment, placement_header(k.settings, k.hand_over), k.atoms, set);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : Too large for the set header of ATTRA: TR=100")) << joined(r.console);
}

}  // namespace
}  // namespace tormex::placement_test

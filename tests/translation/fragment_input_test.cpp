// The first step of a translation-search pass: the control data of the search with their defaults
// and listing lines, the fragment read from atoms without hydrogen atoms and peaks, the inverted
// copy in attem and the pass for the other hand that reads it back, and the refused inputs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "front_run_support.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "translation/fragment_input.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::fragment_input_test {
namespace {

using namespace test::translation;

// The set has no hydrogen atom and no peak, so its three atoms must come through the step
// unchanged in number and order. The negative coordinates are deliberate: inversion as 1 - x takes
// -0.10000 to 1.10000 and -0.05000 to 1.05000, which shows whether the copy is left outside the
// cell range 0 to 1.
const std::string kFragment =
    "ATOM   C1      0.10000  0.20000  0.30000\n"
    "ATOM   O2      0.25000 -0.10000  0.50000\n"
    "ATOM   C3     -0.05000  0.40000  0.12500\n"
    "END\n";

// A normal pass on the glucose cell (merge scale 2, B 3) with the KIMBRA block `block` (none: no
// conda at all) and the fragment `atoms` (empty: no file).
FrontRun normal_pass(const std::optional<Lines>& block, const std::string& atoms, int32_t kspgr = 0,
                     const std::function<void()>& after = [] {}) {
    // The lambda writes the control and atom files before it calls the step, which reads them. The
    // work of `after` belongs to the same run, so a test can look at the files the step left and
    // call the step a second time on the same state.
    return run_front(FrontSetup{}, [&] {
        // Three situations are kept apart: nullopt writes no conda, an empty list writes a conda
        // that holds no KIMBRA block, and a filled list puts its records between PROGRAM KIMBRA
        // and the block of the next program.
        if (block) {
            std::string text = "CONDA TEST\n";
            if (!block->empty()) {
                text += "PROGRAM KIMBRA\n";
                for (const std::string& l : *block) text += l + "\n";
            }
            // The DUNSEL block ends the KIMBRA records and gives the step a following block that
            // it has to leave alone.
            text += "PROGRAM DUNSEL NOREF\nFINISH\n";
            test::write_file("conda", text);
        }
        if (!atoms.empty()) test::write_file("atoms", atoms);
        // The 1 is an ordinary pass, as opposed to kEnantiomorphPass. A nonzero kspgr asks for the
        // inverted copy in attem; with the default 0 no copy is written.
        entry_FCALIN(kimbra_run(), 1, kspgr);
        after();
    });
}

// Each case is a complete run with its own conda, and the expected numbers start from the merge
// values scale 2 and B 3. A case lists all six search values, so a keyword that disturbs a value
// other than its own is caught as well.
TEST(FragmentInput, ControlRecordsSetTheSearchValues) {
    struct Case {
        const char* what;
        Lines block;  // empty: conda without a KIMBRA block
        float SCX, BOVX, DAMPX, SMM, EMIN;
        int32_t IOMAPS;
        Lines lines;  // listing lines in lis1 (screen lines carry "! ")
    };
    // Repeated SCSG and BHSG records replace one another, and the last is applied to the merge
    // value: SCSG 2 then 3 gives 2 x 3 = 6, not 12, and BHSG 5 then 2 gives 3 + 2 = 5, not 10.
    // SCSG 0.0005 counts as a factor of 1, so the scale stays 2. SMM 0.00005 lies under the limit
    // of 0.0001 and is stored as 0.000001, smaller than the default 0.00001, while 0.0001 itself
    // is kept.
    const Case cases[] = {
        {"no block", {}, 2.0f, 3.0f, 3.0f, 0.00001f, 0.0f, 0, {}},
        {"inert keywords", {"SCALE 5", "BBB 3", "STLMAX 0.3", "MAXHKL 1 2 3", "XXXXXX 1", "WILSON"},
         2.0f, 3.0f, 3.0f, 0.00001f, 0.0f, 0, {}},
        {"tiny extra scale", {"SCSG 0.0005"}, 2.0f, 3.0f, 3.0f, 0.00001f, 0.0f, 0,
         // a listing line is carried as its first 72 columns
         {" SCALE    2.00000 = SCALE    2.00000 multiplied by extra scale:    1.000"}},
        {"extra scale replaced", {"SCSG 2", "SCSG 3"}, 6.0f, 3.0f, 3.0f, 0.00001f, 0.0f, 0,
         {" SCALE    6.00000 = SCALE    2.00000 multiplied by extra scale:    3.000"}},
        {"additional B replaced", {"BHSG 5", "BHSG 2"}, 2.0f, 5.0f, 3.0f, 0.00001f, 0.0f, 0,
         {" Input: additional Bp   2.00000", " Now to be used:  Bov   5.00000"}},
        {"damping accumulates", {"DAMP 4", "DAMP 2"}, 2.0f, 3.0f, 0.0f, 0.00001f, 0.0f, 0,
         {" Supplied: damping parameter    4.00000", " Supplied: damping parameter    2.00000"}},
        {"small SMM", {"SMM 0.00005"}, 2.0f, 3.0f, 3.0f, 0.000001f, 0.0f, 0,
         {" Input factor (for testruns) SMM =       0.0000"}},
        {"SMM at the limit", {"SMM 0.0001"}, 2.0f, 3.0f, 3.0f, 0.0001f, 0.0f, 0,
         {" Input factor (for testruns) SMM =       0.0001"}},
        {"EMIN and map print", {"EMIN 0.7", "PRIMAP"}, 2.0f, 3.0f, 3.0f, 0.00001f, 0.7f, 1,
         {" Input value for Emin:       0.70"}},
        {"obsolete PSQMAX", {"PSQMAX 0.4"}, 2.0f, 3.0f, 3.0f, 0.00001f, 0.0f, 0,
         {"!    PSQMAX in KIMBRA obsolete: ignored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrontRun r = normal_pass(c.block, orient_header(2, 3) + kFragment);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        // The control values stay in the run object after the step has returned, so they are read
        // from there and not from the listing.
        const CotraRecord& t = kimbra_run().COTRA;
        EXPECT_FLOAT_EQ(t.SCX, c.SCX);
        EXPECT_FLOAT_EQ(t.BOVX, c.BOVX);
        EXPECT_FLOAT_EQ(t.DAMPX, c.DAMPX);
        EXPECT_FLOAT_EQ(t.SMM, c.SMM);
        EXPECT_FLOAT_EQ(t.EMIN, c.EMIN);
        EXPECT_EQ(t.IOMAPS, c.IOMAPS);
        // the limits of the data, and the merge values for the tables
        EXPECT_EQ(t.data_limits(1), 12);
        EXPECT_EQ(t.data_limits(3), 14);
        EXPECT_FLOAT_EQ(t.SMAX, 0.6f);
        // The merge values stay 2 and 3 in every case, also where SCSG made SCX 6 or BHSG made
        // BOVX 5. The adjusted values belong to COTRA; code that wrote them back into XDATX would
        // fail here.
        EXPECT_FLOAT_EQ(XDATX.SCALE, 2.0f);
        EXPECT_FLOAT_EQ(XDATX.BP, 3.0f);
        EXPECT_FLOAT_EQ(XDATX.BR, 3.0f);
        // Where a case gives no lines this checks nothing; it does not assert that the listing is
        // silent.
        for (const std::string& l : c.lines) EXPECT_TRUE(has(r.lis1, l)) << l << "\n" << joined(r.lis1);
        // the block is consumed; the next program's stays
        EXPECT_FALSE(holds(test::read_lines("conda"), "KIMBRA"));
    }
}

// Without a conda the scale and SMM are the same as in the "no block" case above. The print switch
// is checked as off before the second run, so that its being on afterwards can be put down to the
// PRINT record.
TEST(FragmentInput, NoControlFileKeepsTheDefaultsAndPrintSwitchesExtendedPrint) {
    FrontRun r = normal_pass(std::nullopt, orient_header(1, 1) + kFragment);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_FLOAT_EQ(kimbra_run().COTRA.SCX, 2.0f);
    EXPECT_FLOAT_EQ(kimbra_run().COTRA.SMM, 0.00001f);
    EXPECT_FALSE(SYSTC.on(RunSwitch::SWPRI));
    r = normal_pass(Lines{"PRINT"}, orient_header(1, 1) + kFragment);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(SYSTC.on(RunSwitch::SWPRI));
}

TEST(FragmentInput, CellContentsAndMergeValuesAreListed) {
    const FrontRun r = normal_pass(std::nullopt, orient_header(1, 1) + kFragment);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const Lines expected = {" Structure factor calculation for KIMBRA:",
                            " EXPAND data to P1 symmetry (or centered equivalent)", " ", " Z:  4",
                            " FORMUL:  C    6.0  H   12.0  O    6.0",
                            " Data from MERBIN: Scale =  2.00000 Bov: 3.000"};
    // The search wants the six lines next to each other and in this order, so a line slipped in
    // between fails the test. Trailing blanks are trimmed on both sides, since the padding of a
    // listing line is of no interest here.
    const auto at = std::search(r.lis2.begin(), r.lis2.end(), expected.begin(), expected.end(),
                                [](const std::string& a, const std::string& b) { return rtrim(a) == rtrim(b); });
    EXPECT_NE(at, r.lis2.end()) << joined(r.lis2);
}

TEST(FragmentInput, RefusedControlData) {
    struct Case {
        Lines block;
        const char* message;
    };
    // The second block opens with a valid EMIN, so the refusal has to come from the unknown
    // keyword that follows it. EMIN 0.7 is accepted in the test of the control records; the
    // negative sign is what is refused here.
    const Case cases[] = {
        {{"EMIN -0.3"}, " ERROR :  EMIN below 0 is not accepted"},
        {{"EMIN 0.5", "NOSUCH 1"}, " Unidentified control card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const FrontRun r = normal_pass(c.block, orient_header(1, 1) + kFragment);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(holds(r.console, c.message)) << joined(r.console);
    }
    // the refused EMIN is an input error of the last record read
    const FrontRun r = normal_pass(Lines{"EMIN -0.3"}, orient_header(1, 1) + kFragment);
    EXPECT_TRUE(holds(r.lis1, "ERROR NUMBER") && holds(r.lis1, "-6")) << joined(r.lis1);
    // The value is listed although it is refused, so the user finds the offending number in lis1
    // beside the error.
    EXPECT_TRUE(has(r.lis1, " Input value for Emin:      -0.30")) << joined(r.lis1);
}

// Rejection works on the list in place, and the kept names are expected in file order. The two
// counts are separate, and the line for a count is expected only when something of that kind was
// rejected.
TEST(FragmentInput, HydrogenAtomsAndPeaksLeaveTheList) {
    struct Case {
        const char* what;
        std::string atoms;
        Lines kept;
        int hydrogens;  // -1: no line
        int peaks;      // -1: no line
    };
    // In the first case H12 gives one hydrogen atom, while HG1, D1 and Q1 give three peaks,
    // leaving C1 and O1. The second case puts rejected atoms side by side: once Q1 is out, another
    // atom stands in place 1, and a loop that stepped on to place 2 without looking at it again
    // could leave a hydrogen atom or a peak in the list.
    const Case cases[] = {
        {"H12 is a hydrogen atom, HG1 and D1 count as peaks",
         "ATOM   H12     0.1 0.1 0.1\nATOM   C1      0.2 0.2 0.2\nATOM   HG1     0.3 0.3 0.3\n"
         "ATOM   D1      0.4 0.4 0.4\nATOM   Q1      0.5 0.5 0.5\nATOM   O1      0.6 0.6 0.6\nEND\n",
         {"C1", "O1"}, 1, 3},
        {"the atom moved into a rejected place is examined next",
         "ATOM   Q1      0.1 0.1 0.1\nATOM   H1      0.2 0.2 0.2\nATOM   Q2      0.3 0.3 0.3\n"
         "ATOM   C1      0.4 0.4 0.4\nATOM   H2      0.5 0.5 0.5\nEND\n",
         {"C1"}, 2, 2},
        {"nothing to reject", kFragment, {"C1", "O2", "C3"}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrontRun r = normal_pass(std::nullopt, orient_header(1, 1) + c.atoms);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        // This has to be an ASSERT, because the next loop uses NAT as its bound and would read
        // past the end of `kept` if too many atoms were left.
        ASSERT_EQ(XDATX.NAT, static_cast<int32_t>(c.kept.size()));
        for (int i = 1; i <= XDATX.NAT; ++i) EXPECT_EQ(ATNAMA.ATNAME(i).trimmed(), c.kept[i - 1]);
        // The presence of the line is compared with the sign of the expected count, so -1 demands
        // that the line is absent, which is not the same as a line reporting 0.
        EXPECT_EQ(holds(r.lis1, " Number of H atoms rejected:"), c.hydrogens >= 0);
        if (c.hydrogens >= 0) {
            EXPECT_TRUE(has(r.lis1, " Number of H atoms rejected:  " + std::to_string(c.hydrogens)));
        }
        EXPECT_EQ(holds(r.lis1, " Nr of Q-atoms (= peaks) rejected:"), c.peaks >= 0);
        if (c.peaks >= 0) {
            EXPECT_TRUE(has(r.lis1, " Nr of Q-atoms (= peaks) rejected:  " + std::to_string(c.peaks)));
        }
    }
    // the kept atoms moved with their coordinates
    const FrontRun r = normal_pass(std::nullopt, orient_header(1, 1) + cases[1].atoms);
    ASSERT_EQ(r.status, 0);
    // C1 was the fourth atom of the file, at 0.4 0.4 0.4, and is now the first. Its coordinates
    // and its atomic number 6 must have moved with the name; otherwise place 1 would still hold
    // the values of Q1.
    EXPECT_FLOAT_EQ(ATOMX.ATXYZ(1, 1), 0.4f);
    EXPECT_FLOAT_EQ(ATOMX.ATXYZ(3, 1), 0.4f);
    EXPECT_EQ(ATOMX.IZAT(1), 6);
}

// The three atoms cover the forms of a record: C1 with occupancy 0.5 and one displacement value,
// O1 with occupancy 1.0 and six, N1 with coordinates alone, for which the occupancy becomes 1.0.
TEST(FragmentInput, DisplacementValuesAreDroppedAndOccupanciesKept) {
    const std::string atoms = orient_header(1, 1) +
                              "ATOM   C1      0.1 0.2 0.3 0.5 4.0\n"
                              "ATOM   O1      0.3 0.2 0.1 1.0 1.0 2.0 3.0 0.1 0.2 0.3\n"
                              "ATOM   N1      0.0 0.5 0.5\nEND\n";
    // The run is set up directly because the formula must differ from the default: N1 needs
    // nitrogen among the cell contents for the check of its type further down.
    const FrontRun r = run_front(FrontSetup{.formula = "C 6 H 12 O 6 N 1"}, [&] {
        test::write_file("atoms", atoms);
        entry_FCALIN(kimbra_run(), 1, 0);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.lis1, " Temperature factors present in ATOMS file ignored"));
    EXPECT_EQ(XDATX.KEYT, 1);
    const ConstAtomSites sites(ATOMX.ATXYZ);
    EXPECT_FLOAT_EQ(sites.occupancy(1), 0.5f);
    EXPECT_FLOAT_EQ(sites.occupancy(3), 1.0f);
    // Rows 5 to 10 are the displacement values. They must be zero for O1 too, whose record fills
    // all six, so that nothing from the file reaches the calculation.
    for (int i = 1; i <= 3; ++i)
        for (int k = 5; k <= 10; ++k) EXPECT_EQ(ATOMX.ATXYZ(k, i), 0.0f) << k << " " << i;
    // the structure-factor tables of the fragment: types, and one copy's scattering fraction
    EXPECT_GT(ATOMX.ITAT(1), 0);
    EXPECT_GT(ATOMX.ITAT(3), 0);
    EXPECT_GT(XDATX.PSQ, 0.0f);
    EXPECT_FLOAT_EQ(XDATX.P1SQ, XDATX.PSQ / static_cast<float>(CRYSA.NSYMC));
    EXPECT_GT(FCALX.SUMF2P(2), 0.0f);
}

// Model and orientation numbers are taken from an ORIENT header alone. The third case also carries
// MOD= and OR=, but KIMBRA wrote it, so its 3 and 4 must not be used.
TEST(FragmentInput, TheOrientationHeaderGivesModelAndOrientation) {
    struct Case {
        std::string header;
        int32_t IFLEX, NORIE;  // NORIE starts at 7
        bool line;
    };
    const Case cases[] = {
        {orient_header(12, 5), 12, 5, true},
        {"ATOMS TEST  any set\n", 0, 7, false},
        {"ATOMS TEST < KIMBRA MOD=   3 OR=  4 TR=  1 R2= 0.412 FOM=  140\n", 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const FrontRun r = run_front(FrontSetup{}, [&] {
            test::write_file("atoms", c.header + kFragment);
            // Both words start at values that no header here contains, which separates a reset
            // from no change: without an ORIENT header IFLEX goes from 9 to 0, while NORIE keeps
            // its 7.
            SYSTA.kstat(StatusWord::IFLEX) = 9;
            SYSTA.key(KeyWord::NORIE) = 7;
            entry_FCALIN(kimbra_run(), 1, 0);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(SYSTA.kstat(StatusWord::IFLEX), c.IFLEX);
        EXPECT_EQ(SYSTA.key(KeyWord::NORIE), c.NORIE);
        const std::string line = std::string(44, ' ') + "input ORIENT MOD=  12 OR=  5";
        // once from the listing spool, once written straight into the auxiliary listing
        EXPECT_EQ(count_holding(r.lis1, "input ORIENT MOD="), c.line ? 1 : 0);
        EXPECT_EQ(count_holding(r.lis2, "input ORIENT MOD="), c.line ? 2 : 0);
        if (c.line) {
            EXPECT_TRUE(has(r.lis1, line)) << joined(r.lis1);
        }
        // The kind of header decides only about the numbers; the fragment is read in full in all
        // three cases.
        EXPECT_EQ(XDATX.NAT, 3);
    }
}

// In each of these cases the step must end with status 1, give its message on the console and name
// FCALIN in lis1. The first three also carry an error number; for the list emptied by rejection,
// `key` is null and no number is looked for.
TEST(FragmentInput, RefusedFragments) {
    struct Case {
        const char* what;
        std::string atoms;  // empty: no file
        const char* message;
        const char* key;
    };
    const Case cases[] = {
        {"no file", "", " No ATOMS file found", "140"},
        {"wrong header", "ATMOD TEST 1.0 CART\n" + kFragment, " Incorrect header on ATOMS file", "143"},
        {"empty file", "\n", " Incorrect header on ATOMS file", "143"},
        {"only hydrogen atoms and peaks", orient_header(1, 1) + "ATOM  H1 0.1 0.1 0.1\nATOM  Q1 0.2 0.2 0.2\nEND\n",
         ".... No atoms left!", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrontRun r = run_front(FrontSetup{}, [&] {
            // An empty string already means that no file is written, so a lone newline stands for
            // a file that exists with no content and is turned into one here.
            if (!c.atoms.empty()) test::write_file("atoms", c.atoms == "\n" ? "" : c.atoms);
            entry_FCALIN(kimbra_run(), 1, 0);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(holds(r.console, c.message)) << joined(r.console);
        EXPECT_TRUE(holds(r.lis1, "FCALIN")) << joined(r.lis1);
        if (c.key != nullptr) {
            EXPECT_TRUE(holds(r.lis1, std::string("ERROR NUMBER")) && holds(r.lis1, c.key));
        }
    }
}

// Two passes share one run: the first reads atoms and leaves the inverted copy in attem, the
// second takes that copy as its fragment. Results are captured inside the run and compared after
// it.
TEST(FragmentInput, InvertedCopyAndThePassForTheOtherHand) {
    const std::string atoms = orient_header(4, 2) + "ATOM   C1      0.10000  0.20000  0.30000\n"
                                                    "ATOM   H1      0.15000  0.25000  0.35000\n"
                                                    "ATOM   O2      0.25000 -0.10000  0.50000\n"
                                                    "END\n";
    Lines attem, atoms_after, conda_after;
    float x_first = 0.0f, z_second = 0.0f, scx = 0.0f;
    int32_t nat = 0;
    const FrontRun r = normal_pass(Lines{"SCSG 3"}, atoms, 1, [&] {
        // The copy has to be read before the second call, which takes it over as the fragment.
        attem = test::read_lines("attem");
        // the other hand: the control data are not read again, the copy becomes the fragment
        test::write_file("conda", "CONDA TEST\nPROGRAM KIMBRA\nSCSG 5\nFINISH\n");
        // Clearing the model number makes the later check meaningful: the 4 found at the end can
        // only come from the second pass reading the header of the copy.
        SYSTA.kstat(StatusWord::IFLEX) = 0;
        entry_FCALIN(kimbra_run(), kEnantiomorphPass, 1);
        atoms_after = test::read_lines("atoms");
        conda_after = test::read_lines("conda");
        nat = XDATX.NAT;
        x_first = ATOMX.ATXYZ(1, 1);
        z_second = ATOMX.ATXYZ(3, 2);
        scx = kimbra_run().COTRA.SCX;
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const std::string first = rtrim(orient_header(4, 2).substr(0, orient_header(4, 2).find('\n')));
    // The header and the remark are carried over as they are, and the atoms become 1 - x: C1 goes
    // from 0.1 0.2 0.3 to 0.9 0.8 0.7, and the y of O2 from -0.1 to 1.1 without being brought back
    // into the cell. H1 is missing because it was rejected before the copy was written.
    const Lines expected_attem = {first, "REMARK MOD=4 OR=2 : ABC = 10.0 20.0 30.0 ISIG = 250",
                                  "ATOM   C1      0.90000  0.80000  0.70000",
                                  "ATOM   O2      0.75000  1.10000  0.50000", "END"};
    EXPECT_EQ(attem, expected_attem);
    // After the second pass atoms holds the same lines as the copy, closed by one further FINISH.
    Lines expected_atoms = expected_attem;
    expected_atoms.push_back("FINISH");
    EXPECT_EQ(atoms_after, expected_atoms);
    EXPECT_EQ(nat, 2);
    EXPECT_FLOAT_EQ(x_first, 0.9f);
    EXPECT_FLOAT_EQ(z_second, 0.5f);
    // The first pass made this 2 x 3 = 6. Had the second pass read its conda with SCSG 5, it would
    // be 10, and the record would no longer be in the file.
    EXPECT_FLOAT_EQ(scx, 6.0f);
    EXPECT_TRUE(holds(conda_after, "SCSG 5"));
    EXPECT_EQ(SYSTA.kstat(StatusWord::IFLEX), 4);
    // the header line again from the copy, the cell contents only once
    EXPECT_EQ(count_holding(r.lis1, "input ORIENT MOD=   4 OR=  2"), 2);
    EXPECT_EQ(count_holding(r.lis2, " FORMUL:"), 1);
}

TEST(FragmentInput, AttemOnlyWithAnEnantiomorphousPartner) {
    const std::string atoms = orient_header(1, 1) + kFragment;
    FrontRun r = normal_pass(std::nullopt, atoms, 0);
    ASSERT_EQ(r.status, 0);
    // a later set in such a group still gets its copy, so an old attem is replaced
    bool attem_after_first = true;
    Lines second;
    r = run_front(FrontSetup{}, [&] {
        test::write_file("atoms", atoms);
        // With kspgr 0 no copy may appear. The next call in the same run passes 1 for the second
        // set and must write one, so the decision is taken at each call and not once for the run.
        entry_FCALIN(kimbra_run(), 1, 0);
        attem_after_first = test::file_exists("attem");
        test::write_file("atoms", orient_header(1, 2) + "ATOM   N5      0.5 0.5 0.5\nEND\n");
        entry_FCALIN(kimbra_run(), 2, 1);
        second = test::read_lines("attem");
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_FALSE(attem_after_first);
    // The four lines are header, remark, atom and END; the ASSERT guards the index 2 used next. N5
    // at 0.5 0.5 0.5 is its own inverse, so the check shows which set was copied, not that it was
    // inverted.
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2], "ATOM   N5      0.50000  0.50000  0.50000");
    // a file without the remark: the first atom is not copied uninverted
    r = run_front(FrontSetup{}, [&] {
        test::write_file("atoms", "ATOMS TEST  plain\n" + kFragment);
        entry_FCALIN(kimbra_run(), 1, 1);
        second = test::read_lines("attem");
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    // Here the atoms begin on the second line, where the other files have their remark. C1 must
    // appear once and inverted, and C3 goes from -0.05 0.4 0.125 to 1.05 0.6 0.875.
    const Lines expected = {"ATOMS TEST  plain", "ATOM   C1      0.90000  0.80000  0.70000",
                            "ATOM   O2      0.75000  1.10000  0.50000", "ATOM   C3      1.05000  0.60000  0.87500",
                            "END"};
    EXPECT_EQ(second, expected);
}

// A valid atoms file is present, yet the pass fails: it depends on the attem of an earlier pass
// and does not fall back on atoms, which would place the same hand twice. The message still speaks
// of ATOMS.
TEST(FragmentInput, ThePassForTheOtherHandWithoutACopyFindsNoFragment) {
    const FrontRun r = run_front(FrontSetup{}, [&] {
        test::write_file("atoms", orient_header(1, 1) + kFragment);
        entry_FCALIN(kimbra_run(), kEnantiomorphPass, 1);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(holds(r.console, " No ATOMS file found")) << joined(r.console);
}

}  // namespace
}  // namespace tormex::fragment_input_test

// The peak-search driver of the Fourier program on hand-made maps: its parameter defaults and
// limits, the counts of atoms and peaks it lists, the rejection of hydrogen atoms and peaks from
// the input list, the lock-in of peaks onto symmetry elements, the map file it keeps or deletes and
// the stop when no peak makes a bond. The interpretation that follows the search is replaced by
// stand-ins here that record what the search handed over.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_test_support.hpp"
#include "fourier/peak_search.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "planted_road.hpp"
#include "test_support.hpp"

namespace tormex::vozo_search_test {
namespace {

// What the stand-in of the interpretation saw.
struct Handed {
    int calls = 0;
    int imap = 0;
    int natx = 0;
    int natin = 0;
    std::vector<std::array<float, 4>> peaks;
};
Handed handed;
int stand_in_bonds = 1;  // MCON the stand-in of the clustering leaves

void stand_in_torbon(int32_t IMAP, float& ZSCAL) {
    ++handed.calls;
    handed.imap = IMAP;
    handed.natx = SEARDA.NATX;
    handed.natin = SEARDA.NATIN;
    handed.peaks.clear();
    const ConstPeakList peaks(ATOMX.ATX4);
    for (int32_t i = 1; i <= SEARDA.NPIC; ++i)
        handed.peaks.push_back({peaks.coord(1, i), peaks.coord(2, i), peaks.coord(3, i), peaks.value(i)});
    XDATX.NAT = SEARDA.NPIC;  // the peaks become the new list
    ZSCAL = 1.0f;
}
void stand_in_clstrs() {
    SEARDA.MCON = stand_in_bonds;
    SIZEX.NFRAG = 0;
}
void stand_in_schout(float, float) {}

// Installs the stand-ins for the life of the object and puts the program's own steps back after.
struct StandIns {
    InterpretationSteps saved = installed_interpretation_steps;
    StandIns() {
        handed = Handed{};
        stand_in_bonds = 1;
        installed_interpretation_steps = InterpretationSteps{};
        installed_interpretation_steps.TORBON = stand_in_torbon;
        installed_interpretation_steps.CLSTRS = stand_in_clstrs;
        installed_interpretation_steps.SCHOUT = stand_in_schout;
    }
    ~StandIns() { installed_interpretation_steps = saved; }
};

using test::Gaussian;

// A working folder with a 10 A cubic cell, the given group and cell contents, an atom file and a
// map of Gaussian peaks (sigma 0.45 A) of type IMAP on an NX x NY x NZ grid, written by the map
// writer and left open for the search.
struct SearchRun {
    test::TempWorkDir dir;
    StandIns steps;
    int NX = 50, NY = 20, NZ = 50;

    SearchRun(const std::vector<std::string>& ops, int icent, const std::vector<std::pair<std::string, int>>& contents) {
        SYSTB.CCODE = "TEST";
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        // the listings as files of the folder, so that they outlast a run that stops (after the
        // first flush, which sets up the spools)
        WR24();
        int err = 0;
        Units::instance().open_named(7, "lis1", Form::Formatted, false, err);
        Units::instance().open_named(8, "lis2", Form::Formatted, false, err);
        test::set_group(ops, icent, 1);
        test::set_cell(10, 10, 10, 90, 90, 90);
        CRYSA.NTYPE = static_cast<int32_t>(contents.size());
        for (std::size_t t = 0; t < contents.size(); ++t) {
            CRYSB.CELATY(static_cast<int32_t>(t) + 1) = contents[t].first;
            CRYSA.CELALL(static_cast<int32_t>(t) + 1) = static_cast<float>(contents[t].second);
        }
        SEARDA.DMAXB = SEARDA.DMINB = SEARDA.DMOUT = -1.0f;
        SEARDA.ANGM = {-1.0f, -1.0f};
        SEARDA.NPIC = 0;
        SEARDA.NATIN = 0;
    }

    void atoms(const std::vector<std::string>& records) {
        std::string text = "ATOMS TEST  hand-made list\n";
        for (const std::string& r : records) text += r + "\n";
        test::write_file("atoms", text + "END\n");
    }

    void map(int imap, const std::vector<Gaussian>& peaks) {
        test::write_test_map(NX, NY, NZ, imap, [&](int x, int y, int z) {
            return test::gaussian_density(peaks, 0.45f, NX, NY, NZ, x, y, z);
        });
    }

    // Runs the search; what the console showed when the run stopped (its exit status in
    // `stop_status`), empty when it went through.
    int stop_status = kExitNormal;
    std::string search() {
        test::ScriptedConsole console;
        try {
            SEARCH(read_map(17, "test"), road_at_start());
        } catch (const RunEnd& e) {
            stop_status = e.status;
            return console.output();
        } catch (const ClosedSet& set) {
            closed_r2 = set.r2;
            WR24();
            return console.output();
        }
        WR24();
        return "";
    }
    float closed_r2 = -1.0f;  // the R2 of the set the search reported closed; -1: none
    // A listing file of the folder, without trailing blanks.
    static std::vector<std::string> listing_lines(const char* name) {
        std::vector<std::string> lines = test::read_lines(name);
        for (std::string& l : lines)
            while (!l.empty() && l.back() == ' ') l.pop_back();
        return lines;
    }
    std::vector<std::string> lis1() const { return listing_lines("lis1"); }
    std::vector<std::string> lis2() const { return listing_lines("lis2"); }
};

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    for (const std::string& l : lines)
        if (l == want) return true;
    return false;
}
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// General-position carbon atoms of P21/c for the input list, clear of every symmetry element.
std::vector<std::string> carbon_atoms(int n) {
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "ATOM C%-3d     %9.5f  %9.5f  %9.5f  1.00000   3.0000", i + 1,
                      0.11 + 0.021 * i, 0.13 + 0.017 * i, 0.07 + 0.013 * i);
        r.push_back(buf);
    }
    return r;
}

const std::vector<std::string> kP21c = {"x,y,z", "-x,y+1/2,-z+1/2"};
const std::vector<std::pair<std::string, int>> kOrganic = {{"O", 8}, {"N", 8}, {"C", 40}, {"H", 48}};

TEST(VozoSearch, BondCriteriaFromTheDistanceCard) {
    struct Case {
        float dmax;
        const char* dmin_line;
        const char* dmax_line;
        const char* angmin_line;
        const char* angmax_line;
        bool switch28;
        float dmout;
    };
    const Case cases[] = {
        {-1.0f, "  0.90", "  1.95", "  80.0", " 145.0", false, 2.4f},
        {2.2f, "  0.90", "  2.20", "  80.0", " 145.0", true, 2.4f},
        {2.6f, "  0.90", "  2.60", "  80.0", " 145.0", true, 2.6f},
        {0.8f, "  0.00", "  0.80", "   0.0", " 180.0", false, 2.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dmax);
        reset_process_state();
        Units::instance().reset();
        SearchRun run(kP21c, 2, kOrganic);
        run.atoms(carbon_atoms(12));
        run.map(kMapFourier, {{0.3f, 0.3f, 0.3f, 2000.0f}});
        SEARDA.DMAXB = c.dmax;
        ASSERT_EQ(run.search(), "");
        const std::vector<std::string> lis2 = run.lis2();
        const std::string all = joined(lis2);
        EXPECT_TRUE(has_line(lis2, std::string(" For molecular clusters:               MINIMUM BONDING DISTANCE  =") +
                                       c.dmin_line))
            << all;
        EXPECT_TRUE(has_line(lis2, std::string(" defaults, or                          MAXIMUM BONDING DISTANCE  =") +
                                       c.dmax_line))
            << all;
        EXPECT_TRUE(has_line(lis2, std::string(" user-defined;                               MINIMUM BOND ANGLE  =") +
                                       c.angmin_line))
            << all;
        EXPECT_TRUE(has_line(lis2, std::string(" may be modified later.                      MAXIMUM BOND ANGLE  =") +
                                       c.angmax_line))
            << all;
        EXPECT_EQ(SYSTC.on(RunSwitch::DMAXCH), c.switch28);
        EXPECT_FLOAT_EQ(SEARDA.DMOUT, c.dmout);
        EXPECT_FLOAT_EQ(SEARDA.DMPIC, 0.85f);
        Units::instance().reset();
    }
}

// O8 N8 C40 H48 in P21/c (four positions): twelve carbon atoms in leave two to find, 17 atoms to
// consider and 23 peaks to search; two hydrogen atoms more make the hydrogen atoms count, twelve
// new atoms, 29 and 30. A PEAKS value is taken up to 970 on a Fourier map, whole on a Patterson.
TEST(VozoSearch, CountsOfAtomsAndPeaksListed) {
    struct Case {
        const char* name;
        int imap;
        int carbons, hydrogens, peaks;
        std::vector<std::string> lines;
        int natx;
    };
    const std::vector<Case> cases = {
        {"twelve atoms",
         kMapFourier,
         12,
         0,
         0,
         {" Number of atoms input:   12", " NUMBER OF NEW ATOMS TO BE FOUND IS     2 (if on genl posn)",
          " NUMBER OF ATOMS TO BE CONSIDERED IS   17", " NUMBER OF PEAKS to be searched is     23"},
         17},
        {"and two hydrogen atoms",
         kMapFourier,
         12,
         2,
         0,
         {" Number of atoms input:   14", " NUMBER OF NEW ATOMS TO BE FOUND IS    12 (if on genl posn)",
          " NUMBER OF ATOMS TO BE CONSIDERED IS   29", " NUMBER OF PEAKS to be searched is     30"},
         29},
        {"PEAKS 1500 on a Fourier map", kMapFourier, 12, 0, 1500,
         {" NUMBER OF ATOMS (PEAKS) TO BE CONSIDERED IS  970"}, 970},
        {"PEAKS 1500 on a Patterson map", kMapPattersonOrient, 12, 0, 1500, {}, 1500},
        {"no PEAKS on a Patterson map", kMapPattersonOrient, 12, 0, 0, {}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        Units::instance().reset();
        SearchRun run(kP21c, 2, kOrganic);
        std::vector<std::string> records = carbon_atoms(c.carbons);
        for (int h = 0; h < c.hydrogens; ++h)
            records.push_back("ATOM H" + std::to_string(h + 1) + "        0.61000    0.1" + std::to_string(h + 1) +
                              "000    0.21000  1.00000   4.0000");
        run.atoms(records);
        run.map(c.imap, {{0.3f, 0.3f, 0.3f, 2000.0f}, {0.6f, 0.1f, 0.8f, 1500.0f}});
        SEARDA.NPIC = c.peaks;
        ASSERT_EQ(run.search(), "");
        const std::vector<std::string> lis2 = run.lis2();
        for (const std::string& l : c.lines) EXPECT_TRUE(has_line(lis2, l)) << l << "\n" << joined(lis2);
        EXPECT_EQ(handed.calls, 1);
        EXPECT_EQ(handed.imap, c.imap);
        EXPECT_EQ(handed.natx, c.natx);
        EXPECT_EQ(handed.natin, c.imap == kMapFourier ? c.carbons + c.hydrogens : 0);
        // the map file is kept for the Patterson programs, deleted after a Fourier map
        EXPECT_EQ(test::file_exists("fmap"), c.imap == kMapPattersonOrient);
        Units::instance().reset();
    }
}

// In a recycling cycle hydrogen atoms become peaks, and peaks are dropped from the input list.
TEST(VozoSearch, HydrogenAtomsAndPeaksLeaveTheInputInARecyclingCycle) {
    SearchRun run(kP21c, 2, kOrganic);
    std::vector<std::string> records = carbon_atoms(7);
    records.insert(records.begin() + 2, "ATOM H1        0.61000    0.11000    0.21000  1.00000   4.0000");
    records.insert(records.begin() + 5, "ATOM Q1        0.41000    0.71000    0.31000  1.00000   0.0000");
    records.push_back("ATOM H2        0.62000    0.21000    0.41000  1.00000   4.0000");
    records.push_back("ATOM Q2        0.42000    0.81000    0.51000  1.00000   0.0000");
    records.push_back("ATOM Q3        0.43000    0.91000    0.71000  1.00000   0.0000");
    run.atoms(records);
    run.map(kMapFourier, {{0.3f, 0.3f, 0.3f, 2000.0f}});
    RECYXX.NRECYR = 2;
    ASSERT_EQ(run.search(), "");
    const std::vector<std::string> lis2 = run.lis2();
    EXPECT_TRUE(has_line(lis2, " Nr of H atoms rejected:  2")) << joined(lis2);
    EXPECT_TRUE(has_line(lis2, " Nr of Q-atoms (= peaks) rejected:  3")) << joined(lis2);
    EXPECT_TRUE(has_line(lis2, " Number of atoms input:    7")) << joined(lis2);
    EXPECT_EQ(handed.natin, 7);
    for (int i = 1; i <= 7; ++i) {
        std::string name = ATNAMA.ATNAME(i).str();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        EXPECT_EQ(name, "C" + std::to_string(i)) << i;
    }
}

TEST(VozoSearch, AnInputOfPeaksOnlyStopsTheRun) {
    SearchRun run(kP21c, 2, kOrganic);
    run.atoms({"ATOM Q1        0.41000    0.71000    0.31000  1.00000   0.0000",
               "ATOM Q2        0.42000    0.81000    0.51000  1.00000   0.0000"});
    run.map(kMapFourier, {{0.3f, 0.3f, 0.3f, 2000.0f}});
    const std::string stop = run.search();
    EXPECT_EQ(run.stop_status, kExitErrorStop) << stop;
    EXPECT_EQ(test::error_lines(stop), " ERROR : No atoms left!\n ERROR STOP IN                          MODULE SEARCH\n"
                                 " ERROR NUMBER   135\n")
        << stop;
    EXPECT_EQ(handed.calls, 0);
}

// P2 with its twofold axis along b through x = z = 0: a Fourier peak 0.2 A from the axis is moved
// onto it and reported, one 0.06 A away is moved without a line; on a difference map (lock-in
// within 0.1 A) a peak 0.2 A away stays where it is.
TEST(VozoSearch, PeaksNearATwofoldAxisLockIn) {
    struct Case {
        const char* name;
        int imap;
        float x;
        bool moved;
        bool reported;
    };
    const Case cases[] = {
        {"Fourier map, 0.2 A", kMapFourier, 0.02f, true, true},
        {"Fourier map, 0.06 A", kMapFourier, 0.006f, true, false},
        {"difference map, 0.2 A", kMapDifference, 0.02f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        Units::instance().reset();
        SearchRun run({"x,y,z", "-x,y,-z"}, 1, {{"C", 4}});
        run.atoms({"ATOM C1        0.31000    0.71000    0.41000  1.00000   3.0000"});
        run.map(c.imap, {{c.x, 0.3f, 0.0f, 2000.0f}});
        ASSERT_EQ(run.search(), "");
        ASSERT_GE(handed.peaks.size(), 1u);
        const std::array<float, 4>& p = handed.peaks[0];
        EXPECT_NEAR(p[1], 0.3f, 0.002f);
        // the peak search gives a peak at x = 0 as x = 1
        const auto on_axis = [](float v) { return std::fabs(v - std::round(v)); };
        if (c.moved) {
            EXPECT_LT(on_axis(p[0]), 1e-5f) << p[0];
            EXPECT_LT(on_axis(p[2]), 1e-5f) << p[2];
        } else {
            // a tenth of a step of the 50-point grid along x and z
            EXPECT_NEAR(p[0], c.x, 0.002f);
            EXPECT_LT(on_axis(p[2]), 0.002f) << p[2];
        }
        const std::vector<std::string> lis1 = run.lis1();
        bool line = false;
        for (const std::string& l : lis1) line = line || l.find("locked in: peak shifted over") != std::string::npos;
        EXPECT_EQ(line, c.reported) << joined(lis1);
        if (c.reported) {
            EXPECT_TRUE(has_line(lis1, " Atom   1 locked in: peak shifted over  0.20 Angstrom")) << joined(lis1);
        }
        Units::instance().reset();
    }
}

// No bond between any of the new atoms: the peaks go to ATOMS as atoms of the lightest element of
// the formula other than H (C1, C2, ... for an organic compound; N1, N2, ... where the formula has
// no C, whose carbon peaks the next structure-factor pass would leave out, every one), written as
// every atom file is, so that the atom reader takes them back (their run-together fields and the
// name "C  2" were refused by it); the input model is kept at the end of ATOLD, and the run stops
// saying that no bond was found and which element the peaks were given.
TEST(VozoSearch, PeaksThatMakeNoBondEndTheRunWithThePeaksInAtoms) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> contents;
        const char* element;
        int32_t z;
    };
    const Case cases[] = {
        {"organic", kOrganic, "C", 6},
        {"no carbon", {{"O", 8}, {"N", 8}, {"H", 48}}, "N", 7},
        {"metal salt, hydrogen first", {{"H", 8}, {"CU", 4}, {"Cl", 8}, {"O", 4}}, "O", 8},
        {"boron before carbon", {{"C", 24}, {"B", 8}, {"H", 40}}, "B", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        Units::instance().reset();
        const std::string element = c.element;
        std::vector<std::array<float, 4>> peaks;
        std::string input;
        {
            SearchRun run(kP21c, 2, c.contents);
            // the input model of atoms of the element, which the formula holds
            std::vector<std::string> model = carbon_atoms(3);
            for (std::string& r : model) r = "ATOM " + element + r.substr(6);
            run.atoms(model);
            input = test::file_bytes("atoms");
            test::write_file("atold",
                             "ATOMS OLD  an earlier set\nATOM C1        0.10000    0.20000    0.30000  1.00000   3.0000\nEND\n");
            run.map(kMapFourier, {{0.3f, 0.3f, 0.3f, 2000.0f}, {0.6f, 0.1f, 0.8f, 1500.0f}});
            stand_in_bonds = 0;
            const std::string stop = run.search();
            EXPECT_EQ(run.stop_status, kExitErrorStop) << stop;
            EXPECT_EQ(test::error_lines(stop), " ERROR : Safety stop: no bond found; the peaks are in atoms as " + element +
                                                   " atoms.\n"
                                                   " ERROR STOP IN                          MODULE SEARCH\n")
                << stop;
            EXPECT_NE(stop.find(" Warning: No atoms interpretation; No recycling: check file!"), std::string::npos) << stop;
            const std::vector<std::string> lis1 = run.lis1();
            EXPECT_TRUE(has_line(lis1, " NO BONDS FOUND")) << stop;
            ASSERT_GE(handed.peaks.size(), 2u);
            peaks = handed.peaks;
            EXPECT_NE(test::file_bytes("atoms").find("Uninterpreted peaks, denoted " + element + "-atoms"),
                      std::string::npos);
            EXPECT_EQ(test::read_lines("atoms").back(), "END");

            // the atom reader takes the file back: one atom of the element per peak, at the peak
            reset_process_state();
            Units::instance().reset();
            test::ScriptedConsole console;
            const std::vector<std::string> atoms = test::read_lines("atoms");
            SYSTB.CCODE = atoms.front().substr(7, 6);
            const int status = run_program([] {
                int32_t KINQ = 0;
                FILINQ(20, "ATOMS", Form::Formatted, Access::Input, KINQ);
                ATOMIN(20, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
            });
            ASSERT_EQ(status, kExitNormal) << console.output() << test::file_bytes("atoms");
            ASSERT_EQ(XDATX.NAT, static_cast<int32_t>(peaks.size())) << test::file_bytes("atoms");
            const ConstAtomSites sites(ATOMX.ATXYZ);
            for (int32_t i = 1; i <= XDATX.NAT; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(ATNAMA.ATNAME(i), FStr<6>(element + std::to_string(i)));
                EXPECT_EQ(ATOMX.IZAT(i), c.z);
                for (int32_t k = 1; k <= 3; ++k)
                    EXPECT_NEAR(sites.coord(k, i), peaks[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)], 1e-5f);
                EXPECT_EQ(sites.occupancy(i), 1.0f);
            }
            // ATOLD: the earlier set, then the model that was given
            const std::string atold = test::file_bytes("atold");
            EXPECT_EQ(atold.rfind("ATOMS OLD  an earlier set", 0), 0u) << atold;
            EXPECT_NE(atold.find(input.substr(0, input.size() - 1)), std::string::npos) << atold;
        }
        Units::instance().reset();
    }
}

// Inside a chain over candidate sets the same search reports the set closed, with the peaks as its
// model in ATOMS: the chain goes on with the next set, where a run outside a chain stops.
TEST(VozoSearch, PeaksThatMakeNoBondCloseASetOfTheChain) {
    SearchRun run(kP21c, 2, kOrganic);
    run.atoms(carbon_atoms(3));
    run.map(kMapFourier, {{0.3f, 0.3f, 0.3f, 2000.0f}, {0.6f, 0.1f, 0.8f, 1500.0f}});
    stand_in_bonds = 0;
    test::plant_road(RoadStage::chain, 3, 2);
    XDATX.R2X = 0.41f;
    const std::string screen = run.search();
    EXPECT_EQ(run.stop_status, kExitNormal) << screen;  // no stop of its own
    EXPECT_EQ(run.closed_r2, 0.41f);
    EXPECT_EQ(test::error_lines(screen), "") << screen;
    EXPECT_NE(screen.find(" Warning: No atoms interpretation; No recycling: check file!"), std::string::npos) << screen;
    EXPECT_NE(test::file_bytes("atoms").find("Uninterpreted peaks, denoted C-atoms"), std::string::npos);
    EXPECT_EQ(test::read_lines("atoms").back(), "END");
}

}  // namespace
}  // namespace tormex::vozo_search_test

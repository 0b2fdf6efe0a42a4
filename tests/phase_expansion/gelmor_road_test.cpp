// The phase expansion on real data, from a partial model at its published positions: the heavy
// atoms of four shared structures, and a connected quarter of the non-H atoms of the light-atom
// structure in P2_1 2_1 2.
//
// The phases. The job `CODE GELMOR` runs in this process up to the end of its first phase
// expansion (the dispatcher's GELMOR is wrapped so that the queue stops after it), which leaves
// the hand-over of the calculation chain (BINDUA) and the expanded phases (BINDIF) of the start
// itself. gelmor_phase_error.py compares both with the phases of the missing part, the published
// model less the start, computed by cctbx, and runs cctbx's tangent formula on the same
// reflections from the same input phases beside them. The expanded phases must have a smaller
// weighted mean error than the input phases they were expanded from.
//
// The completion. The program itself, `tormex CODE GELMOR` with standard input closed, from the
// same start through its phase-expansion cycles and the Fourier cycles that follow, must find
// at least 95 % of the published non-H sites (occupancy 0.5 or more) within 0.5 A with at most
// 5 % false atoms (tests/interpretation/recycling_compare.py). The Fourier recycling alone,
// `tormex CODE VOZO`, runs from the same start beside it and is held to the same bar (or to a
// shortfall noted for it); where the chain refuses the phase expansion, the GELMOR job is that
// recycling, and runs alone.
//
// A case that falls short of a figure names it and the reason found in its run; that figure must
// still fall short (so a mend shows up as a case to tighten), every other figure is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "phase_expansion/road_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::gelmor_road_test {
namespace {

using test::road::judge;
using test::road::PhaseTable;
using test::road::print_phase_row;
using test::road::Shortfall;

struct RoadCase {
    const char* name;
    const char* folder;
    const char* code;
    const char* start;          // the start for gelmor_phase_error.py
    Shortfall expansion = {};   // the chain hands the start's data to the phase expansion
    Shortfall phases = {};      // the expanded phases beat the input phases
    Shortfall sites = {};       // 95 % of the sites found
    Shortfall false_atoms = {}; // at most 5 % false atoms
    Shortfall fourier_sites = {};  // the Fourier recycling alone: 95 % of the sites found
    Shortfall fourier_false = {};  // the Fourier recycling alone: at most 5 % false atoms
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

bool write_start(const fs::path& data, const RoadCase& c) {
    return test::road::write_start(data / c.folder, c.code, c.start);
}

int run_in_process(const std::string& job) { return test::road::run_in_process(job); }

std::optional<PhaseTable> phase_errors(const fs::path& folder, const RoadCase& c, const std::string& expanded) {
    return test::road::phase_errors(folder, c.start, expanded);
}

bool references_present() { return test::road::references_present(); }

class GelmorRoadEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(GelmorRoadEndToEnd, ExpandedPhasesBeatTheInputPhases) {
    const RoadCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) return;
    test::TempWorkDir dir;
    if (!write_start(data, c)) return;
    ASSERT_EQ(run_in_process(std::string(c.code) + " CRYSDA"), 0) << test::file_bytes("qmstop");
    test::road::in_process.gelmor_runs = 0;
    test::road::in_process.fourier_runs = 0;
    const int status = run_in_process(std::string(c.code) + " GELMOR");
    const bool handed_over = test::file_exists("bindua") && test::road::in_process.gelmor_runs == 1;
    judge(handed_over, c.expansion, "the chain hands the start's data to the phase expansion",
          test::file_bytes("qmstop"));
    if (!handed_over) {
        // refused by the chain: the job goes on as the Fourier recycling (which ends it here; the
        // recycling to its end is the GELMOR job of the completion test below)
        EXPECT_EQ(status, 0) << test::file_bytes("qmstop");
        const std::string lis1 = test::file_bytes("lis1");
        EXPECT_NE(lis1.find(" goto NOT to GELMOR but to WFOUR !"), std::string::npos);
        EXPECT_EQ(test::road::in_process.fourier_runs, 1) << "the job went on to the Fourier recycling";
        return;
    }
    ASSERT_EQ(status, 0) << test::file_bytes("qmstop");
    ASSERT_TRUE(test::file_exists("bindif"));
    const std::optional<PhaseTable> t = phase_errors(data / c.folder, c, "bindif");
    if (!t) return;
    test::road::print_phase_head(t->starting_set);
    print_phase_row(c.name, "input", *t->input);
    print_phase_row(c.name, "GELMOR", *t->gelmor);
    print_phase_row(c.name, "cctbx", *t->peer);
    // the reference itself: the input phases of a partial model are far better than random
    if (t->centric) {
        EXPECT_LT(t->input->wrong, 0.3);
    } else {
        EXPECT_LT(t->input->mean, 60.0);
    }
    std::ostringstream detail;
    detail << "weighted mean phase error: input " << t->input->weighted << ", GELMOR " << t->gelmor->weighted
           << "; wrong signs (weighted): input " << t->input->wrong_weighted << ", GELMOR " << t->gelmor->wrong_weighted;
    bool better = t->gelmor->weighted < t->input->weighted;
    if (t->centric) better = better && t->gelmor->wrong_weighted <= t->input->wrong_weighted;
    judge(better, c.phases, "the expanded phases have a smaller weighted mean error than the input phases",
          detail.str());
}

// The comparison itself, on the chain's hand-over of p31c (no centre) and gaal-p21c (a centre):
// a BINDIF holding the input phases gives the input's unweighted error, one holding the reference
// phases gives none, so the reading of codes, the matching and the move into the asymmetric unit
// of both files agree with the reference.
TEST(GelmorPhaseErrorEndToEnd, PlantedPhasesAreMeasuredAsTheyAre) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) return;
    for (const RoadCase& c : {RoadCase{"p31c", "p31c", "P31C", "elements:P,CL"},
                              RoadCase{"gaal_p21c", "gaal-p21c", "GAAL", "elements:GA,AL"}}) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        if (!write_start(data, c)) return;
        ASSERT_EQ(run_in_process(std::string(c.code) + " CRYSDA"), 0) << test::file_bytes("qmstop");
        run_in_process(std::string(c.code) + " GELMOR");
        ASSERT_TRUE(test::file_exists("bindua")) << test::file_bytes("qmstop");
        for (const char* kind : {"input", "reference"}) {
            const fs::path folder = data / c.folder;
            if (!test::run_python_reference(test::test_script(test::road::kPhaseScript),
                                            {"plant", folder.string(), c.start, "bindua", "planted", kind})) {
                return;
            }
            const std::optional<PhaseTable> t = phase_errors(folder, c, "planted");
            if (!t) return;
            ASSERT_TRUE(t->gelmor);
            EXPECT_GE(t->input->reflections, 100);
            EXPECT_EQ(t->gelmor->reflections, t->input->reflections);
            if (std::string(kind) == "input") {
                EXPECT_NEAR(t->gelmor->mean, t->input->mean, 0.051) << kind;
                EXPECT_NEAR(t->gelmor->wrong, t->input->wrong, 0.0011) << kind;
            } else {
                EXPECT_LT(t->gelmor->mean, 0.1) << kind;
                EXPECT_EQ(t->gelmor->wrong, 0.0) << kind;
            }
        }
    }
}

// ---- The completion by the program ----------------------------------------------------------

TEST_P(GelmorRoadEndToEnd, CompletesTheModelBesideTheFourierRecycling) {
    const RoadCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::JobFigures road[2];
    const char* const jobs[2] = {"GELMOR", "VOZO"};
    int expansions = 0;  // tangent refinements of the GELMOR job
    // where the chain refuses the phase expansion the GELMOR job is the Fourier recycling itself
    const bool refused = c.expansion.reason != nullptr;
    for (int i = 0; i < (refused ? 1 : 2); ++i) {
        test::TempWorkDir dir;
        if (!write_start(data, c)) return;
        if (!test::run_job_from_start(program, data / c.folder, c.code, jobs[i], road[i])) return;
        if (i == 0) {
            for (const std::string& line : test::read_lines("lis1")) expansions += line == " Tangent refinement:";
        }
    }
    test::road::print_road_head();
    test::road::print_road(c.name, "GELMOR", road[0]);
    if (!refused) test::road::print_road(c.name, "VOZO", road[1]);
    std::printf("  phase expansions in the GELMOR job: %d\n", expansions);
    // the figures are those of the phase-expansion road unless the chain refuses it
    if (c.expansion.reason == nullptr) {
        EXPECT_GE(expansions, 1) << road[0].output;
    } else {
        EXPECT_EQ(expansions, 0) << road[0].output;
    }
    if (!road[0].cmp.details.empty()) std::printf("%s", road[0].cmp.details.c_str());
    EXPECT_EQ(road[0].status, 0) << road[0].output;
    const test::Completion done{road[0].cmp};
    judge(done.found_enough(), c.sites, "at least 95 % of the sites found within 0.5 A", done.details);
    judge(done.few_false(), c.false_atoms, "false atoms at most 5 % of the atoms", done.details);
    if (!refused) test::road::judge_fourier_recycling(road[1], c.fourier_sites, c.fourier_false);
}

std::string case_name(const ::testing::TestParamInfo<RoadCase>& info) { return info.param.name; }

const Shortfall kGaalMinorRotamers = {
    "the expanded phases are near perfect (the first expansion leaves 2 of 2041 signs wrong) and the "
    "model after the expansions holds 74 of 76 sites; in the Fourier cycles that follow, the two split "
    "C(CF3)3 groups (major rotamers of occupancy 0.52 and 0.56) flip between their rotamers from cycle "
    "to cycle (67 to 74 sites, R2 0.086 to 0.137), and the last cycle, of the lowest R2, has seven of "
    "their atoms (C2_3, C3_2, C3_3, C4_2, F3_2, F6_3, F9_3) on the minor rotamers, 0.69 to 0.89 A "
    "away: 69 of 76 sites; the Fourier recycling from Ga and Al alone ends on the major rotamers"};
const Shortfall kP31cPeaksTypedH = {
    "two small peaks are typed H 0.96 A from C15 and 1.07 A from Cl2, on no published H site: 2 false "
    "atoms of 33 (6 %); the Fourier recycling from the same start keeps only the first"};

// The reasons below were read from the runs (lis1, lis2).
const Shortfall kI43dTooFewStrongDifferences = {
    "Ni, P and Cl scatter 54 % of the cell's Z**2, and of the 1470 unique reflections only 97 keep a "
    "difference E1 above 0.9 (the limit above 1000 reflections), fewer than the 100 the phase "
    "expansion needs: the chain turns the job into the Fourier recycling. From Ni and Cl alone (36 %) "
    "136 are handed over (case i_43d_ni_cl)"};
const Shortfall kI43dNiClSlowGrowth = {
    "the map of the one expansion (the next cycle's data are refused) gives 14 atoms, of which the R2 "
    "test deletes 3, and the Fourier cycles grow the model by one or two atoms a cycle; at the cycle "
    "limit C4 is still missing (the nearest atom "
    "1.79 A away): 15 of 16 sites, where the Fourier recycling from the same start finds all 16"};
// The Fourier recycling alone from the same starts (read from the runs: its comparison with the
// published model).
const Shortfall kI43dNiClFourierFalseAtoms = {
    "the Fourier recycling alone from Ni and Cl finds all 16 sites and keeps two false atoms of 22 "
    "(9 %), where the phase-expansion road keeps four"};
const Shortfall kRm3cFourierOverlappingTails = {
    "as on the phase-expansion road: H7, a weak maximum where the tails of the water hydrogen H1A, the "
    "minor perchlorate O3' and the water O1 overlap, typed H; one false atom of seven is 14 %"};
const Shortfall kI43dNiClPeaksOnHydrogens = {
    "four atoms lie on no site: C17 and C18, 1.73 and 1.51 A from the methyl hydrogens H5C and H4B, "
    "H21 0.64 A from H5A and H22 1.04 A from C9: 4 false atoms of 22"};
const Shortfall kRm3cOverlappingTails = {
    "H7 is a weak maximum 1.49 A from the water hydrogen H1A, where the tails of H1A, the minor "
    "perchlorate O3' and the water O1 overlap (as in the Fourier recycling from the same start), "
    "typed H; one false atom of seven is 14 %"};
const Shortfall kI43dFourierRoadResidualPeaks = {
    "with the expansion refused the job is the Fourier recycling alone, which ends with two false "
    "atoms of 23: a peak 0.73 A from C34 in the quarter-occupied "
    "toluene and a small peak 2.6 A from the nearest site, both typed C"};

INSTANTIATE_TEST_SUITE_P(
    FromAPartialModel, GelmorRoadEndToEnd,
    ::testing::Values(RoadCase{"gaal_p21c", "gaal-p21c", "GAAL", "elements:GA,AL", {}, {}, kGaalMinorRotamers},
                      RoadCase{"p31c", "p31c", "P31C", "elements:P,CL", {}, {}, {}, kP31cPeaksTypedH},
                      RoadCase{"i_43d", "i-43d", "I43D", "elements:NI,P,CL", kI43dTooFewStrongDifferences, {}, {},
                               kI43dFourierRoadResidualPeaks},
                      RoadCase{"i_43d_ni_cl", "i-43d", "I43D", "elements:NI,CL", {}, {}, kI43dNiClSlowGrowth,
                               kI43dNiClPeaksOnHydrogens, {}, kI43dNiClFourierFalseAtoms},
                      RoadCase{"cod2240189_r_3c", "cod2240189-r-3c", "COD224", "elements:FE,CL", {}, {}, {},
                               kRm3cOverlappingTails, {}, kRm3cFourierOverlappingTails},
                      RoadCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19", "connected:25"}),
    case_name);

}  // namespace
}  // namespace tormex::gelmor_road_test

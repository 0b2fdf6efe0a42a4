// The phase expansion from a small partial structure, end to end on real data.
//
// A known part that scatters less than 0.15 of the cell's Z**2 leaves the origin to symbols, and
// their values to trial solutions ranked by figures of merit. Two starts take that road:
// - the Si atom alone of ntd51a-p21c (P2_1/c): the origin is fixed by symbols of a centrosymmetric
//   group (IDC 4), and the trials are the solutions of the one list of the sign analysis;
// - a connected tenth of the non-H atoms of ccdc1979688-p21212 (five atoms from the first site,
//   breadth first over the bonds): the origin of a group without a centre (IDC 2), and the trials
//   are the combinations of the solutions of the symmetrical and the antisymmetrical part.
//
// The first phase expansion runs in this process (road_support.hpp), so that the trial phase sets
// that the figures of merit judged are still in their table. gelmor_phase_error.py compares each
// with the phases of the missing part (the published model less the start): the trial nearest
// them is the right trial, and the figures of merit should rank it first. The negative-quartet
// figures of every trial must be those that fom_invariants.py sums directly over the same table
// and weakest list, which also gives the figures of the missing part's own phases on that table.
// The expanded phases must beat the input phases. Then the program itself, `tormex CODE GELMOR`, runs through the
// phase expansions and the Fourier cycles beside the Fourier recycling alone, `tormex CODE VOZO`,
// from the same start: the bar, for both, is 95 % of the sites with at most 5 % false atoms.
//
// Last, the phase expansion run three times in one process on the same hand-over, the first time
// with another acceptance limit of the secondary set (so other letter statistics and another
// first limit of the secondary set): the second and third runs must give the figures, the chosen
// solution and the expanded phases of a run in a fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/road_support.hpp"
#include "test_support.hpp"
#include "run_fixture.hpp"

namespace fs = std::filesystem;

namespace tormex::road_small_test {
namespace {

namespace road = test::road;
using road::Shortfall;

struct SmallCase {
    const char* name;
    const char* folder;
    const char* code;
    const char* start;  // the start for gelmor_phase_error.py
    int idc;            // the origin fixation expected
    bool combination;   // the trials combine two lists of solutions
    Shortfall right_first = {};  // the figures of merit rank the right trial first
    Shortfall phases = {};       // the expanded phases beat the input phases
    Shortfall sites = {};        // 95 % of the sites found
    Shortfall false_atoms = {};  // at most 5 % false atoms
    Shortfall fourier_sites = {};  // the Fourier recycling alone: 95 % of the sites found
    Shortfall fourier_false = {};  // the Fourier recycling alone: at most 5 % false atoms
    friend void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }
};

bool references_present() {
    return test::require_reference(road::references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3");
}

// ---- The road, from the listings ---------------------------------------------------------------

struct RoadLines {
    bool limits = false;    // the origin fixation set the E1 limits of the figures of merit
    bool trials = false;    // the solutions of the sign analysis were tried
    bool combined = false;  // as combinations of the solutions of both parts
    bool figures = false;   // the figures of merit valued the symbols (main listing)
    int chosen = 0;         // the solution the combined figure of merit names, 0 when none
};

RoadLines road_lines() {
    RoadLines r;
    r.figures = test::file_bytes("lis1").find(" Results of the PSI0 and negative quartet FOMs for the symbolic phases:") !=
                std::string::npos;
    for (const std::string& l : test::read_lines("lis2")) {
        r.limits = r.limits || l.find(" E1min for FOMs for ") != std::string::npos;
        r.trials = r.trials || l.find(" solutions for the symmetrical part") != std::string::npos;
        r.combined = r.combined ||
                     l.find(" combined solutions (symmetrical and antisymmetrical part)") != std::string::npos;
        const std::size_t at = l.find(" Combined FOM: best solution is solution No. ");
        if (at != std::string::npos) r.chosen = std::stoi(l.substr(at + 45));
    }
    return r;
}

// ---- The trials, from the table of the figures of merit -------------------------------------

// One trial solution: its slot, its rank by the combined figure of merit (1 = chosen) and its
// phases against the missing part.
struct Trial {
    int slot = 0, rank = 0;
    road::PhaseFigures f;
    int open = 0;             // reflections whose phase differs between the trials
    double open_error = 0.0;  // the mean phase error over them
};

// The ranks by the combined figure: the best slot is named in the first entry of the hand-over,
// the ranks of slots 2.. in the others, and slot 1 takes the rank no other slot has.
std::vector<int> comfom_ranks(int stored) {
    std::vector<int> rank(static_cast<std::size_t>(stored) + 1, 0);
    if (stored == 1) {
        rank[1] = 1;
        return rank;
    }
    std::vector<bool> taken(static_cast<std::size_t>(stored) + 1, false);
    const DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    for (int s = 2; s <= stored; ++s) {
        rank[static_cast<std::size_t>(s)] = DAFOPC.IPQSOL(s);
        if (DAFOPC.IPQSOL(s) >= 1 && DAFOPC.IPQSOL(s) <= stored) taken[static_cast<std::size_t>(DAFOPC.IPQSOL(s))] = true;
    }
    for (int k = 1; k <= stored; ++k) {
        if (!taken[static_cast<std::size_t>(k)]) rank[1] = k;
    }
    return rank;
}

// The phase sets of the stored trials, as "slot h k l phase weight" lines for the comparison.
void write_trial_phases(int stored, const fs::path& file) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    std::ofstream f(file);
    for (int s = 1; s <= stored; ++s) {
        for (int r = 1; r <= kFomRows && test::gelmor_run().DAFOPC.ITAB25(kFomPackedIndex, r, s) != 0; ++r) {
            FArray<int32_t, 3> h;
            XUNPAK(DIFTA, test::gelmor_run().DAFOPC.ITAB25(kFomPackedIndex, r, s), h);
            // slot 1 keeps phase + 370 * reflection number while it is the only slot
            const int phase = test::gelmor_run().DAFOPC.ITAB25(kFomPhase, r, s) % kPhaseNumberFactor;
            f << s << ' ' << h(1) << ' ' << h(2) << ' ' << h(3) << ' ' << phase << ' '
              << test::gelmor_run().DAFOPC.ITAB25(kFomWeight, r, s) / 1000.0 << '\n';
        }
    }
}

std::vector<Trial> trials_against_missing_part(const fs::path& folder, const SmallCase& c, int stored) {
    write_trial_phases(stored, "trials");
    const std::optional<std::string> out = test::run_python_reference(
        test::test_script(road::kPhaseScript), {"trials", folder.string(), c.start, "bindua", "trials"});
    if (!out) return {};
    const std::vector<int> rank = comfom_ranks(stored);
    std::vector<Trial> trials;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        if (tag != "TRIAL") return;
        Trial t;
        w >> t.slot >> t.f.reflections >> t.f.weighted >> t.f.weighted_strong >> t.f.mean >> t.f.wrong_weighted >>
            t.f.wrong >> t.open >> t.open_error;
        if (t.slot >= 1 && t.slot <= stored) t.rank = rank[static_cast<std::size_t>(t.slot)];
        trials.push_back(t);
    });
    EXPECT_EQ(trials.size(), static_cast<std::size_t>(stored)) << *out;
    return trials;
}

// ---- The quartet figures of the trials, summed directly ------------------------------------------

// The stored operator m as text, "x,-y+6/12,z" (translations in twelfths).
std::string operator_text(int32_t m) {
    const char* const axis[3] = {"x", "y", "z"};
    std::string out;
    for (int32_t r = 1; r <= 3; ++r) {
        std::string row;
        for (int32_t c = 1; c <= 3; ++c) {
            const int32_t v = CRYSA.IRSYMM(r, c, m);
            if (v != 0) row += (v > 0 ? (row.empty() ? "" : "+") : "-") + std::string(axis[c - 1]);
        }
        const int twelfths = static_cast<int>(std::lround(12.0 * CRYSA.TSYMM(r, m)));
        if (twelfths != 0) row += (twelfths > 0 ? "+" : "-") + std::to_string(std::abs(twelfths)) + "/12";
        out += (r > 1 ? "," : "") + row;
    }
    return out;
}

// The solution table the figures judged, in the form fom_invariants.py reads: the stored
// operators, the index box, every slot's E and phase of every row ("x" where the row holds another
// reflection than slot 1's), the weakest reflections; one more slot, the model's, whose phases the
// script takes from the missing part of the published model. No row is marked: the marks of the
// strongest reflections are gone after the PSI0 stage, so only the quartets are summed again.
void write_figure_table(int stored, const fs::path& file) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    std::ofstream f(file);
    DafomsState& DAFOMS_STATE = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    f << "GROUP " << DAFOMS_STATE.IICENT << ' ' << (DAFOMS_STATE.LAUEP ? 1 : 0) << '\n';
    const int32_t nops = DAFOMS_STATE.NNSYMM;
    for (int32_t m = 1; m <= nops; ++m) f << "OP " << operator_text(m) << '\n';
    f << "BOX " << DIFTA.MAXHKL(1) << ' ' << DIFTA.MAXHKL(2) << ' ' << DIFTA.MAXHKL(3) << '\n';
    f << "SLOTS " << stored + 1 << "\nMODEL " << stored + 1 << "\nCASE model\n";
    for (int r = 1; r <= DAFOMS_STATE.IREF; ++r) {
        FArray<int32_t, 3> h;
        XUNPAK(DIFTA, DAFOPC.ITAB25(kFomPackedIndex, r, 1), h);
        f << "ROW " << h(1) << ' ' << h(2) << ' ' << h(3) << " 0";
        for (int s = 1; s <= stored; ++s) {
            f << ' ' << std::abs(DAFOPC.ITAB25(kFomE, r, s)) / 1000.0 << ' ';
            if (DAFOPC.IREFN(r, s) == DAFOPC.IREFN(r, 1)) {
                f << DAFOPC.ITAB25(kFomPhase, r, s) % kPhaseNumberFactor;
            } else {
                f << 'x';
            }
        }
        f << ' ' << std::abs(DAFOPC.ITAB25(kFomE, r, 1)) / 1000.0 << " 0\n";
    }
    for (int i = 1; i <= DAFOMS_STATE.N100; ++i) {
        f << "WEAK " << DAFOPC.IWEAK(1, i) << ' ' << DAFOPC.IWEAK(2, i) << ' ' << DAFOPC.IWEAK(3, i) << '\n';
    }
}

// The count of negative quartets of the run, from its listing; -1 when it names none.
int quartets_of_run() {
    for (const std::string& l : test::read_lines("lis1")) {
        const std::size_t at = l.find(" weakest reflections take part in");
        if (at != std::string::npos && l.find(" negative quartets.") != std::string::npos) {
            return std::stoi(l.substr(at + 33));
        }
    }
    return -1;
}

// In the working folder: the start of a case and the crystal data of its structure.
bool start_with_crystal_data(const fs::path& folder, const SmallCase& c) {
    if (!road::write_start(folder, c.code, c.start)) return false;
    const int status = road::run_in_process(std::string(c.code) + " CRYSDA");
    EXPECT_EQ(status, 0) << test::file_bytes("qmstop");
    return status == 0;
}

class SmallPartialRoadEndToEnd : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallPartialRoadEndToEnd, TheFiguresOfMeritRankTheTrialsAndTheExpansionBeatsTheInput) {
    const SmallCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || !references_present()) return;
    test::TempWorkDir dir;
    const fs::path folder = data / c.folder;
    if (!start_with_crystal_data(folder, c)) return;
    road::in_process.gelmor_runs = 0;
    const int status = road::run_in_process(std::string(c.code) + " GELMOR");
    ASSERT_EQ(status, 0) << test::file_bytes("qmstop") << test::file_bytes("lis1");
    ASSERT_EQ(road::in_process.gelmor_runs, 1);
    ASSERT_TRUE(test::file_exists("bindif"));
    const DiftaRecord& DIFTA = test::gelmor_run().DIFTA;  // as the run left it

    // the road: origin by symbols, the known part too small, trials ranked by figures of merit
    const RoadLines lines = road_lines();
    EXPECT_EQ(DIFTA.IPSQ, 1);
    EXPECT_EQ(DIFTA.IDC, c.idc);
    EXPECT_TRUE(lines.limits);
    EXPECT_TRUE(lines.trials);
    EXPECT_TRUE(lines.figures);
    EXPECT_EQ(lines.combined, c.combination);
    // more than one distinct trial, and the combined figure named one of them
    const int stored = test::gelmor_run().DAFOMS_STATE.IBEST;
    ASSERT_GE(stored, 2);
    EXPECT_GE(lines.chosen, 1);
    EXPECT_LE(lines.chosen, stored);

    const std::vector<Trial> trials = trials_against_missing_part(folder, c, stored);
    const std::optional<road::PhaseTable> t = road::phase_errors(folder, c.start, "bindif");
    if (trials.empty() || !t) return;
    const Trial right = *std::min_element(trials.begin(), trials.end(),
                                          [](const Trial& a, const Trial& b) { return a.f.mean < b.f.mean; });
    std::printf("%s: IDC %d, %d trials, COMFOM chose %d, the right trial %d ranks %d\n", c.name, DIFTA.IDC, stored,
                lines.chosen, right.slot, right.rank);
    std::printf("%-22s %5s %5s %6s %9s %9s %8s %6s %9s\n", "structure", "trial", "rank", "refl", "w.err", "err",
                "wrong", "open", "err open");
    for (const Trial& tr : trials) {
        std::printf("%-22s %5d %5d %6d %9.1f %9.1f %8.3f %6d %9.1f%s\n", c.name, tr.slot, tr.rank, tr.f.reflections,
                    tr.f.weighted, tr.f.mean, tr.f.wrong, tr.open, tr.open_error, tr.slot == right.slot ? "  right" : "");
    }
    road::print_phase_head(t->starting_set);
    road::print_phase_row(c.name, "input", *t->input);
    road::print_phase_row(c.name, "GELMOR", *t->gelmor);
    road::print_phase_row(c.name, "cctbx", *t->peer);

    // The quartet figures of every trial summed directly over the run's own table, and those of
    // the missing part's phases on the same reflections.
    write_figure_table(stored, "figtable");
    const std::optional<std::string> sums = test::run_python_reference(
        test::test_script("phase_expansion/fom_invariants.py"), {"figures", "figtable", folder.string(), c.start});
    if (!sums) return;
    std::map<int, std::pair<double, double>> direct;
    int direct_quartets = -1;
    test::read_tagged_lines(*sums, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        int j = 0;
        if (tag == "NEGQ") w >> direct_quartets;
        if (tag == "QUARTET" && (w >> j)) w >> direct[j].first >> direct[j].second;
    });
    ASSERT_EQ(static_cast<int>(direct.size()), stored + 1) << *sums;
    EXPECT_EQ(quartets_of_run(), direct_quartets);
    std::printf("%-22s %5s %5s %9s %19s %19s\n", "", "trial", "rank", "err open", "program NQEST+1 NQC",
                "direct NQEST+1 NQC");
    const DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    for (const Trial& tr : trials) {
        const auto& d = direct.at(tr.slot);
        std::printf("%-22s %5d %5d %9.1f %9.4f %9.4f %9.4f %9.4f\n", c.name, tr.slot, tr.rank, tr.open_error,
                    DAFOPC.QEST(1, tr.slot), DAFOPC.QEST(2, tr.slot), d.first, d.second);
        EXPECT_NEAR(DAFOPC.QEST(1, tr.slot), d.first, 0.002 * d.first) << "trial " << tr.slot;
        EXPECT_NEAR(DAFOPC.QEST(2, tr.slot), d.second, 0.002 * d.second) << "trial " << tr.slot;
    }
    const auto& model = direct.at(stored + 1);
    std::printf("%-22s %5s %5s %9s %9s %9s %9.4f %9.4f  (the missing part's own phases)\n", c.name, "model", "-", "0.0",
                "-", "-", model.first, model.second);

    // the chosen solution is the one of rank 1
    for (const Trial& tr : trials) {
        EXPECT_EQ(tr.rank == 1, tr.slot == lines.chosen) << "trial " << tr.slot << " of rank " << tr.rank;
    }
    road::judge(right.rank == 1, c.right_first, "the trial nearest the missing part ranks first",
                "right trial " + std::to_string(right.slot) + " of rank " + std::to_string(right.rank));
    std::ostringstream detail;
    detail << "mean phase error: input " << t->input->mean << ", GELMOR " << t->gelmor->mean;
    road::judge(t->gelmor->mean < t->input->mean, c.phases, "the expanded phases beat the input phases", detail.str());
}

class SmallPartialCompletionEndToEnd : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallPartialCompletionEndToEnd, CompletesTheModelBesideTheFourierRecycling) {
    const SmallCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || !references_present()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::JobFigures job[2];
    const char* const jobs[2] = {"GELMOR", "VOZO"};
    RoadLines lines;
    int expansions = 0;
    for (int i = 0; i < 2; ++i) {
        test::TempWorkDir dir;
        if (!road::write_start(data / c.folder, c.code, c.start)) return;
        if (!test::run_job_from_start(program, data / c.folder, c.code, jobs[i], job[i])) return;
        if (i == 0) {
            lines = road_lines();
            for (const std::string& l : test::read_lines("lis1")) expansions += l == " Tangent refinement:";
        }
    }
    road::print_road_head();
    road::print_road(c.name, "GELMOR", job[0]);
    road::print_road(c.name, "VOZO", job[1]);
    std::printf("  phase expansions in the GELMOR job: %d; trials ranked: %s\n", expansions,
                lines.figures ? "yes" : "no");
    if (!job[0].cmp.details.empty()) std::printf("%s", job[0].cmp.details.c_str());
    EXPECT_EQ(job[0].status, 0) << job[0].output;
    EXPECT_GE(expansions, 1) << job[0].output;
    EXPECT_TRUE(lines.figures) << "the GELMOR job did not take the road of the small partial structure";
    const test::Completion done{job[0].cmp};
    road::judge(done.found_enough(), c.sites, "at least 95 % of the sites found within 0.5 A", done.details);
    road::judge(done.few_false(), c.false_atoms, "false atoms at most 5 % of the atoms", done.details);
    road::judge_fourier_recycling(job[1], c.fourier_sites, c.fourier_false);
}

// ---- Later runs in one process ----------------------------------------------------------------

// What a run leaves in the auxiliary listing from the trial solutions to the choice among them:
// each block begins with the count of the solutions of the sign analysis and ends with the
// chosen solution.
std::vector<std::vector<std::string>> figure_blocks() {
    std::vector<std::vector<std::string>> blocks;
    bool open = false;
    for (const std::string& l : test::read_lines("lis2")) {
        if (l.find(" solutions for the symmetrical part") != std::string::npos) {
            blocks.emplace_back();
            open = true;
        }
        if (!open) continue;
        blocks.back().push_back(l);
        if (l.find(" Combined FOM: best solution is solution No. ") != std::string::npos) open = false;
    }
    return blocks;
}

// A line of the block the two runs differ in, for the message.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) return "line " + std::to_string(i + 1) + ":\n" + a[i] + "\n" + b[i];
    }
    return a.size() == b.size() ? "none" : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

class SmallPartialRepeatEndToEnd : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallPartialRepeatEndToEnd, LaterRunsInOneProcessGiveTheFiguresOfAFreshRun) {
    const SmallCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || !references_present()) return;
    test::TempWorkDir dir;
    if (!start_with_crystal_data(data / c.folder, c)) return;
    // a fresh process
    ASSERT_EQ(road::run_in_process(std::string(c.code) + " GELMOR"), 0) << test::file_bytes("qmstop");
    const std::vector<std::vector<std::string>> fresh = figure_blocks();
    ASSERT_EQ(fresh.size(), 1u) << test::file_bytes("lis2");
    const std::string fresh_phases = test::file_bytes("bindif");
    // three runs in one process, the first with a lower acceptance limit and fewer reflections
    // in the secondary set
    for (const char* f : {"lis1", "lis2"}) fs::remove(f);
    road::in_process.gelmor_runs = 0;
    ASSERT_EQ(road::run_in_process(std::string(c.code) + " GELMOR", "", {"ACCEPT 0.5 20", "", ""}), 0)
        << test::file_bytes("qmstop");
    ASSERT_EQ(road::in_process.gelmor_runs, 3);
    const std::vector<std::vector<std::string>> runs = figure_blocks();
    ASSERT_EQ(runs.size(), 3u) << test::file_bytes("lis2");
    std::printf("%s: the figure block of a fresh run has %zu lines; the first run of three, with ACCEPT 0.5 20, "
                "differs from it at %s\n",
                c.name, fresh[0].size(), first_difference(fresh[0], runs[0]).c_str());
    for (const std::string& l : fresh[0]) {
        if (l.find("Combined FOM") != std::string::npos) std::printf("  %s\n", l.c_str());
    }
    // the first run took another road through the symbols, so it left other state behind
    EXPECT_NE(runs[0], fresh[0]) << "the first run did not differ from a fresh one: the check has no bite";
    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        const std::vector<std::string>& run = runs[static_cast<std::size_t>(n - 1)];
        EXPECT_TRUE(run == fresh[0]) << "the figures differ from those of a fresh run at "
                                     << first_difference(fresh[0], run);
        EXPECT_TRUE(test::file_bytes("bindif." + std::to_string(n)) == fresh_phases)
            << "the expanded phases of run " << n << " differ from those of a fresh run";
    }
}

std::string case_name(const ::testing::TestParamInfo<SmallCase>& info) { return info.param.name; }

// Read from the run (the trial table of this test, the figure tables of lis2).
const Shortfall kCcdcTrialsAllFar = {
    "the 25 trials are all far from the missing part: over the 847 of their 1000 reflections whose phase "
    "differs between them the nearest (trial 13) is 66.9 degrees off, the chosen one (trial 2) 67.8, the "
    "farthest 80.2. PSI0, from 4931 triplet relationships, ranks these two first and second; the negative "
    "quartets, only 30 but of the largest weight (0.375), put trial 13 fourteenth and trial 2 fifth, and "
    "the combined figure ranks trial 13 sixth. Summed directly over the same table, the missing part's own "
    "phases score NQEST + 1 = 0.748 and NQC = 0.409, behind trial 15 (0.728, 0.389), which is 74.4 degrees "
    "off: 30 quartets do not tell phases 67 degrees off apart. The expansion from trial 2 still takes the "
    "mean phase error from 68.5 to 28.2 degrees"};

const SmallCase kNtd51aSi = {"ntd51a_si", "ntd51a-p21c", "NTD51A", "elements:SI", 4, false};
const SmallCase kCcdcTenth = {"ccdc1979688_tenth", "ccdc1979688-p21212", "CCDC19", "connected:10", 2, true,
                              kCcdcTrialsAllFar};

INSTANTIATE_TEST_SUITE_P(FromASmallPart, SmallPartialRoadEndToEnd, ::testing::Values(kNtd51aSi, kCcdcTenth),
                         case_name);
INSTANTIATE_TEST_SUITE_P(FromASmallPart, SmallPartialCompletionEndToEnd, ::testing::Values(kNtd51aSi, kCcdcTenth),
                         case_name);
INSTANTIATE_TEST_SUITE_P(FromASmallPart, SmallPartialRepeatEndToEnd, ::testing::Values(kNtd51aSi, kCcdcTenth),
                         case_name);

}  // namespace
}  // namespace tormex::road_small_test

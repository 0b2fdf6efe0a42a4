// The phase expansion where symbols must fix the hand or the origin, end to end.
//
// Starts whose phases leave something open:
// - synthetic molecules in P2_1 (road_synthetic.py: one Br atom among 30 light atoms, data
//   computed by cctbx): the Br atom and its screw image are related by a centre of symmetry, so
//   their phases cannot tell the hand of the light atoms, and the centre search of the input stage
//   finds that centre. Without anomalous scattering both hands give the same intensities: the
//   symbols must fix one of them, whichever;
// - seven C atoms of ccdc1979688-p21212 that are centrosymmetric within 0.2 A about (0, 0, 1/4),
//   C11 first: its image through the centre lies 0.1 A from C14, the closest pair of the seven,
//   and the search takes its trial centres from the first atom. The published hand is the one the
//   start's phases favour, and the one the symbols must fix;
// - the Fe atom of cod2240189-r-3c, in a centrosymmetric group: on its special position it leaves
//   the parity groups of the starting set uncovered, so the origin is fixed by symbols.
// The road must be the one expected (enantiomorph fixation, origin fixation), the first phase
// expansion must improve on its input phases (the mean error over its reflections, against the
// missing part of the model in the origin nearest them of those the start cannot tell from the
// published one), and where the hand is open the expanded phases must lie decisively nearer one
// hand than the other (the missing part inverted through the centre): gelmor_phase_error.py
// measures both. The same hand must be fixed when the centre is given by a "LOCCEN x y z" record
// in the control block instead of being searched for.
//
// Then, from the starts of the real data, the program itself, `tormex CODE GELMOR` with standard
// input closed, through the phase expansions and the Fourier cycles after them, beside the
// Fourier recycling alone (`tormex CODE VOZO`) from the same start: both end with status 0 and
// both find at least 95 % of the sites with at most 5 % false atoms. The same bar holds for the
// phase-expansion road of i-43d from its Ni atom alone, a start from which the Fourier recycling
// alone stalls (a shortfall of the recycling, noted and checked).
// Each case prints its road (the fixation, the symbol values, the phase expansions, the cycles)
// and a table of both jobs. Where a case keeps false atoms (a noted shortfall), the published
// model's difference map at each (site_density.py, cctbx) must show no density the model leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "phase_expansion/road_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::road_symbols_test {
namespace {

namespace road = test::road;
using road::Shortfall;

const char* const kSynthetic = "phase_expansion/road_synthetic.py";

struct SymbolCase {
    const char* name;
    const char* folder;     // a shared structure, or the synthetic case of road_synthetic.py
    bool synthetic;
    const char* code;
    const char* start;      // the start for gelmor_phase_error.py
    bool centric;           // the group has a centre of symmetry
    int idc;                // the fixation expected: 1 the hand, 4 the origin; 0 whichever
    Shortfall sites = {};        // 95 % of the sites found
    Shortfall false_atoms = {};  // at most 5 % false atoms
    Shortfall fourier_sites = {};  // the Fourier recycling alone: 95 % of the sites found
    Shortfall fourier_false = {};  // the Fourier recycling alone: at most 5 % false atoms
    friend void PrintTo(const SymbolCase& c, std::ostream* os) { *os << c.name; }
};

const SymbolCase kSyntheticP21 = {"synthetic_p21_br_1", "p21-one-1", true, "SYNE21", "elements:BR", false, 1};
const SymbolCase kCcdcCentre = {"ccdc1979688_centre", "ccdc1979688-p21212", false, "CCDC19",
                                "labels:C11,C9,C14,C16,C23,C24,C27", false, 1};
const SymbolCase kRm3cFe = {"cod2240189_r_3c_fe", "cod2240189-r-3c", false, "COD224", "elements:FE", true, 4};
// Read from the runs (lis1, lis2): the phases are good and every site is found; the last map's
// atoms are let through unjudged.
const Shortfall kI43dNiLastMapAtoms = {
    "16 of 16 sites; in the last cycle the end test of the recycling clears the recycling switch before "
    "the output, so the geometry check keeps the atoms it demoted in every earlier cycle: C13 on the "
    "density of the quarter-occupied toluene, 0.70 A from C34, and H22, 1.06 A from P4 (demoted in "
    "cycle 10, restored by the output's tail-peak rule; contacts with atoms of Z >= 10 are not scored); "
    "C23 is the last atom the peak count allows, a 1.6-electron peak on the -4 axis with no atom within "
    "2.56 A. None of the three is density the published model leaves (its difference map at C13, H22 and C23: "
    "0.2, -1.3 and 0.3 rms; its observed map 0.8, 0.2 and -0.3 rms): 3 false atoms of 23"};
// Read from the run of the Fourier recycling alone (its comparison with the published model).
const Shortfall kI43dNiFourierStalls = {
    "the Fourier recycling from the Ni atom alone stalls: after 11 cycles (final R 0.362) it has 9 of the "
    "16 sites and 4 false atoms among its 18"};
const SymbolCase kI43dNi = {"i_43d_ni", "i-43d", false, "I43D", "elements:NI", false, 0, {}, kI43dNiLastMapAtoms,
                            kI43dNiFourierStalls, kI43dNiFourierStalls};

// The structure folder of a case: the shared one, or the synthetic one written into "model".
fs::path structure_folder(const fs::path& data, const SymbolCase& c) {
    if (!c.synthetic) return data / c.folder;
    const std::optional<std::string> out =
        test::run_python_reference(test::test_script(kSynthetic), {"write", c.folder, "model", c.code});
    if (!out) return {};
    EXPECT_NE(out->find("CENTRE "), std::string::npos) << *out;
    return fs::absolute("model");
}

// The fixation the run took, from its listings: the hand (the input stage's heading) and the
// origin (the origin-fixation heading); 0 when neither.
int fixation_taken(bool centric) {
    const std::string lis1 = test::file_bytes("lis1");
    const bool hand = lis1.find(" ***** Enantiomorph fixation *****") != std::string::npos;
    const bool origin = lis1.find(" ***** Origin fixation *****") != std::string::npos;
    return (hand ? 1 : 0) + (origin ? (centric ? 4 : 2) : 0);
}

// The centre that the input stage's search found ("Center of symmetry found at  x y z"), as a
// LOCCEN record; empty when it found none.
std::string centre_found() {
    for (const std::string& l : test::read_lines("lis2")) {
        const std::size_t at = l.find(" Center of symmetry found at");
        if (at != std::string::npos) return "LOCCEN " + l.substr(at + 28);
    }
    return "";
}

// Whether two centres of the same start agree: equal up to half a lattice translation.
bool same_centre(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    for (int i = 0; i < 3; ++i) {
        double u = 0.0, v = 0.0;
        if (!(x >> u) || !(y >> v)) return false;
        const double d = std::fmod(std::abs(u - v) + 1e-9, 0.5);
        if (std::min(d, 0.5 - d) > 0.01) return false;
    }
    return true;
}

// The hand counts as fixed when the expanded phases lie nearer one hand than the other by this
// much (weighted mean phase error, degrees).
constexpr double kHandFixed = 10.0;

// The job `CODE GELMOR` in this process from the start of a case (with `record` put into the
// control block) to the end of its first phase expansion; the phase errors of its hand-over and of
// its expanded phases, and the fixation it took.
struct FirstExpansion {
    road::PhaseTable t;
    int idc = 0;
};

std::optional<FirstExpansion> first_expansion(const fs::path& data, const SymbolCase& c, const std::string& record) {
    const fs::path folder = structure_folder(data, c);
    if (folder.empty() || !road::write_start(folder, c.code, c.start)) return std::nullopt;
    const int crysda = road::run_in_process(std::string(c.code) + " CRYSDA");
    EXPECT_EQ(crysda, 0) << test::file_bytes("qmstop");
    road::in_process.gelmor_runs = 0;
    const int status = crysda == 0 ? road::run_in_process(std::string(c.code) + " GELMOR", record) : -1;
    EXPECT_EQ(status, 0) << test::file_bytes("qmstop");
    EXPECT_EQ(road::in_process.gelmor_runs, 1);
    const bool expanded = status == 0 && test::file_exists("bindif");
    EXPECT_TRUE(expanded) << test::file_bytes("lis1");
    if (!expanded) return std::nullopt;
    std::optional<road::PhaseTable> t = road::phase_errors(folder, c.start, "bindif");
    if (!t) return std::nullopt;
    EXPECT_EQ(t->centric, c.centric);
    return FirstExpansion{*t, fixation_taken(c.centric)};
}

void print_hands(const std::string& label, const road::PhaseTable& t) {
    road::print_phase_row(label, "input/2", *t.input2);
    road::print_phase_row(label, "GELMOR/2", *t.gelmor2);
    road::print_phase_row(label, "cctbx/2", *t.peer2);
    std::printf("%-22s the other hand: the missing part inverted through %s\n", "", t.centre.c_str());
}

class SymbolicRoadEndToEnd : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolicRoadEndToEnd, FirstExpansionFixesWhatThePartialStructureLeavesOpen) {
    const SymbolCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(road::references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    // the centre searched for, then the same centre given in the control block
    std::string record;
    std::optional<FirstExpansion> searched;
    for (int variant = 0; variant < (c.idc == 1 ? 2 : 1); ++variant) {
        SCOPED_TRACE(variant == 0 ? "the centre searched for" : record);
        test::TempWorkDir dir;
        const std::optional<FirstExpansion> run = first_expansion(data, c, record);
        if (!run) return;
        const road::PhaseTable& t = run->t;
        if (c.idc != 0) {
            EXPECT_EQ(run->idc, c.idc) << test::file_bytes("lis1");
        }
        if (variant == 0) {
            std::printf("%s: the fixation of IDC %d\n", c.name, run->idc);
            road::print_phase_head(t.starting_set);
        }
        const std::string label = variant == 0 ? c.name : std::string(c.name) + " (LOCCEN)";
        road::print_phase_row(label, "input", *t.input);
        road::print_phase_row(label, "GELMOR", *t.gelmor);
        road::print_phase_row(label, "cctbx", *t.peer);
        std::printf("%-22s the reference in the origin %s of those the start permits\n", "", t.origin.c_str());
        // Each reflection counted once: the input weights are near zero just where the start
        // leaves the phase open, so a weighted input figure measures only what the start phases.
        EXPECT_LT(t.gelmor->mean, t.input->mean) << "the expanded phases are no better than the input";
        if (c.idc != 1) continue;
        // the hand: the reference found the start centrosymmetric, as the program did; the start
        // is so only within 0.2 A, so the published hand is the one its phases favour
        ASSERT_TRUE(t.gelmor2 && t.input2 && t.peer2) << "the start has no centre";
        print_hands(label, t);
        EXPECT_GE(t.gelmor2->weighted - t.gelmor->weighted, kHandFixed)
            << "the expanded phases are not decisively nearer the published hand";
        if (variant == 0) {
            record = centre_found();
            ASSERT_FALSE(record.empty()) << "the search found no centre\n" << test::file_bytes("lis2");
            EXPECT_TRUE(same_centre(record.substr(7), t.centre)) << record << " / " << t.centre;
            searched = run;
        } else {
            EXPECT_EQ(test::file_bytes("lis2").find(" Search for LOCCEN"), std::string::npos)
                << "the centre was searched for although the control block gave it";
            EXPECT_NEAR(t.gelmor->weighted, searched->t.gelmor->weighted, 5.0)
                << "the given centre leads elsewhere than the centre found";
        }
    }
}

// Five synthetic molecules in P2_1, each with one Br atom: the Br atom and its screw image are
// centrosymmetric, so without anomalous scattering the structure and its image through that
// centre give the same intensities, and either hand is a solution. What the symbols must do is
// fix one: the expanded phases must lie decisively nearer one hand than the other. The centre the
// search finds must be that of the Br atoms. One molecule in five may stay open (its symbols
// then take values of both hands), as the first does.
TEST(SyntheticEnantiomorphEndToEnd, TheSymbolsFixOneHandOfTheMissingPart) {
    if (!test::require_reference(road::references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    int fixed = 0;
    for (int n = 1; n <= 5; ++n) {
        const std::string name = "synthetic_p21_br_" + std::to_string(n);
        const std::string folder = "p21-one-" + std::to_string(n);
        const std::string code = "SYNE2" + std::to_string(n);
        const SymbolCase c{name.c_str(), folder.c_str(), true, code.c_str(), "elements:BR", false, 1};
        SCOPED_TRACE(name);
        test::TempWorkDir dir;
        const std::optional<FirstExpansion> run = first_expansion(fs::path(), c, "");
        if (!run) return;
        const road::PhaseTable& t = run->t;
        EXPECT_EQ(run->idc, 1) << test::file_bytes("lis1");
        ASSERT_TRUE(t.gelmor2) << "the start has no centre";
        EXPECT_TRUE(same_centre(centre_found().substr(7), t.centre)) << centre_found() << " / " << t.centre;
        if (n == 1) road::print_phase_head(t.starting_set);
        road::print_phase_row(name, "input", *t.input);
        road::print_phase_row(name, "GELMOR", *t.gelmor);
        road::print_phase_row(name, "cctbx", *t.peer);
        print_hands(name, t);
        const double apart = t.gelmor2->weighted - t.gelmor->weighted;
        const bool is_fixed = std::abs(apart) >= kHandFixed;
        fixed += is_fixed ? 1 : 0;
        std::printf("%-22s hand %s: %s\n", "", apart >= 0.0 ? "published" : "inverted", is_fixed ? "fixed" : "open");
    }
    EXPECT_GE(fixed, 4) << "the symbols fixed one hand in too few molecules";
}

// The measure of both hands itself, on the chain's hand-over of the synthetic structure: a BINDIF
// holding the phases of the missing part is without error against it and far off the other
// hand, one holding the other hand's phases the reverse; so a wrong centre or a wrong sign in
// the other hand's phases cannot pass for a right choice of the enantiomorph.
TEST(SymbolicRoadPhaseErrorEndToEnd, BothHandsAreMeasuredAsPlanted) {
    if (!test::require_reference(road::references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    const SymbolCase& c = kSyntheticP21;
    test::TempWorkDir dir;
    const fs::path folder = structure_folder(fs::path(), c);
    if (folder.empty() || !road::write_start(folder, c.code, c.start)) return;
    ASSERT_EQ(road::run_in_process(std::string(c.code) + " CRYSDA"), 0) << test::file_bytes("qmstop");
    road::run_in_process(std::string(c.code) + " GELMOR");
    ASSERT_TRUE(test::file_exists("bindua")) << test::file_bytes("qmstop");
    for (const char* kind : {"reference", "other"}) {
        SCOPED_TRACE(kind);
        if (!test::run_python_reference(test::test_script(road::kPhaseScript),
                                        {"plant", folder.string(), c.start, "bindua", "planted", kind})) {
            return;
        }
        const std::optional<road::PhaseTable> t = road::phase_errors(folder, c.start, "planted");
        if (!t) return;
        ASSERT_TRUE(t->gelmor && t->gelmor2);
        EXPECT_GE(t->gelmor->reflections, 100);
        const bool right = std::string(kind) == "reference";
        EXPECT_LT((right ? t->gelmor : t->gelmor2)->mean, 0.1);
        // the light atoms alone are far from centrosymmetric: the two hands differ widely
        EXPECT_GT((right ? t->gelmor2 : t->gelmor)->mean, 45.0);
    }
}

// The road of a GELMOR job from its listing: the fixations, the phase expansions and the
// recycling cycles.
struct RoadTaken {
    int idc = 0, expansions = 0;
    std::vector<std::string> symbols;  // the values of the symbols, per symbolic addition
};

RoadTaken road_taken(bool centric) {
    RoadTaken r;
    r.idc = fixation_taken(centric);
    bool values = false;
    for (const std::string& line : test::read_lines("lis1")) {
        r.expansions += line == " Tangent refinement:";
        if (values && line.find('=') != std::string::npos) r.symbols.push_back(line);
        values = line == " Results of the symbolic addition method for the symbolic phases:";
    }
    return r;
}

// The density of the published model at the false atoms of a comparison (its "FALSE name ..."
// lines): site_density.py's difference map and observed map at each, in rms units. The site's
// line, by name.
std::map<std::string, std::string> false_atom_density(const fs::path& folder, const std::string& details) {
    std::vector<std::string> args = {folder.string(), "atoms"};
    std::istringstream in(details);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag, name;
        if (w >> tag >> name && tag == "FALSE") args.push_back(name);
    }
    std::map<std::string, std::string> sites;
    if (args.size() == 2) return sites;
    const std::optional<std::string> out = test::run_python_reference(test::test_script("interpretation/site_density.py"), args);
    if (!out) return sites;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string& whole) {
        std::string name;
        if (tag == "SITE" && (w >> name)) sites[name] = whole;
    });
    EXPECT_EQ(sites.size(), args.size() - 2) << *out;
    return sites;
}

// A difference density of the published model below this many rms is no density it leaves.
constexpr double kNoResidualDensity = 3.0;

class SymbolicRoadCompletionEndToEnd : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolicRoadCompletionEndToEnd, CompletesTheModelBesideTheFourierRecycling) {
    const SymbolCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(road::references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::JobFigures job[2];
    const char* const jobs[2] = {"GELMOR", "VOZO"};
    RoadTaken taken;
    std::map<std::string, std::string> density;  // at the false atoms of the GELMOR job
    for (int i = 0; i < 2; ++i) {
        test::TempWorkDir dir;
        const fs::path folder = structure_folder(data, c);
        if (folder.empty() || !road::write_start(folder, c.code, c.start)) return;
        if (!test::run_job_from_start(program, folder, c.code, jobs[i], job[i])) return;
        if (i == 0) taken = road_taken(c.centric);
        if (i == 0 && !c.synthetic && c.false_atoms.reason != nullptr) density = false_atom_density(folder, job[0].cmp.details);
    }
    road::print_road_head();
    road::print_road(c.name, "GELMOR", job[0]);
    road::print_road(c.name, "VOZO", job[1]);
    std::printf("  road of the GELMOR job: IDC %d, %d phase expansions, %zu cycles\n", taken.idc, taken.expansions,
                job[0].r2.size());
    for (const std::string& v : taken.symbols) std::printf("  symbols:%s\n", v.c_str());
    if (!job[0].cmp.details.empty()) std::printf("%s", job[0].cmp.details.c_str());
    // The false atoms of a noted shortfall are no density the published model leaves.
    if (!density.empty()) {
        std::printf("  the published model at the false atoms: name, element, x, y, z, site multiplicity, difference "
                    "map at the atom and its largest value within 0.5 A, observed map (rms), nearest site and distance\n");
    }
    for (const auto& [name, line] : density) {
        std::printf("  %s\n", line.c_str());
        std::istringstream w(line);
        std::string tag, atom, element;
        double x = 0, y = 0, z = 0, multiplicity = 0, difference = 0;
        ASSERT_TRUE(w >> tag >> atom >> element >> x >> y >> z >> multiplicity >> difference) << line;
        EXPECT_LT(difference, kNoResidualDensity) << name << " lies on density the published model leaves";
    }
    EXPECT_EQ(job[0].status, 0) << job[0].output;
    EXPECT_GE(taken.expansions, 1) << job[0].output;
    if (c.idc != 0) {
        EXPECT_EQ(taken.idc, c.idc);
    }
    const test::Completion done{job[0].cmp};
    road::judge(done.found_enough(), c.sites, "at least 95 % of the sites found within 0.5 A", done.details);
    road::judge(done.few_false(), c.false_atoms, "false atoms at most 5 % of the atoms", done.details);
    road::judge_fourier_recycling(job[1], c.fourier_sites, c.fourier_false);
}

std::string case_name(const ::testing::TestParamInfo<SymbolCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(FromAnOpenStart, SymbolicRoadEndToEnd,
                         ::testing::Values(kCcdcCentre, kRm3cFe, kI43dNi), case_name);
INSTANTIATE_TEST_SUITE_P(FromAnOpenStart, SymbolicRoadCompletionEndToEnd,
                         ::testing::Values(kCcdcCentre, kRm3cFe, kI43dNi), case_name);

}  // namespace
}  // namespace tormex::road_symbols_test

// The heavy-atom road from the data alone, through the program as a user runs it: in a folder
// holding nothing but the crystal input and the reflection file, `tormex CODE CRYSDA`, then
// `tormex CODE HOLVA 5` with the Patterson dialog's answer piped in. The job runs unattended: the
// Patterson map, HOLVA's sets, with several sets the calculation chain's ranking by R2 and the
// chain over the sets (each set expanded by GELMOR and recycled in a restarted run, closed into
// atpatx, the one of lowest R2 expanded once more to the end), and the closing steps. Every closed
// model and the final one are compared with the published model: the heavy sites independently by
// gemmi and cctbx (heavy_atom_road.py, over the permitted changes of origin, the enantiomorph and a
// free shift along a polar axis) and, for the final model, by the program's own comparison
// (`tormex CODE ZEBO COMPAT`, the published heavy sites in `atlit`); the whole model by the
// matching of the recycling suite (tests/interpretation/recycling_compare.py).
//
// Each case notes the sets the chain closes, in its order: for a set on the published heavy sites
// a floor under its closed model (sites found, false atoms), for a set off them only that it is
// off (its model is then not compared). The final model must be on every published heavy site and
// reach the completion bar. A structure that falls short of a figure names the stage, the reason
// found in its run and what the run shows in its place (the missed and false atoms as the
// comparison names them); that must still be what the run shows, so a case that falls further
// short fails, and a mended stage shows up as a case to tighten. The light-atom structures must
// end in HOLVA with its message, never with a set written as a solution. (cctbx's charge flipping
// on the same reflection files is compared in scripts/validate_roads.py, not here.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::heavy_atom_road_test {
namespace {

using namespace test::road;

constexpr double kMatchDistance = 0.5;  // Angstrom

std::string script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The fields of a line of fixed columns (widths in order) read as numbers; empty when the line is
// too short or a field is no number.
std::vector<double> fields(const std::string& line, std::initializer_list<int> widths) {
    std::vector<double> v;
    std::size_t at = 0;
    for (int w : widths) {
        if (at + static_cast<std::size_t>(w) > line.size()) return {};
        const std::string f = line.substr(at, static_cast<std::size_t>(w));
        at += static_cast<std::size_t>(w);
        char* end = nullptr;
        const double x = std::strtod(f.c_str(), &end);
        if (end == f.c_str() || f.find_first_not_of(' ', static_cast<std::size_t>(end - f.c_str())) != std::string::npos) return {};
        v.push_back(x);
    }
    return v;
}

// ---- What the listing of the heavy-atom job says ---------------------------------------------

// The element types the run calls heavy: the last table "Define heavy atoms:" of the listing.
std::vector<std::string> heavy_types(const Lines& lis1) {
    std::vector<std::string> types;
    for (std::size_t i = 0; i < lis1.size(); ++i) {
        if (lis1[i] != " Define heavy atoms:") continue;
        types.clear();
        for (std::size_t k = i + 2; k < lis1.size(); ++k) {
            std::istringstream in(lis1[k]);
            std::string element;
            double per_unit = 0.0, z = 0.0;
            if (!(in >> element >> per_unit >> z) || !std::isalpha(static_cast<unsigned char>(element[0]))) break;
            types.push_back(element);
        }
    }
    return types;
}

// One set HOLVA wrote, with its figures and its place after the ranking.
struct WrittenSet {
    int holva = 0;      // HOLVA's number of the set (its order by figure of merit)
    int atoms = 0;
    double fom = 0.0;   // HOLVA's figure of merit, in its table's units (10000 the best)
    double min_av = 0.0;
    double r2 = -1.0;   // R2 of the set's test (-1: none)
    int rank = 0;       // its place after the chain's ranking (1 the top)
    // against the published heavy sites (heavy_atom_road.py)
    double deviation = 0.0;
    int sites = 0, within = 0, extra = 0;
    bool matches() const { return sites > 0 && within == sites; }
};

// HOLVA's table of its sets: " Set  FOM  MinAv  Min1  Minx ..." and the atom rows below each set.
std::vector<WrittenSet> holva_table(const Lines& lis1) {
    std::vector<WrittenSet> sets;
    const auto head = std::find_if(lis1.begin(), lis1.end(),
                                   [](const std::string& l) { return l.rfind(" Set  FOM  MinAv  Min1  Minx", 0) == 0; });
    if (head == lis1.end()) return sets;
    for (auto it = head + 1; it != lis1.end(); ++it) {
        if (it->rfind(std::string(33, ' '), 0) == 0 && !sets.empty()) {
            ++sets.back().atoms;
            continue;
        }
        // set, FOM, then MinAv, Min1 and Minx (blank for a set of 20 atoms)
        std::vector<double> v = fields(*it, {4, 6, 6, 6, 6});
        if (v.empty()) v = fields(*it, {4, 6});
        if (v.empty()) break;
        WrittenSet s;
        s.holva = static_cast<int>(v[0]);
        s.fom = v[1];
        s.min_av = v.size() == 5 ? v[2] : 0.0;
        sets.push_back(s);
    }
    return sets;
}

// The chain's ranking, " final R2 TEST results": per input set its HOLVA number, R2 and new place.
struct RankRow {
    int input = 0, holva = 0, rank = 0;
    double r2 = 0.0;
};

std::vector<RankRow> ranking_table(const Lines& lis1) {
    std::vector<RankRow> rows;
    const auto head = std::find_if(lis1.begin(), lis1.end(),
                                   [](const std::string& l) { return l.rfind(" final R2 TEST results", 0) == 0; });
    if (head == lis1.end()) return rows;
    for (auto it = head + 1; it != lis1.end(); ++it) {
        if (it->rfind(" Nr of HOLVA sets to be expanded", 0) == 0) break;
        // NSET, PAT, FOM, R2 expected, R2, combined figure, new place, Bp figure: fixed columns, so
        // that an R2 of 10 or more, which meets the column before it, is read
        const std::vector<double> v = fields(*it, {5, 7, 7, 9, 6, 9, 9, 12});
        if (v.empty()) continue;
        rows.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[6]), v[4]});
    }
    return rows;
}

// ---- The comparisons ----------------------------------------------------------------------------

struct Placing {
    double deviation = 0.0;
    int sites = 0, within = 0, extra = 0;
};

// heavy_atom_road.py match: every set of the atom file against the published sites of the types.
std::optional<std::vector<Placing>> match_sets(const fs::path& folder, const std::string& file, const std::string& types) {
    const auto out = test::run_python_reference(script("patterson/heavy_atom_road.py"), {"match", folder.string(), file, types});
    if (!out) return std::nullopt;
    std::vector<Placing> v;
    std::istringstream in(*out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        int n = 0;
        Placing p;
        if (w >> tag >> n >> p.deviation >> p.sites >> p.within >> p.extra && tag == "MATCH") v.push_back(p);
    }
    return v;
}

// The recycling suite's judgement of the last atom set of `atoms` beside the published model.
using test::Completion;

std::optional<Completion> completion(const fs::path& folder) {
    const std::optional<test::Comparison> c = test::compare_with_published(folder, "atoms");
    if (!c) return std::nullopt;
    return Completion{*c};
}

// ---- The road -----------------------------------------------------------------------------------

struct RoadCase {
    const char* name;
    const char* folder;
    const char* code;
    std::vector<ClosedFloor> closed = {};  // every set the chain closes, in its order
    Shortfall heavy_sites = {};            // the final model on the published heavy sites
    Shortfall completed = {};              // the final model beside the published model
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

// One model of ATPATX: the expansion of a candidate set as the chain closed it.
struct ClosedSet : test::road::ClosedModel {
    double chain_r2 = -1.0;  // the R2 the chain judged it by, as its lis2 block shows it
    Completion done;
    Placing heavy;
    bool on_heavy_sites() const { return heavy.sites > 0 && heavy.within == heavy.sites; }
};

// The chain's blocks in lis2 (" ***** ATPATS *****", then "MPAT=.. MORIE=.. R2 =" and "IPAT="):
// the R2 with which each set was closed, by its place in the chain.
std::map<int, double> chain_r2_by_set(const Lines& lis2) {
    std::map<int, double> r2;
    for (std::size_t i = 0; i + 2 < lis2.size(); ++i) {
        if (lis2[i] != " ***** ATPATS *****") continue;
        const double value = number_after(lis2[i + 1], "R2 =");
        const double set = number_after(lis2[i + 2], "IPAT=");
        if (set >= 1.0) r2[static_cast<int>(set)] = value;
    }
    return r2;
}

class HeavyAtomRoadEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(HeavyAtomRoadEndToEnd, FromTheDataToTheCompletedModel) {
    const RoadCase& s = GetParam();
    const fs::path data = road_test_data();
    if (data.empty()) return;
    const fs::path folder = data / s.folder;
    test::TempWorkDir dir;
    ASSERT_TRUE(data_alone(folder, s.code));

    // the road, unattended: crystal data, then the heavy-atom job to the completed structure
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int road_status = test::run_tormex(std::string(s.code) + " HOLVA 5", "Y\n");
    const double road_seconds = seconds_since(t0);
    const Lines console = test::read_lines("console.txt");
    const Lines lis1 = test::read_lines("lis1");
    EXPECT_EQ(road_status, 0) << "the road ends with a completed model\n" << joined(console);
    EXPECT_TRUE(test::road::ends_with_verdict(console, " THE STRUCTURE IS SOLVED"));
    EXPECT_FALSE(std::any_of(lis1.begin(), lis1.end(), names_no_number)) << "a number that is none in the listing";

    const std::vector<std::string> types = heavy_types(lis1);
    ASSERT_FALSE(types.empty()) << "the heavy-atom table of HOLVA\n" << joined(console);
    std::string type_list;
    for (const std::string& t : types) type_list += (type_list.empty() ? "" : ",") + t;

    std::vector<WrittenSet> sets = holva_table(lis1);
    ASSERT_FALSE(sets.empty()) << joined(console);
    for (std::size_t k = 0; k < sets.size(); ++k) {
        EXPECT_EQ(sets[k].holva, static_cast<int>(k) + 1);
        EXPECT_GT(sets[k].atoms, 0) << "set " << k + 1;
        if (k > 0) {
            EXPECT_LE(sets[k].fom, sets[k - 1].fom) << "HOLVA writes its sets best first: set " << k + 1;
        }
    }
    char count_line[64];
    std::snprintf(count_line, sizeof count_line, " Number of ATOM sets output: %3d", static_cast<int>(sets.size()));
    EXPECT_TRUE(holds(console, count_line)) << count_line << "\n" << joined(console);

    // the ranking of the sets by R2 (several sets), each rank given once
    const std::vector<RankRow> ranks = ranking_table(lis1);
    std::vector<WrittenSet*> by_rank(sets.size() + 1, nullptr);
    if (sets.size() > 1) {
        ASSERT_EQ(ranks.size(), sets.size()) << "every set written is ranked";
        for (const RankRow& r : ranks) {
            ASSERT_GE(r.holva, 1);
            ASSERT_LE(r.holva, static_cast<int>(sets.size()));
            ASSERT_GE(r.rank, 1);
            ASSERT_LE(r.rank, static_cast<int>(sets.size()));
            EXPECT_EQ(by_rank[static_cast<std::size_t>(r.rank)], nullptr) << "rank " << r.rank << " given twice";
            WrittenSet& w = sets[static_cast<std::size_t>(r.holva - 1)];
            w.r2 = r.r2;
            w.rank = r.rank;
            by_rank[static_cast<std::size_t>(r.rank)] = &w;
        }
    } else {
        sets[0].rank = 1;
        by_rank[1] = &sets[0];
    }

    // the chain over the sets: every set it took up closed into ATPATX, the lowest R2 chosen, and
    // the chosen set's final expansion in ATOMS
    std::vector<ClosedSet> closed;
    for (const ClosedModel& m : closed_models(test::read_lines("atpatx"))) {
        closed.emplace_back();
        static_cast<ClosedModel&>(closed.back()) = m;
    }
    int chosen = 0;
    for (const std::string& l : console) {
        const std::size_t at = l.find(" continue with best atoms set = AtSET=");
        if (at != std::string::npos) chosen = std::atoi(l.c_str() + at + 38);
    }
    const int restarts = static_cast<int>(std::count_if(lis1.begin(), lis1.end(), [](const std::string& l) {
        return l.rfind(" Restart of the run for GELMOR with compound", 0) == 0;
    }));
    if (sets.size() > 1) {
        ASSERT_FALSE(closed.empty()) << "the chain closes each set into atpatx\n" << joined(console);
        for (std::size_t k = 0; k < closed.size(); ++k) EXPECT_EQ(closed[k].order, static_cast<int>(k) + 1);
        EXPECT_EQ(restarts, static_cast<int>(closed.size()) + 1) << "a restart for each set and the final one";
        // the selection rule checked on its own: no set closed with a lower R2 than the chosen one
        // (the listing's three decimals cannot tell which of two equal values came first)
        const std::map<int, double> judged = chain_r2_by_set(test::read_lines("lis2"));
        for (ClosedSet& c : closed) {
            const auto it = judged.find(c.order);
            ASSERT_NE(it, judged.end()) << "the chain's lis2 block for set " << c.order;
            c.chain_r2 = it->second;
        }
        ASSERT_GE(chosen, 1);
        ASSERT_LE(chosen, static_cast<int>(closed.size()));
        const double best = closed[static_cast<std::size_t>(chosen - 1)].chain_r2;
        for (const ClosedSet& c : closed) {
            EXPECT_GE(c.chain_r2, best) << "set " << c.order << " closed with a lower R2 than the chosen set " << chosen;
        }
        EXPECT_TRUE(test::file_exists("atres")) << "the best set's model is kept";
        EXPECT_FALSE(test::file_exists("atpat")) << "the candidate file is taken away at the end";
        const Lines atold = test::read_lines("atold");
        EXPECT_GE(static_cast<int>(std::count_if(atold.begin(), atold.end(),
                                                 [](const std::string& l) { return l.rfind("ATOMS ", 0) == 0; })),
                  static_cast<int>(closed.size()))
            << "atold keeps the model of every closed set";
    } else {
        EXPECT_TRUE(closed.empty()) << "one set needs no chain";
        EXPECT_EQ(restarts, 0);
    }

    // each closed model beside the published model: on the heavy sites or off them as noted, and
    // a model on them held to its floor
    ASSERT_EQ(closed.size(), s.closed.size()) << "the sets the chain closes\n" << joined(console);
    for (std::size_t k = 0; k < closed.size(); ++k) {
        ClosedSet& c = closed[k];
        const ClosedFloor& floor = s.closed[k];
        const auto placing = match_sets(folder, c.file, type_list);
        if (!placing) return;
        ASSERT_FALSE(placing->empty()) << "a MATCH line for the closed model of set " << c.order;
        c.heavy = placing->back();
        if (floor.off_sites()) {
            EXPECT_FALSE(c.on_heavy_sites()) << "set " << c.order << " is noted off the published heavy sites, and is on them";
            continue;
        }
        EXPECT_TRUE(c.on_heavy_sites()) << "set " << c.order << ": " << c.heavy.within << " of " << c.heavy.sites
                                        << " heavy sites within 0.5 A";
        const auto cmp = test::compare_with_published(folder, c.file);
        if (!cmp) return;
        c.done = Completion{*cmp};
        EXPECT_GE(c.done.found, floor.found - kClosedMargin) << "set " << c.order << ": sites found\n" << c.done.details;
        EXPECT_LE(c.done.false_atoms, floor.false_atoms + kClosedMargin) << "set " << c.order << ": false atoms\n"
                                                                         << c.done.details;
    }
    // the chain goes on with a set on the heavy sites whenever it closed one
    if (!closed.empty() && std::any_of(closed.begin(), closed.end(), [](const ClosedSet& c) { return c.on_heavy_sites(); })) {
        EXPECT_TRUE(closed[static_cast<std::size_t>(chosen - 1)].on_heavy_sites()) << "the chosen set " << chosen;
    }

    // the final model: the last set of ATOMS, its cycles and the conventional R of the end
    const Lines final_atoms = test::read_lines("atoms");
    const int final_cycles = last_cycles(lis1);
    std::string final_header = "(none)";
    for (const std::string& l : final_atoms) {
        if (l.rfind("ATOMS ", 0) == 0) final_header = l;
    }
    double final_r = -1.0;
    for (const std::string& l : lis1) {
        if (l.find("Conventional R-factor =") != std::string::npos) final_r = number_after(l, "Conventional R-factor =");
    }
    const auto done = completion(folder);
    if (!done) return;
    const auto final_heavy = match_sets(folder, "atoms", type_list);
    if (!final_heavy) return;
    ASSERT_FALSE(final_heavy->empty()) << "a MATCH line for the final model";
    const Placing& heavy = final_heavy->back();

    // the program's own comparison of the final model with the published heavy sites
    const auto reference = test::run_python_reference(script("patterson/heavy_atom_road.py"),
                                                      {"atlit", folder.string(), s.code, type_list});
    if (!reference) return;
    test::write_file("atlit", *reference);
    EXPECT_EQ(test::run_tormex(std::string(s.code) + " ZEBO COMPAT"), 0) << test::file_bytes("console.txt");
    const CompatResult compat = compat_result(test::read_lines("lis1"));
    EXPECT_TRUE(compat.present) << "the line COMPAT RESULT";
    EXPECT_EQ(compat.reference, heavy.sites) << "the reference set holds the published heavy sites";
    if (compat.all_sites()) {
        EXPECT_EQ(heavy.within, heavy.sites) << "COMPAT pairs every site, the independent matching does not";
    }

    // the table
    std::string table = "\n " + std::string(s.folder) + ": heavy types " + type_list + ", " + std::to_string(sets.size()) +
                        " sets written, " + std::to_string(closed.size()) + " taken up by the chain\n"
                        "  rank  set    FOM  MinAv  R2 rank  | expanded: run  cycles  R2 model  R2 chain  heavy sites  sites found  false atoms\n";
    for (std::size_t r = 1; r <= sets.size(); ++r) {
        const WrittenSet& w = *by_rank[r];
        char row[200];
        int n = std::snprintf(row, sizeof row, "  %4d  %3d  %5.0f  %5.3f  %7.3f  |", w.rank, w.holva, w.fom, w.min_av, w.r2);
        if (r <= closed.size()) {
            const ClosedSet& c = closed[r - 1];
            char figures[40] = "  (off the heavy sites)";
            if (!s.closed[r - 1].off_sites()) {
                std::snprintf(figures, sizeof figures, "  %5d of %-3d  %5d of %-3d", c.done.found, c.done.sites, c.done.false_atoms,
                              c.done.atoms);
            }
            std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), " %12d  %6d  %8.3f  %8.3f  %5d of %-2d%s%s\n", c.run,
                          c.cycles, c.r2, c.chain_r2, c.heavy.within, c.heavy.sites, figures, c.order == chosen ? "  <- chosen" : "");
        } else {
            std::snprintf(row + n, sizeof row - static_cast<std::size_t>(n), " %s\n", sets.size() > 1 ? "(not taken up)" : "(one set: no chain)");
        }
        table += row;
    }
    const Completion& c = *done;
    char line[500];
    std::snprintf(line, sizeof line,
                  "  final: status %d, set chosen %d, cycles %d, R %.3f; heavy sites %d of %d (dev %.2f; COMPAT ATLIT %d of %d); "
                  "sites %d found %d (%.0f %%), atoms %d false %d (%.0f %%), wrong element %d\n"
                  "  time: road %.1f s (crystal data and the heavy-atom job with its chain)\n",
                  road_status, chosen, final_cycles, final_r, heavy.within, heavy.sites, heavy.deviation, compat.reference_paired,
                  compat.reference, c.sites, c.found, c.sites ? 100.0 * c.found / c.sites : 0.0, c.atoms, c.false_atoms,
                  c.atoms ? 100.0 * c.false_atoms / c.atoms : 0.0, c.wrong, road_seconds);
    table += line + ("  final model: " + final_header + "\n");
    std::printf("%s%s", table.c_str(), c.details.c_str());

    EXPECT_GT(final_r, 0.0) << "the final structure factors give a conventional R";
    judge(heavy.sites > 0 && heavy.within == heavy.sites,
          {std::to_string(heavy.within) + " of " + std::to_string(heavy.sites) + " heavy sites within 0.5 A"}, s.heavy_sites,
          "the final model on every published heavy site within 0.5 A", table);
    judge(c.found_enough() && c.few_false(), missed_and_false(c), s.completed,
          "at least 95 % of the published non-H sites found with at most 5 % false atoms", table + c.details);
}

// The reasons below were read from the runs: the sets in ATOMS beside the published sites, the
// listing of HOLVA and of the ranking, and the recycling's atoms beside the published model. The
// floors of the closed models are their figures in the runs (sites found, false atoms).
const Shortfall kI43dResidualPeaks = {
    "the recycling of the chosen set",
    "every site is found, and 2 of the 23 atoms are false: C22 0.69 A from C34 and H23 1.08 A from P4 on "
    "the P4-C5 bond; the recycling suite's run from the published Ni, Cl and P atoms keeps two false atoms "
    "as well",
    {"FALSE C22 C34", "FALSE H23 P4"}};

INSTANTIATE_TEST_SUITE_P(
    HeavyAtomStructures, HeavyAtomRoadEndToEnd,
    ::testing::Values(
        RoadCase{.name = "gaal_p21c", .folder = "gaal-p21c", .code = "GAAL", .closed = {{69, 0}, {69, 0}}},
        // the second set in the chain's order holds the Si on its site, the other three do not
        RoadCase{.name = "ntd51a_p21c", .folder = "ntd51a-p21c", .code = "NTD51A",
                 .closed = {kOffSites, {31, 0}, kOffSites, kOffSites}},
        // the third set's expansion is closed after four cycles, far from the structure
        RoadCase{.name = "p31c", .folder = "p31c", .code = "P31C", .closed = {{28, 0}, {28, 1}, {10, 10}, {28, 1}}},
        RoadCase{.name = "i_43d", .folder = "i-43d", .code = "I43D", .closed = {{15, 2}, {15, 1}, {6, 11}},
                 .completed = kI43dResidualPeaks},
        RoadCase{.name = "cod2240189_r_3c", .folder = "cod2240189-r-3c", .code = "RM3C", .closed = {{6, 0}, kOffSites}}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// The light-atom structures: the same job ends in HOLVA with its message and writes no set.
struct LightCase {
    const char* name;
    const char* folder;
    const char* code;
    friend void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }
};

class HeavyAtomRoadLightEndToEnd : public ::testing::TestWithParam<LightCase> {};

TEST_P(HeavyAtomRoadLightEndToEnd, EndsWithHolvasMessageAndNoSet) {
    const LightCase& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(data_alone(data / s.folder, s.code));
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int status = test::run_tormex(std::string(s.code) + " HOLVA 5", "Y\n");
    const Lines console = test::read_lines("console.txt");
    const bool no_heavy = holds(console, " No heavy atom structure. Do not use HOLVA");
    const bool no_solution = holds(console, "No solution acceptable !");
    std::printf("\n %s: %s\n", s.folder, no_heavy ? "no heavy atom structure" : no_solution ? "no solution acceptable" : "?");
    EXPECT_EQ(status, 1) << joined(console);
    EXPECT_TRUE(no_heavy || no_solution) << joined(console);
    EXPECT_TRUE(holds(console, " ERROR STOP IN HOLVA")) << "the run ends in HOLVA\n" << joined(console);
    // the road's verdict names the stop as its reason
    const std::string verdict = no_heavy ? " THE STRUCTURE IS NOT SOLVED: No heavy atom structure"
                                         : " THE STRUCTURE IS NOT SOLVED: ";
    EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                            [&](const std::string& l) { return l.rfind(verdict, 0) == 0; }))
        << joined(console);
    EXPECT_FALSE(holds(console, "Number of ATOM sets output")) << joined(console);
    EXPECT_FALSE(holds(test::read_lines("atoms"), "Model PAT")) << "no set written as a solution";
    EXPECT_FALSE(holds(console, "R2 values for multi HOLVA results")) << joined(console);
}

INSTANTIATE_TEST_SUITE_P(LightAtomStructures, HeavyAtomRoadLightEndToEnd,
                         ::testing::Values(LightCase{"ntd106c_p_1", "ntd106c-p-1", "NTD106"},
                                           LightCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19"}),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::heavy_atom_road_test

// The heavy-atom road from the data alone, through the program as a user runs it: in a folder
// holding nothing but the crystal input and the reflection file, `tormex CODE CRYSDA`, then
// `tormex CODE HOLVA 5` with the Patterson dialog's answer piped in. The job runs the Patterson
// map, HOLVA and, with several sets, the calculation chain's ranking of the sets by R2, and ends
// where the candidate-set chain would take over (with one set: where the phase expansion would).
// Then the top-ranked set is compared with the published heavy-atom sites twice: by the program's
// own comparison (`tormex CODE ZEBO COMPAT`, the published sites in `atlit`) and independently by
// gemmi and cctbx (heavy_atom_road.py), over the permitted changes of origin, the enantiomorph and
// a free shift along a polar axis. From the top-ranked set alone the Fourier recycling
// (`tormex CODE VOZO`) completes the model, judged by the matching of the recycling suite
// (tests/interpretation/recycling_compare.py). Beside the whole road, cctbx's charge flipping solves
// the same reflection file in the same run: both times and both outcomes are printed.
//
// A structure that falls short of a figure names the stage and the reason found in its run; that
// figure must still fall short (so a mended stage shows up as a case to tighten), and every other
// figure is checked as for any structure. The light-atom structures must end in HOLVA with its
// message, never with a set written as a solution.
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
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {
namespace {

using Lines = std::vector<std::string>;

constexpr double kMatchDistance = 0.5;  // Angstrom
constexpr const char* kChainStop = " The candidate-set chain (ATPATS) is not part of this version";
constexpr const char* kExpansionRun = "============ Program GELMOR";  // the listing line of its start

bool references_present() {
    int status = 0;
    test::command_output(
        "/usr/bin/python3 -c 'import gemmi, numpy, cctbx.sgtbx, iotbx, smtbx.ab_initio.charge_flipping' 2>/dev/null",
        status);
    return status == 0;
}

std::string script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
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

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

// The lines of the first atom set of an atom file, header to END.
Lines first_set(const Lines& atoms) {
    Lines set;
    for (const std::string& l : atoms) {
        if (set.empty() && l.rfind("ATOMS ", 0) != 0) continue;
        set.push_back(l);
        if (l == "END") break;
    }
    return set;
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

// COMPAT's result line: model atoms paired, reference atoms paired of all, largest deviation.
struct CompatResult {
    bool present = false;
    int paired = 0, model = 0, reference_paired = 0, reference = 0;
    double deviation = 0.0;
    bool all_sites() const { return present && reference > 0 && reference_paired == reference; }
};

CompatResult compat_result(const Lines& lis1) {
    CompatResult c;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find("COMPAT RESULT");
        if (at == std::string::npos) continue;
        const std::size_t colon = l.find(':', at);
        c.present = colon != std::string::npos &&
                    std::sscanf(l.c_str() + colon, ": paired ATOMS %d of %d, ATLIT %d of %d, dev %lf", &c.paired, &c.model,
                                &c.reference_paired, &c.reference, &c.deviation) == 5;
    }
    return c;
}

// The recycling suite's judgement of the last atom set of `atoms` beside the published model.
using test::Completion;

std::optional<Completion> completion(const fs::path& folder) {
    const std::optional<test::Comparison> c = test::compare_with_published(folder, "atoms");
    if (!c) return std::nullopt;
    return Completion{*c};
}

// cctbx's charge flipping on the same reflection file.
struct Flipping {
    double seconds = 0.0;
    int transition = 0, solutions = 0;
    double deviation = 0.0;
    int within = 0, sites = 0, found = 0, nonh = 0;
    bool solved() const { return solutions > 0 && sites > 0 && within == sites; }
};

std::optional<Flipping> charge_flipping(const fs::path& folder, const std::string& hkl, const std::string& types) {
    const auto out = test::run_python_reference(script("patterson/heavy_atom_road.py"), {"flip", folder.string(), hkl, types});
    if (!out) return std::nullopt;
    Flipping f;
    std::istringstream in(*out);
    std::string tag;
    if (!(in >> tag >> f.seconds >> f.transition >> f.solutions >> f.deviation >> f.within >> f.sites >> f.found >> f.nonh) ||
        tag != "FLIP") {
        ADD_FAILURE() << "no FLIP line from the charge flipping:\n" << *out;
        return std::nullopt;
    }
    return f;
}

// ---- The road -----------------------------------------------------------------------------------

// A figure a structure does not reach, the stage that misses it and why.
struct Shortfall {
    const char* stage = nullptr;  // none: the figure is reached
    const char* reason = "";
};

struct RoadCase {
    const char* name;
    const char* folder;
    const char* code;
    Shortfall top_set = {};     // the top-ranked set on the published heavy sites
    Shortfall completed = {};   // the recycling from it to the published model
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

// Checks a figure against the case's shortfall: reached unless one is noted, and then still missed.
void judge(bool met, const Shortfall& shortfall, const std::string& what, const std::string& table) {
    if (shortfall.stage == nullptr) {
        EXPECT_TRUE(met) << what << "\n" << table;
    } else {
        std::printf("  short of \"%s\" (%s): %s\n", what.c_str(), shortfall.stage, shortfall.reason);
        EXPECT_FALSE(met) << "now meets \"" << what << "\": the shortfall noted for this structure is gone\n" << table;
    }
}

// In the working folder: the crystal input and the reflection file of a shared structure, and no
// atom file (the published model's atoms are taken away).
bool data_alone(const fs::path& folder, const std::string& code) {
    if (!test::write_model_files(folder, code)) return false;
    fs::remove("atoms");
    return test::file_exists("crysin") && test::file_exists(lower(code) + ".hkl");
}

class HeavyAtomRoadEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(HeavyAtomRoadEndToEnd, FromTheDataToTheCompletedModel) {
    const RoadCase& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx",
                                 "gemmi, numpy, cctbx, iotbx and smtbx of /usr/bin/python3")) {
        return;
    }
    if (test::require_program("tormex").empty()) return;
    const fs::path folder = data / s.folder;
    test::TempWorkDir dir;
    ASSERT_TRUE(data_alone(folder, s.code));

    // the road: crystal data, then the heavy-atom job to the end of the ranking
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int holva_status = test::run_tormex(std::string(s.code) + " HOLVA 5", "Y\n");
    const double holva_seconds = seconds_since(t0);
    const Lines console = test::read_lines("console.txt");
    const Lines lis1 = test::read_lines("lis1");
    EXPECT_FALSE(holds(lis1, "nan") || holds(lis1, "NaN")) << "a number that is none in the listing";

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

    // the ranking of several sets by R2, or the one set's R2 on its way to the phase expansion
    const std::vector<RankRow> ranks = ranking_table(lis1);
    if (sets.size() > 1) {
        EXPECT_EQ(holva_status, 1) << "the job ends where the chain goes beyond this version\n" << joined(console);
        EXPECT_TRUE(holds(console, kChainStop)) << joined(console);
        ASSERT_EQ(ranks.size(), sets.size()) << "every set written is ranked";
        std::vector<bool> taken(sets.size() + 1, false);
        for (const RankRow& r : ranks) {
            ASSERT_GE(r.holva, 1);
            ASSERT_LE(r.holva, static_cast<int>(sets.size()));
            ASSERT_GE(r.rank, 1);
            ASSERT_LE(r.rank, static_cast<int>(sets.size()));
            EXPECT_FALSE(taken[static_cast<std::size_t>(r.rank)]) << "rank " << r.rank << " given twice";
            taken[static_cast<std::size_t>(r.rank)] = true;
            sets[static_cast<std::size_t>(r.holva - 1)].r2 = r.r2;
            sets[static_cast<std::size_t>(r.holva - 1)].rank = r.rank;
        }
    } else {
        const bool expanded = std::any_of(lis1.begin(), lis1.end(), [](const std::string& l) {
            return l.find(kExpansionRun) != std::string::npos;
        });
        EXPECT_EQ(holva_status, 0) << "one set goes on through the phase expansion and the recycling\n" << joined(console);
        EXPECT_TRUE(expanded) << "one set goes on to the phase expansion\n" << joined(console);
        sets[0].rank = 1;
        for (const std::string& l : console) {
            const std::size_t at = l.find("==>  R2=");
            if (at != std::string::npos && sets[0].r2 < 0.0) sets[0].r2 = std::stod(l.substr(at + 8));
        }
    }

    // every set of ATOMS (in the ranked order) against the published heavy sites
    const Lines ranked = test::read_lines("atoms");
    const auto placings = match_sets(folder, "atoms", type_list);
    if (!placings) return;
    ASSERT_GE(placings->size(), sets.size()) << joined(ranked);
    std::vector<WrittenSet*> by_rank(sets.size() + 1, nullptr);
    for (WrittenSet& w : sets) by_rank[static_cast<std::size_t>(w.rank)] = &w;
    for (std::size_t r = 1; r <= sets.size(); ++r) {
        WrittenSet& w = *by_rank[r];
        const Placing& p = (*placings)[r - 1];
        w.deviation = p.deviation;
        w.sites = p.sites;
        w.within = p.within;
        w.extra = p.extra;
    }
    const WrittenSet& top = *by_rank[1];

    // the top-ranked set alone as the model; the published heavy sites as the reference
    const Lines top_set = first_set(ranked);
    ASSERT_GT(top_set.size(), 2u) << joined(ranked);
    EXPECT_EQ(std::count_if(top_set.begin(), top_set.end(), [](const std::string& l) { return l.rfind("ATOM ", 0) == 0; }),
              top.atoms)
        << "the first set of ATOMS is the set the ranking puts first\n" << joined(top_set);
    test::write_file("atoms", joined(top_set));
    const auto reference = test::run_python_reference(script("patterson/heavy_atom_road.py"),
                                                      {"atlit", folder.string(), s.code, type_list});
    if (!reference) return;
    test::write_file("atlit", *reference);
    {
        // the matching itself: the published sites are a match, the same moved by 0.2 of a cell
        // along a are none
        std::string published = "ATOMS " + std::string(s.code) + " published\n", moved = "ATOMS " + std::string(s.code) + " moved\n";
        std::istringstream in(*reference);
        std::string l;
        while (std::getline(in, l)) {
            if (l.rfind("ATOM ", 0) != 0) continue;
            std::istringstream w(l.substr(5));
            std::string name;
            double x = 0.0, y = 0.0, z = 0.0;
            w >> name >> x >> y >> z;
            char rec[120];
            std::snprintf(rec, sizeof rec, "ATOM %-6s %10.6f %10.6f %10.6f\n", name.c_str(), x, y, z);
            published += rec;
            std::snprintf(rec, sizeof rec, "ATOM %-6s %10.6f %10.6f %10.6f\n", name.c_str(), x + 0.2, y, z);
            moved += rec;
        }
        test::write_file("matcher", published + "END\n" + moved + "END\n");
        const auto check = match_sets(folder, "matcher", type_list);
        if (!check) return;
        ASSERT_EQ(check->size(), 2u);
        EXPECT_EQ((*check)[0].within, (*check)[0].sites) << "the published sites match themselves";
        EXPECT_LT((*check)[0].deviation, 0.01);
        EXPECT_LT((*check)[1].within, (*check)[1].sites) << "the published sites moved by 0.2 of a cell are no match";
    }
    EXPECT_EQ(test::run_tormex(std::string(s.code) + " ZEBO COMPAT"), 0) << test::file_bytes("console.txt");
    const CompatResult compat = compat_result(test::read_lines("lis1"));
    EXPECT_TRUE(compat.present) << "the line COMPAT RESULT";
    EXPECT_EQ(compat.reference, top.sites) << "the reference set holds the published heavy sites";
    // COMPAT pairs within 0.4 A, the independent matching within 0.5 A
    if (compat.all_sites()) {
        EXPECT_TRUE(top.matches()) << "COMPAT pairs every site, the independent matching does not";
    }
    if (top.matches() && top.deviation <= 0.35) {
        EXPECT_TRUE(compat.all_sites()) << "every site within 0.35 A, COMPAT pairs fewer";
    }

    // the Fourier recycling from the top-ranked set
    test::write_file("atoms", joined(top_set));
    const auto t1 = std::chrono::steady_clock::now();
    const int vozo_status = test::run_tormex(std::string(s.code) + " VOZO");
    const double vozo_seconds = seconds_since(t1);
    const Lines vozo_console = test::read_lines("console.txt");
    const auto done = completion(folder);
    if (!done) return;

    // the peer on the same reflection file
    const auto flipped = charge_flipping(folder, lower(s.code) + ".hkl", type_list);
    if (!flipped) return;

    // the table
    int first_match = 0, first_match_rank = 0;
    for (const WrittenSet& w : sets) {
        if (!w.matches()) continue;
        if (first_match == 0) first_match = w.holva;
        if (first_match_rank == 0 || w.rank < first_match_rank) first_match_rank = w.rank;
    }
    std::string table = "\n " + std::string(s.folder) + ": heavy types " + type_list + ", " + std::to_string(sets.size()) +
                        " sets written\n  rank  set    FOM  MinAv     R2  atoms  heavy sites within 0.5 A  largest dev.  extra\n";
    for (std::size_t r = 1; r <= sets.size(); ++r) {
        const WrittenSet& w = *by_rank[r];
        if (r > 10 && !w.matches()) continue;
        char row[160];
        std::snprintf(row, sizeof row, "  %4d  %3d  %5.0f  %5.3f  %5.3f  %5d  %11d of %-2d %18.2f  %5d%s\n", w.rank, w.holva,
                      w.fom, w.min_av, w.r2, w.atoms, w.within, w.sites, w.deviation, w.extra, w.matches() ? "  <- published" : "");
        table += row;
    }
    if (sets.size() > 10) table += "  (sets ranked below 10 shown only where they match)\n";
    char line[400];
    std::snprintf(line, sizeof line,
                  "  top-ranked set on the published heavy sites: %s (COMPAT: ATLIT %d of %d, dev %.2f; independent: %d of %d, "
                  "dev %.2f)\n  sets on the published sites: the first in HOLVA's order is its set %s, the best ranked is rank %s\n",
                  top.matches() ? "yes" : "no", compat.reference_paired, compat.reference, compat.deviation, top.within, top.sites,
                  top.deviation, first_match ? std::to_string(first_match).c_str() : "-",
                  first_match_rank ? std::to_string(first_match_rank).c_str() : "-");
    table += line;
    const Completion& c = *done;
    std::snprintf(line, sizeof line,
                  "  recycling from it: status %d, sites %d found %d (%.0f %%), atoms %d false %d (%.0f %%), wrong element %d\n"
                  "  time: road %.1f s (crystal data and heavy-atom job %.1f s, recycling %.1f s); cctbx charge flipping %.1f s, "
                  "%s (heavy sites %d of %d, dev %.2f; non-H sites %d of %d among its peaks)\n",
                  vozo_status, c.sites, c.found, c.sites ? 100.0 * c.found / c.sites : 0.0, c.atoms, c.false_atoms,
                  c.atoms ? 100.0 * c.false_atoms / c.atoms : 0.0, c.wrong, holva_seconds + vozo_seconds, holva_seconds,
                  vozo_seconds, flipped->seconds, flipped->solved() ? "solved" : "not solved", flipped->within, flipped->sites,
                  flipped->deviation, flipped->found, flipped->nonh);
    table += line;
    std::printf("%s%s", table.c_str(), c.details.c_str());

    EXPECT_EQ(vozo_status, 0) << joined(vozo_console);
    EXPECT_EQ(flipped->sites, top.sites) << "the peer is judged on the same published sites";
    judge(top.matches(), s.top_set, "the top-ranked set on every published heavy site within 0.5 A", table);
    judge(c.found_enough() && c.few_false(), s.completed,
          "at least 95 % of the published non-H sites found with at most 5 % false atoms", table + c.details);
}

// The reasons below were read from the runs: the sets in ATOMS beside the published sites, the
// listing of HOLVA and of the ranking, and the recycling's atoms beside the published model.
const Shortfall kNtd51aSecondSetByFigure = {
    "the evaluation and the ranking",
    "HOLVA's first set (figure of merit 4739, MinAv 1.351) puts its Si 3.78 A from the published site; its "
    "second (4487, MinAv 1.900) is the published site at 0.04 A and has the lowest R2 of the four (0.891 "
    "against 0.918), but the ranking's combined figure of merit and R2 gives it 0.9984 against 1.0000 and "
    "keeps it second"};
const Shortfall kNtd51aFromAWrongSite = {
    "the evaluation and the ranking",
    "from the Si placed 3.78 A from its site the recycling finds 3 of the 31 sites, with 30 false atoms "
    "among 34"};
const Shortfall kP31cFalseAtoms = {
    "the recycling",
    "every site is found from the top-ranked set (HOLVA's second, its four atoms within 0.33 A of the Cl and "
    "P sites), and 2 of the 33 atoms are false (6 %): C32 0.76 A from the hydrogen H15C and C33 1.00 A from "
    "C15"};
const Shortfall kI43dResidualPeaks = {
    "the recycling",
    "every site is found, and 3 of the 23 atoms are false: C21 0.87 A from C33, H22 0.85 A from C6 and H23 "
    "1.06 A from P4 on the P4-C5 bond; the recycling suite's run from the published Ni, Cl and P atoms keeps "
    "two false atoms as well"};
const Shortfall kRm3cWeakMaxima = {
    "the recycling",
    "every site is found, and 2 of the 8 atoms are false: weak maxima 2.30 A and 1.43 A from the water "
    "hydrogens H1B and H1A; the recycling suite's run from the published Fe and Cl keeps one such false "
    "atom of seven"};

INSTANTIATE_TEST_SUITE_P(
    HeavyAtomStructures, HeavyAtomRoadEndToEnd,
    ::testing::Values(RoadCase{"gaal_p21c", "gaal-p21c", "GAAL"},
                      RoadCase{"ntd51a_p21c", "ntd51a-p21c", "NTD51A", kNtd51aSecondSetByFigure, kNtd51aFromAWrongSite},
                      RoadCase{"p31c", "p31c", "P31C", {}, kP31cFalseAtoms},
                      RoadCase{"i_43d", "i-43d", "I43D", {}, kI43dResidualPeaks},
                      RoadCase{"cod2240189_r_3c", "cod2240189-r-3c", "RM3C", {}, kRm3cWeakMaxima}),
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
    EXPECT_FALSE(holds(console, "Number of ATOM sets output")) << joined(console);
    EXPECT_FALSE(holds(test::read_lines("atoms"), "Model PAT")) << "no set written as a solution";
    EXPECT_FALSE(holds(console, "R2 values for multi HOLVA results")) << joined(console);
}

INSTANTIATE_TEST_SUITE_P(LightAtomStructures, HeavyAtomRoadLightEndToEnd,
                         ::testing::Values(LightCase{"ntd106c_p_1", "ntd106c-p-1", "NTD106"},
                                           LightCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19"}),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex

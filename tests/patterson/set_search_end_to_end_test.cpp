// The heavy-atom job from the job record, as `tormex CODE HOLVA 5` runs it, through HOLVA's set
// search to its written sets, in this process: the job ends right after HOLVA, so that ATOMS,
// qmlog, conda and qmsyst are as HOLVA left them. For every shared structure with heavy atoms a
// table per pass of the search (size, candidate peaks, consistency checks, sets kept, time) and
// the rank of the published heavy-atom set among the candidate sets of its size and among the kept
// sets, after a permitted origin shift, the inversion and a free shift along a polar axis common
// to the set, and with such a choice made per atom for the candidate sets (they relate their
// peaks only through cross vectors; the image seeking fixes one origin for a kept set). Every kept
// set is listed with its FOM, MinAv, Min1 and Minx and its distance from the published set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "fourier/map_test_support.hpp"
#include "holva_job_support.hpp"
#include "holva_test_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/set_search.hpp"
#include "patterson/solution_output.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "test_support.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

namespace tormex::set_search_end_to_end_test {

namespace {

namespace ht = test::holva;

constexpr double kMatchDistance = 0.5;  // Angstrom

using ht::Site;

using Position = std::array<double, 3>;

// The images of a published site under the operations of the crystal data and the centring,
// with the hand `inv` and the origin shift `shift` applied.
std::vector<Position> images(const Site& s, int inv, const Position& shift) {
    const CrysaRecord& C = CRYSA;
    std::vector<Position> out;
    // in a centrosymmetric group the stored operators are half of the group: each also with the
    // centre, site by site
    const int centre = C.ICENT == 2 ? -1 : 1;
    for (int op = 1; op <= C.NSYMM; ++op)
        for (int lt = 1; lt <= std::max(1, C.NLATT); ++lt)
            for (int c = 1; c >= centre; c -= 2) {
                Position p{};
                for (int i = 0; i < 3; ++i) {
                    double r = C.TSYMM(i + 1, op);
                    for (int j = 0; j < 3; ++j) r += C.IRSYMM(i + 1, j + 1, op) * s.x[static_cast<std::size_t>(j)];
                    p[static_cast<std::size_t>(i)] = c * inv * r + C.TLATT(i + 1, lt) + shift[static_cast<std::size_t>(i)];
                }
                out.push_back(p);
            }
    return out;
}

// The length (A) of a fractional difference taken to its nearest lattice vector.
double length(Position d) {
    for (double& v : d) v -= std::nearbyint(v);
    double q = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q += d[static_cast<std::size_t>(i)] * CRYSA.RRMAT(i + 1, j + 1) * d[static_cast<std::size_t>(j)];
    return std::sqrt(std::max(q, 0.0));
}

// The largest distance (A) from a published site to the nearest atom of the set, minimised over
// the permitted origin shifts, both hands and a shift along the polar line common to the whole
// set; infinity when the set has another number of atoms.
// The origin shifts and polar line of the job's HOLVA run.
const OrignsRecord* job_origins = nullptr;

double set_distance(const std::vector<Position>& set, const std::vector<Site>& sites) {
    if (set.size() != sites.size() || set.empty()) return std::numeric_limits<double>::infinity();
    const OrignsRecord& O = *job_origins;
    const bool polar_line = O.IDDPOL == 1;
    Position axis{};
    for (int i = 0; i < 3; ++i) axis[static_cast<std::size_t>(i)] = polar_line && O.RVPOL(i + 1) > 0.5f ? 1.0 : 0.0;
    double best = std::numeric_limits<double>::infinity();
    for (int o = 1; o <= std::max(1, O.NOR); ++o)
        for (int inv = -1; inv <= 1; inv += 2) {
            Position origin{};
            for (int i = 0; i < 3; ++i) origin[static_cast<std::size_t>(i)] = O.NOR < 1 ? 0.0 : O.ORIG(i + 1, o);
            // the shifts along the polar line to try: none, and every one that puts the first
            // atom of the set onto an image of a site
            std::vector<double> steps = {0.0};
            if (polar_line) {
                for (const Site& s : sites)
                    for (const Position& p : images(s, inv, origin)) {
                        double t = 0.0, n = 0.0;
                        for (int i = 0; i < 3; ++i) {
                            t += (set[0][static_cast<std::size_t>(i)] - p[static_cast<std::size_t>(i)]) * axis[static_cast<std::size_t>(i)];
                            n += axis[static_cast<std::size_t>(i)];
                        }
                        steps.push_back(t / n);
                    }
            }
            for (double step : steps) {
                Position shift = origin;
                for (int i = 0; i < 3; ++i) shift[static_cast<std::size_t>(i)] += step * axis[static_cast<std::size_t>(i)];
                double worst = 0.0;
                for (const Site& s : sites) {
                    double nearest = std::numeric_limits<double>::infinity();
                    for (const Position& p : images(s, inv, shift))
                        for (const Position& a : set)
                            nearest = std::min(nearest, length({a[0] - p[0], a[1] - p[1], a[2] - p[2]}));
                    worst = std::max(worst, nearest);
                }
                best = std::min(best, worst);
            }
        }
    return best;
}

// The same with every atom taken in an origin of its own (origin shift, polar shift and hand
// chosen per site): a candidate set of the listing relates its peaks only through the cross
// vectors, which hold in any origin of each peak; the image seeking fixes one origin for the set.
double set_distance_per_atom(const std::vector<Position>& set, const std::vector<Site>& sites) {
    if (set.size() != sites.size() || set.empty()) return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (const Site& s : sites) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const Position& a : set) nearest = std::min(nearest, set_distance({a}, {s}));
        worst = std::max(worst, nearest);
    }
    return worst;
}

// The sets of ATOMS as HOLVA wrote them: the positions of every set, in file order.
std::vector<std::vector<Position>> atom_file_sets(const ht::Lines& lines) {
    std::vector<std::vector<Position>> sets;
    for (const std::string& l : lines) {
        if (l.rfind("ATOMS ", 0) == 0) sets.emplace_back();
        if (l.rfind("ATOM  ", 0) == 0 && !sets.empty()) {
            Position p{};
            std::istringstream in(l.substr(14));
            in >> p[0] >> p[1] >> p[2];
            sets.back().push_back(p);
        }
    }
    return sets;
}

struct Structure {
    const char* folder;
    const char* code;
    // The published heavy-atom set must be among the first `candidate_within` candidate sets of
    // its size of a pass (each atom in an origin of its own), and among the first `kept_within`
    // kept sets of its size (0: the rank is printed only).
    int candidate_within;
    int kept_within;
    int32_t ITPL;  // the readout mode of the search: 4 along a polar axis, else 2
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

class SetSearchEndToEnd : public testing::TestWithParam<Structure> {};

TEST_P(SetSearchEndToEnd, PassesAndThePublishedHeavyAtomSet) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const std::vector<Site> all_sites = ht::published_sites(data / s.folder);
    ASSERT_FALSE(all_sites.empty()) << "the published model of " << s.folder;

    test::TempWorkDir dir;
    // the job, made once for the tests of this structure (heavy_sites_end_to_end_test.cpp)
    const ht::SharedHolvaJob& run = ht::shared_holva_job(data / s.folder, s.code);
    if (run.skipped) return;
    TORMEX_TAKE_SHARED_RUN(run);
    CRYSA = run.crystal;  // the job's symmetry and metric, which the distances below use
    const SearchTrace& trace = run.trace;
    const ht::HolvaJob& job = run.job;
    const double seconds = run.seconds;
    const std::string& out = job.console;
    ASSERT_EQ(job.status, 0) << out;

    const ht::Lines lis1 = test::read_lines("lis1");
    const ht::Lines lis2 = test::read_lines("lis2");
    const auto holva = std::find(lis1.begin(), lis1.end(), " ============ Program HOLVA");
    ASSERT_NE(holva, lis1.end());
    const ht::Lines part(holva, lis1.end());
    // the highest peaks of the symmetry map, at most ten, highest first
    const auto table_head = std::find(part.begin(), part.end(), " Highest peaks of the symmetry map");
    ASSERT_NE(table_head, part.end()) << ht::joined_lines(part);
    ASSERT_LT(table_head + 1, part.end());
    EXPECT_EQ(table_head[1], "  No.      x         y         z        height    mult.factor");
    int listed = 0;
    while (table_head + 2 + listed < part.end() && table_head[2 + listed].rfind(" " + edit_I(listed + 1, 3) + "  ", 0) == 0) ++listed;
    ASSERT_NE(run.work, nullptr);
    const HolvaWork& work = *run.work;
    job_origins = &work.ORIGNS;
    const HolvaTables& T = work.tables;
    EXPECT_EQ(listed, std::min(T.NOP, 10));
    EXPECT_EQ(run.ITPL, s.ITPL) << "the readout mode of the search";
    EXPECT_FALSE(ht::any_holds(part, "nan") || ht::any_holds(part, "***")) << ht::joined_lines(part);

    // the sets HOLVA wrote: as many as the screen says, each with its remark, the table's order
    ASSERT_GT(T.NSTSXZ, 0);
    const ht::Lines atoms = test::read_lines("atoms");
    const auto written = atom_file_sets(atoms);
    ASSERT_FALSE(written.empty()) << ht::joined_lines(atoms);
    char count_line[64];
    std::snprintf(count_line, sizeof count_line, " Number of ATOM sets output: %3d", static_cast<int>(written.size()));
    EXPECT_NE(out.find(count_line), std::string::npos) << out;
    ASSERT_LE(static_cast<int>(written.size()), T.NSTSXZ);
    for (std::size_t k = 0; k < written.size(); ++k) {
        char remark[48];
        std::snprintf(remark, sizeof remark, "REMARK  Model PAT%3d FOM=", static_cast<int>(k) + 1);
        EXPECT_TRUE(ht::any_holds(atoms, remark)) << remark;
        EXPECT_EQ(static_cast<int>(written[k].size()), kept_set(T.XZ, static_cast<int>(k) + 1).atoms()) << "set " << k + 1;
    }
    EXPECT_TRUE(ht::any_holds(test::read_lines("qmlog"), " ATOMS NAT= ")) << ht::joined_lines(test::read_lines("qmlog"));
    const ht::Lines queue = test::read_lines("qmsyst");
    if (written.size() == 1) {
        ASSERT_FALSE(queue.empty());
        EXPECT_EQ(queue.front().substr(0, 6), "QMMAIN");
        EXPECT_EQ(queue[1].substr(0, 6), "GELMOR") << "one set goes straight on to the phase expansion";
    } else {
        EXPECT_TRUE(ht::any_holds(test::read_lines("conda"), "R2CALC")) << "several sets: the R2 test stays queued";
    }

    // the heavy sites of the published model: those of the types the run calls heavy, a site that
    // the model gives twice (the alternatives of a disordered group sharing it) taken once
    std::vector<std::string> heavy;
    const ElemaRecord& ELEMA = work.ELEMA;
    for (int t = 1; t <= ELEMA.LTHEAV; ++t) heavy.push_back(work.ELEMB.ACELTY(t).trimmed());
    std::vector<Site> sites;
    for (const Site& site : all_sites) {
        const bool again = std::any_of(sites.begin(), sites.end(), [&](const Site& o) {
            return o.element == site.element && std::fabs(o.x[0] - site.x[0]) < 1e-4 &&
                   std::fabs(o.x[1] - site.x[1]) < 1e-4 && std::fabs(o.x[2] - site.x[2]) < 1e-4;
        });
        if (!again && std::find(heavy.begin(), heavy.end(), site.element) != heavy.end()) sites.push_back(site);
    }
    const int size = static_cast<int>(sites.size());
    {
        // the matcher itself: the published sites moved by the last permitted origin shift, taken
        // to the other hand where that is allowed only with a centre, and shifted along a polar
        // line, are the published set
        const OrignsRecord& O = work.ORIGNS;
        std::vector<Position> moved;
        for (const Site& site : sites) {
            Position p{};
            for (int i = 0; i < 3; ++i) {
                const double shift = O.NOR < 1 ? 0.0 : O.ORIG(i + 1, O.NOR);
                const double polar = O.IDDPOL == 1 && O.RVPOL(i + 1) > 0.5f ? 0.1234 : 0.0;
                p[static_cast<std::size_t>(i)] = -site.x[static_cast<std::size_t>(i)] + shift + polar + 1.0;
            }
            moved.push_back(p);
        }
        ASSERT_LT(set_distance(moved, sites), 1e-4) << "the published set, moved, is the published set";
        for (Position& p : moved) p[0] += 0.2;
        EXPECT_GT(set_distance(moved, sites), 0.5) << "the set moved by 0.2 of a cell along a is no match";
    }
    // The first set of n atoms among the given sets that puts an atom within 0.5 A of every
    // published site: its rank among the sets of n atoms (0: none) and its largest deviation.
    struct Found {
        int rank = 0, of_size = 0;
        int rank_per_atom = 0;  // the same with an origin per atom
        double distance = 0.0;
        double closest = std::numeric_limits<double>::infinity();  // the best set's largest deviation
    };
    const auto find_published = [&](const std::vector<std::vector<Position>>& sets) {
        Found f;
        for (const std::vector<Position>& set : sets) {
            if (static_cast<int>(set.size()) != size) continue;
            ++f.of_size;
            const double d = set_distance(set, sites);
            f.closest = std::min(f.closest, d);
            if (f.rank_per_atom == 0 && set_distance_per_atom(set, sites) <= kMatchDistance) f.rank_per_atom = f.of_size;
            if (f.rank == 0 && d <= kMatchDistance) {
                f.rank = f.of_size;
                f.distance = d;
            }
        }
        return f;
    };
    const auto found_text = [](const Found& f) {
        if (f.of_size == 0) return std::string("-");
        const std::string per_atom = "; an origin per atom: " + (f.rank_per_atom > 0 ? std::to_string(f.rank_per_atom) : "-");
        if (f.rank == 0) return "- (closest " + std::to_string(f.closest).substr(0, 5) + " A)" + per_atom;
        return std::to_string(f.rank) + " (" + std::to_string(f.distance).substr(0, 5) + " A)" + per_atom;
    };

    // every pass: its size, the candidate peaks, the checks, the candidate sets, the new kept sets,
    // the time, and the rank of the published set among the candidate sets of its size
    std::string table = "\n " + std::string(s.folder) + ": the job to HOLVA's end " + std::to_string(seconds).substr(0, 6) +
                        " s; published set of " + std::to_string(size) + " heavy atoms\n";
    table += " size  candidates       checks  sets kept  new    time  published set\n";
    Found candidate;
    for (const SearchPass& pass : trace.passes) {
        std::vector<std::vector<Position>> sets;
        for (const StageSet& c : pass.sets) {
            std::vector<Position> set;
            for (int j = 1; j <= c.atoms; ++j) set.push_back({c.site(1, j), c.site(2, j), c.site(3, j)});
            sets.push_back(set);
        }
        const Found f = find_published(sets);
        if (candidate.rank == 0 && f.rank > 0) candidate.rank = f.rank;
        if (candidate.rank_per_atom == 0 && f.rank_per_atom > 0) candidate.rank_per_atom = f.rank_per_atom;
        char row[200];
        std::snprintf(row, sizeof row, " %4d  %10d  %11lld  %9d  %3d  %6.2f  %s\n", pass.NCONS, pass.candidates,
                      static_cast<long long>(pass.checks), static_cast<int>(pass.sets.size()), pass.NEWXZ, pass.seconds,
                      pass.NCONS == size ? found_text(f).c_str() : "");
        table += row;
        char head[32];
        std::snprintf(head, sizeof head, " Pass of%3d atoms:", pass.NCONS);
        EXPECT_TRUE(ht::any_holds(lis2, head)) << "the pass's lines on lis2: " << head;
    }
    if (trace.passes.empty()) table += " (no pass: the search ended at one heavy atom)\n";

    // and among the kept sets, in the table's order
    std::vector<std::vector<Position>> kept;
    for (int k = 1; k <= T.NSTSXZ; ++k) {
        std::vector<Position> set;
        const ConstKeptSet stored = kept_set(T.XZ, k);
        for (int j = 1; j <= stored.atoms(); ++j) set.push_back({stored.x(j), stored.y(j), stored.z(j)});
        kept.push_back(set);
    }
    const Found in_table = find_published(kept);
    table += " kept sets: " + std::to_string(T.NSTSXZ) + ", of " + std::to_string(size) +
             " atoms: " + std::to_string(in_table.of_size) + "; the published set among them: " + found_text(in_table) + "\n";
    // every kept set with its figures, and how far it is from the published set
    table += "  set  atoms       FOM   MinAv    Min1    Minx  published set\n";
    for (int k = 1; k <= T.NSTSXZ; ++k) {
        const std::vector<Position>& set = kept[static_cast<std::size_t>(k - 1)];
        const ConstKeptSet stored = kept_set(T.XZ, k);
        const bool figures = stored.has_figures();  // a set of 20 atoms holds its last atom there
        const double d = set_distance(set, sites);
        char row[160];
        std::snprintf(row, sizeof row, " %4d  %5d  %8.1f  %6.3f  %6.3f  %6.3f  %s\n", k, static_cast<int>(set.size()),
                      static_cast<double>(stored.score()), figures ? static_cast<double>(stored.min_av()) : 0.0,
                      figures ? static_cast<double>(stored.min1()) : 0.0,
                      figures ? static_cast<double>(stored.minx()) : 0.0,
                      std::isinf(d) ? "-" : (std::to_string(d).substr(0, 5) + " A" + (d <= kMatchDistance ? " match" : "")).c_str());
        table += row;
    }
    std::printf("%s\n", table.c_str());
    if (s.candidate_within > 0) {
        EXPECT_GT(candidate.rank_per_atom, 0) << table;
        EXPECT_LE(candidate.rank_per_atom, s.candidate_within) << table;
    }
    if (s.kept_within > 0) {
        EXPECT_GT(in_table.rank, 0) << table;
        EXPECT_LE(in_table.rank, s.kept_within) << table;
    }
    reset_process_state();
    Units::instance().reset();
}

// ntd51a-p21c: the published Si is the second kept set; the first, 3.8 A away, has a lower height
// ratio but a larger heavy-light score.
std::string structure_name(const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); }

// One job per structure, judged here and by the heavy-site test.
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_ntd51a_p21c, SetSearchEndToEnd,
                         testing::Values(Structure{"ntd51a-p21c", "NTD51A", 0, 2, 2}), structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_gaal_p21c, SetSearchEndToEnd,
                         testing::Values(Structure{"gaal-p21c", "GAAL", MXSTSP, 1, 2}), structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_p31c, SetSearchEndToEnd, testing::Values(Structure{"p31c", "P31C", MXSTSP, 1, 4}),
                         structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_i_43d, SetSearchEndToEnd, testing::Values(Structure{"i-43d", "I43D", MXSTSP, 1, 2}),
                         structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_cod2240189_r_3c, SetSearchEndToEnd,
                         testing::Values(Structure{"cod2240189-r-3c", "RM3C", 1, 1, 2}), structure_name);

}  // namespace
}  // namespace tormex::set_search_end_to_end_test

// The heavy-atom job from the job record, as `tormex CODE HOLVA 5` runs it, through HOLVA's set
// search to its written sets, in this process: the job ends right after HOLVA, so that ATOMS,
// qmlog, conda and qmsyst are as HOLVA left them. For every shared structure with heavy atoms a
// table per pass of the search (size, candidate peaks, consistency checks, sets kept, time) and
// the rank of the published heavy-atom set among the kept sets of its size, after a permitted
// origin shift, the inversion and a free shift along a polar axis.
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
#include "patterson/origin_classes.hpp"
#include "patterson/solution_output.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {

void TORMEX();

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
    for (int op = 1; op <= C.NSYMM; ++op)
        for (int lt = 1; lt <= std::max(1, C.NLATT); ++lt) {
            Position p{};
            for (int i = 0; i < 3; ++i) {
                double r = C.TSYMM(i + 1, op);
                for (int j = 0; j < 3; ++j) r += C.IRSYMM(i + 1, j + 1, op) * s.x[static_cast<std::size_t>(j)];
                p[static_cast<std::size_t>(i)] = inv * r + C.TLATT(i + 1, lt) + shift[static_cast<std::size_t>(i)];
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
double set_distance(const std::vector<Position>& set, const std::vector<Site>& sites) {
    if (set.size() != sites.size() || set.empty()) return std::numeric_limits<double>::infinity();
    const OrignsRecord& O = ORIGNS;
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
    // The published heavy-atom set must be among the first `within` kept sets of its size (0: the
    // rank is printed only).
    int within;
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
    const auto start = std::chrono::steady_clock::now();
    const ht::HolvaJob job = ht::run_holva_job(data / s.folder, s.code);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    EXPECT_EQ(listed, std::min(HOLVA_TABLES.NOP, 10));
    EXPECT_EQ(SYSTA.key(KeyWord::ITPL), s.ITPL) << "the readout mode of the search";
    EXPECT_TRUE(ht::has_line(part, " Sets ranked by their set value only (not tested by image seeking)"));
    EXPECT_FALSE(ht::any_holds(part, "nan") || ht::any_holds(part, "***")) << ht::joined_lines(part);

    // the sets HOLVA wrote: as many as the screen says, each with its remark, the table's order
    const HolvaTables& T = HOLVA_TABLES;
    ASSERT_GT(T.NSTSXZ, 0);
    const ht::Lines atoms = test::read_lines("atoms");
    const auto written = atom_file_sets(atoms);
    ASSERT_FALSE(written.empty()) << ht::joined_lines(atoms);
    char count_line[64];
    std::snprintf(count_line, sizeof count_line, " Number of ATOM sets output: %3d", static_cast<int>(written.size()));
    EXPECT_NE(out.find(count_line), std::string::npos) << out;
    ASSERT_LE(static_cast<int>(written.size()), T.NSTSXZ);
    for (std::size_t k = 0; k < written.size(); ++k) {
        char remark[32];
        std::snprintf(remark, sizeof remark, "REMARK  Model PAT%3d FOM=", static_cast<int>(k) + 1);
        EXPECT_TRUE(ht::any_holds(atoms, remark)) << remark;
        EXPECT_EQ(static_cast<int>(written[k].size()), static_cast<int>(std::lround(T.XZ(NXPT, static_cast<int>(k) + 1))))
            << "set " << k + 1;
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

    // the passes
    std::string table = "\n " + std::string(s.folder) + ": the job to HOLVA's end " + std::to_string(seconds).substr(0, 6) + " s\n";
    table += " size  candidates       checks  sets kept  new   time\n";
    int passes = 0;
    int size = 0, peaks = 0;
    long long checks = 0;
    for (const std::string& l : lis2) {
        int sets = 0, fresh = 0;
        double t = 0.0;
        int n = 0, p = 0;
        long long c = 0;
        if (std::sscanf(l.c_str(), " Pass of %d atoms: %d candidate peaks, %lld consistency checks", &n, &p, &c) == 3) {
            peaks = p;
            checks = c;
            continue;
        }
        if (std::sscanf(l.c_str(), " Pass of %d atoms: %d sets kept, %d new in the table, %lf", &size, &sets, &fresh,
                        &t) == 4) {
            ++passes;
            char row[128];
            std::snprintf(row, sizeof row, " %4d  %10d  %11lld  %9d  %3d  %6.2f\n", size, peaks, checks, sets, fresh, t);
            table += row;
        }
    }
    if (passes == 0) table += " (no pass: the search ended at one heavy atom)\n";

    // the published heavy-atom set among the kept sets of its size
    std::vector<std::string> heavy;
    for (int t = 1; t <= ELEMA.LTHEAV; ++t) heavy.push_back(ELEMB.ACELTY(t).trimmed());
    std::vector<Site> sites;
    for (const Site& site : all_sites) {
        if (std::find(heavy.begin(), heavy.end(), site.element) != heavy.end()) sites.push_back(site);
    }
    int rank = 0, of_size = 0, rank_of_size = 0;
    double distance = 0.0;
    for (int k = 1; k <= T.NSTSXZ; ++k) {
        const int n = static_cast<int>(std::lround(T.XZ(NXPT, k)));
        if (n != static_cast<int>(sites.size())) continue;
        ++of_size;
        std::vector<Position> set;
        for (int j = 1; j <= n; ++j) set.push_back({T.XZ(5 * j - 4, k), T.XZ(5 * j - 3, k), T.XZ(5 * j - 2, k)});
        const double d = set_distance(set, sites);
        if (rank == 0 && d <= kMatchDistance) {
            rank = k;
            rank_of_size = of_size;
            distance = d;
        }
    }
    char row[200];
    std::snprintf(row, sizeof row, " published set of %d heavy atoms: %s (%d kept sets of that size, %d kept sets in all)\n",
                  static_cast<int>(sites.size()),
                  rank > 0 ? ("kept set " + std::to_string(rank) + ", rank " + std::to_string(rank_of_size) +
                              " of its size, largest deviation " + std::to_string(distance).substr(0, 5) + " A")
                                 .c_str()
                           : "not among the kept sets",
                  of_size, T.NSTSXZ);
    table += row;
    std::printf("%s\n", table.c_str());
    if (s.within > 0) {
        EXPECT_GT(rank_of_size, 0) << table;
        EXPECT_LE(rank_of_size, s.within) << table;
    }
    reset_process_state();
    Units::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(Structures, SetSearchEndToEnd,
                         testing::Values(Structure{"ntd51a-p21c", "NTD51A", 1, 2}, Structure{"gaal-p21c", "GAAL", 0, 2},
                                         Structure{"p31c", "P31C", 0, 4}, Structure{"i-43d", "I43D", 0, 2},
                                         Structure{"cod2240189-r-3c", "RM3C", 0, 2}),
                         [](const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); });

}  // namespace
}  // namespace tormex

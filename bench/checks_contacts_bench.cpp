// The contact search of the geometry tables over a real structure (gaal-p21c: its 104 published
// non-H sites in P2_1/c), beside gemmi's cell-list neighbour search doing the same work in the
// same run: every site's contacts with all symmetry images within 2.0 A, the images of the site
// itself within 0.2 A excepted (another site that close, a disordered twin, is a contact). Both
// sides set up their search (images and cells) and query every site; both count the contacts of
// every site, and the counts must agree site by site.
//
// gemmi merges the images of a site on a special position; gaal-p21c has none, so the work is the
// same. The cell, space group and sites come from tests/interpretation/checks_contacts_reference.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gemmi/neighbor.hpp>
#include <gemmi/small.hpp>
#include <gemmi/symmetry.hpp>

#include "../tests/kernel/crystal_setup.hpp"
#include "bench_compare.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/geometry_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"

using namespace tormex;

namespace {

constexpr float kLimit = 2.0f;
constexpr const char* kFolder = "gaal-p21c";

struct Structure {
    bool ok = false;
    double cell[6] = {};
    std::string hall;
    std::vector<std::array<double, 3>> sites;
};

Structure read_structure() {
    Structure s;
    const std::string cmd = std::string("/usr/bin/python3 ") + TORMEX_SOURCE_DIR +
                            "/tests/interpretation/checks_contacts_reference.py " + TORMEX_SOURCE_DIR +
                            "/../shared/data/" + kFolder + " 0.0";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return s;
    std::string text;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe.get())) text += buf;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "CELL") {
            for (double& v : s.cell) in >> v;
        } else if (word == "GROUP") {
            int icent = 0, ilatt = 0;
            std::string ops;
            in >> icent >> ilatt >> ops;
            test::set_group(test::split_operators(ops), icent, ilatt);
        } else if (word == "HALL") {
            in >> s.hall;
            for (char& c : s.hall) c = c == '_' ? ' ' : c;
        } else if (word == "ATOM") {
            std::array<double, 3> x{};
            in >> x[0] >> x[1] >> x[2];
            s.sites.push_back(x);
        }
    }
    s.ok = !s.sites.empty() && !s.hall.empty();
    return s;
}

const Structure& structure() {
    static const Structure s = read_structure();
    return s;
}

// Ours: the atom list as the geometry tables see it, the search set up and every atom queried.
struct Ours {
    int n = 0;
    std::vector<Contact> found;
    explicit Ours(const Structure& s) : n(static_cast<int>(s.sites.size())) {
        test::set_cell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        ++crystal_loader_state.NPRI;
        const AtomSites sites = ATOMX.ATXYZ;
        for (int i = 1; i <= n; ++i) {
            for (int L = 1; L <= 3; ++L) {
                sites.coord(L, i) = static_cast<float>(s.sites[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(L - 1)]);
            }
            PeakList(ATOMX.ATX4).set_position(i, sites.position(i));
            cycle_atom_values.radius(i) = kLimit / 2;
        }
    }
    // Contacts per atom.
    std::vector<int> run() {
        std::vector<int> counts(static_cast<std::size_t>(n));
        ContactSearch search(n, kLimit);
        for (int i = 1; i <= n; ++i) {
            int32_t II = 0;
            search.find(i, found, II);
            counts[static_cast<std::size_t>(i - 1)] = static_cast<int>(found.size());
        }
        return counts;
    }
};

// gemmi: the sites of a small structure, its neighbour search populated with their images.
struct Gemmi {
    gemmi::SmallStructure small;
    bool ok = false;
    explicit Gemmi(const Structure& s) {
        small.cell.set(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_ops(gemmi::symops_from_hall(s.hall.c_str()));
        if (sg == nullptr) return;
        small.cell.set_cell_images_from_spacegroup(sg);
        for (const auto& x : s.sites) {
            gemmi::SmallStructure::Site site;
            site.fract = gemmi::Fractional(x[0], x[1], x[2]);
            site.element = gemmi::El::C;
            small.sites.push_back(site);
        }
        ok = true;
    }
    std::vector<int> run() {
        std::vector<int> counts(small.sites.size());
        gemmi::NeighborSearch ns(small, kLimit);
        ns.populate();
        for (std::size_t i = 0; i < small.sites.size(); ++i) {
            const gemmi::Position p = small.cell.orthogonalize(small.sites[i].fract);
            int n = 0;
            ns.for_each(p, '\0', kLimit, [&](gemmi::NeighborSearch::Mark& m, float d2) {
                if (!(m.atom_idx == static_cast<int>(i) && d2 < 0.04f)) ++n;
            });
            counts[i] = n;
        }
        return counts;
    }
};

long total(const std::vector<int>& v) {
    long t = 0;
    for (int c : v) t += c;
    return t;
}

void BM_TormexContacts(benchmark::State& state) {
    const Structure& s = structure();
    if (!s.ok) {
        state.SkipWithError("no structure (shared data or python reference missing)");
        return;
    }
    Ours ours(s);
    long contacts = 0;
    for (auto _ : state) {
        contacts = total(ours.run());
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

void BM_GemmiNeighbours(benchmark::State& state) {
    const Structure& s = structure();
    Gemmi g(s);
    if (!s.ok || !g.ok) {
        state.SkipWithError("no structure, or gemmi does not know its space group");
        return;
    }
    long contacts = 0;
    for (auto _ : state) {
        contacts = total(g.run());
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

BENCHMARK(BM_TormexContacts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GemmiNeighbours)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Structure& s = structure();
    Gemmi g(s);
    if (!s.ok || !g.ok) {
        std::printf("no comparison: the structure or its space group could not be had\n");
        return 1;
    }
    Ours ours(s);
    const std::vector<int> a = ours.run(), b = g.run();
    if (a != b) {
        std::printf("the contact counts differ (ours %ld, gemmi %ld): not the same work\n", total(a), total(b));
        return 1;
    }
    // Each round repeats the work enough times to be well above the clock's resolution.
    constexpr int kRepeat = 50;
    auto repeated = [](auto& side) {
        return [&side] {
            return bench::wall_seconds([&] {
                       for (int r = 0; r < kRepeat; ++r) benchmark::DoNotOptimize(side.run());
                   }) /
                   kRepeat;
        };
    };
    const bench::Comparison c = bench::interleave(
        "contacts gaal-p21c",
        "contact search of the geometry tables, 104 sites, P21/c, 2.0 A: set-up and every site, " +
            std::to_string(total(a)) + " contacts",
        "gemmi NeighborSearch (C++), same sites and radius: populate and every site, " + std::to_string(total(b)) +
            " contacts",
        21, repeated(ours), repeated(g));
    bench::print(c);
    benchmark::Shutdown();
    return 0;
}

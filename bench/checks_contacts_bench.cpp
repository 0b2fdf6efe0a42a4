// The contact search of the geometry tables over a real structure (gaal-p21c: its 104 published
// non-H sites in P2_1/c): every atom's contacts with all symmetry images within 2.0 A, beside
// gemmi's cell-list neighbour search for the same atoms and radius, timed in the same run.
//
// The cell, space group and sites come from tests/interpretation/checks_contacts_reference.py.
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
#include "interpretation/geometry_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/shared_records.hpp"

using namespace tormex;

namespace {

constexpr float kLimit = 2.0f;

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
                            "/../shared/data/gaal-p21c 0.0";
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

void BM_TormexContacts(benchmark::State& state) {
    const Structure& s = structure();
    if (!s.ok) {
        state.SkipWithError("no structure (shared data or python reference missing)");
        return;
    }
    test::set_cell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    ++crystal_loader_state.NPRI;
    const int n = static_cast<int>(s.sites.size());
    for (int i = 1; i <= n; ++i) {
        for (int L = 1; L <= 3; ++L) {
            ATOMX.ATXYZ(L, i) = static_cast<float>(s.sites[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(L - 1)]);
            ATOMX.ATX4(L, i) = ATOMX.ATXYZ(L, i);
        }
        ATOMX.ATXYZ(7, i) = kLimit / 2;
    }
    HArray<int32_t, 1> IDUM(kMaxAtoms);
    HArray<float, 1> DUM(kMaxAtoms);
    FArray<float, 3, 9> VEC;
    long contacts = 0;
    for (auto _ : state) {
        contacts = 0;
        for (int i = 1; i <= n; ++i) {
            int32_t II = 0;
            contacts += atom_contacts(i, n, kLimit, IDUM.flat(), DUM.flat(), VEC, II);
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

void BM_GemmiNeighbours(benchmark::State& state) {
    const Structure& s = structure();
    if (!s.ok) {
        state.SkipWithError("no structure (shared data or python reference missing)");
        return;
    }
    gemmi::SmallStructure small;
    small.cell.set(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_ops(gemmi::symops_from_hall(s.hall.c_str()));
    if (!sg) {
        state.SkipWithError("gemmi does not know the space group");
        return;
    }
    small.cell.set_cell_images_from_spacegroup(sg);
    for (const auto& x : s.sites) {
        gemmi::SmallStructure::Site site;
        site.fract = gemmi::Fractional(x[0], x[1], x[2]);
        site.element = gemmi::El::C;
        small.sites.push_back(site);
    }
    long contacts = 0;
    for (auto _ : state) {
        gemmi::NeighborSearch ns(small, 5.0);
        ns.populate();
        contacts = 0;
        for (const auto& site : small.sites) {
            const gemmi::Position p = small.cell.orthogonalize(site.fract);
            ns.for_each(p, '\0', kLimit, [&](gemmi::NeighborSearch::Mark&, float d2) {
                if (d2 > 0.04f) ++contacts;
            });
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

BENCHMARK(BM_TormexContacts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GemmiNeighbours)->Unit(benchmark::kMicrosecond);

}  // namespace

// The contacts of the geometry tables on real structures against an independent search: every
// image of every published non-H site under cctbx's expansion of the space group, in double
// precision, within the same limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "checks_support.hpp"
#include "interpretation/geometry_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/shared_records.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

namespace fs = std::filesystem;

struct Contact {
    int j;
    double d;
    bool operator<(const Contact& o) const { return j != o.j ? j < o.j : d < o.d; }
};

TEST(ChecksContactsCrossCheck, ContactListsOfRealStructuresMatchCctbxOperators) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests/interpretation/checks_contacts_reference.py";
    const float limit = 2.0f;  // radii of 1.0 A, bond limit 2.0 A
    std::printf("\n  structure              atoms  contacts  compared  max |dd| A  mismatches\n");
    for (const char* folder : {"ntd51a-p21c", "ntd106c-p-1", "i-43d", "cod2240189-r-3c"}) {
        SCOPED_TRACE(folder);
        const auto out = test::run_python_reference(script, {(data / folder).string(), "2.0"});
        if (!out) return;
        std::istringstream in(*out);
        std::string word;
        std::vector<std::vector<Contact>> want;
        int n = 0;
        while (in >> word) {
            if (word == "CELL") {
                double c[6];
                for (double& v : c) in >> v;
                test::set_cell(c[0], c[1], c[2], c[3], c[4], c[5]);
            } else if (word == "GROUP") {
                int icent = 0, ilatt = 0;
                std::string ops;
                in >> icent >> ilatt >> ops;
                test::set_group(test::split_operators(ops), icent, ilatt);
                ++crystal_loader_state.NPRI;  // the operators of a new structure
            } else if (word == "ATOM") {
                ++n;
                for (int L = 1; L <= 3; ++L) {
                    in >> ATOMX.ATXYZ(L, n);
                    ATOMX.ATX4(L, n) = ATOMX.ATXYZ(L, n);
                }
                ATOMX.ATXYZ(7, n) = limit / 2;
                want.emplace_back();
            } else if (word == "C") {
                int i = 0, j = 0;
                double d = 0;
                in >> i >> j >> d;
                want[static_cast<std::size_t>(i - 1)].push_back({j, d});
            }
        }
        ASSERT_GT(n, 0);
        XDATX.NAT = n;
        HArray<int32_t, 1> IDUM(kMaxAtoms);
        HArray<float, 1> DUM(kMaxAtoms);
        FArray<float, 3, 9> VEC;
        int total = 0, compared = 0, mismatches = 0;
        double worst = 0.0;
        // Contacts at the limit itself may fall either way in single precision.
        auto clear = [&](double d) { return d < limit - 0.002; };
        for (int I = 1; I <= n; ++I) {
            int32_t II = 0;
            const int32_t N = atom_contacts(I, n, limit, IDUM.flat(), DUM.flat(), VEC, II);
            std::vector<Contact> got, ref;
            for (int k = 1; k <= N; ++k) {
                if (clear(DUM(k))) got.push_back({IDUM(k), DUM(k)});
            }
            for (const Contact& c : want[static_cast<std::size_t>(I - 1)]) {
                if (clear(c.d)) ref.push_back(c);
            }
            std::sort(got.begin(), got.end());
            std::sort(ref.begin(), ref.end());
            total += N;
            if (got.size() != ref.size()) {
                ++mismatches;
                ADD_FAILURE() << "atom " << I << ": " << got.size() << " contacts, reference " << ref.size();
                continue;
            }
            for (std::size_t k = 0; k < got.size(); ++k) {
                ++compared;
                const double dd = std::fabs(got[k].d - ref[k].d);
                worst = std::max(worst, dd);
                if (got[k].j != ref[k].j || dd > 0.001) {
                    ++mismatches;
                    ADD_FAILURE() << "atom " << I << " contact " << k << ": " << got[k].j << " " << got[k].d
                                  << " against " << ref[k].j << " " << ref[k].d;
                }
            }
        }
        std::printf("  %-20s %6d %9d %9d %11.6f %11d\n", folder, n, total, compared, worst, mismatches);
        EXPECT_GT(compared, n);
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace tormex

// The contacts of the geometry tables on the real structures against an independent search:
// every image of every published non-H site under cctbx's expansion of the space group, in double
// precision, within the same limit. Each contact is matched with its partner, the rotation of its
// symmetry operation, the vector to the image (which fixes the translation) and the distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "checks_support.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/geometry_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "test_support.hpp"

namespace tormex::checks_contacts_crosscheck_test {
namespace {

namespace fs = std::filesystem;

// The common form to which a contact of the search and one of the reference are both brought
// before they are compared. j counts atoms from 1; matched keeps one reference contact from
// answering for two found ones.
struct Seen {
    int j = 0;
    std::array<int, 9> rot{};  // row by row
    std::array<double, 3> z{};
    double d = 0.0;
    bool matched = false;
};

// The same contact: partner, rotation, and the vector to the image within rounding.
bool same(const Seen& a, const Seen& b) {
    // Rotations are whole numbers and must agree exactly, while each component of the vector may
    // differ by up to 1.0e-4. The distance is left out here, as the caller checks it once a pair
    // is found.
    if (a.j != b.j || a.rot != b.rot) return false;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(a.z[static_cast<std::size_t>(k)] - b.z[static_cast<std::size_t>(k)]) > 1.0e-4) return false;
    }
    return true;
}

class ChecksContactsCrossCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(ChecksContactsCrossCheck, EveryContactMatchesCctbxImages) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const char* folder = GetParam();
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests/interpretation/checks_contacts_reference.py";
    // Each atom gets half of this as its radius, and the script is given the same limit as the
    // text 2.0, so a change has to be made in both places.
    const float limit = 2.0f;  // radii of 1.0 A, bond limit 2.0 A
    const auto out = test::run_python_reference(script, {(data / folder).string(), "2.0"});
    if (!out) return;
    std::istringstream in(*out);
    std::string word;
    std::vector<std::vector<Seen>> want;
    int n = 0;
    // Atoms are numbered from 1 in the order their records arrive, and the C records refer to
    // those numbers. An ATOM record has to come before the C records of that atom, since it makes
    // the entry of want they go into; at() throws otherwise.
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
            const AtomSites sites = ATOMX.ATXYZ;
            for (int L = 1; L <= 3; ++L) in >> sites.coord(L, n);
            // The position goes into both ATXYZ and ATX4, under the same index.
            PeakList(ATOMX.ATX4).set_position(n, sites.position(n));
            cycle_atom_values.radius(n) = limit / 2;
            want.emplace_back();
        } else if (word == "C") {
            int i = 0;
            Seen s;
            in >> i >> s.j >> s.d;
            for (int& r : s.rot) in >> r;
            for (double& z : s.z) in >> z;
            want.at(static_cast<std::size_t>(i - 1)).push_back(s);
        }
    }
    ASSERT_GT(n, 0);
    ASSERT_FALSE(in.bad());
    ContactSearch search(n, limit);
    std::vector<Contact> found;
    int total = 0, compared = 0, mismatches = 0, at_limit = 0;
    double worst = 0.0;
    // A contact within rounding of the limit may fall either way between single and double
    // precision; it is counted apart, never silently.
    auto at_the_limit = [&](double d) { return std::fabs(d - limit) < 0.002; };
    for (int I = 1; I <= n; ++I) {
        int32_t II = 0;
        search.find(I, found, II);
        std::vector<Seen> got;
        for (const Contact& c : found) {
            Seen s;
            s.j = c.J;
            // An operation and its inverted twin share one stored matrix, so any IC other than 1
            // negates all nine elements: the identity then becomes -1 0 0, 0 -1 0, 0 0 -1, to be
            // compared with the full rotation the reference gives.
            const int sign = c.IC == 1 ? 1 : -1;
            for (int r = 1; r <= 3; ++r)
                for (int k = 1; k <= 3; ++k) s.rot[static_cast<std::size_t>(3 * (r - 1) + (k - 1))] = sign * CRYSA.IRSYMM(r, k, c.IS);
            for (int k = 1; k <= 3; ++k) s.z[static_cast<std::size_t>(k - 1)] = c.Z(k);
            s.d = std::sqrt(c.DIST2);
            got.push_back(s);
        }
        total += static_cast<int>(got.size());
        std::vector<Seen>& ref = want[static_cast<std::size_t>(I - 1)];
        // Each found contact takes the first free reference contact that is the same. One left
        // without a partner is judged by its distance: 1.999 lies within 0.002 of the limit 2.0
        // and goes to at_limit, while 1.990 is a mismatch.
        for (Seen& g : got) {
            auto r = std::find_if(ref.begin(), ref.end(), [&](const Seen& w) { return !w.matched && same(g, w); });
            if (r == ref.end()) {
                if (at_the_limit(g.d)) {
                    ++at_limit;
                    continue;
                }
                ++mismatches;
                ADD_FAILURE() << "atom " << I << ": contact with " << g.j << " at " << g.d << " A not in the reference";
                continue;
            }
            r->matched = g.matched = true;
            ++compared;
            const double dd = std::fabs(g.d - r->d);
            worst = std::max(worst, dd);
            // A pair can agree in partner, rotation and vector and still fail here; it then adds
            // to both compared and mismatches.
            if (dd > 0.001) {
                ++mismatches;
                ADD_FAILURE() << "atom " << I << ": contact with " << g.j << " at " << g.d << " A, reference " << r->d;
            }
        }
        // The other direction: a reference contact still unmatched is one the search did not give,
        // with the same allowance near the limit.
        for (const Seen& w : ref) {
            if (w.matched) continue;
            if (at_the_limit(w.d)) {
                ++at_limit;
                continue;
            }
            ++mismatches;
            ADD_FAILURE() << "atom " << I << ": reference contact with " << w.j << " at " << w.d << " A not found";
        }
    }
    std::printf("  %-20s atoms %4d  contacts %5d  matched %5d  at the limit %d  max |dd| %.6f A\n", folder, n, total,
                compared, at_limit, worst);
    // Without a lower bound, two empty lists would agree and pass. The division is whole, so 5
    // atoms need at least 3 matched contacts.
    EXPECT_GT(compared, n / 2);
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, ChecksContactsCrossCheck,
                         ::testing::Values("gaal-p21c", "ntd51a-p21c", "ntd106c-p-1", "i-43d", "cod2240189-r-3c", "p31c",
                                           "ccdc1979688-p21212"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so ntd106c-p-1 becomes ntd106c_p_1. The cast is needed
                             // because isalnum is undefined for negative char values other than
                             // EOF.
                             std::string name = info.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace tormex::checks_contacts_crosscheck_test

/*
 * Expands the operators in SPACE into one list, counts at each grid point how many of them leave
 * it in place, and tests Z against the multiplicities these counts give. check_z_against_sites
 * runs that chain, so SPACE must already hold the group when it is called; the other steps work on
 * their arguments alone. whole_formula_z uses the same sum test to find a different Z.
 */
#include "crystal_data/site_multiplicities.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "crystal_data/space_group_record.hpp"

namespace tormex {

namespace {

// An inversion with a translation of one twelfth fixes the point at half of it, 1/24, so a grid of
// twelfths would miss such points.
constexpr int32_t kGrid = 24;  // steps of the grid per cell edge

// The remainder of a negative number is negative in C++, hence the second step: -1 becomes 23.
int32_t wrapped(int32_t v) { return ((v % kGrid) + kGrid) % kGrid; }

std::string joined(const std::vector<int32_t>& values) {
    std::string out;
    for (int32_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

}  // namespace

std::vector<GroupOperator24> full_group_of_space() {
    std::vector<GroupOperator24> group;
    for (int32_t n = 1; n <= SPACE.NSYM; ++n) {
        for (int32_t c = 1; c <= SPACE.NCV; ++c) {
            for (int32_t s = 1; s >= (SPACE.NCENT == 1 ? -1 : 1); s -= 2) {
                GroupOperator24 op;
                for (int i = 1; i <= 3; ++i) {
                    for (int j = 1; j <= 3; ++j) op.R[3 * (i - 1) + (j - 1)] = s * SPACE.JRT(i, j, n);
                    // Rounded, not truncated: a centring stored as 0.3333 gives 7.9992 and must
                    // become 8.
                    const auto centring = static_cast<int32_t>(std::lround(SPACE.CEN(i, c) * kGrid));
                    // The inversion negates the operator's own translation as well as its
                    // rotation, but not the centring added after it. Doubling turns twelfths into
                    // 24ths.
                    op.t[i - 1] = wrapped(s * 2 * SPACE.JRT(i, 4, n) + centring);
                }
                group.push_back(op);
            }
        }
    }
    return group;
}

std::vector<int32_t> site_multiplicities(const std::vector<GroupOperator24>& group) {
    const auto M = static_cast<int32_t>(group.size());
    std::vector<int32_t> found;
    if (M == 0) return found;
    std::array<int32_t, 3> x{};
    for (x[0] = 0; x[0] < kGrid; ++x[0]) {
        for (x[1] = 0; x[1] < kGrid; ++x[1]) {
            for (x[2] = 0; x[2] < kGrid; ++x[2]) {
                int32_t fixed = 0;  // the order of the site-symmetry group of x
                for (const GroupOperator24& op : group) {
                    bool same = true;
                    for (int i = 0; i < 3 && same; ++i) {
                        const int32_t y = op.R[3 * i] * x[0] + op.R[3 * i + 1] * x[1] + op.R[3 * i + 2] * x[2] + op.t[i];
                        same = wrapped(y - x[i]) == 0;
                    }
                    fixed += same ? 1 : 0;
                }
                // Exact for a closed group. The identity must be in the list, as it keeps the
                // count at 1 or more and the division defined.
                const int32_t m = M / fixed;
                if (std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
            }
        }
    }
    std::sort(found.rbegin(), found.rend());
    return found;
}

// Builds up the reachable totals from 0: n is reachable when n - m is, for some multiplicity m.
// With {4, 2}, 6 is reached through 2 and 4, but 3 is not, since 1 is not. Z = 0 counts as filled.
bool z_fills_sites(int32_t Z, const std::vector<int32_t>& multiplicities) {
    if (Z < 0) return false;
    std::vector<bool> reached(static_cast<std::size_t>(Z) + 1, false);
    reached[0] = true;
    for (int32_t n = 1; n <= Z; ++n) {
        for (int32_t m : multiplicities) {
            if (m >= 1 && m <= n && reached[static_cast<std::size_t>(n - m)]) {
                reached[static_cast<std::size_t>(n)] = true;
                break;
            }
        }
    }
    return reached[static_cast<std::size_t>(Z)];
}

std::vector<std::string> z_site_warning(int32_t Z, const std::vector<int32_t>& multiplicities) {
    if (multiplicities.empty() || z_fills_sites(Z, multiplicities)) return {};
    // The list is not empty here, so skipping its first entry, the general multiplicity, is valid.
    const std::vector<int32_t> special(multiplicities.begin() + 1, multiplicities.end());
    return {" Warning: Z = " + std::to_string(Z) + " is not a multiple of the general multiplicity " +
                std::to_string(multiplicities.front()),
            special.empty() ? std::string(" and the space group has no special positions to take the rest")
                            : " and no special positions (multiplicity " + joined(special) + ") take the rest"};
}

int32_t whole_formula_z(int32_t Z, const std::vector<float>& cell_counts, const std::vector<int32_t>& multiplicities) {
    constexpr float kWhole = 0.01f;
    constexpr int32_t kLargestZ = 9999;
    int32_t divisor = 0;  // the greatest common divisor of the counts
    for (const float count : cell_counts) {
        const float nearest = std::round(count);
        // The upper bound also keeps the conversion to int32_t in range.
        if (!std::isfinite(count) || std::fabs(count - nearest) > kWhole || nearest < 0.0f || nearest > 1.0e6f) return 0;
        // A count of 0 leaves the divisor as it is; if all are 0 the loop below does not run and
        // the result is 0.
        divisor = std::gcd(divisor, static_cast<int32_t>(nearest));
    }
    int32_t best = 0;
    for (int32_t d = 1; d <= std::min(divisor, kLargestZ); ++d) {
        if (divisor % d != 0 || d == Z || !z_fills_sites(d, multiplicities)) continue;
        // Since d rises, <= lets the larger of two equally near values win: Z = 3, counts 4 and 8
        // and multiplicity 2 give first 2, then 4.
        if (best == 0 || std::abs(d - Z) <= std::abs(best - Z)) best = d;
    }
    return best;
}

ZSiteCheck check_z_against_sites(int32_t Z) {
    ZSiteCheck c;
    c.multiplicities = site_multiplicities(full_group_of_space());
    c.warning = z_site_warning(Z, c.multiplicities);
    return c;
}

}  // namespace tormex

// Search models cut from a published structure for the tests of the fragment road, through
// tests/orientation/fragment_models.py: the script writes the search model into the working
// folder and reports the published atoms it stands for, its true orientation and place, the
// crystal's Cartesian frame, every published non-H site and the space group's operators. Here the
// report is read, and the rotations that leave a search's answer equally right are formed: the
// Patterson's Laue rotations in the Cartesian frame and the copies of the fragment in the
// structure (its own symmetry and other molecules).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rotation_truth.hpp"
#include "test_support.hpp"

namespace tormex::test::fragment_models {

using rotation_truth::Mat3;
using rotation_truth::Vec3;

struct PublishedSite {
    std::string label, element;
    Vec3 fractional{};
    Vec3 cartesian{};  // Angstrom, the frame of FRAC2C
};

struct Operator {
    Mat3 rotation{};  // fractional, acting on column vectors
    Vec3 translation{};
};

struct FragmentModel {
    std::string name;       // the name in the search model's header
    int atoms = 0;          // atoms of the search model
    std::vector<PublishedSite> sites;      // the published atoms the model stands for
    std::vector<PublishedSite> published;  // every published non-H site (Cartesian of the site as given)
    std::vector<Operator> operators;       // of the space group
    Vec3 centroid{};                       // of `sites`, fractional
    Vec3 cartesian_centroid{};
    Mat3 frac2c{}, cart2f{}, Q{}, R_true{};
    double fit_rms = 0;  // of R_true m + c against `sites`
};

namespace detail {

inline Mat3 read_matrix(std::istringstream& in) {
    Mat3 m{};
    for (auto& row : m)
        for (double& e : row) in >> e;
    return m;
}

inline Vec3 read_vector(std::istringstream& in) {
    Vec3 v{};
    for (double& e : v) in >> e;
    return v;
}

// The inverse of the upper triangular FRAC2C.
inline Mat3 inverse_upper(const Mat3& m) {
    Mat3 r{};
    r[0][0] = 1 / m[0][0];
    r[1][1] = 1 / m[1][1];
    r[2][2] = 1 / m[2][2];
    r[0][1] = -m[0][1] * r[1][1] / m[0][0];
    r[1][2] = -m[1][2] * r[2][2] / m[1][1];
    r[0][2] = -(m[0][1] * r[1][2] + m[0][2] * r[2][2]) / m[0][0];
    return r;
}

inline std::optional<FragmentModel> run_script(const std::vector<std::string>& args) {
    const auto report = run_python_reference(test_script("orientation/fragment_models.py"), args);
    if (!report) return std::nullopt;
    FragmentModel f;
    read_tagged_lines(*report, [&](const std::string& tag, std::istringstream& rest, const std::string&) {
        if (tag == "MODEL") {
            rest >> f.name >> f.atoms;
        } else if (tag == "SITE") {
            PublishedSite s;
            rest >> s.label >> s.element;
            s.fractional = read_vector(rest);
            s.cartesian = read_vector(rest);
            f.sites.push_back(s);
        } else if (tag == "PUBLISHED") {
            PublishedSite s;
            rest >> s.label >> s.element;
            s.fractional = read_vector(rest);
            f.published.push_back(s);
        } else if (tag == "OPERATOR") {
            Operator op;
            op.rotation = read_matrix(rest);
            op.translation = read_vector(rest);
            f.operators.push_back(op);
        } else if (tag == "CENTROID") {
            f.centroid = read_vector(rest);
        } else if (tag == "CARTESIAN_CENTROID") {
            f.cartesian_centroid = read_vector(rest);
        } else if (tag == "FRAC2C") {
            f.frac2c = read_matrix(rest);
        } else if (tag == "Q") {
            f.Q = read_matrix(rest);
        } else if (tag == "R_TRUE") {
            f.R_true = read_matrix(rest);
        } else if (tag == "FIT_RMS") {
            rest >> f.fit_rms;
        }
    });
    f.cart2f = inverse_upper(f.frac2c);
    for (PublishedSite& s : f.published) s.cartesian = rotation_truth::mul(f.frac2c, s.fractional);
    return f;
}

inline std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ",") + n;
    return s;
}

}  // namespace detail

// The core (a ring or fused ring system, by name) with its first shell, turned away by the seeded
// rotation Q and written as `atmod` (header name `name`); its true orientation is Q^T.
inline std::optional<FragmentModel> published_fragment(const std::filesystem::path& structure,
                                                       const std::vector<std::string>& core, uint32_t seed,
                                                       const std::string& name = "FRAG01",
                                                       const std::string& atmod = "atmod") {
    return detail::run_script({structure.string(), atmod, detail::joined(core), std::to_string(seed), name});
}

// The model `name` of the system's model library copied as `atmod`, its true orientation the one
// that lays it onto the published ring `core`.
inline std::optional<FragmentModel> library_fragment(const std::filesystem::path& structure,
                                                     const std::vector<std::string>& core, const std::string& name,
                                                     const std::string& atmod = "atmod") {
    const std::string library = std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase";
    return detail::run_script({structure.string(), atmod, detail::joined(core), "library", library, name});
}

// The rotations of the Patterson's Laue group in the Cartesian frame: each operator's rotation, or
// its negative when it is improper.
inline std::vector<Mat3> laue_rotations(const FragmentModel& f) {
    std::vector<Mat3> laue;
    for (const Operator& op : f.operators) {
        Mat3 W = op.rotation;
        if (rotation_truth::determinant(W) < 0)
            for (auto& row : W)
                for (double& e : row) e = -e;
        laue.push_back(rotation_truth::mul(f.frac2c, rotation_truth::mul(W, f.cart2f)));
    }
    return laue;
}

// Every proper rotation K that lays the fragment (about its centroid), or its inverse through the
// centroid, onto a group of sites of the same elements: each atom within 0.3 A of a site of its
// own, 0.2 A root mean square at most. The inverse counts because the intramolecular vectors of a
// fragment and of its inverse are the same set. A candidate comes from three well-spread atoms
// laid onto sites at their distances (the first atom on one of the `anchors`, one representative
// per site: the orientation does not depend on the position); it is fitted again over every atom
// that then lies within 1 A of a site of its element before it is judged, since the fit on three
// atoms leaves an atom off a nearly flat fragment's plane up to twice its height from its site
// when the fragment is inverted.
inline std::vector<Mat3> copies_of(const std::vector<rotation_truth::Site>& fragment,
                                   const std::vector<rotation_truth::Site>& sites,
                                   const std::vector<rotation_truth::Site>& anchors) {
    using namespace rotation_truth;
    constexpr double kNear = 1.0, kTolerance = 0.3, kRms = 0.2, kAnchorDistance = 0.3;
    const std::size_t n = fragment.size();
    Vec3 c{};
    for (const Site& s : fragment)
        for (int k = 0; k < 3; ++k) c[k] += s.x[k] / static_cast<double>(n);
    // For each fragment atom placed at placed[i], the nearest site of its element not taken by an
    // atom before it; empty when an atom has no free site within `within`.
    const auto assign = [&](const std::vector<Vec3>& placed, double within) {
        std::vector<const Site*> taken;
        for (std::size_t i = 0; i < n; ++i) {
            const Site* nearest = nullptr;
            double best = within;
            for (const Site& s : sites) {
                if (s.element != fragment[i].element) continue;
                const double d = norm(sub(s.x, placed[i]));
                if (d <= best && std::find(taken.begin(), taken.end(), &s) == taken.end()) best = d, nearest = &s;
            }
            if (nearest == nullptr) return std::vector<const Site*>{};
            taken.push_back(nearest);
        }
        return taken;
    };
    // The fragment points y laid by the best fit onto the sites `to`: the rotation and the points.
    const auto fit = [&](const std::vector<Vec3>& y, const std::vector<const Site*>& to, Mat3& K) {
        std::vector<Vec3> q;
        for (const Site* s : to) q.push_back(s->x);
        K = best_rotation(y, q);
        Vec3 cy{}, cq{};
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) cy[k] += y[i][k] / static_cast<double>(n), cq[k] += q[i][k] / static_cast<double>(n);
        std::vector<Vec3> placed;
        for (const Vec3& v : y) {
            const Vec3 r = mul(K, sub(v, cy));
            placed.push_back({r[0] + cq[0], r[1] + cq[1], r[2] + cq[2]});
        }
        return placed;
    };
    std::vector<Mat3> found;
    for (double sign : {1.0, -1.0}) {
        std::vector<Vec3> y;
        for (const Site& s : fragment) {
            Vec3 v = sub(s.x, c);
            for (double& e : v) e *= sign;
            y.push_back(v);
        }
        // the first atom, the one farthest from it, the one farthest from the line through both
        std::size_t i1 = 1, i2 = 0;
        for (std::size_t i = 1; i < n; ++i)
            if (norm(sub(y[i], y[0])) > norm(sub(y[i1], y[0]))) i1 = i;
        const Vec3 axis = sub(y[i1], y[0]);
        double far = -1;
        for (std::size_t i = 1; i < n; ++i) {
            const Vec3 d = sub(y[i], y[0]);
            const double t = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / (norm(axis) * norm(axis));
            const double off = norm({d[0] - t * axis[0], d[1] - t * axis[1], d[2] - t * axis[2]});
            if (off > far) far = off, i2 = i;
        }
        const double d01 = norm(sub(y[i1], y[0])), d02 = norm(sub(y[i2], y[0])), d12 = norm(sub(y[i2], y[i1]));
        const std::vector<Vec3> three = {y[0], y[i1], y[i2]};
        for (const Site& p0 : anchors) {
            if (p0.element != fragment[0].element) continue;
            for (const Site& p1 : sites) {
                if (p1.element != fragment[i1].element || std::fabs(norm(sub(p1.x, p0.x)) - d01) > kAnchorDistance) continue;
                for (const Site& p2 : sites) {
                    if (p2.element != fragment[i2].element || std::fabs(norm(sub(p2.x, p0.x)) - d02) > kAnchorDistance ||
                        std::fabs(norm(sub(p2.x, p1.x)) - d12) > kAnchorDistance)
                        continue;
                    // the three atoms onto their sites, then every atom onto its nearest site
                    const Mat3 K3 = best_rotation(three, {p0.x, p1.x, p2.x});
                    Vec3 c3{}, t3{};
                    for (int k = 0; k < 3; ++k) {
                        c3[k] = (three[0][k] + three[1][k] + three[2][k]) / 3;
                        t3[k] = (p0.x[k] + p1.x[k] + p2.x[k]) / 3;
                    }
                    std::vector<Vec3> placed;
                    for (const Vec3& v : y) {
                        const Vec3 r = mul(K3, sub(v, c3));
                        placed.push_back({r[0] + t3[0], r[1] + t3[1], r[2] + t3[2]});
                    }
                    const std::vector<const Site*> near = assign(placed, kNear);
                    if (near.empty()) continue;
                    Mat3 K{};
                    placed = fit(y, near, K);
                    const std::vector<const Site*> on = assign(placed, kTolerance);
                    if (on.empty()) continue;
                    placed = fit(y, on, K);
                    double ss = 0;
                    for (std::size_t i = 0; i < n; ++i) ss += std::pow(norm(sub(placed[i], on[i]->x)), 2);
                    if (std::sqrt(ss / static_cast<double>(n)) > kRms) continue;
                    bool known = false;
                    for (const Mat3& f : found) known = known || rotation_angle(f, K) < 1.0;
                    if (!known) found.push_back(K);
                }
            }
        }
    }
    return found;
}

// The true orientations of the model: R_true after every rotation K that lays the published atoms
// the model stands for onto a group of published sites (`copies_of`: the group itself under its
// own symmetry, its inverse, other molecules), among the symmetry images of the published sites
// and their lattice neighbours (a fragment may take an atom from an image across a symmetry
// element). With `others` false, only the group's own sites count: its own symmetry and inverse.
inline std::vector<Mat3> true_orientations(const FragmentModel& f, bool others = true) {
    using rotation_truth::Site;
    std::vector<Site> fragment, asym, sites;
    for (const PublishedSite& s : f.sites) fragment.push_back({s.element, s.cartesian});
    if (others) {
        for (const PublishedSite& s : f.published) {
            asym.push_back({s.element, s.cartesian});
            for (const Operator& op : f.operators) {
                const Vec3 r = rotation_truth::mul(op.rotation, s.fractional);
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b)
                        for (int c = -1; c <= 1; ++c) {
                            // the image brought near the unit cell first, then its neighbours
                            Vec3 x{};
                            const int shift[3] = {a, b, c};
                            for (int k = 0; k < 3; ++k) {
                                const double y = r[k] + op.translation[k];
                                x[k] = y - std::floor(y) + shift[k];
                            }
                            sites.push_back({s.element, rotation_truth::mul(f.frac2c, x)});
                        }
            }
        }
    } else {
        asym = sites = fragment;
    }
    std::vector<Mat3> truths;
    for (const Mat3& K : copies_of(fragment, sites, asym)) truths.push_back(rotation_truth::mul(K, f.R_true));
    return truths;
}

}  // namespace tormex::test::fragment_models

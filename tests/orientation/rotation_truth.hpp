// The true orientations of a search fragment cut from a published structure, and the error of a
// found orientation against them: rotation matrices in double precision, a seeded uniform random
// rotation, the best proper rotation between two point sets, the copies of a fragment in a
// structure (itself under its own symmetry, other molecules), and the angle between a rotation
// and the nearest true orientation under the rotations of the Patterson's Laue group.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tormex::test::rotation_truth {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<std::array<double, 3>, 3>;  // m[row][column], acting on column vectors

inline Mat3 identity3() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

inline Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

inline Vec3 mul(const Mat3& a, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) r[i] += a[i][k] * v[k];
    return r;
}

inline Mat3 transpose(const Mat3& a) {
    Mat3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
    return t;
}

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

inline double determinant(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Euler angles (degrees) of a rotation in the convention of the scan: the first column of
// R = Rx(-A) Ry(-B) Rx(-C) is (cos B, sin A sin B, cos A sin B), its first row (cos B,
// sin B sin C, -sin B cos C); on B = 0 or 180 only A + C or A - C counts, and A is taken as 0.
inline std::array<float, 3> euler_angles(const Mat3& R) {
    const double d = 180.0 / M_PI;
    const double B = std::acos(std::fmax(-1.0, std::fmin(1.0, R[0][0])));
    double A = 0, C = 0;
    if (std::sin(B) > 1e-6) {
        A = std::atan2(R[1][0], R[2][0]);
        C = std::atan2(R[0][1], -R[0][2]);
    } else {
        C = std::atan2(R[1][2], R[1][1]);
    }
    return {static_cast<float>(A * d), static_cast<float>(B * d), static_cast<float>(C * d)};
}

// The angle (degrees) of the rotation that takes a to b.
inline double rotation_angle(const Mat3& a, const Mat3& b) {
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += a[k][i] * b[k][i];
    const double c = std::fmax(-1.0, std::fmin(1.0, 0.5 * (trace - 1.0)));
    return std::acos(c) * 180.0 / M_PI;
}

inline Mat3 from_quaternion(double w, double x, double y, double z) {
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Uniform random rotations from a seeded generator, the same on every platform (the generator's
// words are turned into numbers here, not by the library's distributions).
class RandomRotations {
public:
    explicit RandomRotations(uint32_t seed) : gen_(seed) {}
    Mat3 next() {
        const double u1 = unit(), u2 = unit(), u3 = unit();
        const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
        return from_quaternion(b * std::cos(2 * M_PI * u3), a * std::sin(2 * M_PI * u2), a * std::cos(2 * M_PI * u2),
                               b * std::sin(2 * M_PI * u3));
    }

private:
    double unit() { return static_cast<double>(gen_()) / 4294967296.0; }
    std::mt19937 gen_;
};

// The proper rotation K that takes the points p (about their centroid) closest to the points q
// (about theirs), by the quaternion of the largest eigenvalue of the 4 x 4 key matrix (Jacobi).
inline Mat3 best_rotation(const std::vector<Vec3>& p, const std::vector<Vec3>& q) {
    Vec3 cp{}, cq{};
    for (std::size_t i = 0; i < p.size(); ++i)
        for (int k = 0; k < 3; ++k) cp[k] += p[i][k] / p.size(), cq[k] += q[i][k] / q.size();
    double S[3][3] = {};
    for (std::size_t i = 0; i < p.size(); ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += (p[i][a] - cp[a]) * (q[i][b] - cq[b]);
    double N[4][4] = {
        {S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0]},
        {S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2]},
        {S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1]},
        {S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]}};
    double V[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) off += N[i][j] * N[i][j];
        if (off < 1e-24) break;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                if (std::fabs(N[i][j]) < 1e-300) continue;
                const double theta = 0.5 * std::atan2(2 * N[i][j], N[j][j] - N[i][i]);
                const double c = std::cos(theta), s = std::sin(theta);
                for (int k = 0; k < 4; ++k) {
                    const double a = N[k][i], b = N[k][j];
                    N[k][i] = c * a - s * b;
                    N[k][j] = s * a + c * b;
                }
                for (int k = 0; k < 4; ++k) {
                    const double a = N[i][k], b = N[j][k];
                    N[i][k] = c * a - s * b;
                    N[j][k] = s * a + c * b;
                }
                for (int k = 0; k < 4; ++k) {
                    const double a = V[k][i], b = V[k][j];
                    V[k][i] = c * a - s * b;
                    V[k][j] = s * a + c * b;
                }
            }
    }
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (N[i][i] > N[best][best]) best = i;
    return from_quaternion(V[0][best], V[1][best], V[2][best], V[3][best]);
}

struct Site {
    std::string element;
    Vec3 x;  // Cartesian, Angstrom
};

// Every proper rotation K that lays the fragment (about its centroid), or its inverse through the
// centroid, onto a group of sites of the same elements in the structure within `tolerance` A per
// atom (the best fit over all atoms at most 0.2 A root mean square). The inverse counts because
// the intramolecular vectors of a fragment and of its inverse are the same set. The structure's
// sites should include lattice translations of the asymmetric unit, so that a molecule that the
// unit leaves in pieces is whole somewhere; `anchors` are the sites the first fragment atom may
// sit on (one representative per site suffices: the orientation does not depend on the position).
inline std::vector<Mat3> fragment_copies(const std::vector<Site>& fragment, const std::vector<Site>& sites,
                                         const std::vector<Site>& anchors, double tolerance) {
    std::vector<Vec3> centred;
    Vec3 c{};
    for (const Site& s : fragment)
        for (int k = 0; k < 3; ++k) c[k] += s.x[k] / fragment.size();
    for (const Site& s : fragment) centred.push_back(sub(s.x, c));
    std::vector<Mat3> found;
    for (double sign : {1.0, -1.0}) {
        std::vector<Vec3> y = centred;
        for (Vec3& v : y)
            for (double& e : v) e *= sign;
        // three well-spread anchor atoms: the first, the one farthest from it, the one farthest
        // from the line through both
        const std::size_t i0 = 0;
        std::size_t i1 = 1, i2 = 0;
        for (std::size_t i = 1; i < y.size(); ++i)
            if (norm(sub(y[i], y[i0])) > norm(sub(y[i1], y[i0]))) i1 = i;
        double far = -1;
        const Vec3 axis = sub(y[i1], y[i0]);
        for (std::size_t i = 1; i < y.size(); ++i) {
            const Vec3 d = sub(y[i], y[i0]);
            const double t = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / (norm(axis) * norm(axis));
            const double off = norm({d[0] - t * axis[0], d[1] - t * axis[1], d[2] - t * axis[2]});
            if (off > far) far = off, i2 = i;
        }
        const double d01 = norm(sub(y[i1], y[i0])), d02 = norm(sub(y[i2], y[i0])), d12 = norm(sub(y[i2], y[i1]));
        const auto same = [&](const Site& s, std::size_t i) { return s.element == fragment[i].element; };
        for (const Site& p0 : anchors) {
            if (!same(p0, i0)) continue;
            for (const Site& p1 : sites) {
                if (!same(p1, i1) || std::fabs(norm(sub(p1.x, p0.x)) - d01) > 0.3) continue;
                for (const Site& p2 : sites) {
                    if (!same(p2, i2) || std::fabs(norm(sub(p2.x, p0.x)) - d02) > 0.3 ||
                        std::fabs(norm(sub(p2.x, p1.x)) - d12) > 0.3)
                        continue;
                    const std::vector<Vec3> from = {y[i0], y[i1], y[i2]}, to = {p0.x, p1.x, p2.x};
                    const Mat3 K = best_rotation(from, to);
                    Vec3 cf{}, ct{};
                    for (int a = 0; a < 3; ++a)
                        for (int k = 0; k < 3; ++k) cf[k] += from[a][k] / 3, ct[k] += to[a][k] / 3;
                    // every atom on a site of its element, no site taken twice
                    std::vector<Vec3> mine, theirs;
                    std::vector<const Site*> taken;
                    bool all = true;
                    for (std::size_t i = 0; i < y.size() && all; ++i) {
                        const Vec3 r = mul(K, sub(y[i], cf));
                        const Vec3 at = {r[0] + ct[0], r[1] + ct[1], r[2] + ct[2]};
                        const Site* nearest = nullptr;
                        double best = tolerance;
                        for (const Site& s : sites) {
                            if (!same(s, i)) continue;
                            const double d = norm(sub(s.x, at));
                            if (d <= best) best = d, nearest = &s;
                        }
                        for (const Site* t : taken) all = all && t != nearest;
                        all = all && nearest != nullptr;
                        if (all) {
                            taken.push_back(nearest);
                            mine.push_back(y[i]);
                            theirs.push_back(nearest->x);
                        }
                    }
                    if (!all) continue;
                    const Mat3 fit = best_rotation(mine, theirs);
                    Vec3 cm{}, cth{};
                    for (std::size_t i = 0; i < mine.size(); ++i)
                        for (int k = 0; k < 3; ++k) cm[k] += mine[i][k] / mine.size(), cth[k] += theirs[i][k] / mine.size();
                    double ss = 0;
                    for (std::size_t i = 0; i < mine.size(); ++i) {
                        const Vec3 r = mul(fit, sub(mine[i], cm));
                        const Vec3 d = sub({r[0] + cth[0], r[1] + cth[1], r[2] + cth[2]}, theirs[i]);
                        ss += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    }
                    if (std::sqrt(ss / mine.size()) > 0.2) continue;
                    bool known = false;
                    for (const Mat3& f : found) known = known || rotation_angle(f, fit) < 1.0;
                    if (!known) found.push_back(fit);
                }
            }
        }
    }
    return found;
}

// The angle (degrees) from R to the nearest of the orientations g t, over the crystal rotations g
// and the true orientations t.
inline double orientation_error(const Mat3& R, const std::vector<Mat3>& crystal_rotations,
                                const std::vector<Mat3>& truths) {
    double best = 180.0;
    for (const Mat3& g : crystal_rotations)
        for (const Mat3& t : truths) best = std::fmin(best, rotation_angle(R, mul(g, t)));
    return best;
}

}  // namespace tormex::test::rotation_truth

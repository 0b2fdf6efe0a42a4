// Double-precision geometry for the checks of the editor's additions: distances, angles,
// torsions and planes computed apart from the single-precision routines under test, from the
// coordinates the test reads back.
#pragma once

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tormex::test::geometry {

using V3 = std::array<double, 3>;

inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 unit(const V3& a) { return scale(a, 1.0 / norm(a)); }
inline double dist(const V3& a, const V3& b) { return norm(sub(a, b)); }
constexpr double kDeg = 180.0 / 3.14159265358979323846;
// The angle a-b-c at b, degrees.
inline double angle(const V3& a, const V3& b, const V3& c) {
    const double cosine = dot(unit(sub(a, b)), unit(sub(c, b)));
    return kDeg * std::acos(std::max(-1.0, std::min(1.0, cosine)));
}
// The torsion a-b-c-d, degrees in (-180, 180].
inline double torsion(const V3& a, const V3& b, const V3& c, const V3& d) {
    const V3 b1 = sub(b, a), b2 = sub(c, b), b3 = sub(d, c);
    const V3 n1 = cross(b1, b2), n2 = cross(b2, b3);
    const double x = dot(n1, n2);
    const double y = dot(cross(n1, n2), unit(b2));
    return kDeg * std::atan2(y, x);
}
// The distance of p from the plane through a, b, c.
inline double off_plane(const V3& p, const V3& a, const V3& b, const V3& c) {
    return std::fabs(dot(sub(p, a), unit(cross(sub(b, a), sub(c, a)))));
}
// Turns v about the unit axis u by `degrees`, right-handed (Rodrigues).
inline V3 turn(const V3& v, const V3& u, double degrees) {
    const double t = degrees / kDeg;
    return add(add(scale(v, std::cos(t)), scale(cross(u, v), std::sin(t))), scale(u, dot(u, v) * (1.0 - std::cos(t))));
}

// A model: names in order and their positions.
struct Model {
    std::vector<std::string> names;
    std::map<std::string, V3> at;
    const V3& operator[](const std::string& name) const { return at.at(name); }
    bool has(const std::string& name) const { return at.count(name) != 0; }
};

// The ATOM records of one set of an atom file ("ATOM name x y z"), from the header whose first
// record starts with `header` (the first set when empty) to its END.
inline Model read_model(const std::string& path, const std::string& header = "") {
    Model m;
    std::ifstream in(path);
    std::string line;
    bool inside = header.empty();
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind(header, 0) == 0;
            continue;
        }
        if (line.rfind("END", 0) == 0) {
            if (!m.names.empty()) break;
            continue;
        }
        if (line.rfind("ATOM ", 0) != 0) continue;
        std::istringstream s(line.substr(5));
        std::string name;
        V3 p{};
        s >> name >> p[0] >> p[1] >> p[2];
        m.names.push_back(name);
        m.at[name] = p;
    }
    return m;
}

}  // namespace tormex::test::geometry

// A family of biphenyl conformers made by the job ORFLEX, used as the search models of the
// orientation search on the calculated data of a synthetic crystal whose biphenyl is twisted
// between two steps of the family. The jobs run through the tormex command, each in its own
// process: the calculated reflections (ZEBO FCALG from the true structure), the family (ORFLEX
// from the library biphenyl, 0 to 90 degrees in steps of 30), and the vector-search road from the
// family renamed atmod, which goes from the orientation search into the translation search and
// stops at the verification that this version lacks.
//
// The conformer nearest the true torsion must come first by what the road leaves: the sets of the
// orientation search in atori (each model's best set matched against the true molecule's vector
// set, in the test) and the placements of the translation search in attra (each model's lowest
// R2). The significance ISIG of the orientation search is printed beside them but not compared
// between models: it measures a peak against the spread of that model's own rotation function, and
// the more symmetric 90-degree conformer has the highest ISIG although it fits worst.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orflex_support.hpp"

namespace fs = std::filesystem;

namespace tormex::orflex_orientation_test {
namespace {

using namespace test::flex;

constexpr double kTrueTorsion = 52.0;  // between the steps 30 and 60 of the family, nearer 60
constexpr double kCell[3] = {8.2, 10.4, 13.6};  // P 21 21 21, Z 4

// The four images of a fractional point in P 21 21 21.
std::array<Point, 4> images(const Point& x) {
    return {Point{x[0], x[1], x[2]}, Point{0.5 - x[0], -x[1], 0.5 + x[2]}, Point{-x[0], 0.5 + x[1], 0.5 - x[2]},
            Point{0.5 + x[0], 0.5 - x[1], -x[2]}};
}

Point to_fractional(const Point& c) { return {c[0] / kCell[0], c[1] / kCell[1], c[2] / kCell[2]}; }
Point to_cartesian(const Point& f) { return {f[0] * kCell[0], f[1] * kCell[1], f[2] * kCell[2]}; }

// The rotation about x, then y, then z by the given angles (degrees).
Point rotated(const Point& p, const std::array<double, 3>& deg) {
    Point v = p;
    for (int axis = 0; axis < 3; ++axis) {
        const double t = deg[static_cast<std::size_t>(axis)] * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        const double a = v[static_cast<std::size_t>(i)], b = v[static_cast<std::size_t>(j)];
        v[static_cast<std::size_t>(i)] = c * a - s * b;
        v[static_cast<std::size_t>(j)] = s * a + c * b;
    }
    return v;
}

// The shortest distance between an atom of the molecule and an atom of one of its symmetry images
// or lattice translations (other molecules only).
double shortest_contact(const std::vector<Point>& frac) {
    double d = 1e9;
    for (std::size_t op = 0; op < 4; ++op)
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) {
                    if (op == 0 && a == 0 && b == 0 && c == 0) continue;
                    for (const Point& p : frac)
                        for (const Point& q : frac) {
                            const Point img = images(q)[op];
                            const Point shifted = {img[0] + a, img[1] + b, img[2] + c};
                            d = std::min(d, dist(to_cartesian(p), to_cartesian(shifted)));
                        }
                }
    return d;
}

// The true structure: the library biphenyl twisted by kTrueTorsion about C1-C7, centred, turned
// and placed in the cell (the first orientation and place of a fixed list whose shortest contact
// with the other molecules is at least 3.4 A).
std::vector<ModelAtom> true_structure() {
    const Model input = model_of(library_model("BIPHEN"));
    const Point c1 = atom(input, "C1").x, axis = sub(atom(input, "C7").x, c1);
    Model twisted = input;
    for (std::size_t n = 6; n < twisted.size(); ++n) twisted[n].x = turned(input[n].x, c1, axis, kTrueTorsion);
    Point centre = {0, 0, 0};
    for (const ModelAtom& a : twisted)
        for (int i = 0; i < 3; ++i) centre[i] += a.x[i] / twisted.size();
    for (int k = 0; k < 64; ++k) {
        const std::array<double, 3> turn = {20.0 + 37.0 * k, 65.0 + 23.0 * k, 10.0 + 53.0 * k};
        const Point place = {0.11 + 0.07 * (k % 5), 0.23 + 0.05 * (k % 7), 0.31 + 0.03 * (k % 3)};
        std::vector<ModelAtom> atoms;
        std::vector<Point> frac;
        for (const ModelAtom& a : twisted) {
            const Point c = rotated(sub(a.x, centre), turn);
            const Point f = to_fractional(c);
            frac.push_back({f[0] + place[0], f[1] + place[1], f[2] + place[2]});
            atoms.push_back({a.name, frac.back()});
        }
        if (shortest_contact(frac) >= 3.4) return atoms;
    }
    return {};
}

std::string crystal_input() {
    char cell[96];
    std::snprintf(cell, sizeof cell, "CELL %.4f %.4f %.4f 90 90 90\n", kCell[0], kCell[1], kCell[2]);
    return std::string("CRYSIN TEST\n") + cell +
           "CELLSD 0.001 0.001 0.001 0 0 0\nSPGR P 21 21 21\nFORMUL C 12 H 10\nZ 4\nWAVE MO\nHKLF 4\nEND\n";
}

// The indices of the reflections to 0.9 A (one octant, the absences of the group left out), each
// with the same intensity: the calculated file takes the indices, the amplitudes are the model's.
std::string reflection_indices() {
    std::string s;
    char line[64];
    for (int h = 0; h <= 10; ++h)
        for (int k = 0; k <= 12; ++k)
            for (int l = 0; l <= 16; ++l) {
                if (h + k + l == 0) continue;
                const double s2 = std::pow(h / kCell[0], 2) + std::pow(k / kCell[1], 2) + std::pow(l / kCell[2], 2);
                if (s2 > 1.0 / (0.9 * 0.9)) continue;
                if ((k == 0 && l == 0 && h % 2 == 1) || (h == 0 && l == 0 && k % 2 == 1) || (h == 0 && k == 0 && l % 2 == 1)) continue;
                std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, 100.0, 1.0);
                s += line;
            }
    return s + "   0   0   0    0.00    0.00\n";
}

TEST(FlexibleFamilyOrientationEndToEnd, NearestConformerRanksFirst) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;

    // The true structure and its calculated reflections.
    const std::vector<ModelAtom> truth = true_structure();
    ASSERT_EQ(truth.size(), 12u) << "no place in the cell for the molecule";
    test::write_file("crysin", crystal_input());
    test::write_file("test.hkl", reflection_indices());
    std::string atoms = "ATOMS TEST true structure, biphenyl twisted by 52 degrees\n";
    char line[96];
    for (const ModelAtom& a : truth) {
        std::snprintf(line, sizeof line, "ATOM %-6s %10.6f %10.6f %10.6f 1.0 3.0\n", a.name.c_str(), a.x[0], a.x[1], a.x[2]);
        atoms += line;
    }
    test::write_file("atoms", atoms + "END\n");
    ASSERT_EQ(test::run_tormex("TEST ZEBO FCALG"), 0) << test::file_bytes("console.txt");
    fs::rename("frefg", "fref");
    fs::remove("test.hkl");
    fs::remove("atoms");

    // The family: 0, 30, 60 and 90 degrees about C1-C7.
    test::write_file("atmod", library_model("BIPHEN"));
    ASSERT_EQ(test::run_tormex("TEST ORFLEX", one_bond_answers("C1", "C7", "30", "90")), 0)
        << test::file_bytes("console.txt");
    const Lines family = test::read_lines("atflex");
    const std::vector<std::vector<double>> table = torsion_table(test::read_lines("lis1"));
    ASSERT_EQ(table.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(table[k][1], 30.0 * k, 0.051);
    fs::rename("atflex", "atmod");

    // The vector-search road on the family.
    test::run_tormex("TEST ORIENT");
    const std::string console = test::file_bytes("console.txt");
    EXPECT_NE(console.find("The atmod file contains   4 model(s) for ORIENT"), std::string::npos) << console;
    ASSERT_TRUE(test::file_exists("atori")) << console;

    // What the orientation search left: each model's sets in atori, turned about the model's
    // origin, in fractional coordinates. How well each set's vector set matches that of the true
    // molecule (up to the rotations of the Patterson symmetry mmm), as the rms distance of each of
    // its interatomic vectors from the nearest true one.
    std::vector<Point> true_vectors;
    for (const ModelAtom& a : truth)
        for (const ModelAtom& b : truth)
            if (&a != &b) true_vectors.push_back(sub(to_cartesian(a.x), to_cartesian(b.x)));
    auto mismatch = [&](const std::vector<Point>& set) {
        double best_rms = 1e9;
        for (const Point signs : {Point{1, 1, 1}, Point{1, -1, -1}, Point{-1, 1, -1}, Point{-1, -1, 1}}) {
            double sum = 0;
            int n = 0;
            for (const Point& p : set)
                for (const Point& q : set) {
                    if (&p == &q) continue;
                    const Point v = sub(p, q);
                    double d2 = 1e9;
                    for (const Point& t : true_vectors) {
                        const Point w = {signs[0] * t[0], signs[1] * t[1], signs[2] * t[2]};
                        d2 = std::min(d2, dot(sub(v, w), sub(v, w)));
                    }
                    sum += d2;
                    ++n;
                }
            best_rms = std::min(best_rms, std::sqrt(sum / n));
        }
        return best_rms;
    };
    std::map<int, double> orientation_error;  // per model, its best set
    std::map<int, int> significance;          // per model, the highest ISIG of its sets
    int model = 0;
    std::vector<Point> set;
    auto close_set = [&] {
        if (model == 0) return;
        const double e = mismatch(set);
        orientation_error[model] = orientation_error.count(model) != 0 ? std::min(orientation_error[model], e) : e;
        set.clear();
    };
    for (const std::string& r : test::read_lines("atori")) {
        if (r.rfind("ATOMS", 0) == 0) {
            close_set();
            model = std::stoi(r.substr(r.find(" MOD=") + 5, 4));
            const int isig = std::stoi(r.substr(r.find(" ISIG=") + 6));
            significance[model] = std::max(significance[model], isig);
        } else if (r.rfind("ATOM ", 0) == 0) {
            std::istringstream w(r.substr(4));
            std::string name;
            Point f;
            w >> name >> f[0] >> f[1] >> f[2];
            set.push_back(to_cartesian(f));
        }
    }
    close_set();

    // What the translation search made of them: the lowest R2 of each model's placements in attra.
    std::map<int, double> best_r2;
    for (const std::string& r : test::read_lines("attra")) {
        if (r.rfind("ATOMS", 0) != 0 || r.find("< KIMBRA") == std::string::npos) continue;
        const int m = std::stoi(r.substr(r.find(" MOD=") + 5, 4));
        const double r2 = std::stod(r.substr(r.find(" R2=") + 4, 6));
        best_r2[m] = best_r2.count(m) != 0 ? std::min(best_r2[m], r2) : r2;
    }

    std::string figures;
    for (int m = 1; m <= 4; ++m) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "\n model %d (%2d deg): ISIG %d, orientation rms %.3f A, best R2 %.3f", m, 30 * (m - 1),
                      significance[m], orientation_error[m], best_r2[m]);
        figures += buf;
    }
    ASSERT_EQ(orientation_error.size(), 4u) << figures;
    ASSERT_EQ(best_r2.size(), 4u) << figures << "\n" << console;
    // The conformer of 60 degrees, nearest the true 52, is oriented closest to the truth and placed
    // with the lowest R2, well below that of every other conformer.
    EXPECT_LT(orientation_error[3], 0.2) << figures;
    EXPECT_LT(best_r2[3], 0.2) << figures;
    for (const int other : {1, 2, 4}) {
        EXPECT_LT(orientation_error[3] + 0.1, orientation_error[other]) << figures;
        EXPECT_LT(best_r2[3] + 0.2, best_r2[other]) << figures;
    }
    std::printf("The family searched:%s\n", figures.c_str());
}

}  // namespace
}  // namespace tormex::orflex_orientation_test

// The equal-vector tables, the point symmetry of search models (also of every model of the
// system library, each checked by turning its vector set apart from the routines under test),
// and the search-model writer.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "geometry_check.hpp"
#include "model_editor/point_symmetry.hpp"
#include "model_editor/search_model_writer.hpp"
#include "model_editor/vector_tables.hpp"
#include "runtime/units.hpp"

namespace tormex::point_symmetry_test {
namespace {

using namespace test::editor;
namespace g = test::geometry;
using R = DirectionRow;

// A table with the vectors given, each through VECIN.
VectorTable table_of(std::initializer_list<g::V3> vectors) {
    VectorTable A;
    int i = 0;
    for (const g::V3& v : vectors) {
        ++i;
        for (int k = 0; k < 3; ++k) A(R::x + k, i) = static_cast<float>(v[static_cast<std::size_t>(k)]);
        VECIN(i, A);
    }
    return A;
}

TEST(VectorTables, LengthsDirectionsAndFolds) {
    VectorTable A = table_of({{3, 4, 0}, {0, 0, 10}, {0, 0, 0}});
    EXPECT_FLOAT_EQ(A(R::length, 1), 5.0f);
    EXPECT_FLOAT_EQ(A(R::direction, 1), 0.6f);
    EXPECT_FLOAT_EQ(A(R::direction + 1, 1), 0.8f);
    EXPECT_FLOAT_EQ(A(R::tolerance, 1), 0.04f);
    EXPECT_FLOAT_EQ(A(R::length, 2), 10.0f);
    EXPECT_FLOAT_EQ(A(R::direction + 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(A(R::tolerance, 2), 0.03f);
    for (int k = R::length; k <= R::tolerance; ++k) EXPECT_EQ(A(k, 3), 0.0f) << k;  // no direction, nothing divided

    // antiparallel: VECAT drops the newest, VECEQ folds it into the first, pointing its way
    VectorTable B = table_of({{10, 0, 0}, {-5, 0, 0}});
    int32_t n = 2;
    VECAT(n, B);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(B(R::x, 1), 10.0f);
    n = 2;
    VECEQ(n, B);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(B(R::x, 1), 15.0f);
    EXPECT_FLOAT_EQ(B(R::length, 1), 15.0f);
    EXPECT_FLOAT_EQ(B(R::direction, 1), 1.0f);
    EXPECT_NEAR(B(R::tolerance, 1), 0.5f / 15.0f, 1e-7);

    // perpendicular: nothing changes
    VectorTable C = table_of({{10, 0, 0}, {0, 5, 0}});
    n = 2;
    VECAT(n, C);
    EXPECT_EQ(n, 2);
    VECEQ(n, C);
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(C(R::x, 1), 10.0f);

    // short vectors: dropped unless first; exactly 0.8 is compared
    VectorTable D = table_of({{0.5, 0, 0}, {0, 0.5, 0}});
    n = 1;
    VECEQ(n, D);
    EXPECT_EQ(n, 1);
    n = 2;
    VECEQ(n, D);
    EXPECT_EQ(n, 1);
    VectorTable E = table_of({{0, 3, 0}, {0, 0.8, 0}});
    n = 2;
    VECEQ(n, E);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(E(R::y, 1), 3.8f);

    // two 3 A vectors count as one line up to about 7.6 degrees apart; the first collinear
    // column takes the fold
    const double t = 7.5 / g::kDeg, u = 7.8 / g::kDeg;
    VectorTable F = table_of({{3, 0, 0}, {0, 3, 0}, {3 * std::cos(t), 3 * std::sin(t), 0}});
    n = 3;
    VECAT(n, F);
    EXPECT_EQ(n, 2);
    VectorTable G = table_of({{3, 0, 0}, {3 * std::cos(u), 3 * std::sin(u), 0}});
    n = 2;
    VECAT(n, G);
    EXPECT_EQ(n, 2);
    VectorTable H = table_of({{0, 4, 0}, {3, 0, 0}, {0, 0, 2}, {0, 0, 3}, {6, 0, 0}, {-2, 0, 0}});
    n = 6;
    VECEQ(n, H);
    EXPECT_EQ(n, 5);
    EXPECT_FLOAT_EQ(H(R::x, 2), 5.0f);  // opposite: subtracted, so it points the first one's way
    EXPECT_FLOAT_EQ(H(R::x, 5), 6.0f);
}

TEST(VectorTables, AFoldIntoNothingStopsTheRun) {
    // a fold can only vanish when a column's direction does not match its vector; the table
    // then stops the run rather than divide by the vanished length
    const EditRun r = run_in_editor("", [] {
        VectorTable A = table_of({{2, 0, 0}, {-2, 0, 0}});
        A(R::direction, 2) = 1.0f;  // the direction of (-2, 0, 0) written as +x
        int32_t n = 2;
        VECEQ(n, A);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : Impossible atoms..")) << joined(r.console);
}

// Atoms of one element (carbon unless given) at the points given.
std::vector<FragmentAtom> atoms_at(std::initializer_list<g::V3> points, int32_t Z = 6) {
    std::vector<FragmentAtom> v;
    int i = 0;
    for (const g::V3& p : points) {
        ++i;
        v.push_back({"C" + std::to_string(i), Z, float(p[0]), float(p[1]), float(p[2])});
    }
    return v;
}

struct Symmetry {
    int32_t code = -1;
    Lines console;
};
Symmetry symmetry_of(const std::vector<FragmentAtom>& atoms) {
    Symmetry s;
    const EditRun r = run_in_editor("", [&] {
        set_fragment(atoms);
        ATSYM1(s.code);
    });
    s.console = r.console;
    return s;
}

TEST(PointSymmetry, TheShapesAndTheirCodes) {
    const double h = std::sqrt(3.0) / 2.0;
    const std::vector<FragmentAtom> hexagon =
        atoms_at({{1.4, 0, 0}, {0.7, 1.4 * h, 0}, {-0.7, 1.4 * h, 0}, {-1.4, 0, 0}, {-0.7, -1.4 * h, 0}, {0.7, -1.4 * h, 0}});
    std::vector<FragmentAtom> square = atoms_at({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}});
    square[0].element = 26;
    const double c = 1.0;
    std::vector<FragmentAtom> tetra = atoms_at({{0, 0, 0}, {c, c, c}, {c, -c, -c}, {-c, c, -c}, {-c, -c, c}}, 8);
    tetra[0].element = 15;
    const std::vector<FragmentAtom> cube = atoms_at(
        {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}});
    std::vector<FragmentAtom> octa = atoms_at({{0, 0, 0}, {2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}}, 8);
    octa[0].element = 26;
    std::vector<FragmentAtom> trigonal = atoms_at({{0, 0, 0}, {1.3, 0, 0}, {-0.65, 1.3 * h, 0}, {-0.65, -1.3 * h, 0}}, 8);
    trigonal[0].element = 5;
    struct Case {
        const char* what;
        std::vector<FragmentAtom> atoms;
        int32_t code;
        const char* line;
    };
    const Case cases[] = {
        {"hexagon", hexagon, 6, " Rotate model to bring  6-fold rotation axis to the x-axis"},
        {"square about a centre", square, 4, " Rotate model to bring  4-fold rotation axis to the x-axis"},
        {"tetrahedron about a centre", tetra, 3, " Rotate model to bring  3-fold rotation axis to the x-axis"},
        {"cube (the first candidate is a 3-fold axis)", cube, 3, " Rotate model to bring  3-fold rotation axis to the x-axis"},
        {"octahedron about a centre", octa, 4, " Rotate model to bring  4-fold rotation axis to the x-axis"},
        {"trigonal planar: a 3-fold axis and the mirror normal to it", trigonal, 6,
         " Rotate model to bring  6-fold rotation axis to the x-axis"},
        {"two equal atoms", atoms_at({{1, 0.5, 0.2}, {-1, -0.5, -0.2}}), 6, " Rotate model to bring vector along the x-axis"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Symmetry s = symmetry_of(k.atoms);
        EXPECT_EQ(s.code, k.code);
        EXPECT_TRUE(has(s.console, k.line)) << joined(s.console);
    }
    // the hexagon's normal lies along x afterwards
    symmetry_of(hexagon);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(x_of(i), 0.0f, 1e-5);

    // two equal atoms 2.4 A apart, 1.5 A from an atom of another kind: the mirror that exchanges
    // them, whatever the order of the atoms; its normal along x
    const double y = std::sqrt(1.5 * 1.5 - 1.2 * 1.2);
    for (int first = 0; first < 3; ++first) {
        std::vector<FragmentAtom> v = atoms_at({{-1.2, -y / 3, 0}, {1.2, -y / 3, 0}, {0, 2 * y / 3, 0}});
        v[2].element = 17;
        std::rotate(v.begin(), v.begin() + first, v.end());
        const Symmetry s = symmetry_of(v);
        EXPECT_EQ(s.code, 2) << first;
        EXPECT_TRUE(has(s.console, " Rotate model to bring normal of mirror plane to the x-axis")) << joined(s.console);
        // the normal found is the joining line folded with the nearly collinear atom directions,
        // within the tolerance of those directions
        int cl = 0;
        for (int i = 1; i <= 3; ++i) cl = ATOMX.IZAT(i) == 17 ? i : cl;
        EXPECT_LT(std::fabs(x_of(cl)), 0.1f);
    }

    // four atoms of four kinds, not in one plane: nothing, and nothing turned
    std::vector<FragmentAtom> chiral = atoms_at({{1, 0.1, 0.2}, {-0.3, 1.1, -0.1}, {-0.4, -0.5, 0.9}, {-0.3, -0.7, -1.0}});
    chiral[1].element = 8;
    chiral[2].element = 17;
    chiral[3].element = 35;
    const Symmetry none = symmetry_of(chiral);
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(has(none.console, " No symmetry found in input model"));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(x_of(i), chiral[static_cast<std::size_t>(i - 1)].x);

    // a pyridine-like ring is no benzene: the nitrogen must meet a nitrogen
    std::vector<FragmentAtom> pyridine = hexagon;
    pyridine[0].element = 7;
    EXPECT_EQ(symmetry_of(pyridine).code, 2);
}

TEST(PointSymmetry, TheMatchDistance) {
    // Fe and Cl on x (no operation exchanges them), and two pairs of O about x at different
    // distances and not at right angles (their projection is a parallelogram with no mirror
    // line): only the 2-fold axis along x can hold, and it carries O1 onto a point `offset` away
    // from O2. An image 0.44 A off matches (0.1936 < 0.2), 0.45 A off does not.
    for (const auto& [offset, code] : {std::pair{0.44f, 2}, std::pair{0.45f, 0}}) {
        const std::vector<FragmentAtom> v = {{"FE1", 26, 3, 0, 0},       {"CL1", 17, -3, 0, 0},
                                             {"O1", 8, 0, 2, 1},         {"O2", 8, offset, -2, -1},
                                             {"O3", 8, 0, 1.5f, -1},     {"O4", 8, 0, -1.5f, 1}};
        const Symmetry s = symmetry_of(v);
        EXPECT_EQ(s.code, code) << offset << joined(s.console);
    }
}

TEST(PointSymmetry, TheRotationsOntoAndAboutX) {
    FArray<float, 10, 2> xyz;
    xyz.fill(0.0f);
    xyz(1, 1) = 1;
    xyz(2, 1) = 2;
    xyz(3, 1) = 3;
    xyz(2, 2) = 1;
    FArray<float, 10, 2> out;
    out.fill(7.0f);
    // along -x (or within 0.057 degrees of x): nothing turns
    ROT2X(Vec3f{-2, 0, 0}, xyz, out, 2);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(out(k, 1), xyz(k, 1));
    EXPECT_EQ(out(4, 1), 7.0f);  // only rows 1..3 are written
    // any other direction goes onto +x, lengths kept
    const Vec3f v{1, 2, 3};
    FArray<float, 10, 1> dir;
    dir.fill(0.0f);
    dir(1, 1) = 1;
    dir(2, 1) = 2;
    dir(3, 1) = 3;
    FArray<float, 10, 1> onto;
    ROT2X(v, dir, onto, 1);
    EXPECT_NEAR(onto(1, 1), std::sqrt(14.0f), 1e-5);
    EXPECT_NEAR(onto(2, 1), 0.0f, 1e-5);
    EXPECT_NEAR(onto(3, 1), 0.0f, 1e-5);
    // ROTAX 90 carries +y onto +z
    ROTAX(90.0f, xyz, out, 2);
    EXPECT_NEAR(out(1, 2), 0.0f, 1e-6);
    EXPECT_NEAR(out(2, 2), 0.0f, 1e-6);
    EXPECT_NEAR(out(3, 2), 1.0f, 1e-6);
}

// The point-symmetry code of every model of the system library. The code n of a model says that
// its set of interatomic vectors repeats under a turn of 360/n degrees about the model's x axis:
// the test checks that on the turned model with its own double-precision rotation of the vector
// set, and that no larger order repeats it, beside the code a crystallographer expects from the
// model's point group.
TEST(PointSymmetry, EveryModelOfTheLibrary) {
    struct Case {
        const char* code;
        int32_t symmetry;
        const char* group;
    };
    const Case cases[] = {
        {"BENZEN", 6, "D6h"}, {"NAPHTH", 2, "D2h"}, {"BIPHEN", 2, "D2h"}, {"CYHEXC", 2, "D3d, its 3-fold axis no candidate"},
        {"CPENTD", 5, "D5h"}, {"STEROI", 0, "C1"},  {"PYRIDI", 2, "C2v"}, {"CARBOX", 2, "C2v"},
        {"PO4", 3, "Td"},     {"SO4", 3, "Td"},     {"MX6", 4, "Oh"},     {"FERROC", 5, "D5h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " (" + c.group + ")");
        const g::Model library = g::read_model(source_library(), std::string("ATMOD ") + c.code);
        ASSERT_FALSE(library.names.empty());
        int32_t code = -1;
        run_in_editor(std::string(c.code) + "\n", [&] {
            read_library_model();
            // centred, as the preparation hands it over
            double m[3] = {0, 0, 0};
            for (int i = 1; i <= XDATX.NAT; ++i) {
                for (int k = 1; k <= 3; ++k) m[k - 1] += ATOMX.ATXYZ(k, i) / XDATX.NAT;
            }
            for (int i = 1; i <= XDATX.NAT; ++i) {
                for (int k = 1; k <= 3; ++k) ATOMX.ATXYZ(k, i) = static_cast<float>(ATOMX.ATXYZ(k, i) - m[k - 1]);
            }
            ATSYM1(code);
        });
        EXPECT_EQ(code, c.symmetry);

        // the vector set of the turned model, with the elements at its ends
        struct Vector {
            g::V3 v;
            int32_t z1, z2;
        };
        std::vector<Vector> set;
        for (int i = 1; i <= XDATX.NAT; ++i) {
            for (int j = 1; j <= XDATX.NAT; ++j) {
                if (i != j) set.push_back({g::sub({x_of(i), y_of(i), z_of(i)}, {x_of(j), y_of(j), z_of(j)}), ATOMX.IZAT(i), ATOMX.IZAT(j)});
            }
        }
        const auto repeats = [&](int n) {
            for (const Vector& a : set) {
                const g::V3 turned = g::turn(a.v, {1, 0, 0}, 360.0 / n);
                bool found = false;
                for (const Vector& b : set) {
                    found = found || (b.z1 == a.z1 && b.z2 == a.z2 && g::dist(turned, b.v) < 0.05);
                }
                if (!found) return false;
            }
            return true;
        };
        if (code >= 2) {
            EXPECT_TRUE(repeats(code)) << "the vector set does not repeat every " << 360 / code << " degrees";
        }
        for (int n = code + 1; n <= 6 && code >= 2; ++n) {
            if (n % code != 0) continue;
            EXPECT_FALSE(repeats(n)) << "it repeats every " << 360 / n << " degrees too";
        }
        // the model keeps its shape
        EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(library.names.size()));
        for (int i = 2; i <= XDATX.NAT; ++i) {
            EXPECT_NEAR(distance(1, i), g::dist(library[library.names[0]], library[library.names[static_cast<std::size_t>(i - 1)]]), 1e-4);
        }
    }
}

TEST(SearchModelWriter, RecordsOfTheFile) {
    Lines records;
    EditRun r;
    run_in_editor("", [&] {
        set_fragment({{"C1", 6, 1.39f, 0, 0}, {"N12", 7, -0.69500f, 1.20378f, 0}, {"C3", 6, 999.9999f, -99.99999f, 0}});
        SYSTB.CCODE = "TEST";
        SYSTA.kstat(StatusWord::IRUN) = 12;
        SYSTB.CHOUT = " from BENZEN   1.000 CART";
        int32_t KINQ = 0;
        FILINQ(1, "ATMOD", Form::Formatted, Access::Output, KINQ);
        ATOMWO(1, ATOMX.ATXYZ, ATNAMA.ATNAME, XDATX.NAT, 1, 6);
        FILCLO(1, Disposition::Keep);
        EXPECT_TRUE(SYSTB.CHOUT.is_blank());
        records = test::read_lines("atmod");
    });
    EXPECT_EQ(records, (Lines{"ATMOD TEST   CART       0 RUN  12 MOD  1 SYMX 6", "REMARK  from BENZEN   1.000 CART",
                              "ATOM  C1        1.39000  0.00000  0.00000", "ATOM  N12      -0.69500  1.20378  0.00000",
                              "ATOM  C3      999.99988-99.99999  0.00000", "END"}));

    // no atom, and a work line with text only beyond column 65: a remark with a blank text
    run_in_editor("", [&] {
        XDATX.NAT = 0;
        SYSTB.CCODE = "TEST";
        SYSTB.CHOUT.blank();
        SYSTB.CHOUT.set_sub(66, 72, "HIDDEN");
        int32_t KINQ = 0;
        FILINQ(1, "ATMOD", Form::Formatted, Access::Output, KINQ);
        ATOMWO(1, ATOMX.ATXYZ, ATNAMA.ATNAME, 0, 3, 0);
        FILCLO(1, Disposition::Keep);
        records = test::read_lines("atmod");
        r.lis1 = test::unit_lines(unit::kLis1);
    });
    EXPECT_EQ(records, (Lines{"ATMOD TEST   CART       0 RUN   0 MOD  3 SYMX 0", "REMARK", "END"}));

    // a blank work line: no remark; the header echoed in the listing
    r = run_in_editor("", [&] {
        set_fragment({{"C1", 6, 1, 0, 0}});
        SYSTB.CCODE = "TEST";
        SYSTB.CHOUT.blank();
        int32_t KINQ = 0;
        FILINQ(1, "ATMOD", Form::Formatted, Access::Output, KINQ);
        ATOMWO(1, ATOMX.ATXYZ, ATNAMA.ATNAME, 1, 1, 2);
        FILCLO(1, Disposition::Keep);
        records = test::read_lines("atmod");
    });
    EXPECT_EQ(records.size(), 3u);
    EXPECT_TRUE(test::editor::has(r.lis1, " Leading record (header) of output ATMOD file is:"));
    EXPECT_TRUE(test::editor::has(r.lis1, " ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX 2"));

    // a coordinate the field cannot hold: the error stop before any record
    r = run_in_editor("", [&] {
        set_fragment({{"C1", 6, 1, 0, 0}, {"C2", 6, -100.0f, 0, 0}});
        SYSTB.CCODE = "TEST";
        int32_t KINQ = 0;
        FILINQ(1, "ATMOD", Form::Formatted, Access::Output, KINQ);
        ATOMWO(1, ATOMX.ATXYZ, ATNAMA.ATNAME, 2, 1, 0);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : Model coordinate too large for the ATMOD file")) << joined(r.console);
}

}  // namespace
}  // namespace tormex::point_symmetry_test

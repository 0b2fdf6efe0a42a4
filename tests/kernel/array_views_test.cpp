// Kernel routines take their arrays as views: an index beyond what the caller handed over is
// caught inside the routine, and a whole array, a column of a larger table and a matrix out of a
// stack all reach the routine as the same numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "crystal_fixtures.hpp"
#include "crystal_setup.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/conversions.hpp"
#include "runtime/farray.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::array_views_test {
namespace {

// Drives kernel routines through views in two ways. The first test calls them with an array
// shorter than the count, operator list or vector length needs, and expects an internal error from
// each call. The second runs them on valid data in three storage layouts and holds every layout to
// one list of expected numbers. Both set the global cell before any case runs, because routines
// such as HKLSTL and ATBETA take it from there and not from their arguments; the arrays are local
// to each case.
TEST(ArrayViews, IndexBeyondTheViewHandedOverIsAnInternalError) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::set_p1bar({10, 10, 10, 90, 90, 90});
    // The four operators matter to the HKLEX1 case below: they give a reflection four equivalents,
    // while its array has two columns.
    test::set_group({"x,y,z", "-x,y,-z", "x,-y,z", "-x,-y,-z"}, 1, 1);
    test::expect_each_is_an_internal_error({
        {"ATOMOC: two atoms for NAT = 3",
         [] {
             FArray<float, 10, 2> atoms;
             FArray<int32_t, 3> mself;
             ATOMOC(0, atoms, mself, 3);
         }},
        {"ATOMOC: divisors for two atoms, NAT = 3",
         [] {
             FArray<float, 10, 3> atoms;
             FArray<int32_t, 2> mself;
             ATOMOC(0, atoms, mself, 3);
         }},
        {"ATBETA: two atoms for NAT = 3",
         [] {
             FArray<float, 10, 2> atoms;
             // ATBETA converts an atom when its B22 is above 0, so the ones make both existing
             // atoms anisotropic before the loop comes to the absent third.
             atoms.fill(1.0f);
             ATBETA(atoms, 3);
         }},
        {"ATOMST: columns of an atom table that stop short",
         [] {
             FArray<float, 10, 4> atoms;
             int32_t keyt = 0;
             // Starting at column 3 of 4 leaves a view of two atoms. The count of 3 must be held
             // against that view, not against the table behind it.
             ATOMST(0, atoms.mat().cols_from(3), 3, keyt);
         }},
        {"ATOMPR: atomic numbers of two atoms for three",
         [] {
             FArray<float, 10, 3> atoms;
             FArray<FStr<6>, 3> names;
             FArray<int32_t, 2> iz;
             ATOMPR(unit::kLis2, 3, atoms, names, iz, 3);
         }},
        {"KERNZA: four elements for N = 5",
         [] {
             FArray<float, 4> a;
             KERNZA(1.0f, a, 5);
         }},
        {"KERNAB: a copy that runs past the end of the source",
         [] {
             FArray<float, 6> a;
             // The view from element 4 of 6 holds elements 4, 5 and 6, so the fourth read is out
             // of range. The destination has room for four, which leaves the source as the cause.
             KERNAB(a.from(4), a, 4);
         }},
        {"MATXV3: a vector of two elements",
         [] {
             Mat33f r;
             FArray<float, 3, 2> v;
             Vec3f out;
             MATXV3(r, v.col(1).sub(1, 2), out);
         }},
        {"HKLEX1: room for two equivalents of four",
         [] {
             const Vec3f h = {1, 2, 3};
             FArray<float, 3, 2> x;
             HKLEX1(h, x);
         }},
        {"KERINB: a keyword list of two entries for LUMAX = 3",
         [] {
             // Z matches neither CELL nor SPGR, so the search is not ended by a match within the
             // two entries and goes on to the third that LUMAX promises.
             SYSTB.CHIN = "Z 4";
             const FArray<FStr<6>, 2> list = {"CELL", "SPGR"};
             KERINB(list, 3);
         }},
    });
}

// How the arrays reach the routine: arrays of the routine's own shape, columns of a larger
// table, or matrices and columns out of a stack.
enum class Form { kWholeArray, kColumn, kStackMatrix };

// One calculation with its expected values. The run function must return its numbers in the order
// of the wanted list and in the same quantity, whichever form it is given.
struct SameNumbers {
    const char* what;
    std::function<std::vector<float>(Form)> run;
    std::vector<float> want;
};

TEST(ArrayViews, WholeArrayColumnAndStackMatrixGiveTheSameResults) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // Right angles give reciprocal lengths of 1/5, 1/8 and 1/10, that is 0.2, 0.125 and 0.1. The
    // expected values of the HKLSTL, ATBEQ and ATBETA cases rest on them, so a change of cell
    // means working those out again.
    test::set_p1bar({5, 8, 10, 90, 90, 90});
    const SameNumbers cases[] = {
        {"MATXV3: a quarter turn about z",
         [](Form f) {
             // Values are listed column by column. With x = (1, 2, 3) the rows give -2, 1 and 3.
             const Mat33f r = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // rows (0,-1,0), (1,0,0), (0,0,1)
             const Vec3f x = {1, 2, 3};
             FArray<float, 3, 5> table;
             FArray<float, 3, 3, 4> stack;
             switch (f) {
                 case Form::kWholeArray: {
                     Vec3f out;
                     MATXV3(r, x, out);
                     return std::vector<float>(out.begin(), out.end());
                 }
                 case Form::kColumn:
                     for (int i = 1; i <= 3; ++i) table(i, 2) = x(i);
                     MATXV3(r, table.col(2), table.col(4));
                     return std::vector<float>(table.col(4).begin(), table.col(4).end());
                 case Form::kStackMatrix:
                     for (int j = 1; j <= 3; ++j)
                         for (int i = 1; i <= 3; ++i) stack(i, j, 3) = r(i, j);
                     // Vector, matrix and result lie in matrices 2, 3 and 4 of the stack, so the
                     // result overwrites neither input.
                     for (int i = 1; i <= 3; ++i) stack(i, 1, 2) = x(i);
                     MATXV3(stack.mat(3), stack.col(1, 2), stack.col(3, 4));
                     return std::vector<float>(stack.col(3, 4).begin(), stack.col(3, 4).end());
             }
             return std::vector<float>();
         },
         {-2, 1, 3}},
        {"MATINV: a diagonal matrix and its determinant",
         [](Form f) {
             // The determinant is 2 * 4 * 0.5 = 4 and the inverse has 0.5, 0.25 and 2 on its
             // diagonal.
             const Mat33f a = {2, 0, 0, 0, 4, 0, 0, 0, 0.5f};
             float d = 0.0f;
             // Starts at a value other than the expected 0, so the case fails if MATINV leaves it
             // unset.
             int32_t kend = 5;
             std::vector<float> got;
             // Collects eleven values: the inverse column by column, then the determinant and
             // kend. The last two are captured by reference, so this has to be called after
             // MATINV.
             auto keep = [&](FSpan2<const float> b) {
                 for (int j = 1; j <= 3; ++j)
                     for (int i = 1; i <= 3; ++i) got.push_back(b(i, j));
                 got.push_back(d);
                 got.push_back(static_cast<float>(kend));
             };
             if (f == Form::kStackMatrix) {
                 FArray<float, 3, 3, 5> stack;
                 for (int j = 1; j <= 3; ++j)
                     for (int i = 1; i <= 3; ++i) stack(i, j, 2) = a(i, j);
                 MATINV(stack.mat(2), stack.mat(5), d, kend);
                 keep(stack.mat(5));
             } else if (f == Form::kColumn) {
                 FArray<float, 3, 9> table;  // the matrix in columns 4..6, the inverse in 7..9
                 for (int j = 1; j <= 3; ++j)
                     for (int i = 1; i <= 3; ++i) table(i, 3 + j) = a(i, j);
                 // The source view runs on to column 9 and so covers the result's columns too; the
                 // matrix is just its first three columns.
                 MATINV(table.mat().cols_from(4), table.mat().cols_from(7), d, kend);
                 keep(table.mat().cols_from(7));
             } else {
                 Mat33f b;
                 MATINV(a, b, d, kend);
                 keep(b);
             }
             return got;
         },
         {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2, 4, 0}},
        {"HKLSTL: sin(theta)/lambda of (5, 8, 10) on a 5 x 8 x 10 cell",
         [](Form f) {
             // Each index equals its cell edge, so h/a, k/b and l/c are all 1. The square is (1 +
             // 1 + 1) / 4 = 0.75 and its root 0.8660254.
             const Vec3f h = {5, 8, 10};
             float stl = 0.0f, stl2 = 0.0f;
             if (f == Form::kWholeArray) {
                 HKLSTL(h, stl, stl2);
             } else {
                 FArray<float, 3, 24> hklx;
                 FArray<float, 3, 24, 2> stack;
                 for (int i = 1; i <= 3; ++i) {
                     hklx(i, 7) = h(i);
                     stack(i, 7, 2) = h(i);
                 }
                 HKLSTL(f == Form::kColumn ? hklx.col(7) : stack.col(7, 2), stl, stl2);
             }
             return std::vector<float>{stl, stl2};
         },
         {0.8660254f, 0.75f}},
        {"ATBEQ and ATBETA on one anisotropic atom",
         [](Form f) {
             const FArray<float, 10> atom = {0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 0.6f, 0.7f};
             FArray<float, 10, 1> single;
             FArray<float, 10, 6> table;
             FArray<float, 10, 1, 3> stack;
             // Empty until one of the branches below points it at an array; those arrays are
             // declared in the same scope and outlive it.
             FSpan2<float> at;
             if (f == Form::kWholeArray) {
                 at = single;
             } else if (f == Form::kColumn) {
                 at = table.mat().cols_from(5);  // the atom in column 5, a table of two atoms
             } else {
                 at = stack.mat(2);
             }
             // Filled through the view once the form is chosen, so the same lines load and read
             // back the atom in all three layouts.
             for (int i = 1; i <= 10; ++i) at(i, 1) = atom(i);
             FArray<float, 1> beq;
             // Has to come before ATBETA, which overwrites the B values in place. Here the mean is
             // (2 + 3 + 4) / 3 = 3; afterwards B11 is already 2 * 0.04 = 0.08.
             ATBEQ(at, beq, 1);
             ATBETA(at, 1);
             std::vector<float> got{beq(1)};
             for (int i = 5; i <= 10; ++i) got.push_back(at(i, 1));
             return got;
         },
         // right angles: (B11 + B22 + B33) / 3; then B11 a*^2, B22 b*^2, B33 c*^2, 2 B23 b* c*, ...
         {3.0f, 2.0f * 0.04f, 3.0f * 0.015625f, 4.0f * 0.01f, 0.5f * 2 * 0.125f * 0.1f, 0.6f * 2 * 0.2f * 0.1f,
          0.7f * 2 * 0.2f * 0.125f}},
        {"KERNAB and KERNZA: a copy into the middle of a list",
         [](Form f) {
             FArray<float, 8> list = {1, 2, 3, 4, 5, 6, 7, 8};
             FArray<float, 3, 3, 2> stack;
             const FArray<float, 3> source = {-1, -2, -3};
             if (f == Form::kWholeArray) {
                 // Writes elements 3 to 5. Elements 2 and 6 keep their values in the expected
                 // list, which shows that the copy stays within its three places.
                 KERNAB(source, list.from(3), 3);
             } else if (f == Form::kColumn) {
                 FArray<float, 3, 4> table;
                 for (int i = 1; i <= 3; ++i) table(i, 2) = source(i);
                 KERNAB(table.col(2), list.from(3), 3);
             } else {
                 for (int i = 1; i <= 3; ++i) stack(i, 2, 2) = source(i);
                 KERNAB(stack.col(2, 2), list.from(3), 3);
             }
             // Clears elements 7 and 8, the last two of the list, so the view is used exactly to
             // its end.
             KERNZA(0.0f, list.from(7), 2);
             return std::vector<float>(list.begin(), list.end());
         },
         {1, 2, -1, -2, -3, 6, 0, 0}},
    };
    for (const SameNumbers& c : cases) {
        for (Form f : {Form::kWholeArray, Form::kColumn, Form::kStackMatrix}) {
            const std::vector<float> got = c.run(f);
            // A fatal check, since the loop below indexes the wanted list by the size of the
            // result and would run past its end if the result were longer.
            ASSERT_EQ(got.size(), c.want.size()) << c.what;
            for (std::size_t k = 0; k < got.size(); ++k) {
                // Relative for values above 1 and absolute below: 4e-6 for a wanted 4, but 1e-6
                // for 0.035 or 0, where a purely relative tolerance would shrink to nothing.
                const float tol = 1.0e-6f * std::max(1.0f, std::fabs(c.want[k]));
                EXPECT_NEAR(got[k], c.want[k], tol) << c.what << ", form " << static_cast<int>(f) << ", value " << k + 1;
            }
        }
    }
}

}  // namespace
}  // namespace tormex::array_views_test

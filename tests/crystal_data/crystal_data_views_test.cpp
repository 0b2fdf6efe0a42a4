// The crystal-data routines take their arrays as views: an index beyond what the caller handed
// over is caught inside the routine, a slot out of a stack gives the same numbers as an array of
// its own, and the records of the crystal-data program are process state that a fresh process
// sees blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/element_tables.hpp"
#include "crystal_data/origin_shifts.hpp"
#include "crystal_data/space_group_lattice.hpp"
#include "crystal_data/space_group_operators.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_summary.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "space_group_test_support.hpp"

namespace tormex::crystal_data_views_test {
namespace {

// Each entry pairs a label with a call that hands over an array too small for the routine or an
// index outside a table. The sizes are legal for the compiler, because the routine sees only a
// view, so the error must be raised while the routine runs.
TEST(CrystalDataViews, IndexBeyondTheViewHandedOverIsAnInternalError) {
    test::expect_each_is_an_internal_error({
        {"SGRMAT: a 4 x 4 slot has no code row",
         [] {
             // An operator slot is 5 x 4: the rotation in rows 1-3, the translation in column 4
             // and the codes in row 5, which a 4 x 4 array lacks.
             FArray<float, 4, 4> slot;
             SGRMAT(slot, 1, 0, 0, 0, 1, 0, 0, 0, 1);
         }},
        {"normalise_translation: a 5 x 3 slot has no translation column",
         [] {
             FArray<float, 5, 3> slot;
             normalise_translation(slot);
         }},
        {"SGMTML: the product slot beyond a store of two",
         [] {
             FArray<float, 5, 4, 2> store;
             SGMTML(store, 1, store, 2, store, 3);
         }},
        {"SGLPAK: a field of one code",
         [] {
             FArray<int32_t, 1> field = {symbol_code::MINUS};
             int32_t IER = 0;
             SGLPAK(field, IER);
         }},
        {"SGPRNT: an F lattice needs four centring vectors, CEN holds one",
         [] {
             // An F lattice has the centring vectors (0,0,0), (0,1/2,1/2), (1/2,0,1/2) and
             // (1/2,1/2,0), so writing the second one already leaves CEN.
             FArray<int32_t, 3, 4, 24> JRT;
             FArray<float, 3, 1> CEN;
             int32_t NPOL = 0, NCV = 0;
             SGPRNT(JRT, 3, 0, 6, 1, NPOL, CEN, NCV);
         }},
        {"CDSFC0: five coefficients into four places",
         [] {
             FArray<float, 4> f;
             CDSFC0(6, f);
         }},
        {"CDSFC1: element 101 has no coefficients",
         [] {
             FArray<float, 4> f;
             CDSFC1(101, f);
         }},
        {"CDSFD1: radiation 6", [] {
             // The radiations are numbered 1 to 5, so 6 is the first number past the table.
             float fp = 0.0f;
             CDSFD1(26, 6, fp);
         }},
        {"CDABSC: element 101 borrows no value", [] {
             float mu = 0.0f;
             int32_t KEND = 0;
             CDABSC(101, 3, mu, KEND);
         }},
        {"CDABSC: element 0", [] {
             float mu = 0.0f;
             int32_t KEND = 0;
             CDABSC(0, 3, mu, KEND);
         }},
    });
}

TEST(CrystalDataViews, OriginShiftsBeyondTheColumnsHandedOverAreAnInternalError) {
    test::Screen screen;
    screen.interpret("P -1");
    // ORIGIN is given no space group: it works from the state left by the interpretation and this
    // unpacking, so both must come first.
    test::unpack_summary();
    FArray<float, 3, 8> all;
    int32_t NOR = 0;
    ORIGIN(all, NOR);
    // The full-sized call shows that P -1 needs eight columns, 0 or 1/2 along each of three axes.
    // The failure with seven can then only come from the eighth.
    ASSERT_EQ(NOR, 8);
    FArray<float, 3, 7> seven;
    EXPECT_THROW(ORIGIN(seven, NOR), InternalError);
}

TEST(CrystalDataViews, SlotOfAStackAndSlotOfItsOwnAgree) {
    // (-y, x, z + 1/4) applied after (x, -y, z + 1/2): the same product from the interpreter's
    // store and from stores of three slots.
    OperatorStore big;
    FArray<float, 5, 4, 3> small;
    FArray<float, 5, 4> own;
    const auto build = [](FSpan2<float> rt, bool first) {
        if (first) {
            SGRMAT(rt, 0, -1, 0, 1, 0, 0, 0, 0, 1);
            rt(3, 4) = 0.25f;
        } else {
            SGRMAT(rt, 1, 0, 0, 0, -1, 0, 0, 0, 1);
            rt(3, 4) = 0.5f;
        }
        // The shift has to be in place before this call, which works on the translation column.
        normalise_translation(rt);
    };
    // Slots 20 and 21 lie well inside the store, so a wrong offset of the view would give numbers
    // different from those of the small arrays.
    build(big.mat(20), true);
    build(big.mat(21), false);
    build(small.mat(1), true);
    build(small.mat(2), false);
    build(own, true);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(own(i, j), small(i, j, 1)) << i << "," << j;
    // Both calls take the same two operators in the same order and differ only in the slots they
    // use. The z shifts add to 1/4 + 1/2 = 3/4.
    SGMTML(big, 21, big, 20, big, 25);
    SGMTML(small, 2, small, 1, small, 3);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(big(i, j, 25), small(i, j, 3)) << i << "," << j;
    // The code row of the product must be filled in; two rows left at zero would also have agreed
    // in the loop above.
    EXPECT_NE(big(5, 1, 25), 0.0f);
    EXPECT_NE(big(5, 2, 25), 0.0f);
}

TEST(CrystalDataViews, ElementTablesAreIndexedByAtomicNumberAndRadiation) {
    EXPECT_EQ(element_data::ASYM(1), FStr<2>("H"));
    EXPECT_EQ(element_data::ASYM(26), FStr<2>("FE"));
    EXPECT_EQ(element_data::ASYM(100), FStr<2>("FM"));
    EXPECT_EQ(element_data::ASYM(101), FStr<2>("D"));
    // D and T follow element 100 as extra entries, so from 101 on the index is no longer an atomic
    // number.
    EXPECT_EQ(element_data::ASYM(102), FStr<2>("T"));
    for (int32_t z : {1, 6, 26, 29, 92}) {
        for (int32_t j = 1; j <= 5; ++j) {
            float fp = 0.0f, fpp = 0.0f, mu = 0.0f;
            // KEND starts at -1, so the 0 expected below must have been set by CDABSC.
            int32_t KEND = -1;
            CDSFD1(z, j, fp);
            CDSFD2(z, j, fpp);
            CDABSC(z, j, mu, KEND);
            EXPECT_EQ(fp, element_data::DLFPO(z, j)) << z << " " << j;
            EXPECT_EQ(fpp, element_data::DFPPO(z, j)) << z << " " << j;
            EXPECT_EQ(mu, element_data::ABSCO(z, j)) << z << " " << j;
            EXPECT_EQ(KEND, 0);
        }
    }
    // at zero angle a neutral atom scatters with its Z electrons: a1 + a2 + a3 + a4 + c
    const auto f0 = [](int32_t z) {
        // At zero angle each exponential is 1, so only the amplitudes and the constant remain.
        // They are spread over two tables: a1, a2 and a3 in SCFCO, a4 and c in SCFC1.
        return element_data::SCFCO(z, 1) + element_data::SCFCO(z, 3) + element_data::SCFCO(z, 5) +
               element_data::SCFC1(z, 2) + element_data::SCFC1(z, 4);
    };
    EXPECT_NEAR(f0(6), 6.0f, 0.01f);
    EXPECT_NEAR(f0(26), 26.0f, 0.05f);
}

TEST(CrystalDataState, RecordsOfTheProgramAreRegistered) {
    const std::vector<std::string> names = process_state_names();
    // Registration is what lets reset_process_state reach a record; one left out of the list would
    // carry its values into the next run.
    for (const char* name : {"SPACE", "CELTT", "WAVETT", "MATRIX", "ATOMS", "crinit_state"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

TEST(CrystalDataState, AFreshProcessSeesTheRecordsBlank) {
    test::Screen screen;
    screen.interpret("F D -3 M");
    ASSERT_LT(SPACE.NAXIS, 4);
    // Each record gets a value other than zero first, so that the zeros found afterwards are the
    // work of the reset.
    CELTT.SIGV = 1.5f;
    WAVETT.IWAVE = 3;
    MATRIX.KEYORI = 1;
    ATOMS.NUMATO = 4;
    reset_process_state();
    EXPECT_EQ(SPACE.NSYM, 0);
    EXPECT_EQ(SPACE.LCENT, 0);
    EXPECT_EQ(SPACE.JRT(1, 1, 1), 0);
    EXPECT_EQ(CELTT.SIGV, 0.0f);
    EXPECT_EQ(WAVETT.IWAVE, 0);
    EXPECT_EQ(MATRIX.KEYORI, 0);
    EXPECT_EQ(ATOMS.NUMATO, 0);
}

// The interpreter keeps nothing of one symbol for the next: a group comes out the same after any
// earlier symbol, accepted or rejected.
TEST(CrystalDataState, InterpretationDoesNotDependOnTheSymbolBefore) {
    test::Screen screen;
    screen.interpret("P 21/C");
    // A copy is needed, because every later interpretation overwrites SPACE.
    const SpaceRecord alone = SPACE;
    // P 5 is the rejected symbol, as no lattice has a fivefold axis. Several of the others have
    // far more operators than P 21/C, so leftovers from them would have room to show.
    for (const char* before : {"F D -3 M", "P 63/M M C", "I 41/A C D", "R -3 R", "P 5", "P 21 21 21"}) {
        SCOPED_TRACE(before);
        screen.interpret(before);
        screen.interpret("P 21/C");
        EXPECT_EQ(SPACE.NSYM, alone.NSYM);
        EXPECT_EQ(SPACE.NCENT, alone.NCENT);
        EXPECT_EQ(SPACE.LAUENO, alone.LAUENO);
        EXPECT_EQ(SPACE.NAXIS, alone.NAXIS);
        EXPECT_EQ(SPACE.NPOL, alone.NPOL);
        // Only the first NSYM operators belong to the group, so the comparison stops there and
        // says nothing about the slots beyond.
        for (int k = 1; k <= alone.NSYM; ++k)
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 3; ++i) EXPECT_EQ(SPACE.JRT(i, j, k), alone.JRT(i, j, k));
    }
}

}  // namespace
}  // namespace tormex::crystal_data_views_test

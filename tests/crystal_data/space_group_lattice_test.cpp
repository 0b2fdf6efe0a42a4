// Scan of a symbol into coded fields, minus repacking and the lattice/Laue/axis analysis.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "crystal_data/space_group_lattice.hpp"
#include "crystal_data/space_group_symbol.hpp"

namespace tormex::space_group_lattice_test {
namespace {

namespace sc = symbol_code;

// A digit d is coded as 11 + d here, so 21 becomes 13, 12 and 3 becomes 14. Blanks aren't needed
// to start a field: in PNMA each letter opens its own, while the C of P21/C stays in the field of
// the slash before it.
TEST(SpaceGroupScan, FieldsOfASymbol) {
    struct Case {
        const char* symbol;
        // Number of fields filled, counting the lattice letter as the first; it stops at 4.
        int K;
        std::vector<std::vector<int>> fields;
    };
    // A field has room for four codes, so P212121 without blanks spills over: 13, 12, 13, 12 fill
    // field 2, the last 13, 12 go to field 3, and K is 3. The scan doesn't work out directions.
    const Case cases[] = {
        {"P21/C", 2, {{sc::P}, {13, 12, sc::SLASH, sc::C}}},
        {"P 21/C", 2, {{sc::P}, {13, 12, sc::SLASH, sc::C}}},
        {"PNMA", 4, {{sc::P}, {sc::N}, {sc::M}, {sc::A}}},
        {"P212121", 3, {{sc::P}, {13, 12, 13, 12}, {13, 12}}},
        {"P 2 2 2 1", 4, {{sc::P}, {13}, {13}, {13}}},      // the trailing 1 is ignored
        {"  P   -4  ", 2, {{sc::P}, {sc::MINUS, 15}}},       // leading and repeated blanks
        {"p 21/c", 1, {{13, 12, sc::SLASH}}},                // lower case has no code
        {"R 3 R", 3, {{sc::R}, {14}, {sc::R}}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SymbolCodes L;
        // The 99s and the K of -1 stand for leftovers of an earlier symbol. The scan has to clear
        // each place it doesn't fill and set K even for the empty symbol, or the comparisons below
        // fail.
        L.fill(99);
        int32_t K = -1;
        scan_space_group_symbol(FStr<30>(c.symbol), L, K);
        EXPECT_EQ(K, c.K) << c.symbol;
        for (int k = 1; k <= 4; ++k)
            for (int m = 1; m <= 4; ++m) {
                // Places beyond the listed codes must be 0. L takes the position first and the
                // field second, both from 1, whereas the expected vectors are indexed by field and
                // then position, from 0.
                int want = 0;
                if (k <= static_cast<int>(c.fields.size()) &&
                    m <= static_cast<int>(c.fields[k - 1].size()))
                    want = c.fields[k - 1][m - 1];
                EXPECT_EQ(L(m, k), want) << c.symbol << " field " << k << " position " << m;
            }
    }
}

// SGLPAK turns a leading minus into a bar behind the symbol it belongs to: MINUS, 4, SLASH, M
// becomes 4, BAR, SLASH, M. The first place then holds the axis itself.
TEST(SpaceGroupLattice, MinusRepacking) {
    FArray<int32_t, 4> f = {sc::MINUS, 15, sc::SLASH, sc::M};
    int32_t ier = 0;
    SGLPAK(f, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(f(1), 15);
    EXPECT_EQ(f(2), sc::BAR);
    EXPECT_EQ(f(3), sc::SLASH);
    EXPECT_EQ(f(4), sc::M);
    FArray<int32_t, 4> g = {sc::MINUS, sc::M, 0, 0};
    SGLPAK(g, ier);
    // A minus before a letter is refused with code 4, but the field has been changed by then, so a
    // caller can't expect the old contents after an error.
    EXPECT_EQ(ier, 4);
    EXPECT_EQ(g(1), sc::M);  // repacked all the same
    EXPECT_EQ(g(2), sc::BAR);
}

// One expected offset, D(i, j) = v, with indices from 1. In the monoclinic rows i is the cell axis
// of the shift and j the unique axis: P 21/C has b/2 from the screw axis and c/2 from the glide,
// hence D(2, 2) and D(3, 2).
struct Element {
    int i, j;
    float v;
};

struct LatticeCase {
    const char* symbol;
    // NAXIS is 1, 2 or 3 for a monoclinic axis along a, b or c, and 0 in the rows of other
    // systems.
    int LAUENO, NAXIS, IER, I209, ID;
    std::vector<Element> D;  // the elements that are not 0
};

// Scan, repacking and analysis as the interpreter runs them for a symbol whose lattice is not R.
void analyse(const char* symbol, GeneratorOffsets& D, int32_t& LAUENO, int32_t& NAXIS,
             int32_t& IER, int32_t& I209, int32_t& ID) {
    SymbolCodes L;
    int32_t K = 0;
    scan_space_group_symbol(FStr<30>(symbol), L, K);
    IER = 0;
    // Field 1 holds the lattice letter, so repacking starts at field 2. The loop stops at the
    // first error, which keeps a later field from overwriting the code in IER.
    for (int k = 2; k <= 4 && IER == 0; ++k)
        if (L(1, k) == sc::MINUS) SGLPAK(L.col(k), IER);
    // After a repacking error the other outputs keep the caller's values, which is why the P -M
    // row expects IER 4 and zeros elsewhere.
    if (IER != 0) return;
    // Indexed by lattice code minus 2, so the first code of the symbol must lie between 2 and 8;
    // an empty symbol can't be passed here.
    const int32_t lcen[7] = {4, 3, 2, 1, 6, 5, 7};
    SGLATC(K, L, D, lcen[L(1, 1) - 2], LAUENO, NAXIS, IER, I209, ID);
}

TEST(SpaceGroupLattice, LaueClassAxisAndGeneratorOffsets) {
    // Offsets are expected as the analysis leaves them, not reduced into one cell: C M C A has
    // 1.0, B M N A 1.5 and P 41 3 2 has -0.25. F D D 2 and F D D D show their d glides in ID, 2
    // and 3, while D stays 0. An error can come after the Laue class is set: A 4 2 2 ends with IER
    // 23 and LAUENO 5.
    const LatticeCase cases[] = {
        {"P -1", 1, 0, 0, 0, 0, {}},
        {"P -3", 8, 0, 0, 0, 0, {}},
        {"P -4", 4, 0, 0, 0, 0, {}},
        {"P -6", 11, 0, 0, 0, 0, {}},
        {"P 21/C", 2, 2, 0, 0, 0, {{2, 2, 0.5f}, {3, 2, 0.5f}}},
        {"P 1 21/C 1", 2, 2, 0, 0, 0, {{2, 2, 0.5f}, {3, 2, 0.5f}}},
        {"P 21/M", 2, 2, 0, 0, 0, {{2, 2, 0.5f}}},
        {"P 2/M", 2, 2, 0, 0, 0, {}},
        {"C 2/C", 2, 2, 0, 0, 0, {{3, 2, 0.5f}}},
        {"P 21/B 1 1", 2, 1, 0, 0, 0, {{1, 1, 0.5f}, {2, 1, 0.5f}}},
        {"P 1 1 21/A", 2, 3, 0, 0, 0, {{3, 3, 0.5f}, {1, 3, 0.5f}}},
        {"P 5", 2, 2, 0, 0, 0, {}},
        {"P N M A", 3, 0, 0, 0, 0, {{1, 1, 0.5f}, {2, 2, 0.5f}, {3, 3, 0.5f}}},
        {"P 21 21 21", 3, 0, 0, 0, 0, {{2, 1, 0.5f}, {3, 2, 0.5f}}},
        {"P 21/B 21/C 21/N", 3, 0, 0, 0, 0, {{2, 1, 0.5f}, {3, 2, 0.5f}}},
        {"P 21 2 2", 3, 0, 0, 0, 0, {{1, 3, 0.5f}}},
        {"P 2 2 21", 3, 0, 0, 0, 0, {{3, 2, 0.5f}}},
        {"P 21 21 2", 3, 0, 0, 0, 0, {{2, 1, 0.5f}, {1, 2, 0.5f}}},
        {"C M C A", 3, 0, 0, 0, 0, {{1, 1, 1.0f}, {2, 2, 0.5f}, {3, 3, 0.5f}}},
        {"B M N A", 3, 0, 0, 0, 0, {{1, 1, 1.5f}, {3, 3, 1.0f}}},
        {"I B A M", 3, 0, 0, 0, 0, {{1, 1, 0.5f}, {2, 2, 0.5f}}},
        {"C M M M", 3, 0, 0, 0, 0, {}},
        {"F D D 2", 3, 0, 0, 0, 2, {}},
        {"F D D D", 3, 0, 0, 0, 3, {}},
        {"P 1 2 2", 3, 0, 0, 0, 0, {}},
        // one mirror with a screw axis: the mirror passes through the origin and the screw
        // axis takes the offset
        {"P M 21 N", 3, 0, 0, 0, 0, {{2, 1, 0.5f}, {1, 2, 0.5f}}},
        {"P 21 N M", 3, 0, 0, 0, 0, {{1, 3, 0.5f}, {3, 1, 0.5f}}},
        {"P N M 21", 3, 0, 0, 0, 0, {{3, 2, 0.5f}, {2, 3, 0.5f}}},
        {"P M -3", 13, 0, 0, 1, 0, {}},
        {"P A -3", 13, 0, 0, 1, 0, {{3, 3, 0.5f}}},
        {"P 21 3", 13, 0, 0, 1, 0, {{2, 1, 0.5f}}},
        {"P 4 2", 0, 0, 20, 0, 0, {}},
        {"P 4 3 2", 14, 0, 0, 1, 0, {}},
        {"P -4 3 N", 14, 0, 0, 1, 0, {{1, 3, 0.5f}, {2, 3, 0.5f}, {3, 3, 0.5f}}},
        {"I -4 3 D", 14, 0, 0, 1, 0, {{1, 3, 0.75f}, {2, 3, 0.25f}, {3, 3, 0.75f}}},
        {"P -4 3 D", 14, 0, 21, 0, 0, {}},
        {"P 41 3 2", 14, 0, 0, 1, 0, {{1, 3, 0.25f}, {2, 3, -0.25f}}},
        {"F 41 3 2", 14, 0, 0, 1, 0, {{1, 3, 0.25f}, {2, 3, 0.25f}}},
        {"I 41/A", 4, 0, 0, 0, 0, {{1, 3, 0.75f}, {2, 3, 0.25f}}},
        {"I 41/A M D", 5, 0, 0, 0, 0,
         {{2, 2, 0.25f}, {3, 1, 0.25f}, {3, 2, 0.25f}, {1, 3, 0.25f}, {2, 3, 0.75f}}},
        {"P 4/N", 4, 0, 0, 0, 0, {{1, 3, 0.5f}}},
        {"P 42/N", 4, 0, 0, 0, 0, {{2, 3, 0.5f}}},
        {"I 41", 4, 0, 0, 0, 0, {{1, 2, 0.5f}, {3, 2, 0.75f}, {2, 3, 0.5f}}},
        {"F 41", 4, 0, 0, 0, 0, {{1, 3, 0.25f}, {2, 3, 0.75f}}},
        {"P 41 21 2", 5, 0, 0, 0, 0, {{1, 2, 0.5f}, {3, 2, 0.25f}, {1, 3, 0.5f}, {2, 3, 0.5f}}},
        {"A 4 2 2", 5, 0, 23, 0, 0, {}},
        {"A -4 2 M", 5, 0, 0, 0, 0, {}},
        {"P 6 1 1", 11, 0, 0, 0, 0, {}},
        {"P 6 2 2", 12, 0, 0, 0, 0, {}},
        {"P -6 M 2", 12, 0, 0, 0, 0, {}},
        {"P 3 1 1", 8, 0, 0, 0, 0, {}},
        {"P 3 1 M", 10, 0, 0, 0, 0, {}},
        {"P 3 2 1", 9, 0, 0, 0, 0, {}},
        {"P 3 M M", 12, 0, 0, 0, 0, {}},
        {"P 1 1 1", 1, 0, 0, 0, 0, {}},
        {"P -M", 0, 0, 4, 0, 0, {}},
    };
    for (const LatticeCase& c : cases) {
        // D and the five results start afresh for each row, so nothing from the previous symbol
        // can pass for a result when the analysis ends early.
        GeneratorOffsets D;
        int32_t LAUENO = 0, NAXIS = 0, IER = 0, I209 = 0, ID = 0;
        analyse(c.symbol, D, LAUENO, NAXIS, IER, I209, ID);
        EXPECT_EQ(LAUENO, c.LAUENO) << c.symbol;
        EXPECT_EQ(NAXIS, c.NAXIS) << c.symbol;
        EXPECT_EQ(IER, c.IER) << c.symbol;
        EXPECT_EQ(I209, c.I209) << c.symbol;
        EXPECT_EQ(ID, c.ID) << c.symbol;
        // The expected matrix counts on a new GeneratorOffsets being all 0. All nine elements are
        // compared, so an offset in the wrong place fails as well as a missing one. Exact
        // comparison works because the values are multiples of 1/4, which a float holds exactly.
        GeneratorOffsets want;
        for (const Element& e : c.D) want(e.i, e.j) = e.v;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                EXPECT_EQ(D(i, j), want(i, j)) << c.symbol << " D(" << i << "," << j << ")";
    }
}

}  // namespace
}  // namespace tormex::space_group_lattice_test

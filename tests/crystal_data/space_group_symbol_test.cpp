// The symbol interpreter: accepted symbols and their records, generators, group completion,
// summary, and the numbered symbol errors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crystal_data/space_group_errors.hpp"
#include "crystal_data/space_group_summary.hpp"
#include "runtime/fortran_edit.hpp"
#include "space_group_test_support.hpp"

namespace tormex::space_group_symbol_test {
namespace {

using test::stored_triplets;
using test::unpack_summary;

// The record after a symbol, for comparing two interpretations.
struct RecordCopy {
    // NPOL is taken still packed, so copy the record before unpack_summary() overwrites that
    // member; a copy made afterwards would differ for the same symbol.
    int32_t LAUENO, NAXIS, NCENT, LCENT, NSYM, NPOL, NCV;
    std::vector<std::string> ops;
    std::vector<float> cen;
    // Member-wise and exact: the centring floats must match bit for value, and differing numbers
    // of operators or vectors already make two copies unequal.
    bool operator==(const RecordCopy&) const = default;
};

RecordCopy copy_record() {
    RecordCopy r{SPACE.LAUENO, SPACE.NAXIS, SPACE.NCENT, SPACE.LCENT, SPACE.NSYM,
                 SPACE.NPOL,   SPACE.NCV,   stored_triplets(), {}};
    // Only the NCV vectors in use are copied, so values left in the later columns of CEN cannot
    // make two equal groups differ.
    for (int m = 1; m <= SPACE.NCV; ++m)
        for (int k = 1; k <= 3; ++k) r.cen.push_back(SPACE.CEN(k, m));
    return r;
}

TEST(SpaceGroupSymbol, SimpleGroupsFillTheRecord) {
    test::Screen screen;
    EXPECT_TRUE(screen.interpret("P 1").empty());
    EXPECT_EQ(SPACE.LAUENO, 1);
    EXPECT_EQ(SPACE.NAXIS, 0);
    EXPECT_EQ(SPACE.NCENT, 0);
    EXPECT_EQ(SPACE.LCENT, 1);
    EXPECT_EQ(SPACE.NSYM, 1);
    // The summary is packed as 10000 * NPOL + 1000 * NSYS + MULTIP; 71001 therefore holds 7, 1 and
    // 1.
    EXPECT_EQ(SPACE.NPOL, 71001);
    EXPECT_EQ(SPACE.NCV, 1);
    // Unpacking replaces NPOL in place (71001 becomes 7), so the packed value has to be checked
    // first. The next interpretation packs it anew, as the 1002 for P -1 below shows.
    unpack_summary();
    EXPECT_EQ(SPACE.NPOL, 7);
    EXPECT_EQ(SPACE.NSYS, 1);
    EXPECT_EQ(SPACE.MULTIP, 1);
    EXPECT_EQ(stored_triplets(), std::vector<std::string>{"x,y,z"});

    screen.interpret("P -1");
    EXPECT_EQ(SPACE.NCENT, 1);
    EXPECT_EQ(SPACE.NSYM, 1);
    EXPECT_EQ(SPACE.NPOL, 1002);

    // the monoclinic example: the c-glide is opposite to the screw axis with an equal
    // translation, so it only marks the centre of symmetry
    screen.interpret("P 21/C");
    EXPECT_EQ(SPACE.LAUENO, 2);
    EXPECT_EQ(SPACE.NAXIS, 2);
    EXPECT_EQ(SPACE.NCENT, 1);
    // The glide is not stored. Inverting the second operator gives x,-y-1/2,z-1/2, which modulo
    // whole cells is the c-glide x,-y+1/2,z+1/2.
    EXPECT_EQ(stored_triplets(), (std::vector<std::string>{"x,y,z", "-x,y+1/2,-z+1/2"}));
    EXPECT_EQ(SPACE.NPOL, 2004);
    // The two spellings that follow, without the blank and with the full three fields, must leave
    // this same record.
    const RecordCopy p21c = copy_record();
    screen.interpret("P21/C");
    EXPECT_EQ(copy_record(), p21c);
    screen.interpret("P 1 21/C 1");
    EXPECT_EQ(copy_record(), p21c);

    screen.interpret("P 21 21 21");
    EXPECT_EQ(SPACE.NAXIS, 0);
    EXPECT_EQ(stored_triplets(), (std::vector<std::string>{"x,y,z", "x+1/2,-y+1/2,-z",
                                                           "-x,y+1/2,-z+1/2", "-x+1/2,-y,z+1/2"}));
}

TEST(SpaceGroupSymbol, RhombohedralAndHexagonalAxes) {
    test::Screen screen;
    screen.interpret("R 3");
    EXPECT_EQ(SPACE.LCENT, 7);
    EXPECT_EQ(SPACE.LAUENO, 8);
    EXPECT_EQ(stored_triplets(), (std::vector<std::string>{"x,y,z", "-y,x-y,z", "-x+y,-x,z"}));
    // 46009 unpacks to 4, 6 and 9; the 9 is 3 operators times 3 centring vectors, without an
    // inversion.
    EXPECT_EQ(SPACE.NPOL, 46009);
    ASSERT_EQ(SPACE.NCV, 3);
    // The comparison is exact. 0.3333333f lies one float step below 1.0f / 3.0f, so a vector
    // obtained by division instead of from the seven-digit constant would fail here.
    EXPECT_EQ(SPACE.CEN(1, 2), 0.3333333f);
    EXPECT_EQ(SPACE.CEN(2, 2), 0.6666667f);
    EXPECT_EQ(SPACE.CEN(3, 2), 0.6666667f);
    EXPECT_EQ(SPACE.CEN(1, 3), 0.6666667f);
    EXPECT_EQ(SPACE.CEN(2, 3), 0.3333333f);
    EXPECT_EQ(SPACE.CEN(3, 3), 0.3333333f);
    const RecordCopy r3 = copy_record();
    screen.interpret("R 3 H");
    EXPECT_EQ(copy_record(), r3);

    // The closing R selects rhombohedral axes: the threefold axis becomes a cyclic exchange of x,
    // y and z, and the lattice is primitive with one vector. A closing H, as above, changes
    // nothing.
    screen.interpret("R 3 R");
    EXPECT_EQ(SPACE.LCENT, 1);
    EXPECT_EQ(SPACE.LAUENO, 6);
    EXPECT_EQ(SPACE.NCV, 1);
    EXPECT_EQ(stored_triplets(), (std::vector<std::string>{"x,y,z", "y,z,x", "z,x,y"}));
    EXPECT_EQ(SPACE.NPOL, 85003);

    screen.interpret("R 3 C R");
    EXPECT_EQ(SPACE.LAUENO, 7);
    EXPECT_EQ(stored_triplets()[3], "y+1/2,x+1/2,z+1/2");  // the c-glide: a diagonal plane
    screen.interpret("R -3 M");
    EXPECT_EQ(SPACE.LAUENO, 9);
    EXPECT_EQ(SPACE.NCENT, 1);
}

TEST(SpaceGroupSymbol, GeneratorsOfTheFieldRules) {
    test::Screen screen;
    screen.interpret("P 63/M");  // the mirror at z = 1/4 is opposite to the 6_3 axis's square
    EXPECT_EQ(SPACE.NCENT, 1);
    EXPECT_EQ(SPACE.NSYM, 6);
    // stored_triplets() counts from 0 while the record counts from 1, so index 1 is operator 2,
    // the first one after the identity.
    EXPECT_EQ(stored_triplets()[1], "x-y,x,z+1/2");

    // the diagonal d-glide of I-42d, present in the full group
    screen.interpret("I -4 2 D");
    // The whole expanded set is searched, so the check does not depend on where the operator
    // stands in the store or on which centring vector completes it.
    EXPECT_EQ(test::full_group().count(test::parse_triplet("y,x+1/2,z+1/4")), 1u);

    screen.interpret("F D D 2");
    // The 1/4 offsets keep the twofold axis on the origin. Applying this operator and then the
    // next gives -x+1/2,-y,z+1/2, which the F vector (1/2, 0, 1/2) turns into -x,-y,z.
    EXPECT_EQ(stored_triplets()[1], "-x+1/4,y+1/4,z+1/4");
    EXPECT_EQ(stored_triplets()[2], "x+1/4,-y+1/4,z+1/4");
    screen.interpret("F D D D");
    // With a D in the third field the same glide has no offset along x.
    EXPECT_EQ(stored_triplets()[1], "-x,y+1/4,z+1/4");

    // the -6 axis carries the c translation when a c-glide follows
    for (const char* s : {"P -6 2 C", "P -6 C 2"}) {
        screen.interpret(s);
        // Applied three times, this operator gives x,y,-z+1/2, a mirror at z = 1/4. With M in
        // place of C, below, that mirror lies at z = 0.
        EXPECT_EQ(stored_triplets()[1], "-x+y,-x,-z+1/2") << s;
    }
    screen.interpret("P -6 2 M");
    EXPECT_EQ(stored_triplets()[1], "-x+y,-x,-z");

    // translations into twelfths: 5/6 and -1/4
    screen.interpret("P 65");
    // JRT(i, 4, n) is the translation of operator n along axis i in twelfths, so 5/6 is stored as
    // 10.
    EXPECT_EQ(SPACE.JRT(3, 4, 2), 10);
    screen.interpret("P 41 3 2");
    // Translations are kept non-negative: -1/4 is -3 twelfths, and adding a whole cell of 12 gives
    // 9.
    EXPECT_EQ(SPACE.JRT(2, 4, 4), 9);  // the offset -1/4 of the fourfold
    screen.interpret("P 66");                  // a sixfold translation of 6/6 is 0
    EXPECT_EQ(stored_triplets()[1], "x-y,x,z");
}

// The settings of Pmn21 whose generator offsets the screw axis takes: the mirror of the symbol
// passes through the origin.
TEST(SpaceGroupSymbol, MirrorThroughTheOriginBesideAScrewAxis) {
    test::Screen screen;
    screen.interpret("P M 21 N");
    // NAXIS 4 marks a rejected symbol and smaller values an accepted one. The test stops here on a
    // rejection, because the operators would then mean nothing.
    ASSERT_LT(SPACE.NAXIS, 4);
    // Comparing sets leaves out the order of the operators. The fourth is the screw axis followed
    // by the mirror: -(-x+1/2) is x-1/2, the same as x+1/2, which leaves the n-glide
    // x+1/2,y+1/2,-z.
    EXPECT_EQ(test::full_group(),
              (std::set<test::Op24>{test::parse_triplet("x,y,z"), test::parse_triplet("-x,y,z"),
                                    test::parse_triplet("-x+1/2,y+1/2,-z"),
                                    test::parse_triplet("x+1/2,y+1/2,-z")}));
    screen.interpret("P 21 N M");
    ASSERT_LT(SPACE.NAXIS, 4);
    // Here the mirror is normal to z. Applied after the screw axis it turns -z+1/2 into z-1/2,
    // that is z+1/2, and so gives the n-glide normal to y.
    EXPECT_EQ(test::full_group(),
              (std::set<test::Op24>{test::parse_triplet("x,y,z"), test::parse_triplet("x,y,-z"),
                                    test::parse_triplet("x+1/2,-y,-z+1/2"),
                                    test::parse_triplet("x+1/2,-y,z+1/2")}));
}

TEST(SpaceGroupSymbol, OperatorCountsByPointGroup) {
    test::Screen screen;
    struct Case {
        const char* symbol;
        // NSYM counts stored operators only. With NCENT 1 their inverted partners are implied: P
        // 4/M M M has 16 operations but stores 8.
        int NSYM, NCENT;
    };
    const Case cases[] = {
        {"P 1", 1, 0},       {"P -1", 1, 1},       {"P 2", 2, 0},         {"P M", 2, 0},
        {"P 2/M", 2, 1},     {"P 2 2 2", 4, 0},    {"P M M 2", 4, 0},     {"P 4", 4, 0},
        {"P -4", 4, 0},      {"P M M M", 4, 1},    {"P 4/M", 4, 1},       {"P 3", 3, 0},
        {"P -3", 3, 1},      {"P 3 2 1", 6, 0},    {"P 3 M 1", 6, 0},     {"P 6", 6, 0},
        {"P -6", 6, 0},      {"P -3 M 1", 6, 1},   {"P 6/M", 6, 1},       {"P 4 2 2", 8, 0},
        {"P 4 M M", 8, 0},   {"P -4 2 M", 8, 0},   {"P 4/M M M", 8, 1},   {"P 6 2 2", 12, 0},
        {"P 6 M M", 12, 0},  {"P -6 M 2", 12, 0},  {"P 2 3", 12, 0},      {"P 6/M M M", 12, 1},
        {"P M -3", 12, 1},   {"P 4 3 2", 24, 0},   {"P -4 3 M", 24, 0},   {"P M -3 M", 24, 1},
        {"F M -3 M", 24, 1}, {"P 4/M -3 2/M", 24, 1},
        // the fourth field's twofold is already in the group: its /A is not read
        {"P 4/M -3 2/A", 24, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(screen.interpret(c.symbol).empty()) << c.symbol;
        EXPECT_LT(SPACE.NAXIS, 4) << c.symbol;
        EXPECT_EQ(SPACE.NSYM, c.NSYM) << c.symbol;
        EXPECT_EQ(SPACE.NCENT, c.NCENT) << c.symbol;
        // full_group() returns a set, so the product is reached only if no two operations
        // coincide. For F M -3 M it is 2 * 24 * 4 = 192; a stored operator that was the inverse of
        // another would make the set smaller.
        EXPECT_EQ(test::full_group().size(),
                  static_cast<std::size_t>((c.NCENT + 1) * c.NSYM * SPACE.NCV))
            << c.symbol;
    }
}

TEST(SpaceGroupSymbol, PackedSummary) {
    test::Screen screen;
    struct Case {
        const char* symbol;
        int32_t NPOL;
    };
    // The last three digits are the size of the full group, for example 8192 for F M -3 M gives 0,
    // 8 and 192, and 44008 for P 4 M M gives 4, 4 and 8.
    const Case cases[] = {
        {"P 1", 71001},  {"P -1", 1002},  {"P 1 21 1", 22002}, {"P 1 M 1", 52002},
        {"P 4 M M", 44008}, {"P 2 3", 8012}, {"R 3", 46009},   {"R 3 R", 85003},
        {"F M -3 M", 8192}, {"P 21/C", 2004},
    };
    for (const Case& c : cases) {
        screen.interpret(c.symbol);
        EXPECT_EQ(SPACE.NPOL, c.NPOL) << c.symbol;
    }
    // The loop ended on another symbol, and unpacking needs a freshly packed NPOL.
    screen.interpret("F M -3 M");
    unpack_summary();
    EXPECT_EQ(SPACE.NCV, 4);
    EXPECT_EQ(SPACE.MULTIP, 192);
    EXPECT_EQ(SPACE.NSYS, 8);
    // Rows here are vectors, while CEN takes the component first and the vector second, both from
    // 1. The order of the vectors is part of the check.
    const float want[4][3] = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
    for (int m = 1; m <= 4; ++m)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(SPACE.CEN(k, m), want[m - 1][k - 1]);
}

TEST(SpaceGroupSymbol, SummaryTouchesOnlyTheVectorsInUse) {
    FArray<int32_t, 3, 4, 24> jrt;
    for (int i = 1; i <= 3; ++i) jrt(i, i, 1) = 1;
    FArray<float, 3, 4> cen;
    // No centring component is 9, so a write to an unused vector shows up below.
    cen.fill(9.0f);
    int32_t npol = 0, ncv = 0;
    // The single identity matrix gives the same packed summary as P 1. Since vectors 2 to 4 keep
    // their old contents, a reader of CEN must stop at the returned count.
    SGPRNT(jrt, 1, 0, 1, 1, npol, cen, ncv);
    EXPECT_EQ(npol, 71001);
    EXPECT_EQ(ncv, 1);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(cen(k, 1), 0.0f);
        for (int m = 2; m <= 4; ++m) EXPECT_EQ(cen(k, m), 9.0f);
    }
}

TEST(SpaceGroupSymbol, NumberedSymbolErrors) {
    test::Screen screen;
    struct Case {
        const char* symbol;
        int error;
    };
    // The number depends on the field as well as the letter. A glide plane shifts within itself,
    // so A in field 1, B in field 2 and C in field 3, each along the normal of its plane, give 8,
    // 9 and 10. Lower case is not folded: "p 21/c" is error 1.
    const Case cases[] = {
        {"", 1},          {"P", 1},           {"p 21/c", 1},      {"2 2 2", 2},
        {"R 4", 3},       {"P -M", 4},        {"P P", 7},         {"P .", 7},
        {"P A 2 2", 8},   {"P 2 B 2", 9},     {"P 2 2 C", 10},    {"P D 2 2", 11},
        {"R 3 D R", 11},  {"P 2 4 2", 12},    {"P 2 6 2", 13},    {"P 6 3 2", 15},
        {"P 2M", 16},     {"P 2/", 17},       {"P 2 -2 2", 19},   {"P212121", 20},
        {"P 4 2", 20},    {"P -4 3 D", 21},   {"A 4 2 2", 23},    {"P 5", 0},
        {"P -5", 0},      {"P 2 2 3", 0},
        // fields that start no operator: "-" after "/", a field beginning with "/", a stray H
        {"P 2/-", 7},     {"P /M", 7},        {"P 2 2 H", 7},
        // a letter right after the digit is no bar marker
        {"P 4B", 16},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = screen.interpret(c.symbol);
        EXPECT_EQ(SPACE.NAXIS, 4) << c.symbol;
        ASSERT_FALSE(lines.empty()) << c.symbol;
        // The number is edited three columns wide, so error 1 reads "no.  1" and error 23 reads
        // "no. 23".
        const std::string head = " Error no." + edit_I(c.error, 3) +
                                 " in processing space group symbol " + c.symbol;
        // For the empty symbol the expected headline would end in a blank, which the screen line
        // does not have, hence the trimming.
        EXPECT_EQ(lines[0], rtrim_view(head)) << c.symbol;
    }
    // Number 0 is a real error with a text line of its own, so a zero must not be read as success;
    // NAXIS tells the two apart.
    EXPECT_EQ(screen.interpret("P 5"), (std::vector<std::string>{
                                    " Error no.  0 in processing space group symbol P 5",
                                    " Either a 5-axis anywhere of a 3-axis in field 4"}));
    EXPECT_EQ(screen.interpret("P 2 -2 2").size(), 1u);  // silent number
}

TEST(SpaceGroupSymbol, ErrorTexts) {
    const FStr<30> sym("P 2");
    struct Case {
        int32_t error;
        const char* text;  // nullptr: headline only
    };
    const Case cases[] = {
        {0, " Either a 5-axis anywhere of a 3-axis in field 4"},
        {1, nullptr},
        {5, " Lattice subroutine found an error"},
        {6, nullptr},
        {7, " I for computed GOTO out of range"},
        {14, " More than 24 matrices needed to define the group"},
        {15, " More than 24 matrices needed to define the group"},
        {18, " A translation conflict between operators"},
        {19, nullptr},
        {20, " 3 fields are legal only in R-lattices and m3 cubic"},
        {22, " Error unknown"},
        {23, " A or B centered tetragonal?  Impossible!!!!"},
        {24, " Either a 5-axis anywhere of a 3-axis in field 4"},
        {-1, " Either a 5-axis anywhere of a 3-axis in field 4"},
    };
    test::Screen screen;
    for (const Case& c : cases) {
        // Calling the reporter directly also covers numbers that the symbols above do not produce,
        // such as 5, 14 and 22, and numbers outside the list: 24 and -1 get the text of number 0.
        SGERRS(sym, c.error);
        const std::vector<std::string> lines = screen.take();
        // The size is asserted because lines[1] is read below whenever a text is expected.
        ASSERT_EQ(lines.size(), c.text ? 2u : 1u) << c.error;
        // the symbol field begins in column 48
        EXPECT_EQ(lines[0], " Error no." + edit_I(c.error, 3) + " in processing space group symbol P 2")
            << c.error;
        if (c.text) {
            EXPECT_EQ(lines[1], c.text);
        }
    }
}

// A translation conflict is reported after the summary has filled the record: the two lines of
// the translation check come first, then the headline and its text.
TEST(SpaceGroupSymbol, TranslationConflictIsReportedLast) {
    test::Screen screen;
    const std::vector<std::string> lines = screen.interpret("P 2 2 N");
    // The record looks complete despite the rejection, with 4 operators, the centre and 3008 (0, 3
    // and 8) filled in. Callers must therefore test NAXIS before they use anything else.
    EXPECT_EQ(SPACE.NAXIS, 4);
    EXPECT_EQ(SPACE.NSYM, 4);
    EXPECT_EQ(SPACE.NCENT, 1);  // the n-glide is opposite to the twofold along c
    EXPECT_EQ(SPACE.NPOL, 3008);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "     936.0       0.0     936.0    6    6    0     185.0    -185.0",
                         " Operator  4 generates matrix  5 which has a translation conflict  4",
                         " Error no. 18 in processing space group symbol P 2 2 N",
                         " A translation conflict between operators"}));
}

// Nothing of an earlier symbol, rejected or not, shows in the next one.
TEST(SpaceGroupSymbol, NoWorkingValueCarriesOver) {
    test::Screen screen;
    screen.interpret("P 21/C");
    const RecordCopy fresh = copy_record();
    // The sequence mixes the fullest record (24 operators, 4 vectors), symbols rejected at
    // different stages and a change of axes, so that leftovers of several kinds would be there to
    // leak.
    for (const char* s : {"F M -3 M", "P 6 3 2", "P 2 2 N", "P 5", "R 3 R"}) screen.interpret(s);
    screen.interpret("P 21/C");
    EXPECT_EQ(copy_record(), fresh);
    // a field that builds no operator never takes the one left in the work slot
    screen.interpret("P 4 3 2");
    // A full store of 24 operators comes first, so that the work slot has been used when the H
    // field builds nothing.
    EXPECT_EQ(SPACE.NSYM, 24);
    screen.interpret("P 2 2 H");
    EXPECT_EQ(SPACE.NAXIS, 4);
}

}  // namespace
}  // namespace tormex::space_group_symbol_test

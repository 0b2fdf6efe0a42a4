// The symmetry block of the crystal-data file: matrices, centring vectors and the coordinate
// texts of every equivalent position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_file.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_symbol.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::symmetry_block_test {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh fixture and with it a working directory of its own, but SPACE is global
// and keeps its contents from one test to the next. Every test must fill the record before it
// calls block().
class SymmetryBlock : public ::testing::Test {
protected:
    // Runs ahead of each test body, so the file table and the spooler are set before block() opens
    // file 3.
    void SetUp() override {
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        WR24();
    }

    // Interprets a symbol as the dialog does (the summary unpacked).
    static void interpret(const char* symbol) {
        CRSPGR(FStr<16>(symbol));
        // A failed assertion returns from this helper only; the calling test goes on, with NPOL
        // still packed.
        ASSERT_LT(SPACE.NAXIS, 4) << symbol;
        // The packed value is saved first because NPOL receives its own leading part: 2004 for P
        // 21/C splits into 0, 2 and 4.
        int32_t m = SPACE.NPOL;
        SPACE.NPOL = m / 10000;
        m -= 10000 * SPACE.NPOL;
        SPACE.NSYS = m / 1000;
        SPACE.MULTIP = m - 1000 * SPACE.NSYS;
    }

    // Writes the block into a file of its own and reads it back.
    Lines block() {
        // The file is closed before it is read back so that all records are in it. Tests call this
        // repeatedly in one directory and expect the records of the latest symbol alone, so
        // opening for output has to replace the earlier file.
        int32_t KINQ = 0;
        FILINQ(3, "CRYSDA", Form::Formatted, Access::Output, KINQ);
        CRSYMM();
        FILCLO(3, Disposition::Keep);
        return test::read_lines(dir_.path() / "crysda");
    }

    // Keeps the order of the file, which the tests on the sequence of texts rely on. A line
    // shorter than the key never matches.
    static Lines with_key(const Lines& lines, const std::string& key) {
        Lines out;
        for (const std::string& l : lines)
            if (l.compare(0, key.size(), key) == 0) out.push_back(l);
        return out;
    }

    // The coordinate texts of the SYMIT records (columns 11 on).
    static Lines texts(const Lines& lines) {
        Lines out;
        // The key is padded to ten characters, so every line that matches is long enough for
        // substr(10).
        for (const std::string& l : with_key(lines, "SYMIT     ")) out.push_back(l.substr(10));
        return out;
    }

    test::TempWorkDir dir_;
    test::ScriptedConsole console_;
};

TEST_F(SymmetryBlock, PrimitiveMonoclinicCentrosymmetric) {
    interpret("P 21/C");
    const Lines lines = block();
    // Only the two stored matrices are written, each row as three integers and a translation. The
    // four texts add the inverses after the operators: inverting (-X, 1/2+Y, 1/2-Z) gives (X,
    // 1/2-Y, 1/2+Z) once -1/2 is brought back to 1/2.
    const Lines expected = {
        "NSYMM              2          Number of symmetry matrices",
        "SYMMAT      1  0  0  0.0000000  0  1  0  0.0000000  0  0  1  0.0000000",
        "SYMMAT     -1  0  0  0.0000000  0  1  0  0.5000000  0  0 -1  0.5000000",
        "NLATT              1          Nr. of lattice centering vectors",
        "CENVEC     0.0000000 0.0000000 0.0000000",
        "NSXYZ              4          Number of X,Y,Z symmetry cards",
        "SYMIT         X   ,     Y   ,     Z",
        "SYMIT        -X   , 1/2+Y   , 1/2-Z",
        "SYMIT        -X   ,    -Y   ,    -Z",
        "SYMIT         X   , 1/2-Y   , 1/2+Z",
    };
    EXPECT_EQ(lines, expected);
    for (const std::string& l : lines) EXPECT_LE(l.size(), 72u) << l;
}

TEST_F(SymmetryBlock, CountsOfTheCoordinateTexts) {
    struct Row { const char* symbol; const char* nsymm; const char* nlatt; const char* nsxyz; };
    // The last column is operators times vectors, doubled for a centre of symmetry: C 1 2/C 1
    // gives 2 * 2 * 2 = 8, F M -3 M gives 24 * 4 * 2 = 192.
    const Row rows[] = {
        {"P 1", "1", "1", "1"},
        {"P -1", "1", "1", "2"},
        {"C 1 2/C 1", "2", "2", "8"},
        {"F M -3 M", "24", "4", "192"},
        {"R 3 R", "3", "1", "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        interpret(row.symbol);
        const Lines lines = block();
        // The count stands right-justified in columns 11 to 20. If the record is absent, at(0)
        // throws instead of reading past the end.
        const auto count = [&](const char* key) { return with_key(lines, key).at(0).substr(10, 10); };
        EXPECT_EQ(count("NSYMM "), std::string(10 - std::string(row.nsymm).size(), ' ') + row.nsymm);
        EXPECT_EQ(count("NLATT "), std::string(10 - std::string(row.nlatt).size(), ' ') + row.nlatt);
        EXPECT_EQ(count("NSXYZ "), std::string(10 - std::string(row.nsxyz).size(), ' ') + row.nsxyz);
        // The announced counts must agree with the number of records that follow them.
        EXPECT_EQ(with_key(lines, "SYMMAT").size(), static_cast<std::size_t>(std::stoi(row.nsymm)));
        EXPECT_EQ(with_key(lines, "CENVEC").size(), static_cast<std::size_t>(std::stoi(row.nlatt)));
        EXPECT_EQ(with_key(lines, "SYMIT ").size(), static_cast<std::size_t>(std::stoi(row.nsxyz)));
        EXPECT_EQ(texts(lines).at(0), "    X   ,     Y   ,     Z");
    }
}

TEST_F(SymmetryBlock, CentredGroupRepeatsTheTextsPerCentringVector) {
    interpret("C 1 2/C 1");
    const Lines t = texts(block());
    // The order is operators, their inverses, then the same four again with (1/2, 1/2, 0) added.
    const Lines expected = {
        "    X   ,     Y   ,     Z",  "   -X   ,     Y   , 1/2-Z",
        "   -X   ,    -Y   ,    -Z",  "    X   ,    -Y   , 1/2+Z",
        "1/2+X   , 1/2+Y   ,     Z",  "1/2-X   , 1/2+Y   , 1/2-Z",
        "1/2-X   , 1/2-Y   ,    -Z",  "1/2+X   , 1/2-Y   , 1/2+Z",
    };
    EXPECT_EQ(t, expected);
}

TEST_F(SymmetryBlock, TrigonalTextsOnHexagonalAxes) {
    interpret("P 31");
    const Lines t = texts(block());
    // Only the presence of the text is checked, not its position.
    EXPECT_NE(std::find(t.begin(), t.end(), "   -Y   ,    X-Y  , 1/3+Z"), t.end());

    // R lattice: the vectors (1/3, 2/3, 2/3) and then (2/3, 1/3, 1/3) are added in this order
    interpret("R 3");
    const Lines r = texts(block());
    ASSERT_EQ(r.size(), 9u);
    // The vector changes slowest: all three operators are written for one vector before the next.
    // The stored -x+y appears as Y-X, with the positive term in front.
    const Lines expected = {
        "    X   ,     Y   ,     Z", "   -Y   ,    X-Y  ,     Z", "   Y-X  ,    -X   ,     Z",
        "1/3+X   , 2/3+Y   , 2/3+Z", "1/3-Y   , 2/3+X-Y , 2/3+Z", "1/3+Y-X , 2/3-X   , 2/3+Z",
        "2/3+X   , 1/3+Y   , 1/3+Z", "2/3-Y   , 1/3+X-Y , 1/3+Z", "2/3+Y-X , 1/3-X   , 1/3+Z",
    };
    EXPECT_EQ(r, expected);
}

TEST_F(SymmetryBlock, TranslationsWrapAndStayInsideTheTable) {
    // a hand-made C-centred record: x + 1/2 plus the centring 1/2 makes a whole translation,
    // written blank without a sign; a translation of 11 twelfths reads "ERR"
    SPACE = SpaceRecord{};
    // NSYS and MULTIP are not set here, and the block still has 2 operators * 2 vectors = 4 texts.
    SPACE.NSYM = 2;
    SPACE.NCENT = 0;
    // The lattice number and the vectors have to describe the same centring, since no interpreter
    // fills them here; 4 goes with (1/2, 1/2, 0).
    SPACE.LCENT = 4;
    SPACE.NCV = 2;
    SPACE.CEN(1, 2) = 0.5f;
    SPACE.CEN(2, 2) = 0.5f;
    for (int n = 1; n <= 2; ++n)
        for (int i = 1; i <= 3; ++i) SPACE.JRT(i, i, n) = 1;
    SPACE.JRT(1, 4, 2) = 6;
    SPACE.JRT(3, 4, 2) = 11;
    const Lines lines = block();
    const Lines t = texts(lines);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1], "1/2+X   ,     Y   , ERR+Z");
    // Operator 2 with the second vector: along x, 6/12 + 1/2 is a whole cell and leaves the column
    // blank, while y takes the 1/2 of the centring alone.
    EXPECT_EQ(t[3], "    X   , 1/2+Y   , ERR+Z");
    // The matrix record has no centring added, so x keeps its 0.5. The 11 twelfths along z, ERR in
    // the text, appear here as 0.0000000.
    EXPECT_EQ(with_key(lines, "SYMMAT").at(1),
              "SYMMAT      1  0  0  0.5000000  0  1  0  0.0000000  0  0  1  0.0000000");
}

}  // namespace
}  // namespace tormex::symmetry_block_test

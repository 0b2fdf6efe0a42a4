// Element symbols to atomic numbers, and the element of an atom name on an ATOM record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/element_symbols.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"

namespace tormex::element_symbols_test {
namespace {

// Each row holds a two-character text, the expected number of symbol letters and the atomic
// number, with -1 for no element. A capital second letter is accepted only after a capital first:
// "CL" is 17 but "cL" is refused. Q, D and T count as 1, like H, but "QA" is not cut back to Q.
TEST(Atomiz, SymbolsInEveryCaseTable) {
    struct Case {
        const char* lm;
        int32_t nlet;
        int32_t iz;
    } cases[] = {
        {"Cl", 2, 17}, {"cl", 2, 17}, {"CL", 2, 17}, {"cL", 2, -1}, {"C1", 1, 6}, {"C ", 1, 6},
        {"c(", 1, 6},  {"q1", 1, 1},  {"Q ", 1, 1},  {"QA", 2, -1}, {"D ", 1, 1}, {"d'", 1, 1},
        {"T1", 1, 1},  {"H ", 1, 1},  {"hE", 2, -1}, {"He", 2, 2},  {"Fm", 2, 100}, {"FM", 2, 100},
        {"U ", 1, 92}, {"Xx", 2, -1}, {"  ", 1, -1}, {"1C", 2, -1}, {"Zr", 2, 40}, {"W ", 1, 74},
    };
    for (const Case& c : cases) {
        // No row expects 0 for either value, so an ATOMIZ that left its arguments untouched would
        // fail.
        int32_t NLET = 0;
        int32_t IZ = 0;
        ATOMIZ(c.lm, NLET, IZ);
        EXPECT_EQ(NLET, c.nlet) << c.lm;
        EXPECT_EQ(IZ, c.iz) << c.lm;
    }
}

// Eight samples between 1 and 100 stand for the whole table, each tried as written, in capitals
// and in small letters.
TEST(Atomiz, EveryAtomicNumberInAllThreeCases) {
    const char* some[] = {"H", "Ne", "Fe", "Sn", "Hg", "Rn", "Pu", "Fm"};
    const int32_t z[] = {1, 10, 26, 50, 80, 86, 94, 100};
    for (int i = 0; i < 8; ++i) {
        std::string mixed = some[i];
        std::string upper = mixed;
        std::string lower = mixed;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const std::string& s : {mixed, upper, lower}) {
            int32_t NLET = 0;
            int32_t IZ = 0;
            ATOMIZ(s, NLET, IZ);
            EXPECT_EQ(IZ, z[i]) << s;
        }
    }
}

// Parses an ATOM record and asks for its element.
int32_t element_of(const std::string& record) {
    // ATOMCH is handed only IZ; the record reaches it through the shared registers, so CHIN must
    // be set and KERINB run before the call.
    SYSTB.CHIN = record;
    KERINB(SYSTB.LIT, 1);
    int32_t IZ = 0;
    ATOMCH(IZ);
    return IZ;
}

// Name and numbers are checked along with the element, because they show where an integer after
// the symbol went. In "ATOM C 1 0.1 0.2 0.3" three numbers remain without the 1, so it joins the
// name as C1; in "ATOM C 1 0 0" it is needed as the first coordinate. A signed integer stays a
// number.
TEST(Atomch, AcceptedNames) {
    struct Case {
        const char* record;
        int32_t iz;
        const char* name;
        std::vector<float> xyz;
    } cases[] = {
        {"ATOM C 1 0.1 0.2 0.3", 6, "C1", {0.1f, 0.2f, 0.3f}},
        {"ATOM C 1 0 0", 6, "C", {1.0f, 0.0f, 0.0f}},
        {"ATOM C -1 0.5 0.5", 6, "C", {-1.0f, 0.5f, 0.5f}},
        {"ATOM C +1 0.5 0.5 1.0", 6, "C", {1.0f, 0.5f, 0.5f, 1.0f}},
        {"ATOM C 0.1 0.2 0.3", 6, "C", {0.1f, 0.2f, 0.3f}},
        {"ATOM C    12 0.1 0.2 0.3", 6, "C12", {0.1f, 0.2f, 0.3f}},  // four columns after the symbol
        {"ATOM N 2, 0.1 0.2 0.3 1.0 2.5", 7, "N2", {0.1f, 0.2f, 0.3f, 1.0f, 2.5f}},
        {"ATOM Ca1 0.1 0.2 0.3", 20, "CA1", {0.1f, 0.2f, 0.3f}},
        {"ATOM CA1 0.1 0.2 0.3", 20, "CA1", {0.1f, 0.2f, 0.3f}},
        {"ATOM NA2 0 0 0", 11, "NA2", {0.0f, 0.0f, 0.0f}},
        {"ATOM HG 0 0 0", 80, "HG", {0.0f, 0.0f, 0.0f}},
        {"ATOM C1A 0 0 0", 6, "C1A", {0.0f, 0.0f, 0.0f}},
        {"ATOM CL3 0 0 0", 17, "CL3", {0.0f, 0.0f, 0.0f}},
        {"ATOM C' 0 0 0", 6, "C'", {0.0f, 0.0f, 0.0f}},
        {"ATOM C(1) 0 0 0", 6, "C(1)", {0.0f, 0.0f, 0.0f}},
        {"ATOM O1- 0 0 0", 8, "O1-", {0.0f, 0.0f, 0.0f}},
        {"ATOM Q12 0.1 0.2 0.3 1.0 4.0", 1, "Q12", {0.1f, 0.2f, 0.3f, 1.0f, 4.0f}},
        {"ATOM D1 0 0 0", 1, "D1", {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(element_of(c.record), c.iz) << c.record;
        EXPECT_TRUE(SYSTB.LIT(2) == c.name) << c.record << " gave " << SYSTB.LIT(2).str();
        // A wrong count ends the test here, before the loop compares entries of FNUM that this
        // record did not fill.
        ASSERT_EQ(SYSTA.NFNUM, static_cast<int32_t>(c.xyz.size())) << c.record;
        for (std::size_t i = 0; i < c.xyz.size(); ++i) EXPECT_EQ(SYSTA.FNUM(static_cast<int>(i) + 1), c.xyz[i]) << c.record;
    }
}

// The fixture holds no state; the parameter is the whole input record.
class AtomchRefused : public ::testing::TestWithParam<std::string> {};

// The refusal has to end the run through the error stop, so element_of is called inside
// run_program, which turns that end into a status. The temporary directory takes the files that
// the error stop writes.
TEST_P(AtomchRefused, IncorrectAtomicSymbol) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const std::string record = GetParam();
    const int status = run_program([&] { element_of(record); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find(" ERROR :  Incorrect atomic symbol"), std::string::npos) << console.output();
    EXPECT_NE(console.output().find(" ERROR NUMBER   -6"), std::string::npos);
}

// The last record is 4 + 75 + 1 = 80 columns long. The others cover characters that may not follow
// the symbol, unknown symbols, a record without coordinates and one without a name.
INSTANTIATE_TEST_SUITE_P(
    Names, AtomchRefused,
    ::testing::Values("ATOM C        1 0.1 0.2 0.3",  // the integer too far from the symbol
                      "ATOM CB1 0 0 0", "ATOM HA1 0 0 0", "ATOM C_1 0 0 0", "ATOM C.1 0 0 0", "ATOM C* 0 0 0",
                      "ATOM C) 0 0 0", "ATOM C X 0 0 0", "ATOM C", "ATOM 12 0 0 0", "ATOM Xx1 0 0 0", "ATOM",
                      // a name in the last column: its symbol is read with a blank behind it
                      std::string("ATOM") + std::string(75, ' ') + "C"));

}  // namespace
}  // namespace tormex::element_symbols_test

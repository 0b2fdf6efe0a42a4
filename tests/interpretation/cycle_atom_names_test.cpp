// Atom names: building from symbol and number, splitting, and keeping a name unique in a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpretation/interpretation_steps.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex::cycle_atom_names_test {
namespace {

HArray<FStr<6>, 1> name_list(const std::vector<std::string>& names) {
    HArray<FStr<6>, 1> list(static_cast<int>(names.size() > 0 ? names.size() : 1));
    for (std::size_t i = 0; i < names.size(); ++i) list(static_cast<int>(i + 1)) = names[i];
    return list;
}

TEST(CycleAtomNames, BuildFromSymbolAndNumber) {
    struct Case {
        const char* chem;
        int32_t numb;
        int32_t key;
        std::vector<std::string> list;
        const char* expected;
    };
    const Case cases[] = {
        {"C ", 12, 0, {}, "C12   "},
        {"CL", 12345, 0, {}, "CL1234"},
        {"C ", 123456, 0, {}, "C12345"},
        {"C ", 0, 0, {}, "C     "},
        {"C ", 7, 1, {"C7"}, "C307  "},
        {"C ", 7, 2, {"C7", "C307"}, "C407  "},
        {"N ", 150, 1, {"N150"}, "N350  "},
        {"N ", 250, 1, {"N250"}, "N350  "},
        {"C ", 0, 1, {"C"}, "C300  "},
        // a name beyond position KEY is not seen
        {"C ", 7, 1, {"O1", "C7"}, "C7    "},
        {"CL", 3, 0, {"CL3"}, "CL3   "},
        {"Q ", 99, 3, {"Q99", "Q399", "Q499"}, "Q599  "},
    };
    for (const Case& c : cases) {
        HArray<FStr<6>, 1> list = name_list(c.list);
        FStr<6> out = "XXXXXX";
        const int32_t n = static_cast<int32_t>(c.list.size());
        ATN4CN(FStr<2>(c.chem), c.numb, c.key, list, n, out);
        EXPECT_EQ(out.str(), c.expected) << c.chem << " " << c.numb;
    }
}

TEST(CycleAtomNames, SplitIntoSymbolAndNumber) {
    struct Case {
        const char* name;
        const char* chem;
        int32_t numb;
    };
    const Case cases[] = {{"CL12", "CL", 12}, {"C12", "C ", 12},  {"C12A", "C ", -12}, {"CLA", "CL", -999},
                          {"C", "C ", 0},     {"Q7", "Q ", 7},    {"FE1", "FE", 1},    {"C1234", "C ", 1234},
                          {"N1 2", "N ", 1}};
    for (const Case& c : cases) {
        FStr<2> chem = "##";
        int32_t numb = 77;
        ATN2CN(FStr<6>(c.name), chem, numb);
        EXPECT_EQ(chem.str(), c.chem) << c.name;
        EXPECT_EQ(numb, c.numb) << c.name;
    }
}

TEST(CycleAtomNames, KeepOrRenumberInAList) {
    {
        HArray<FStr<6>, 1> list = name_list({"C1", "O2"});
        FStr<6> out;
        ATN24X(FStr<6>("C3"), list, 2, out);
        EXPECT_EQ(out.str(), "C3    ");
    }
    {
        HArray<FStr<6>, 1> list = name_list({"C1", "C7", "O2"});
        FStr<6> out;
        ATN24X(FStr<6>("C7"), list, 3, out);
        EXPECT_EQ(out.str(), "C307  ");
    }
    {
        // the entry itself passed as both name and result is not a clash with itself
        HArray<FStr<6>, 1> list = name_list({"C1", "C7", "O2"});
        ATN24X(list(2), list, 3, list(2));
        EXPECT_EQ(list(2).str(), "C7    ");
        // another entry of the same name is
        HArray<FStr<6>, 1> dup = name_list({"C7", "C7", "O2"});
        ATN24X(dup(2), dup, 3, dup(2));
        EXPECT_EQ(dup(2).str(), "C307  ");
    }
    {
        // a bad trailing character: the name is rebuilt from the symbol and the number's absolute
        // value, which is free here; with C12 in the list as well it is renumbered
        HArray<FStr<6>, 1> list = name_list({"C12A"});
        FStr<6> out;
        ATN24X(FStr<6>("C12A"), list, 1, out);
        EXPECT_EQ(out.str(), "C12   ");
        HArray<FStr<6>, 1> both = name_list({"C12A", "C12"});
        ATN24X(FStr<6>("C12A"), both, 2, out);
        EXPECT_EQ(out.str(), "C312  ");
    }
}

TEST(CycleAtomNames, NumbersOfAMillionAndMoreDoNotSearchForEver) {
    HArray<FStr<6>, 1> list = name_list({"C99999"});
    FStr<6> out;
    ATN4CN(FStr<2>("C "), 2000000, 1, list, 1, out);
    EXPECT_EQ(out.str(), "C99999");
}

}  // namespace
}  // namespace tormex::cycle_atom_names_test

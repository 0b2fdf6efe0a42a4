// Records of the crystal-data file that depend on the crystal: continuation of the atom-type
// records, the equivalent cells, unique axis, polar axes, centrosymmetry and the orientation
// matrix. Each case builds the file from a crystal input and loads it again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crystal_data/crystal_data_program.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/run_end.hpp"

namespace tormex::crystal_data_file_test {
namespace {

using test::Lines;
using test::records;

// One crystal input and what its crystal-data file must hold. The name doubles as the gtest case
// name, so it must be unique and made of letters, digits and underscores.
struct FileCase {
    const char* name;
    const char* spgr;
    const char* cell;
    // The text must end with its own newline, because crysin() puts the Z record directly behind
    // it.
    std::string formula;  // the FORMUL record and its continuation
    const char* extra;    // further records of the crystal input
    // Gets the lines of the written file. It may also read CRYSA and CRYSB, so it has to run after
    // CRYSDA in the same process.
    std::function<void(const Lines&)> check;
};

// Z is fixed at 1, so the atoms in the cell equal the counts in the formula: CL 6 must give both
// 6.00 in FORMUL and 6 in CELLCO. The extra records go in just before END and need their own
// newlines.
std::string crysin(const FileCase& c) {
    return std::string("CRYSIN TEST\nCELL ") + c.cell + "\nCELLSD 0 0 0 0 0 0\nSPGR " + c.spgr + "\n" + c.formula +
           "Z 1\nWAVE MO\n" + c.extra + "END\n";
}

// Pads the record with blanks so that the continuation mark falls in column 72: a head of 26
// characters gets 45 blanks, then the mark. The head may not exceed 71 characters, as the unsigned
// subtraction would wrap around.
std::string continued(const std::string& head) { return head + std::string(71 - head.size(), ' ') + "=\n"; }

// Shared by the P 1 cases, where the shape of the cell is not what is being tested.
const char* const kTriclinic = "5 6 7 80 85 95";

const FileCase kCases[] = {
    {"FiveTypes", "P 1", kTriclinic, "FORMUL C 1 H 2 N 3 O 4 S 5\n", "",
     [](const Lines& f) {
         EXPECT_EQ(records(f, "FORMUL").at(0),
                   "FORMUL    C      1.00 H      2.00 N      3.00 O      4.00 S      5.00");
         EXPECT_EQ(records(f, "CELLCO").at(0), "CELLCO    C      1    H      2    N      3    O      4    S      5");
         const auto at = std::find(f.begin(), f.end(), records(f, "FORMUL").at(0));
         // Five types exactly fill one line, so the next record must follow at once, with no
         // continuation mark and no empty continuation line.
         EXPECT_EQ((at + 1)->substr(0, 4), "MOLW");
         EXPECT_EQ(records(f, "ELEM").size(), 5u);
         EXPECT_EQ(CRYSA.NTYPE, 5);
     }},
    {"SixTypes", "P 1", kTriclinic, "FORMUL C 1 H 2 N 3 O 4 S 5 CL 6\n", "",
     [](const Lines& f) {
         const auto at = std::find(f.begin(), f.end(), records(f, "FORMUL").at(0));
         // Ten columns for the record name and twelve for each type put the end of the fifth count
         // in column 69; two blanks then bring the mark to column 72.
         EXPECT_EQ(*at, "FORMUL    C      1.00 H      2.00 N      3.00 O      4.00 S      5.00  =");
         EXPECT_EQ(at->size(), 72u);
         // A continuation line has blanks in place of the record name, so it is found by its
         // position after the FORMUL line.
         EXPECT_EQ(*(at + 1), "          CL     6.00");
         const auto co = std::find(f.begin(), f.end(), records(f, "CELLCO").at(0));
         EXPECT_EQ(co->substr(70), " =");
         EXPECT_EQ(*(co + 1), "          CL     6");
         EXPECT_EQ(CRYSA.NTYPE, 6);
         EXPECT_EQ(CRYSB.CELATY(6), "CL");
         EXPECT_EQ(CRYSA.CELALL(6), 6.0f);
     }},
    {"TenTypes", "P 1", kTriclinic,
     continued("FORMUL C 1 H 2 N 3 O 4 S 5") + " CL 6 BR 7 I 8 P 9 F 10\n", "",
     [](const Lines& f) {
         const auto at = std::find(f.begin(), f.end(), records(f, "FORMUL").at(0));
         // Types six to ten fill the second line just as the first five fill the first, and no
         // further mark may follow.
         EXPECT_EQ(*(at + 1), "          CL     6.00 BR     7.00 I      8.00 P      9.00 F     10.00");
         EXPECT_EQ(records(f, "ELEM").size(), 10u);
         EXPECT_EQ(records(f, "SFAC").size(), 10u);
         EXPECT_EQ(CRYSA.NTYPE, 10);
         EXPECT_EQ(CRYSA.CELALL(10), 10.0f);
     }},
    {"OneType", "P 1", kTriclinic, "FORMUL C 4\n", "",
     [](const Lines& f) {
         EXPECT_EQ(records(f, "FORMUL").at(0), "FORMUL    C      4.00");
         EXPECT_EQ(records(f, "CELLCO").at(0), "CELLCO    C      4");
         EXPECT_EQ(records(f, "NTYPE").at(0), "NTYPE              1          Number of atom types");
         EXPECT_EQ(records(f, "ELEM").size(), 1u);
         EXPECT_EQ(records(f, "SFAC").size(), 1u);
         EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              0          No unique axis");
         EXPECT_EQ(records(f, "IPOLA").at(0), "IPOLA              7          Polar along xyz");
         EXPECT_EQ(records(f, "ICENT").at(0), "ICENT              1          Noncentrosymmetric");
         EXPECT_EQ(records(f, "NSXYZ").at(0), "NSXYZ              1          Number of X,Y,Z symmetry cards");
     }},
    {"RhombohedralGroupOnHexagonalAxes", "R -3", "10 10 20 90 90 120", "FORMUL C 4\n", "",
     [](const Lines& f) {
         ASSERT_EQ(records(f, "EQRHOM").size(), 1u);
         // From a = 10 and c = 20 on hexagonal axes, the rhombohedral edge is sqrt(100/3 + 400/9)
         // = 8.81917, and sin(alpha/2) = 3 / (2 sqrt(3 + 4)) gives alpha = 69.075.
         EXPECT_EQ(records(f, "EQRHOM").at(0), "EQRHOM       8.81917  69.07516          Rhombohedral A and Alpha");
         EXPECT_TRUE(records(f, "EQHEXA").empty());
         EXPECT_EQ(records(f, "ILATT").at(0), "ILATT              7          R-centered");
         EXPECT_EQ(records(f, "ISYST").at(0), "ISYST              6          Trigonal-Hex");
         EXPECT_EQ(records(f, "ILAUE").at(0), "ILAUE              8          3bar");
         EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              3          C axis unique");
         // The lattice point at the origin counts too, so R centring gives three.
         EXPECT_EQ(CRYSA.NLATT, 3);
         EXPECT_EQ(CRYSA.IUNIQ, 3);
     }},
    {"RhombohedralGroupOnRhombohedralAxes", "R 3", "8 8 8 75 75 75", "FORMUL C 4\n", "",
     [](const Lines& f) {
         // The equivalent cell is written for the other choice of axes only, so this case expects
         // the reverse of the hexagonal one.
         EXPECT_TRUE(records(f, "EQRHOM").empty());
         ASSERT_EQ(records(f, "EQHEXA").size(), 1u);
         // The comparison starts at column 31, behind the two cell values.
         EXPECT_EQ(records(f, "EQHEXA").at(0).substr(30), std::string(10, ' ') + "Hexagonal A and C");
         // On rhombohedral axes the R lattice is primitive, so the three operators alone make up
         // the multiplicity of 3.
         EXPECT_EQ(records(f, "ILATT").at(0), "ILATT              1          Primitive");
         EXPECT_EQ(records(f, "ISYST").at(0), "ISYST              5          Trigonal-Rho");
         EXPECT_EQ(records(f, "ILAUE").at(0), "ILAUE              6          3bar");
         EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              0          No unique axis");
         EXPECT_EQ(records(f, "IPOLA").at(0), "IPOLA              8          Polar along 111");
         EXPECT_EQ(records(f, "IMULT").at(0), "IMULT              3          Multiplicity of genl. position");
         EXPECT_EQ(CRYSA.NSYMM, 3);
         EXPECT_EQ(CRYSA.NLATT, 1);
     }},
    {"TetragonalHasCUnique", "P 4", "10 10 20 90 90 90", "FORMUL C 4\n", "",
     [](const Lines& f) {
         EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              3          C axis unique");
         EXPECT_EQ(records(f, "IPOLA").at(0), "IPOLA              4          Polar along z");
         EXPECT_EQ(records(f, "ILAUE").at(0), "ILAUE              4          4/m");
         EXPECT_TRUE(records(f, "EQRHOM").empty());
         EXPECT_TRUE(records(f, "EQHEXA").empty());
     }},
    {"MonoclinicPolarAlongB", "P 1 21 1", "5 6 7 90 100 90", "FORMUL C 4\n", "",
     [](const Lines& f) {
         EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              2          B axis unique");
         EXPECT_EQ(records(f, "IPOLA").at(0), "IPOLA              2          Polar along y");
     }},
    {"FaceCentredCubic", "F M -3 M", "5.64 5.64 5.64 90 90 90", "FORMUL NA 4 CL 4\n", "",
     [](const Lines& f) {
         // The file lists the full set of operators: 24 loaded ones, times 2 for the inversion
         // centre, times 4 lattice points, gives 192.
         EXPECT_EQ(records(f, "NSXYZ").at(0), "NSXYZ            192          Number of X,Y,Z symmetry cards");
         EXPECT_EQ(records(f, "SYMIT").size(), 192u);
         EXPECT_EQ(records(f, "CENVEC").size(), 4u);
         EXPECT_EQ(records(f, "ILAUE").at(0), "ILAUE             14          m3barm");
         EXPECT_EQ(records(f, "ISYST").at(0), "ISYST              8          Cubic");
         EXPECT_EQ(CRYSA.NSYMM, 24);
         EXPECT_EQ(CRYSA.NLATT, 4);
     }},
    {"OrientationMatrixEndsTheFile", "P 1", kTriclinic, "FORMUL C 4\n", "ORIN 0.1 0 0\n 0 0.2 0\n 0 0 0.3\n",
     [](const Lines& f) {
         ASSERT_GE(f.size(), 9u);
         // The elements are held in single precision, so 0.1 prints as 0.10000000149. The three
         // matrix rows are followed by two closing lines, which puts the first row fifth from the
         // end.
         EXPECT_EQ(f[f.size() - 5], "ORIN        0.10000000149  0.00000000000  0.00000000000");
         EXPECT_EQ(f[f.size() - 3].substr(0, 10), std::string(10, ' '));
         EXPECT_EQ(f[f.size() - 6].substr(0, 10), std::string(10, ' '));  // the last line of SSMAT
         // Only the first row of SSMAT carries the name, so its three lines count as one record.
         EXPECT_EQ(records(f, "SSMAT").size(), 1u);
     }},
    {"WithoutOrientationMatrixTheFileEndsWithSsmat", "P 1", kTriclinic, "FORMUL C 4\n", "",
     [](const Lines& f) {
         ASSERT_GE(f.size(), 5u);
         // With no ORIN rows in between, SSMAT takes the same place, three rows ahead of the two
         // closing lines.
         EXPECT_EQ(f[f.size() - 5].substr(0, 5), "SSMAT");
         EXPECT_TRUE(records(f, "ORIN").empty());
     }},
};

class CrystalDataFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(CrystalDataFile, RecordsAndLoad) {
    const FileCase& c = GetParam();
    test::TempWorkDir dir;
    test::write_file(dir.path() / "crysin", crysin(c));
    const test::RunResult r = test::run_scripted(dir, "", [] { CRYSDA(); });
    // Stops the case here, since after a failed run neither the file nor the loaded data would be
    // worth checking.
    ASSERT_EQ(r.status, kExitNormal);
    const Lines f = test::read_lines(dir.path() / "crysda");
    // No line may pass column 72, where the continuation mark stands.
    for (const std::string& l : f) EXPECT_LE(l.size(), 72u) << l;
    c.check(f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrystalDataFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tormex::crystal_data_file_test

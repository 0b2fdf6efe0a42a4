// A CIF as journals and repositories ship it, run as a user runs the program in a folder of its
// own: the crystal-data job, then a job that reads the reflections (FCALC with a one-atom model).
// The shared CIFs that hold their reflections as SHELX records (_shelx_hkl_file) are read in
// place and give the unique reflections the data's own description counts, and every record:
// the SHELX output writes the records read to code.hkl, from the first to the last; a journal CIF
// whose structure block follows an empty global block is read from the block with the cell; a
// CIF with no reflections at all is named at the crystal-data job already, with the items looked
// for. A repository's reflection file (CODE.hkl, a CIF behind a banner of comment lines) is read
// as the CIF it is; a SHELX reflection file with a CIF further down says so. A reflection file
// with a Miller index that is no whole number stops the reflection job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::cif_reflections_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool contains(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

std::string console_text() { return test::file_bytes("console.txt"); }

// The structure-factor job over a one-atom model: it merges the reflections first.
int reflection_job(const std::string& code, const std::string& atom = "C1     ") {
    test::write_file("atoms", "ATOMS " + code + "  one atom\nATOM " + atom + " 0.10000   0.20000   0.30000\nEND\n");
    return test::run_tormex(code + " FCALC", "Y\nY\nN\n");
}

std::string merged_line(int count) {
    std::string n = std::to_string(count);
    return " Number of reflections (merged) output:" + std::string(9 - n.size(), ' ') + n;
}

struct SharedCif {
    const char* name;
    const char* path;  // in the shared data
    const char* code;
    int first_line;    // the CIF line of the first reflection record
    int merged;        // unique reflections, as the data's description counts them
    // the first and the last record read (a merged count does not change when a record with
    // equivalents is dropped)
    const char* first;
    const char* last;
    Lines lines = {};  // further lines of the reflection job
    // the wavelength of the CIF, which the result file's CELL record gives as the CIF does (a Cu
    // wavelength of 1.54178 was once written as the mean K-alpha wavelength 1.54184)
    const char* wave = "0.71073";
    friend void PrintTo(const SharedCif& c, std::ostream* os) { *os << c.name; }
};

// The records of a SHELX reflection file before its end record.
Lines data_records(const std::string& file) {
    Lines records;
    for (const std::string& r : test::read_lines(file)) {
        if (r.compare(0, 12, "   0   0   0") == 0) break;
        records.push_back(r);
    }
    return records;
}

class SharedCifReflections : public ::testing::TestWithParam<SharedCif> {};

TEST_P(SharedCifReflections, ReadInPlaceAsTheirShelxRecords) {
    const SharedCif& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const std::string cif = std::string(c.code) + ".cif";
    fs::create_symlink(data / c.path, cif);
    ASSERT_EQ(test::run_tormex(std::string(c.code) + " CRYSDA"), 0) << console_text();
    EXPECT_EQ(console_text().find("holds no reflections"), std::string::npos) << console_text();

    EXPECT_EQ(reflection_job(c.code), 0) << console_text();
    const Lines console = test::read_lines("console.txt");
    Lines expected = {" Reflections: the SHELX records of _shelx_hkl_file in " + cif,
                      " (line " + std::to_string(c.first_line) + " on)", " HKLF  4  :  written to the crysin file",
                      merged_line(c.merged)};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    for (const std::string& line : expected) EXPECT_TRUE(contains(console, line)) << line << "\n" << console_text();
    // said once in a job that reads the file twice (the merge and the absolute structure)
    for (const std::string& line : c.lines) EXPECT_EQ(std::count(console.begin(), console.end(), line), 1) << line;
    // the text field ends the records: no end record is missing there
    EXPECT_EQ(console_text().find("no end record"), std::string::npos) << console_text();
    EXPECT_TRUE(contains(test::read_lines("crysin"), "HKLF   4"));
    EXPECT_TRUE(fs::is_symlink(cif));

    // the SHELX output: every record read, as the CIF holds it, in code.hkl beside code.res
    EXPECT_EQ(test::run_tormex(std::string(c.code) + " ZEBO", "AT2X\nQ\n"), 0) << console_text();
    EXPECT_TRUE(contains(test::read_lines("console.txt"),
                         " The reflections of " + cif + " are written to " + c.code + ".hkl (HKLF 4)"))
        << console_text();
    const Lines records = data_records(std::string(c.code) + ".hkl");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), c.first);
    EXPECT_EQ(records.back(), c.last);
    const Lines res = test::read_lines(std::string(c.code) + ".res");
    EXPECT_TRUE(contains(res, "HKLF    4"));
    ASSERT_GE(res.size(), 2u);
    EXPECT_EQ(res[1].substr(0, 14), std::string("CELL   ") + c.wave) << res[1];
}

INSTANTIATE_TEST_SUITE_P(
    CifReflections, SharedCifReflections,
    ::testing::Values(
        // no end record in the text field, which ends with it: nothing to say (it once said
        // "Warning: sentinel 000 missing on cod.cif !", as if the reflections were not read)
        SharedCif{"cod2240189", "cod2240189-r-3c/2240189.cif", "cod", 165, 782, "  -1   2   0   86.70    2.86   0",
                  "  -1   5  15    2.05    1.36   0"},
        // free text after the end record
        SharedCif{"ccdc1979688", "ccdc1979688-p21212/1979688.cif", "ccdc", 1116, 4295,
                  "   1   0   0 0.36031 0.34981  12", "   2 -26   5 33.6128 0.98525   9",
                  {" Warning: the reflection data end at record 51775 (h=k=l=0);",
                   " the      14 records after it (ccdc.cif line 52891 on) are not read"},
                  "1.54178"},
        SharedCif{"p31c", "p31c/p31c.cif", "p31c", 996, 2684, "   1   0   0 12.9175  0.5785   3",
                  "   2  -2  32 6.92794 1.95137   3"},
        // more records than the merge holds at once
        SharedCif{"i43d", "i-43d/I-43d.cif", "i43d", 864, 1470, "   1  -1   0    0.11    0.06",
                  "  -2  -5  31    5.24    0.87"}),
    [](const ::testing::TestParamInfo<SharedCif>& info) { return std::string(info.param.name); });

// A journal's supplementary CIF: an empty global block of publication items before the block of
// the structure (made here from a shared CIF). The crystal data and the reflections come from
// the block with the cell, and the screen names it.
TEST(CifReflections, JournalCifWithAGlobalBlockFirst) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    test::write_file("cod.cif",
                     "data_global\n_journal_name_full 'Acta Crystallographica Section E'\n"
                     "_publ_contact_author_name 'A. Author'\n_publ_contact_author_email a.author@example.org\n\n" +
                         test::file_bytes(data / "cod2240189-r-3c" / "2240189.cif"));
    ASSERT_EQ(test::run_tormex("cod CRYSDA"), 0) << console_text();
    const std::string block_line = " cod.cif: data block 2240189 read; not read: global";
    EXPECT_TRUE(contains(test::read_lines("console.txt"), block_line)) << console_text();
    bool cell = false;
    for (const std::string& l : test::read_lines("crysin")) cell = cell || l.find("16.19300") != std::string::npos;
    EXPECT_TRUE(cell) << test::file_bytes("crysin");

    EXPECT_EQ(reflection_job("cod"), 0) << console_text();
    const Lines console = test::read_lines("console.txt");
    EXPECT_TRUE(contains(console, block_line)) << console_text();
    EXPECT_TRUE(contains(console, merged_line(782))) << console_text();
}

// A CIF with crystal data but no reflections, and no other reflection file: the crystal-data
// job still writes the crystal data and says what is missing; the reflection job stops naming
// the items looked for. A reflection file beside it silences the warning.
TEST(CifReflections, CifWithoutReflections) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    test::write_file("fz.cif",
                     "data_fz\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
                     "_cell_angle_beta 95\n_cell_angle_gamma 90\n_cell_formula_units_Z 4\n"
                     "_diffrn_radiation_wavelength 0.71073\n_chemical_formula_sum 'C6 H6'\n"
                     "_symmetry_space_group_name_H-M 'P 21/c'\n");
    const Lines warning = {" Warning: fz.cif is the only reflection file here, and it holds",
                           " no reflections: neither a _refln loop (_refln_index_h, _k, _l",
                           " and _refln_F_squared_meas, or _refln_F_meas, with its sigma) nor",
                           " SHELX records as _shelx_hkl_file. Add them, or the file fz.hkl"};
    ASSERT_EQ(test::run_tormex("fz CRYSDA"), 0) << console_text();
    Lines console = test::read_lines("console.txt");
    for (const std::string& line : warning) EXPECT_TRUE(contains(console, line)) << line << "\n" << console_text();
    EXPECT_TRUE(contains(test::read_lines("lis1"), warning.front()));
    EXPECT_TRUE(fs::exists("crysda"));

    EXPECT_EQ(reflection_job("fz"), 1) << console_text();
    console = test::read_lines("console.txt");
    for (const char* line : {" fz.cif holds no reflections: neither a _refln loop (_refln_index_h,",
                                    " nor the SHELX records of a reflection file as _shelx_hkl_file",
                                    " ERROR : Incorrect CIF file"}) {
        EXPECT_TRUE(contains(console, line)) << line << "\n" << console_text();
    }

    test::write_file("fz.hkl", "   1   0   0  100.00   10.00\n   0   0   0    0.00    0.00\n");
    ASSERT_EQ(test::run_tormex("fz CRYSDA"), 0) << console_text();
    EXPECT_EQ(console_text().find("holds no reflections"), std::string::npos) << console_text();
}

// Repositories ship a structure's reflections as a CIF under the name of a SHELX file (code.hkl
// holding a _refln loop of measured and calculated F squared, as a refinement program lists
// them). Such a file is read as the CIF it is, its measured values and not the calculated ones:
// the reflection job gives what the same reflections as SHELX records give. Once it stopped
// "Incorrect header record" on the file's first line.
TEST(CifReflections, AReflectionFileThatIsACif) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "atoms"}) test::write_file(f, test::file_bytes(example / f));
    const std::string shelx = test::file_bytes(example / "cu3182.hkl");
    test::write_file("cu3182.hkl", shelx);
    ASSERT_EQ(test::run_tormex("cu3182 FCALC", "Y\nY\nN\n"), 0) << console_text();
    const Lines from_shelx = test::read_lines("lis1");
    auto line_with = [](const Lines& lines, const std::string& text) {
        for (const std::string& l : lines) {
            if (l.find(text) != std::string::npos) return l;
        }
        return std::string("(none: " + text + ")");
    };

    // the loop of a refinement listing: calculated values first, far from the measured ones
    std::string loop = "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_calc\n"
                       "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_observed_status\n";
    int records = 0;
    for (const std::string& r : test::read_lines(example / "cu3182.hkl")) {
        if (r.size() < 28 || r.substr(0, 12) == "   0   0   0") break;
        loop += r.substr(0, 12) + " 9999.99 " + r.substr(12, 8) + " " + r.substr(20, 8) + " o\n";
        ++records;
    }
    ASSERT_GT(records, 1000);
    for (const std::string head : {"data_cu3182\n", "#\\#CIF_1.1\ndata_cu3182\n"}) {
        SCOPED_TRACE(head);
        test::write_file("cu3182.hkl", head + "_cell_length_a 5.0\n" + loop);
        EXPECT_EQ(test::run_tormex("cu3182 FCALC", "Y\nY\nN\n"), 0) << console_text();
        EXPECT_TRUE(contains(test::read_lines("console.txt"),
                             " cu3182.hkl is a CIF, not a SHELX reflection file: it is read as a CIF"))
            << console_text();
        const Lines from_cif = test::read_lines("lis1");
        for (const char* text : {"Number of reflections (merged) output:", "Conventional R-factor ="}) {
            EXPECT_EQ(line_with(from_cif, text), line_with(from_shelx, text));
        }
    }
}

// The COD's files as it ships them, copied under a code (COD.cif, COD.hkl), as a new user runs
// them: the crystal data with no console, then a job that reads the reflections, then the SHELX
// output. The reflection file is a CIF behind the COD's banner of comment lines (revision,
// address, licence), which once stopped the reflection job at "Incorrect header record" after a
// crystal-data job that said nothing of it; its reflections come in either form a CIF gives them.
// The SHELX output writes them to cod.hkl beside cod.res, and cctbx reads both as SHELXL does: the
// result file in its strict mode, the reflections from the file of its name, as HKLF 4.
TEST(CifReflections, RepositoryFilesAsTheyAreShipped) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    const fs::path shared = data / "cod2240189-r-3c";
    // the COD's banner: the comment lines its CIF opens with
    std::string banner;
    for (const std::string& l : test::read_lines(shared / "2240189.cif")) {
        if (l.empty() || l[0] != '#') break;
        banner += l + "\n";
    }
    ASSERT_GT(banner.size(), 500u);
    const Lines records = test::read_lines(shared / "2240189.hkl");
    std::string text_field = "_shelx_hkl_file\n;\n";
    std::string loop = "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n"
                       "_refln_F_squared_sigma\n_refln_observed_status\n";
    for (const std::string& r : records) {
        text_field += r + "\n";
        loop += r.substr(0, 28) + " o\n";
    }
    text_field += ";\n";
    const struct {
        const char* form;
        std::string body;
    } forms[] = {{"SHELX records as _shelx_hkl_file", text_field}, {"a _refln loop", loop}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        test::TempWorkDir dir;
        fs::create_symlink(shared / "2240189.cif", "COD.cif");
        test::write_file("COD.hkl", banner + "data_2240189-Fobs\n" + f.body);
        ASSERT_EQ(test::run_tormex("COD CRYSDA"), 0) << console_text();
        EXPECT_EQ(console_text().find("Give the space group"), std::string::npos) << console_text();

        EXPECT_EQ(reflection_job("COD", "FE1    "), 0) << console_text();
        Lines console = test::read_lines("console.txt");
        const std::string as_cif = " COD.hkl is a CIF, not a SHELX reflection file: it is read as a CIF";
        EXPECT_EQ(std::count(console.begin(), console.end(), as_cif), 1) << console_text();
        EXPECT_TRUE(contains(console, merged_line(782))) << console_text();

        ASSERT_EQ(test::run_tormex("COD ZEBO", "AT2X\nQ\n"), 0) << console_text();
        console = test::read_lines("console.txt");
        for (const char* line : {"              Output file for use in SHELX : file cod.res",
                                 " The reflections of COD.hkl are written to cod.hkl (HKLF 4)"}) {
            EXPECT_TRUE(contains(console, line)) << line << "\n" << console_text();
        }
        EXPECT_EQ(test::file_bytes("COD.hkl"), banner + "data_2240189-Fobs\n" + f.body);  // the user's file as it was
        const auto out = test::run_python_reference(test::test_script("utilities/shelxl_files.py"), {"cod.res"});
        if (!out) continue;
        EXPECT_EQ(*out, "GROUP R -3 c :H\nWAVELENGTH 0.71073\nATOMS 1\nHKLF hklf4\nREFLECTIONS 782 yes\n");
    }
}

// A SHELX reflection file with something before the CIF it holds: the job stops on its first
// record and says where the CIF begins and why it was not read as one.
TEST(CifReflections, ACifFurtherDownIsNamed) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "atoms"}) test::write_file(f, test::file_bytes(example / f));
    test::write_file("cu3182.hkl", "# reflections\nReflections of cu3182, as measured\n\ndata_cu3182\n_cell_length_a 5\n");
    EXPECT_EQ(test::run_tormex("cu3182 FCALC", "Y\nY\nN\n"), 1) << console_text();
    const Lines console = test::read_lines("console.txt");
    const Lines said = {" Reflection file, record 1: # reflections",
                        " A reflection file begins with a data record or an HKLF record",
                        " cu3182.hkl looks like a CIF further down: line 4 opens data_cu3182",
                        " A CIF is read as one when its first line that is neither blank",
                        " nor a # comment opens a data block; here line 2 comes first"};
    EXPECT_NE(std::search(console.begin(), console.end(), said.begin(), said.end()), console.end()) << console_text();
    EXPECT_TRUE(contains(console, " ERROR : Incorrect header record")) << console_text();
}

// The reflection job on a SHELX file with a half-integer index: refused naming the file, the line
// and the record, status 1 (it once ran on to a result, reading past the Wilson table).
TEST(CifReflections, HalfIntegerIndexStopsTheReflectionJob) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "atoms"}) test::write_file(f, test::file_bytes(example / f));
    std::string hkl = test::file_bytes(example / "cu3182.hkl");
    const std::string from = "  -9  -4   3  105.08";
    const std::size_t at = hkl.find(from);
    ASSERT_NE(at, std::string::npos);
    hkl.replace(at, from.size(), " 0.5  -4   3  105.08");
    test::write_file("cu3182.hkl", hkl);
    ASSERT_EQ(test::run_tormex("cu3182 CRYSDA"), 0) << console_text();
    EXPECT_EQ(test::run_tormex("cu3182 FCALC", "Y\nY\nN\n"), 1) << console_text();
    const Lines console = test::read_lines("console.txt");
    for (const char* line : {" cu3182.hkl line 3: index 0.5 is not an integer",
                                    " ERROR : Reflection record with an index that is not an integer",
                                    " ERROR : LAST INPUT RECORD WAS:", " 0.5  -4   3  105.08   11.63"}) {
        EXPECT_TRUE(contains(console, line)) << line << "\n" << console_text();
    }
    EXPECT_EQ(test::file_bytes("cu3182.hkl"), hkl);
}

}  // namespace
}  // namespace tormex::cif_reflections_end_to_end_test

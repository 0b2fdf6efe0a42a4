// The tormex command end to end: crystal-data jobs on a real structure (the later ones with
// standard input closed), the job for a wrong compound code, and the command's own argument
// checks.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "line_checks.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace tormex::end_to_end_test {
namespace {

using namespace test;
using test::road::ends_with_verdict;
namespace fs = std::filesystem;

// Runs the command in the current directory; standard input is closed, or gives the lines of
// `answers`. The exit status. The tests check that the program is built before the first run.
int tormex(const std::string& args, const std::string& answers = "") {
    const std::string input = answers.empty() ? "</dev/null" : "<answers.txt";
    if (!answers.empty()) write_file(fs::current_path() / "answers.txt", answers);
    const std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args + " " + input +
                                " >>console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

Lines console_lines() { return read_lines(fs::current_path() / "console.txt"); }

// The command and the program it starts, both from the build; false after reporting one missing.
bool program_built() { return !require_program("tormex").empty() && !require_program("tormex-run").empty(); }


// The structure on R -3 c (hexagonal axes), from its SHELX result file and its reflection file.
// A SHELX file gives no space group, so the first crystal-data job is told the symbol at the
// console; it writes the crystal input, from which every later job runs with standard input
// closed.
TEST(EndToEnd, CrystalDataJobOnARealStructure) {
    const fs::path data = require_shared_data();
    if (data.empty() || !program_built()) return;
    TempWorkDir dir;
    fs::copy_file(data / "cod2240189-r-3c" / "2240189.res", dir.path() / "rm3c.res");
    fs::copy_file(data / "cod2240189-r-3c" / "2240189.hkl", dir.path() / "rm3c.hkl");

    EXPECT_EQ(tormex("RM3C CRYSDA", "R -3 C\n"), 0) << joined(console_lines());
    for (const char* f : {"crysda", "crysin", "qmlog", "lis1", "lis2"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    for (const char* f : {"qmjob", "qmsyst", "conda", "qmhelp", "qmstop"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    const Lines crysin = read_lines(dir.path() / "crysin");
    ASSERT_FALSE(crysin.empty());
    EXPECT_EQ(crysin.front(), "CRYSIN    RM3C");
    EXPECT_TRUE(contains(crysin, "SPGR      R -3 C")) << joined(crysin);
    EXPECT_TRUE(contains(read_lines(dir.path() / "qmlog"), "QMSTART  0  RUN   1 Call TORMEX  RM3C   CRYSDA"));

    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("rm3c crysda"), 0) << joined(console_lines());
    const Lines log = read_lines(dir.path() / "qmlog");
    EXPECT_TRUE(contains(log, "QMSTART  0  RUN   2 Call TORMEX  RM3C   CRYSDA")) << joined(log);
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1x"), "                         File  RM3C    lis1"));
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"), " TORMEX Calling control parameters: RM3C   CRYSDA"));

    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("OTHER CRYSDA"), 1);
    const Lines out = console_lines();
    EXPECT_TRUE(has_run(out, {" Error: CCODE on the QMJOB  file    is OTHER",
                              "        but   on the CRYSIN file it is RM3C",
                              " File errors or wrong directory? Sorry, we must quit!",
                              "                ---------------?             Bye bye."}))
        << joined(out);
    EXPECT_EQ(read_lines(dir.path() / "qmlog"), log);  // the refused job wrote nothing
    EXPECT_TRUE(file_exists(dir.path() / "crysda"));
}

// Crystal data that the files cannot complete (this CIF's symbol is one the symbol check
// refuses) and no console: the job asks once, takes the end of the input as a quit and fails,
// naming what is missing and the question left unanswered; nothing half made is left behind.
TEST(EndToEnd, IncompleteCrystalDataWithoutConsole) {
    if (!program_built()) return;
    TempWorkDir dir;
    write_file(dir.path() / "rm3c.cif",
               "data_rm3c\n_cell_length_a 16.193\n_cell_length_b 16.193\n_cell_length_c 11.2421\n"
               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
               "_space_group_name_H-M_alt 'R -3 q'\n_diffrn_radiation_wavelength 0.71073\n");
    EXPECT_EQ(tormex("RM3C CRYSDA"), 1);
    EXPECT_TRUE(has_run(console_lines(), {" ERROR : the job RM3C CRYSDA ended without its work:",
                                          " no crystal-data file written", " The console input ended at:",
                                          " Give the space group symbol (30 characters max.) or H (help) or Q"}))
        << joined(console_lines());
    for (const char* f : {"crysda", "crysin", "qmjob", "qmsyst", "lis1"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
}

// The shipped example compound: its crystal-data job runs unattended.
TEST(ExampleCompoundEndToEnd, CrystalDataJob) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "cu3182.hkl"}) fs::copy_file(example / f, dir.path() / f);
    EXPECT_EQ(tormex("cu3182 CRYSDA"), 0) << joined(console_lines());
    EXPECT_TRUE(file_exists(dir.path() / "crysda"));
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"),
                         " Cell   7.206  11.079  41.235  90.00  90.00  90.00  SpGr P 21 21 21"));
}

// The example's Patterson job: merge, Patterson coefficients, the map and its peak list; the map
// is kept for the orientation search and the job ends normally.
TEST(ExampleCompoundEndToEnd, PattersonJobReachesThePeakList) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "cu3182.hkl"}) fs::copy_file(example / f, dir.path() / f);
    ASSERT_EQ(tormex("cu3182 CRYSDA"), 0) << joined(console_lines());
    write_file(dir.path() / "answers.txt", "Y\nEF\n");
    const std::string command = std::string("'") + TORMEX_BIN_DIR +
                                "/tormex' cu3182 PATTER <answers.txt >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << joined(console_lines());
    EXPECT_FALSE(file_exists(dir.path() / "qmstop"));
    for (const std::string& l : console_lines()) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_TRUE(contains(console_lines(), " Number of reflections (merged) output:     4484")) << joined(console_lines());
    EXPECT_TRUE(contains(lis2, " Observed Patterson peak shape"));
    const auto starts = [&](const std::string& head) {
        return std::any_of(lis2.begin(), lis2.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    };
    EXPECT_TRUE(starts(" Patterson origin peak height ="));
    EXPECT_TRUE(starts(" Peak list of the map:"));
    EXPECT_TRUE(file_exists(dir.path() / "fmap"));
}

// The example's files are what its script makes (the noise is seeded).
TEST(ExampleCompoundEndToEnd, ScriptMakesTheShippedFiles) {
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    fs::copy_file(example / "make_example.py", dir.path() / "make_example.py");
    if (!run_python_reference(dir.path() / "make_example.py")) return;
    for (const char* f : {"crysin", "cu3182.hkl"}) {
        EXPECT_EQ(read_lines(dir.path() / f), read_lines(example / f)) << f;
    }
}

// The heavy-atom example from its data alone (cell, symmetry and contents in pt2syn.ins, the
// reflections in pt2syn.hkl): the crystal data; the heavy-atom job, whose one set of two Pt goes
// to the first R2 cycle, the phase expansion GELMOR and the recycling to the whole structure,
// which its closing comparison pairs atom for atom with the model the data were calculated from
// (atlit).
TEST(ExampleCompoundEndToEnd, HeavyAtomRoadFromTheDataAlone) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "pt2syn";
    for (const char* f : {"pt2syn.ins", "pt2syn.hkl", "atlit"}) fs::copy_file(example / f, dir.path() / f);
    ASSERT_EQ(tormex("pt2syn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
    EXPECT_EQ(tormex("pt2syn HOLVA 5", "Y\n"), 0) << joined(console_lines());
    const Lines console = console_lines();
    EXPECT_TRUE(contains(console, " Number of ATOM sets output:   1")) << joined(console);
    const Lines lis1 = read_lines(dir.path() / "lis1");
    bool expanded = false;
    bool paired = false;
    for (const std::string& l : lis1) {
        expanded = expanded || l.find("============ Program GELMOR") != std::string::npos;
        paired = paired || l.find(" COMPAT RESULT IPAT= 0: paired ATOMS 22 of 22, ATLIT 22 of 22") == 0;
    }
    EXPECT_TRUE(expanded) << joined(console);
    EXPECT_TRUE(paired) << joined(console);
    EXPECT_TRUE(ends_with_verdict(console, " THE STRUCTURE IS SOLVED"));
    EXPECT_TRUE(contains(console, "   final R                                  0.040  <=0.30   >0.40")) << joined(console);
    EXPECT_TRUE(contains(console, "   atoms bonded at sensible distances       100 %  >=80 %   <65 %")) << joined(console);
    EXPECT_TRUE(contains(console, "   atlit atoms paired by COMPAT          22 of 22  >=11     <11")) << joined(console);
}

// The same road on data that cannot give the structure: R falls within the limit of a solution
// (the Pt atoms carry it) while the recycling fits peaks to noise or to a wrong formula. Each ended
// "THE STRUCTURE IS SOLVED" with status 0; the verdict now names the figure that gives the model
// away and ends with status 1. Every third reflection: the light atoms lack bonds and the
// comparison with atlit pairs few; Z 8 for the true 4: the model packs more atoms into the cell
// than it can hold; random intensities: the road stops early, and says so in its verdict.
TEST(ExampleCompoundEndToEnd, HeavyAtomRoadOnDataThatCannotGiveTheStructure) {
    if (!program_built()) return;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "pt2syn";
    const Lines reflections = read_lines(example / "pt2syn.hkl");
    struct Case {
        const char* name;
        std::string (*hkl)(const Lines&);
        const char* crysin_z;  // the Z record written over the crystal data's, or nullptr
        const char* headline;
        std::vector<std::string> marked;  // rows of the verdict's table marked out of line
    } cases[] = {
        {"every third reflection",
         [](const Lines& all) {
             std::string out;
             for (std::size_t i = 0; i + 1 < all.size(); i += 3) out += all[i] + "\n";
             return out + "   0   0   0    0.00    0.00\n";
         },
         nullptr, " THE STRUCTURE IS NOT SOLVED: ", {"   atoms bonded at sensible distances", "   atlit atoms paired by COMPAT"}},
        {"Z 8 for 4", [](const Lines& all) { return test::joined(all) + "\n"; }, "Z                  8",
         " THE STRUCTURE IS NOT SOLVED: ", {"   cell volume per atom (A3)"}},
        {"random intensities",
         [](const Lines& all) {
             std::string out;
             unsigned x = 12345;
             for (std::size_t i = 0; i + 1 < all.size(); ++i) {
                 x = x * 1103515245u + 12345u;
                 char line[40];
                 const double i_obs = 2000.0 * -std::log((((x >> 8) & 0xffff) + 0.5) / 65536.0);
                 std::snprintf(line, sizeof line, "%s%8.2f%8.2f\n", all[i].substr(0, 12).c_str(), i_obs,
                               std::sqrt(i_obs) + 1.0);
                 out += line;
             }
             return out + "   0   0   0    0.00    0.00\n";
         },
         nullptr, " THE STRUCTURE IS NOT SOLVED: No peaks found in the symmetry map", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        for (const char* f : {"pt2syn.ins", "atlit"}) fs::copy_file(example / f, dir.path() / f);
        write_file(dir.path() / "pt2syn.hkl", c.hkl(reflections));
        ASSERT_EQ(tormex("pt2syn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
        if (c.crysin_z != nullptr) {
            std::string crysin;
            for (const std::string& l : read_lines(dir.path() / "crysin")) crysin += (l.rfind("Z ", 0) == 0 ? c.crysin_z : l) + "\n";
            write_file(dir.path() / "crysin", crysin);
        }
        fs::remove(dir.path() / "console.txt");
        EXPECT_EQ(tormex("pt2syn HOLVA 5", "Y\n"), 1) << joined(console_lines());
        const Lines console = console_lines();
        EXPECT_TRUE(ends_with_verdict(console, c.headline));
        for (const std::string& row : c.marked) {
            EXPECT_TRUE(std::any_of(console.begin(), console.end(), [&](const std::string& l) {
                return l.rfind(row, 0) == 0 && l.size() > 3 && l.compare(l.size() - 3, 3, "<==") == 0;
            })) << row << "\n" << joined(console);
        }
    }
}

// The same road on the first reflections only, 110 to 150 of them: the R2 values of the atom-type
// trials reach 999 and more, and the 999 that marks an untried trial once won, so that the type
// switching read the types table at index 0 ("view index 0 outside 1..10" in the checked build,
// a read before the table in the Release build). The road now ends with its verdict.
TEST(ExampleCompoundEndToEnd, HeavyAtomRoadOnAHundredOrSoReflections) {
    if (!program_built()) return;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "pt2syn";
    const Lines all = read_lines(example / "pt2syn.hkl");
    ASSERT_GT(all.size(), 200u);
    struct Case {
        const char* name;
        std::string hkl;
    };
    std::string first130, blank_at_123;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < 130) first130 += all[i] + "\n";
        if (i == 122) blank_at_123 += "\n";
        blank_at_123 += all[i] + "\n";
    }
    const Case cases[] = {{"the first 130 records", first130}, {"a blank record at record 123", blank_at_123}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        for (const char* f : {"pt2syn.ins", "atlit"}) fs::copy_file(example / f, dir.path() / f);
        write_file(dir.path() / "pt2syn.hkl", c.hkl);
        ASSERT_EQ(tormex("pt2syn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
        const int status = tormex("pt2syn HOLVA 5", "Y\n");
        const Lines console = console_lines();
        EXPECT_EQ(status, 1) << joined(console);
        EXPECT_TRUE(std::none_of(console.begin(), console.end(), [](const std::string& l) {
            return l.find("Internal error") != std::string::npos || l.find("runtime error") != std::string::npos;
        })) << joined(console);
        EXPECT_TRUE(std::any_of(console.begin(), console.end(), [](const std::string& l) {
            return l.rfind(" THE STRUCTURE IS NOT SOLVED", 0) == 0;
        })) << joined(console);
        // the type trials ran and proposed no type of index 0
        const Lines lis2 = read_lines(dir.path() / "lis2");
        EXPECT_TRUE(contains(lis2, " Atom pairs suitable for switching")) << "the switching was reached";
    }
}

// Fourier recycling on the example's reflections to 3.2 A only: the map's peaks make no bond, and
// the peaks go to atoms as carbon atoms. That file was written "ATOM   C  2  -0.37220 0.00062
// -0.23326", which the program's own reader refused; now a later job reads it back.
TEST(ExampleCompoundEndToEnd, PeaksWithoutABondGoToAtomsAsAFileTheReaderTakes) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "atoms"}) fs::copy_file(example / f, dir.path() / f);
    // 1/d^2 below 0.1 in the orthorhombic cell of 7.2057, 11.0792 and 41.2346 A
    std::string hkl;
    for (const std::string& r : read_lines(example / "cu3182.hkl")) {
        const int h = std::stoi(r.substr(0, 4)), k = std::stoi(r.substr(4, 4)), l = std::stoi(r.substr(8, 4));
        const double s2 = std::pow(h / 7.2057, 2) + std::pow(k / 11.0792, 2) + std::pow(l / 41.2346, 2);
        if (s2 < 0.1) hkl += r + "\n";
    }
    write_file(dir.path() / "cu3182.hkl", hkl);
    ASSERT_EQ(tormex("cu3182 CRYSDA"), 0) << joined(console_lines());
    EXPECT_EQ(tormex("cu3182 VOZO"), 1) << joined(console_lines());
    const Lines console = console_lines();
    EXPECT_TRUE(contains(console, " Warning: No atoms interpretation; No recycling: check file!")) << joined(console);
    EXPECT_TRUE(contains(console, " ERROR : Safety stop: no bond found; the peaks are in atoms as C atoms."))
        << joined(console);
    const Lines atoms = read_lines(dir.path() / "atoms");
    ASSERT_GE(atoms.size(), 4u) << joined(atoms);
    EXPECT_EQ(atoms[1], "REMARK  Uninterpreted peaks, denoted C-atoms");
    EXPECT_EQ(atoms[2].rfind("ATOM  C1        ", 0), 0u) << atoms[2];
    const long peaks = std::count_if(atoms.begin(), atoms.end(), [](const std::string& l) { return l.rfind("ATOM ", 0) == 0; });
    // the structure-factor job reads every peak back
    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("cu3182 FCALC", "Y\nY\nN\n"), 0) << joined(console_lines());
    char taken[40];
    std::snprintf(taken, sizeof taken, " cycle  0   atoms%4ld", peaks);
    const Lines fcalc = console_lines();
    EXPECT_TRUE(std::any_of(fcalc.begin(), fcalc.end(), [&](const std::string& l) { return l.rfind(taken, 0) == 0; }))
        << taken << "\n" << joined(fcalc);
    // as the peak it was written for: C1 at the first peak's place
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(atoms[2].c_str(), "ATOM  C1 %f %f %f", &x, &y, &z), 3) << atoms[2];
    char c1[64];
    std::snprintf(c1, sizeof c1, " atom C1    %7.4f%7.4f%7.4f  1.000", x, y, z);
    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_TRUE(std::any_of(lis1.begin(), lis1.end(), [&](const std::string& l) { return l.find(c1) != std::string::npos; }))
        << c1 << "\n" << joined(lis1);
}

// A job merges the reflection file as it finds it: after the file has changed, the next job
// merges the changed file, not what the job before it merged.
TEST(ExampleCompoundEndToEnd, AJobMergesTheReflectionFileAsItIsNow) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "atoms", "cu3182.hkl"}) fs::copy_file(example / f, dir.path() / f);
    ASSERT_EQ(tormex("cu3182 CRYSDA"), 0) << joined(console_lines());
    auto input_reflections = [&] {
        const Lines lis1 = read_lines(dir.path() / "lis1");
        const auto at = std::find_if(lis1.begin(), lis1.end(), [](const std::string& l) {
            return l.rfind(" Number of input reflections:", 0) == 0;
        });
        return at == lis1.end() ? -1 : std::atoi(at->c_str() + 29);
    };
    ASSERT_EQ(tormex("cu3182 VOZO"), 0) << joined(console_lines());
    EXPECT_EQ(input_reflections(), 15700);

    // the first 10000 records and the end record
    const Lines all = read_lines(dir.path() / "cu3182.hkl");
    ASSERT_EQ(all.size(), 15701u);
    std::string fewer;
    for (std::size_t i = 0; i < 10000; ++i) fewer += all[i] + "\n";
    write_file(dir.path() / "cu3182.hkl", fewer + all.back() + "\n");
    ASSERT_EQ(tormex("cu3182 VOZO"), 0) << joined(console_lines());
    EXPECT_EQ(input_reflections(), 10000);
}

// A first crystal-data job left unanswered writes nothing; the second says nothing of a missing
// crystal input (it once warned "file crysin missing!" of a file that never was) and takes the
// symbol typed. With the crystal input made and then lost, the warning comes. (The example's
// instruction file without its LATT and SYMM records, which would settle the group unasked.)
TEST(ExampleCompoundEndToEnd, CrystalDataAfterAnUnansweredFirstJob) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "br4syn";
    fs::copy_file(example / "br4syn.hkl", dir.path() / "br4syn.hkl");
    std::string ins;
    for (const std::string& l : read_lines(example / "br4syn.ins")) {
        if (l.rfind("LATT", 0) != 0 && l.rfind("SYMM", 0) != 0) ins += l + "\n";
    }
    write_file(dir.path() / "br4syn.ins", ins);
    EXPECT_EQ(tormex("br4syn CRYSDA"), 1) << joined(console_lines());
    EXPECT_FALSE(file_exists(dir.path() / "crysin"));
    EXPECT_FALSE(file_exists(dir.path() / "crysda"));
    ASSERT_TRUE(file_exists(dir.path() / "qmlog"));

    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("br4syn CRYSDA", "P21/c\n"), 0) << joined(console_lines());
    Lines console = console_lines();
    EXPECT_TRUE(contains(console, " Continue structure solution for compound  BR4SYN")) << joined(console);
    EXPECT_FALSE(contains(console, " WARNING: file crysin missing!")) << joined(console);
    EXPECT_TRUE(contains(read_lines(dir.path() / "crysin"), "SPGR      P 21/C"));

    fs::remove(dir.path() / "crysin");
    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("br4syn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
    console = console_lines();
    EXPECT_TRUE(has_run(console, {" Continue structure solution for compound  BR4SYN", " WARNING: file crysin missing!"}))
        << joined(console);
}

// The result files take the code in lower case, as every file the program writes: with the
// reflections as CU3182.hkl the screen and lis1 say which names to look for (ls CU3182.res found
// nothing and nothing said so); with the input in lower case nothing more is said.
TEST(ExampleCompoundEndToEnd, ResultFileNamesInLowerCase) {
    if (!program_built()) return;
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "CU3182.hkl" : "cu3182.hkl");
        TempWorkDir dir;
        const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
        for (const char* f : {"crysin", "atoms"}) fs::copy_file(example / f, dir.path() / f);
        fs::copy_file(example / "cu3182.hkl", dir.path() / (upper ? "CU3182.hkl" : "cu3182.hkl"));
        ASSERT_EQ(tormex("CU3182 CRYSDA"), 0) << joined(console_lines());
        ASSERT_EQ(tormex("CU3182 VOZO"), 0) << joined(console_lines());
        const Lines console = console_lines();
        const Lines said = {"              Output file for use in SHELX : file cu3182.res",
                            " The result files are cu3182.res and cu3182.spf: every file the",
                            " program writes takes the code in lower case (input: CU3182.hkl)"};
        EXPECT_EQ(has_run(console, said), upper) << joined(console);
        EXPECT_EQ(contains(read_lines(dir.path() / "lis1"), said[2]), upper);
        EXPECT_TRUE(contains(console, said[0])) << joined(console);
        EXPECT_TRUE(file_exists(dir.path() / "cu3182.res"));
        EXPECT_TRUE(file_exists(dir.path() / "cu3182.spf"));
        EXPECT_FALSE(file_exists(dir.path() / "CU3182.res"));
        // SHELXL looks for cu3182.hkl beside cu3182.res: it is written from the user's CU3182.hkl
        EXPECT_EQ(contains(console, " The reflections of CU3182.hkl are written to cu3182.hkl (HKLF 4)"), upper)
            << joined(console);
        EXPECT_TRUE(file_exists(dir.path() / "cu3182.hkl"));
        if (upper) {
            EXPECT_EQ(read_lines(dir.path() / "cu3182.hkl"), read_lines(example / "cu3182.hkl"));
        }
    }
}

// The heavy-atom example's files in the working folder, its crystal data, then the heavy-atom job
// with the number of solutions given; the job's exit status.
int heavy_atom_example_job(const fs::path& folder, const std::string& solutions) {
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "br4syn";
    for (const char* f : {"br4syn.ins", "br4syn.hkl", "atlit"}) fs::copy_file(example / f, folder / f);
    if (tormex("br4syn CRYSDA", "P 21/C\n") != 0) {
        ADD_FAILURE() << joined(console_lines());
        return -1;
    }
    return tormex("br4syn HOLVA " + solutions, "Y\n");
}

// The second heavy-atom example: its four Br come in two pairs nearly repeated by (1/2, 1/2, 0),
// a translation P2_1/c does not have, and the Patterson map fits three sets of sites. The heavy-
// atom job writes all three, the first R2 test ranks them (R2 and HOLVA's figure together) with the
// set of lowest R2 first, the one that holds every Br site, and hands all three to the chain over
// candidate sets, which expands each and completes the molecule from the one of lowest R2.
TEST(ExampleCompoundEndToEnd, HeavyAtomExampleWithSeveralCandidateSets) {
    if (!program_built()) return;
    TempWorkDir dir;
    const int status = heavy_atom_example_job(dir.path(), "5");
    const Lines console = console_lines();
    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_EQ(status, 0) << joined(console);
    EXPECT_TRUE(has_run(console, {" Number of ATOM sets output:   3",
                                  " These are candidate sets: an R2 test ranks them and the chain",
                                  " expands each of them."}))
        << joined(console);
    EXPECT_TRUE(contains(lis1, " Nr of HOLVA sets to be expanded:  3"));

    // the chain: each of the three sets expanded in a run of its own and closed into atpatx, then
    // the best once more; every restart named in lis1
    const Lines atpatx = read_lines(dir.path() / "atpatx");
    const auto separators = std::count_if(atpatx.begin(), atpatx.end(), [](const std::string& l) {
        return l.rfind("HOLVA set expanded: RUN=", 0) == 0;
    });
    EXPECT_EQ(separators, 3) << joined(atpatx);
    for (const char* set : {", set 1", ", set 2", ", set 3", ", best set"}) {
        EXPECT_TRUE(std::any_of(lis1.begin(), lis1.end(), [&](const std::string& l) {
            return l.rfind(" Restart of the run for GELMOR with compound BR4SYN, RUN", 0) == 0 && l.find(set) != std::string::npos;
        })) << "no restart line for" << set;
    }
    // the restarts go on with the reflections merged at the start of the job: one merge in the
    // whole chain
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_EQ(std::count(lis2.begin(), lis2.end(), " ==== END OF SUB-PROGRAM MERBIN ===="), 1);
    // the set of lowest R2 goes on: the two sets that hold the Br sites (the top-ranked one, and
    // the second, half of it moved by the pseudo-translation) both expand to the whole molecule,
    // the third does not; the closing comparison with atlit after each set's expansion (IPAT= n)
    // and after the final one (IPAT= 0) pairs all 28 atoms of the chosen set
    int chosen = 0;
    for (const std::string& l : console) {
        const auto at = l.find(" continue with best atoms set = AtSET=");
        if (at != std::string::npos) chosen = std::atoi(l.c_str() + at + 38);
    }
    EXPECT_TRUE(chosen == 1 || chosen == 2) << joined(console);
    // the recycling's lines name the set of lowest smoothed R2 and stop the third set once; the
    // chain says by which figure it chose, and the road ends with its verdict
    EXPECT_EQ(std::count_if(console.begin(), console.end(), [](const std::string& l) { return l.rfind(" Stop : R2av=", 0) == 0; }),
              1)
        << joined(console);
    const auto choice = std::find_if(console.begin(), console.end(), [](const std::string& l) {
        return l.rfind(" continue with best atoms set = AtSET=", 0) == 0;
    });
    ASSERT_NE(choice, console.end());
    ASSERT_NE(choice + 1, console.end());
    EXPECT_EQ((choice + 1)->rfind(" (the lowest R2 of the closed models:", 0), 0u) << *(choice + 1);
    ASSERT_NE(choice + 2, console.end());
    EXPECT_EQ((choice + 2)->rfind(" Chosen by the R2 each set's model was closed with", 0), 0u) << *(choice + 2);
    EXPECT_TRUE(ends_with_verdict(console, " THE STRUCTURE IS SOLVED"));
    EXPECT_FALSE(file_exists(dir.path() / "atpat"));
    EXPECT_TRUE(file_exists(dir.path() / "atres"));
    const auto all_paired = [&](int ipat) {
        const std::string tag = " COMPAT RESULT IPAT=" + std::string(ipat < 10 ? " " : "") + std::to_string(ipat) + ":";
        return std::any_of(lis1.begin(), lis1.end(), [&](const std::string& l) {
            return l.rfind(tag, 0) == 0 && l.find("ATLIT 28 of 28") != std::string::npos;
        });
    };
    EXPECT_TRUE(all_paired(chosen)) << joined(lis1);
    EXPECT_FALSE(all_paired(3)) << "the third set is no solution";
    EXPECT_TRUE(all_paired(0)) << "the final model\n" << joined(lis1);

    // the ranked sets stay in atold as one group: a job of its own expands set 2 of them again
    const Lines atold = read_lines(dir.path() / "atold");
    EXPECT_EQ(std::count_if(atold.begin(), atold.end(),
                            [](const std::string& l) { return l.rfind("ATOMS BR4SYN < PAT.R2", 0) == 0; }),
              3)
        << joined(atold);
    Lines solved = read_lines(dir.path() / "atoms");
    for (std::string& l : solved) l.erase(l.find_last_not_of(' ') + 1);  // as copies are written
    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("br4syn ATSETS '#2'"), 0) << joined(console_lines());
    // the solved model that atoms held is kept at the end of atold, behind the group (it was in
    // no file once ATSETS had replaced atoms)
    EXPECT_TRUE(contains(console_lines(), " The model in atoms is kept at the end of atold.")) << joined(console_lines());
    const Lines with_model = read_lines(dir.path() / "atold");
    const auto model_at = std::search(with_model.begin(), with_model.end(), solved.begin(), solved.end());
    EXPECT_NE(model_at, with_model.end()) << joined(with_model);
    EXPECT_TRUE(std::none_of(model_at, with_model.end(),
                             [](const std::string& l) { return l.rfind("ATOMS BR4SYN < PAT.R2", 0) == 0; }))
        << "the group stays the last one\n" << joined(with_model);
    const Lines again = read_lines(dir.path() / "lis1");
    EXPECT_TRUE(contains(console_lines(), " Presently GELMOR is started for HOLVA set nr  2")) << joined(console_lines());
    // a set expanded on its own is judged as a road's end is (ATSETS once ended without a verdict)
    EXPECT_TRUE(ends_with_verdict(console_lines(), " THE STRUCTURE IS SOLVED"));
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), [](const std::string& l) {
        return l.rfind(" COMPAT RESULT IPAT= 0:", 0) == 0 && l.find("ATLIT 28 of 28") != std::string::npos;
    })) << "set 2 expanded on its own\n" << joined(again);
    // and the group is still where the next ATSETS job finds it (the expansion's run once moved
    // atold on to atoldx, and the next job ended with "no file atold with the HOLVA sets")
    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("br4syn ATSETS '#3'"), 0) << joined(console_lines());
    EXPECT_TRUE(contains(console_lines(), " Presently GELMOR is started for HOLVA set nr  3")) << joined(console_lines());
    const Lines kept = read_lines(dir.path() / "atold");
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const std::string& l) { return l.rfind("ATOMS BR4SYN < PAT.R2", 0) == 0; }),
              3)
        << joined(kept);
    // two jobs of another kind: the first moves atold with the group to atoldx, the second keeps
    // the group there (it once stopped "no group of HOLVA sets in atold", and after the second
    // job the group was in no file)
    EXPECT_EQ(tormex("br4syn VOZO"), 0) << joined(console_lines());
    EXPECT_EQ(tormex("br4syn GELMOR"), 0) << joined(console_lines());
    fs::remove(dir.path() / "console.txt");
    EXPECT_EQ(tormex("br4syn ATSETS '#1'"), 0) << joined(console_lines());
    EXPECT_TRUE(contains(console_lines(), " Presently GELMOR is started for HOLVA set nr  1")) << joined(console_lines());
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"), " ATSETS: the group of HOLVA sets of RUN   2 in atoldx"));
}

// Fewer solutions asked for than sets written: the count of the sets output says beside it that
// the chain expands the best two of the three (once read as a contradiction of "max nr of
// solutions: 2"), and the chain expands two.
TEST(ExampleCompoundEndToEnd, HeavyAtomExampleWithFewerSolutionsThanSets) {
    if (!program_built()) return;
    TempWorkDir dir;
    const int status = heavy_atom_example_job(dir.path(), "2");
    const Lines console = console_lines();
    EXPECT_EQ(status, 0) << joined(console);
    EXPECT_TRUE(contains(console, " HOLVA, max nr of solutions:  2")) << joined(console);
    EXPECT_TRUE(has_run(console, {" Number of ATOM sets output:   3",
                                  " These are candidate sets: an R2 test ranks them and the chain",
                                  " expands the best  2 (the max nr of solutions)."}))
        << joined(console);
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"), " Nr of HOLVA sets to be expanded:  2"));
    const Lines atpatx = read_lines(dir.path() / "atpatx");
    EXPECT_EQ(std::count_if(atpatx.begin(), atpatx.end(),
                            [](const std::string& l) { return l.rfind("HOLVA set expanded: RUN=", 0) == 0; }),
              2)
        << joined(atpatx);
}

// The heavy-atom examples' files are what their script makes (the molecule and the noise are
// seeded).
TEST(ExampleCompoundEndToEnd, HeavyAtomExampleScriptMakesTheShippedFiles) {
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests" / "patterson" / "synthetic_heavy_atoms.py";
    struct Example {
        const char* folder;
        const char* generator_case;
        const char* code;
    };
    const Example examples[] = {{"pt2syn", "p21c-two", "PT2SYN"}, {"br4syn", "p21c-four-pseudo", "BR4SYN"}};
    for (const Example& e : examples) {
        SCOPED_TRACE(e.folder);
        TempWorkDir dir;
        const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / e.folder;
        if (!run_python_reference(script, {"write", e.generator_case, dir.path().string(), e.code})) return;
        if (!run_python_reference(script, {"reference", e.generator_case, dir.path().string(), e.code})) return;
        const std::string name = e.folder;
        for (const std::string& f : {name + ".ins", name + ".hkl", std::string("atlit")}) {
            EXPECT_EQ(read_lines(dir.path() / f), read_lines(example / f)) << f;
        }
    }
}

// The light-atom example from its data and a search fragment alone (phsyn.ins, phsyn.hkl and
// atmod, the molecule's benzene ring with its three substituents turned away): the crystal data;
// the fragment job, which finds the ring's orientation (ORIENT), its place (KIMBRA), ranks the
// placements (DUNSEL), expands them in the chain over candidate sets and completes the molecule,
// which its closing comparison pairs atom for atom with the model the data were calculated from.
TEST(ExampleCompoundEndToEnd, FragmentRoadFromTheDataAndARing) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "phsyn";
    for (const char* f : {"phsyn.ins", "phsyn.hkl", "atmod", "atlit"}) fs::copy_file(example / f, dir.path() / f);
    ASSERT_EQ(tormex("phsyn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
    EXPECT_EQ(tormex("phsyn ORIENT 5"), 0) << joined(console_lines());
    const Lines lis1 = read_lines(dir.path() / "lis1");
    for (const char* program : {"ORIENT", "KIMBRA", "DUNSEL", "GELMOR"}) {
        EXPECT_TRUE(std::any_of(lis1.begin(), lis1.end(), [&](const std::string& l) {
            return l.rfind(std::string(" ============ Program ") + program, 0) == 0;
        })) << program << " ran\n" << joined(console_lines());
    }
    std::vector<std::string> compat;
    for (const std::string& l : lis1) {
        if (l.rfind(" COMPAT RESULT", 0) == 0) compat.push_back(l);
    }
    ASSERT_FALSE(compat.empty()) << joined(console_lines());
    EXPECT_EQ(compat.back(), " COMPAT RESULT IPAT= 0: paired ATOMS 16 of 16, ATLIT 16 of 16, dev 0.01")
        << joined(console_lines());
    EXPECT_TRUE(file_exists(dir.path() / "phsyn.res"));
    EXPECT_TRUE(ends_with_verdict(console_lines(), " THE STRUCTURE IS SOLVED"));
}

// The same road with the ring drawn twice too large (every bond 2.8 A): no orientation or place
// of it fits the data, the chain expands the placements it is given and goes on with the lowest
// R2, and the road ended with status 0 and an R of 0.55 as if it had solved the structure. It now
// ends saying that the structure is not solved, with status 1, and leaves its files; the model
// the user had in atoms, which the orientation search's sets replace, is kept in atold.
TEST(ExampleCompoundEndToEnd, FragmentRoadThatFindsNoSolution) {
    if (!program_built()) return;
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "phsyn";
    for (const char* f : {"phsyn.ins", "phsyn.hkl"}) fs::copy_file(example / f, dir.path() / f);
    std::string atmod;
    for (const std::string& l : read_lines(example / "atmod")) {
        std::istringstream w(l);
        std::string key, name;
        double x = 0, y = 0, z = 0;
        if (!(w >> key >> name >> x >> y >> z) || key != "ATOM") {
            atmod += l + "\n";
            continue;
        }
        char line[80];
        std::snprintf(line, sizeof line, "ATOM  %-6s %9.5f %9.5f %9.5f\n", name.c_str(), 2 * x, 2 * y, 2 * z);
        atmod += line;
    }
    write_file(dir.path() / "atmod", atmod);
    const std::string own_model = "ATOMS PHSYN  a model of my own";
    write_file(dir.path() / "atoms", own_model + "\nATOM C1     0.10000   0.20000   0.30000\nEND\n");
    ASSERT_EQ(tormex("phsyn CRYSDA", "P 21/C\n"), 0) << joined(console_lines());
    EXPECT_EQ(tormex("phsyn ORIENT 5"), 1) << joined(console_lines());
    const Lines console = console_lines();
    EXPECT_TRUE(ends_with_verdict(console, " THE STRUCTURE IS NOT SOLVED: final R "));
    const auto r = std::find_if(console.begin(), console.end(),
                                [](const std::string& l) { return l.rfind("   final R", 0) == 0; });
    ASSERT_NE(r, console.end()) << joined(console);
    EXPECT_NE(r->find("  <=0.30   >0.40   <=="), std::string::npos) << *r;
    EXPECT_TRUE(contains(console, " The models stay in atoms, atres, atpatx and atold for a look.")) << joined(console);
    for (const char* f : {"atoms", "atres", "atpatx", "phsyn.res"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    EXPECT_TRUE(contains(read_lines(dir.path() / "atold"), own_model));
}

// The light-atom example's files are what its script makes (the molecule, the fragment's turn and
// the noise are seeded).
TEST(ExampleCompoundEndToEnd, FragmentExampleScriptMakesTheShippedFiles) {
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "phsyn";
    if (!run_python_reference(example / "make_example.py", {dir.path().string()})) return;
    for (const char* f : {"phsyn.ins", "phsyn.hkl", "atmod", "atlit"}) {
        EXPECT_EQ(read_lines(dir.path() / f), read_lines(example / f)) << f;
    }
}

// Each argument is one job word; the command refuses what would not be one.
TEST(TormexCommandEndToEnd, ArgumentChecks) {
    if (!program_built()) return;
    TempWorkDir dir;
    EXPECT_EQ(tormex("'A B'"), 2);
    EXPECT_EQ(tormex("A,B"), 2);
    EXPECT_EQ(tormex("A B C D"), 2);
    EXPECT_EQ(tormex("''"), 2);
    EXPECT_FALSE(file_exists(dir.path() / "qmjob"));
    EXPECT_TRUE(contains(read_lines(dir.path() / "console.txt"),
                         "usage: tormex CODE [WORD [n]]   (or tormex alone for the console dialog)"));
}

// -h and --help print the usage and what the words are, and start nothing.
TEST(TormexCommandEndToEnd, HelpPrintsTheUsage) {
    if (!program_built()) return;
    TempWorkDir dir;
    for (const char* word : {"-h", "--help"}) {
        EXPECT_EQ(tormex(word), 0) << word;
        const Lines out = read_lines(dir.path() / "console.txt");
        EXPECT_TRUE(contains(out, "usage: tormex CODE [WORD [n]]   (or tormex alone for the console dialog)")) << joined(out);
        EXPECT_FALSE(contains(out, "is not a valid compound code")) << joined(out);
        EXPECT_FALSE(file_exists(dir.path() / "qmjob")) << word;
        EXPECT_FALSE(file_exists(dir.path() / "lis1")) << word;
    }
}

// Without arguments the program asks at the console; with the input closed that is a quit.
TEST(TormexCommandEndToEnd, ConsoleDialogWithoutInput) {
    if (!program_built()) return;
    TempWorkDir dir;
    EXPECT_EQ(tormex(""), 0);
    const Lines out = read_lines(dir.path() / "console.txt");
    EXPECT_TRUE(contains(out, " enter:  CCODE  ( true compound code )")) << joined(out);
    EXPECT_FALSE(file_exists(dir.path() / "qmjob"));
}

// The job record written by the command: the words as given, on one line.
TEST(TormexCommandEndToEnd, WritesTheJobRecord) {
    if (!program_built()) return;
    TempWorkDir dir;
    write_file(dir.path() / "qmlog", "QMLOG OTHER   DATA FILE    DO NOT DESTROY\nEND\nEND\n");
    EXPECT_EQ(tormex("abc HOLVA 8"), 1);  // refused: the run log is another compound's
    const Lines out = read_lines(dir.path() / "console.txt");
    EXPECT_TRUE(contains(out, " HOLVA, max nr of solutions:  8")) << joined(out);
    EXPECT_TRUE(contains(out, " Error: CCODE on the QMJOB  file    is ABC")) << joined(out);
}

}  // namespace
}  // namespace tormex::end_to_end_test

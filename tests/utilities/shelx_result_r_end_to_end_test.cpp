// The SHELX result file of a published model, read back by cctbx, has the program's own R: the
// model's structure factors from the real entry (FCALC) and the file written from the same atom
// file (AT2X) describe the same scattering matter, atoms on special positions included (an atom
// on an inversion centre is one atom, not two). One case per shared structure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::shelx_result_r_end_to_end_test {
namespace {

struct Structure {
    const char* folder;
    const char* code;
    // The kinds of symmetry element through its atoms on special positions, as cctbx finds them
    // (together the cases cover inversion centres, twofold and threefold axes).
    std::set<std::string> kinds;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }
};

int run_job(const fs::path& tormex, const std::string& job, const std::string& input, const std::string& console) {
    const std::string command = "'" + tormex.string() + "' " + job + " < " + input + " > " + console + " 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The first conventional R of a listing, or -1.
double listed_r(const std::string& listing) {
    const std::string key = "Conventional R-factor =";
    const std::size_t at = listing.find(key);
    return at == std::string::npos ? -1.0 : std::stod(listing.substr(at + key.size(), 8));
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The files that the lines of a run's screen and listings name, checked against the disk: a name
// made from the compound code ("cod224.res") must be a file there, spelled as it is; a fixed
// name ("atoms", "crysin") is never shown as its type word in capitals. Gives the names found
// from the code, or fails the test.
std::set<std::string> check_file_names(const std::string& text, const std::string& code, const std::string& where) {
    std::set<std::string> found;
    const std::regex made(code + R"(\.[A-Za-z]{3}\b)", std::regex::icase);
    const std::string words = "(ATOMS|ATOLD|CRYSIN|CRYSDA|CONDA|QMLOG|QMSYST|QMJOB|SCHAKL|MERCUR|FREF|BINFFT|LIS[0-9])";
    const std::regex fixed("[Ff]ile +" + words + "\\b|\\b" + words + " +[Ff]ile");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (auto m = std::sregex_iterator(line.begin(), line.end(), made); m != std::sregex_iterator(); ++m) {
            const std::string name = m->str();
            found.insert(name);
            bool on_disk = false;
            for (const auto& e : fs::directory_iterator(".")) on_disk = on_disk || e.path().filename() == name;
            EXPECT_TRUE(on_disk)
                << where << ": \"" << line << "\" names " << name << ", which is not a file here";
        }
        EXPECT_FALSE(std::regex_search(line, fixed)) << where << ": \"" << line << "\" names a file in capitals";
    }
    return found;
}

class ShelxResultREndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(ShelxResultREndToEnd, ResultFileReadByCctbxHasTheProgramsR) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path tormex = test::require_program("tormex");
    if (tormex.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(test::write_model_files(data / s.folder, s.code).has_value());
    // FCALC with default parameters, the atom file as it is, no expansion.
    test::write_file("answers.txt", "Y\nY\nN\n");
    ASSERT_EQ(run_job(tormex, std::string(s.code) + " FCALC", "answers.txt", "fcalc.txt"), 0)
        << test::file_bytes("fcalc.txt");
    const double r_program = listed_r(test::file_bytes("lis2"));
    ASSERT_GT(r_program, 0.0) << test::file_bytes("lis2");
    std::set<std::string> shown;
    for (const char* f : {"fcalc.txt", "lis1", "lis2"}) shown.merge(check_file_names(test::file_bytes(f), s.code, f));
    ASSERT_EQ(run_job(tormex, std::string(s.code) + " AT2X", "/dev/null", "at2x.txt"), 0) << test::file_bytes("at2x.txt");
    const std::string res = lower(s.code) + ".res";
    ASSERT_TRUE(test::file_exists(res));
    // The screen and the listing name the result file and the plot file as they are on disk.
    for (const char* f : {"at2x.txt", "lis1", "lis2"}) shown.merge(check_file_names(test::file_bytes(f), s.code, f));
    EXPECT_NE(test::file_bytes("at2x.txt").find("              Output file for use in SHELX : file " + res + "\n"),
              std::string::npos);
    EXPECT_TRUE(shown.count(res) == 1 && shown.count(lower(s.code) + ".spf") == 1) << testing::PrintToString(shown);

    const auto out = test::run_python_reference(test::test_script("utilities/shelx_result_r1.py"),
                                                {res, lower(s.code) + ".hkl"});
    if (!out) return;
    std::map<std::string, std::vector<std::string>> by_kind;
    std::set<std::string> kinds;
    double r1_file = -1.0, r1_fitted = -1.0;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string tag, name, group, elements;
        w >> tag;
        if (tag == "SPECIAL") {
            w >> name >> group >> elements;
            std::istringstream e(elements);
            for (std::string k; std::getline(e, k, ',');) {
                by_kind[k].push_back(name);
                kinds.insert(k);
            }
        } else if (tag == "R1") {
            w >> r1_file >> r1_fitted;
        }
    }
    ASSERT_GE(r1_file, 0.0) << *out;
    std::string special;
    for (const auto& [kind, names] : by_kind) {
        special += (special.empty() ? "" : "; ") + kind + ":";
        for (const std::string& n : names) special += " " + n;
    }
    std::printf("%-19s %-60s %9s %11s %11s\n", "structure", "atoms on special positions by kind", "R program",
                "R1 res FVAR", "R1 res k LS");
    std::printf("%-19s %-60s %9.3f %11.4f %11.4f\n", s.folder, special.empty() ? "none" : special.c_str(), r_program,
                r1_file, r1_fitted);
    EXPECT_EQ(kinds, s.kinds) << *out;
    // The file's own scale (FVAR) is the scale of the program's R; the listing gives R to three
    // decimals.
    EXPECT_NEAR(r1_file, r_program, 0.01) << *out;
    // No scale makes the file fit the data better than the program's model does by much, nor
    // much worse: a doubled or missing atom on a special position moves R1 by 0.05 and more.
    EXPECT_LE(r1_fitted, r_program + 0.01) << *out;
    EXPECT_GE(r1_fitted, r_program - 0.05) << *out;
}

INSTANTIATE_TEST_SUITE_P(
    SharedStructures, ShelxResultREndToEnd,
    ::testing::Values(Structure{"gaal-p21c", "GAAL", {}},
                      Structure{"cod2240189-r-3c", "COD224", {"inversion", "threefold", "twofold"}},
                      Structure{"ntd51a-p21c", "NTD51A", {}}, Structure{"ntd106c-p-1", "NTD106", {}},
                      Structure{"ccdc1979688-p21212", "CCDC19", {"twofold"}}, Structure{"p31c", "P31C", {"threefold"}},
                      Structure{"i-43d", "I43D", {"fourbar", "threefold", "twofold"}}),
    [](const ::testing::TestParamInfo<Structure>& info) {
        std::string name = info.param.folder;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

}  // namespace
}  // namespace tormex::shelx_result_r_end_to_end_test

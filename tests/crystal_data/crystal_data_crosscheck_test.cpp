// Cross-check of the crystal-data program on the shared real structures: crystal data taken from
// each structure's SHELX result file or CIF go through the program to a crystal-data file that
// the loader reads back, and what it loaded is compared with an independent computation by
// gemmi and xraylib (crystal_data_crosscheck.py). A second run then reads the crystal input the
// first one wrote and must load the same data without asking anything.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/console.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"

namespace tormex::crystal_data_crosscheck_test {
namespace {

namespace fs = std::filesystem;

const char* const kScript = TORMEX_SOURCE_DIR "/tests/crystal_data/crystal_data_crosscheck.py";
const char* const kCode = "XCHK";

// One structure and one of its files.
struct Case {
    const char* folder;  // the structure's folder in the shared data
    const char* file;    // its SHELX result file or CIF there
    const char* kind;    // "res" or "cif"
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.folder << "/" << c.file; }

// The seven structures of the shared data (the held-out ones are not for tests), each with its
// SHELX result file where it has one and its CIF. A fixed table: a file that vanishes fails its
// case rather than leaving it out.
const Case kCases[] = {
    {"ccdc1979688-p21212", "1979688.cif", "cif"},
    {"cod2240189-r-3c", "2240189.cif", "cif"},
    {"cod2240189-r-3c", "2240189.res", "res"},
    {"gaal-p21c", "p21c.cif", "cif"},
    {"gaal-p21c", "p21c.res", "res"},
    {"i-43d", "I-43d.cif", "cif"},
    {"ntd106c-p-1", "P-1.cif", "cif"},
    {"ntd51a-p21c", "DK_NTD51a-final.cif", "cif"},
    {"ntd51a-p21c", "p21c.res", "res"},
    {"p31c", "p31c.cif", "cif"},
};

std::string case_name(const ::testing::TestParamInfo<Case>& i) {
    std::string name = std::string(i.param.folder) + "_" + i.param.kind;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A console that answers the program's questions as a user with the structure's data would:
// each time the program reads, the last question on the screen decides the answer. A question
// it does not know, or too many questions, gets the end of the input.
class AnsweringConsole : public std::streambuf {
public:
    explicit AnsweringConsole(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
        Console::instance().set_streams(&in_, &out_);
    }
    ~AnsweringConsole() override { Console::instance().reset_streams(); }
    AnsweringConsole(const AnsweringConsole&) = delete;
    AnsweringConsole& operator=(const AnsweringConsole&) = delete;

    std::string screen() const { return out_.str(); }
    const std::vector<std::string>& asked() const { return asked_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::string screen = out_.str().substr(seen_);
        seen_ = out_.str().size();
        std::string answer;
        if (!choose(screen, answer) || asked_.size() >= 12) return traits_type::eof();
        current_ = answer + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    bool choose(const std::string& screen, std::string& answer) {
        // Questions the program asks, by a text of their last line, and the answer key.
        static const std::pair<const char*, const char*> kQuestions[] = {
            {"Give the space group symbol", "SPGR"},
            {"Shall I retain this information? Y or N", "YES"},
            {"shall I retain this information? Y or N", "YES"},
            {"Enter the molecular formula", "FORMULA"},
            {"Enter Z = number of formula units", "Z"},
            {"Enter radiation source", "RADIATION"},
        };
        std::size_t best = std::string::npos;
        const char* key = nullptr;
        const char* text = nullptr;
        for (const auto& [question, k] : kQuestions) {
            const std::size_t at = screen.rfind(question);
            if (at != std::string::npos && (best == std::string::npos || at > best)) {
                best = at;
                key = k;
                text = question;
            }
        }
        if (key == nullptr) return false;
        answer = std::string(key) == "YES" ? "Y" : answers_[key];
        asked_.push_back(std::string(text) + " -> " + answer);
        return true;
    }

    std::map<std::string, std::string> answers_;
    std::istream in_{this};
    std::ostringstream out_;
    std::string current_;
    std::size_t seen_ = 0;
    std::vector<std::string> asked_;
};

// The values the program loaded, for the comparison script.
std::string loaded_values(const fs::path& crysda) {
    std::ostringstream s;
    s.precision(9);
    const CrysaRecord& A = CRYSA;
    s << "CELL";
    for (int i = 1; i <= 6; ++i) s << ' ' << A.CELL(i);
    s << "\nVOLUM " << A.VOLUM << "\nICENT " << A.ICENT << "\nZET " << A.ZET << "\nF000 " << A.F000 << "\nMU "
      << A.ABSMU << "\nWAVE " << A.WAVE << "\nRADIATION " << CRYSB.WAVEAT.str() << '\n';
    for (int m = 1; m <= A.NSYMM; ++m) {
        s << "OP";
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) s << ' ' << A.IRSYMM(j, k, m);
        for (int j = 1; j <= 3; ++j) s << ' ' << A.TSYMM(j, m);
        s << '\n';
    }
    for (int l = 1; l <= A.NLATT; ++l) s << "CEN " << A.TLATT(1, l) << ' ' << A.TLATT(2, l) << ' ' << A.TLATT(3, l) << '\n';
    // The density is written into the file but not loaded.
    for (const std::string& line : test::read_lines(crysda)) {
        if (line.rfind("DCALC ", 0) == 0) s << "DCALC " << columns(line, 11, 20) << '\n';
    }
    return s.str();
}

// The crystal data of a loaded file, to compare two loads.
std::string loaded_summary() {
    std::ostringstream s;
    const CrysaRecord& A = CRYSA;
    for (int i = 1; i <= 6; ++i) s << A.CELL(i) << ' ';
    s << "| " << A.VOLUM << " | " << A.ZET << " | " << A.F000 << " | " << A.ABSMU << " | " << A.WAVE << " | "
      << A.NSYMM << ' ' << A.ICENT << ' ' << A.NLATT << " | " << CRYSB.SPGR.str() << " |";
    for (int t = 1; t <= A.NTYPE; ++t) s << ' ' << CRYSB.CELATY(t).str() << A.CELALL(t);
    return s.str();
}

class CrystalDataCrossCheck : public ::testing::TestWithParam<Case> {};

TEST_P(CrystalDataCrossCheck, LoadedDataAgreeWithAnIndependentComputation) {
    const Case& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path source = data / c.folder / c.file;
    ASSERT_TRUE(test::file_exists(source)) << source << " is gone from the shared data";

    const std::optional<std::string> answers_text = test::run_python_reference(kScript, {"answers", c.kind, source});
    if (!answers_text) return;
    std::map<std::string, std::string> answers;
    std::istringstream lines(*answers_text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(0, blank);
        if (key == "NOTE") {
            std::printf("[ note ] %s: %s\n", c.file, line.substr(blank + 1).c_str());
        } else {
            answers[key] = line.substr(blank + 1);
        }
    }

    test::TempWorkDir dir;
    fs::copy_file(source, dir.path() / (std::string("xchk.") + c.kind));
    for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTB.CCODE = kCode;
    SYSTC.set(RunSwitch::FULAUT, true);  // fully automatic: what the file gives is taken without a question

    // The crystal input written by the first run holds everything: a second run in the same
    // process asks nothing and loads the same data.
    std::string values;
    std::string first;
    std::string second;
    std::size_t asked_first = 0;
    AnsweringConsole console(answers);
    const int run = run_program([&] {
        CRYSDA();
        values = loaded_values(dir.path() / "crysda");
        first = loaded_summary();
        asked_first = console.asked().size();
        ASSERT_TRUE(test::file_exists(dir.path() / "crysin")) << "no new crystal input written";
        CRYSDA();
        second = loaded_summary();
    });
    for (const std::string& q : console.asked()) std::printf("[ asked] %s\n", q.c_str());
    ASSERT_EQ(run, kExitNormal) << console.screen();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(console.asked().size(), asked_first) << "the second run asked";
    EXPECT_EQ(second, first);

    test::write_file(dir.path() / "loaded.txt", values);
    // The script exits with status 1 when a value differs: the helper then fails the test and
    // shows the comparison.
    const std::optional<std::string> report =
        test::run_python_reference(kScript, {"check", c.kind, source, dir.path() / "loaded.txt"});
    if (report) std::printf("%s", report->c_str());
}

INSTANTIATE_TEST_SUITE_P(SharedData, CrystalDataCrossCheck, ::testing::ValuesIn(kCases), case_name);

}  // namespace
}  // namespace tormex::crystal_data_crosscheck_test

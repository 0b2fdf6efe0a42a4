// The expansion of one chosen heavy-atom set through the program as a user runs it, on a real
// structure (ntd51a, P2_1/c, one Si among light atoms): the crystal data first, then
// `tormex NTD51 ATSETS '#2'` with atold holding the group of ranked sets that the heavy-atom job
// writes for this structure. The job restarts itself as a phase expansion of the second set, and
// that run goes on to the end of the recycling.
//
// The group is written here as the heavy-atom job and the ranking leave it (four sets of one Si,
// run 2); the heavy-atom job itself does not run here, because with several sets it goes on into
// the chain over all of them, which is not what this test is about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "line_checks.hpp"
#include "test_support.hpp"

namespace tormex::set_expansion_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr const char* kAtold =
    "ATOLD NTD51  back-up file (= ATOMS OLD)\n"
    "\n"
    "    Note: for proper reuse of old atomic parameters:\n"
    "    select wanted header record (ATOMS NTD51 ), and\n"
    "    copy it with following records up to (incl.) END\n"
    "    to the atoms file\n"
    "\n"
    "First set appended by program SELECT   RUN   3\n"
    "\n"
    "ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  1 R2= 0.918 FOM= 1.000\n"
    "REMARK BpBr=    1.5090   0.8498\n"
    "ATOM   SI1     0.08611  0.11944  0.43281   1.0000   0.0000\n"
    "END\n"
    "\n"
    "ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  2 R2= 0.891 FOM= 0.998\n"
    "REMARK BpBr=    1.0583   1.7619\n"
    "ATOM   SI1     0.20833  0.12500  0.26406   1.0000   0.0000\n"
    "END\n"
    "\n"
    "ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  3 R2= 0.917 FOM= 0.877\n"
    "REMARK BpBr=    2.1270   1.1270\n"
    "ATOM   SI1     0.22500  0.07222  0.27187   1.0000   0.0000\n"
    "END\n"
    "\n"
    "ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  4 R2= 0.907 FOM= 0.815\n"
    "REMARK BpBr=    2.3557   1.3557\n"
    "ATOM   SI1     0.13611  0.12222  0.42031   1.0000   0.0000\n"
    "END\n"
    "\n"
    "FINISH\n";

// The index of the first line holding text, or the number of lines.
std::size_t first_with(const Lines& lines, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return i;
    }
    return lines.size();
}

TEST(SetExpansionEndToEnd, ChosenSetIsExpandedByTheRestartedRun) {
    const fs::path data = require_shared_data();
    if (data.empty()) return;
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    if (!write_model_files(data / "ntd51a-p21c", "NTD51")) return;
    fs::remove("atoms");
    ASSERT_EQ(run_tormex("NTD51 CRYSDA"), 0) << file_bytes("console.txt");
    write_file("atold", kAtold);

    const int status = run_tormex("NTD51 ATSETS '#2'");  // quoted: the shell takes # for a comment
    const Lines console = read_lines("console.txt");
    const Lines lis1 = read_lines("lis1");
    ASSERT_EQ(status, 0) << joined(console);

    // the choice, the set written and the restart
    EXPECT_TRUE(contains(lis1, " QMJOB:  NTD51  ATSETS #2")) << joined(lis1);
    EXPECT_TRUE(has_run(console, {" --- set   2 ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  2 R2= 0.891 FOM= 0.99",
                                  "ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  2 R2= 0.891 FOM= 0.998"}))
        << joined(console);
    const std::size_t restart = first_with(lis1, " Restart of the run for GELMOR with compound NTD51");
    ASSERT_LT(restart, lis1.size()) << joined(lis1);
    const std::size_t job = first_with(lis1, " qmjob =  NTD51  GELMOR", restart);
    EXPECT_LT(job, lis1.size()) << "the restarted run reads the job record the restart wrote";

    // the restarted run: the phase expansion, starting from the second set's one atom
    EXPECT_LT(first_with(lis1, "============ Program GELMOR", restart), lis1.size()) << joined(lis1);
    EXPECT_LT(first_with(lis1, " Input atoms file head: ATOMS NTD51  < PAT.R2 0 RUN   2 PAT=  2", restart),
              lis1.size());
    EXPECT_LT(first_with(lis1, "cycle  1  atom SI1    0.2083 0.1250 0.2641", restart), lis1.size()) << joined(lis1);
    EXPECT_EQ(first_with(lis1, "atom SI1    0.0861 0.1194 0.4328"), lis1.size()) << "the first set is not taken";
    const Lines log = read_lines("qmlog");
    EXPECT_LT(first_with(log, "Call TORMEX  NTD51  GELMOR"), log.size()) << joined(log);
    EXPECT_EQ(first_with(log, "Call TORMEX  NTD51  ATSETS"), log.size()) << "the expansion's own run writes no entry";

    // the second set is the Si on its published site: the recycling from it completes the model
    double last_r2 = 9.99;
    for (const std::string& l : console) {
        const std::size_t at = l.find("==>  R2=");
        if (at != std::string::npos) last_r2 = std::atof(l.c_str() + at + 8);
    }
    EXPECT_LT(last_r2, 0.10) << joined(console);
    const Lines atoms = read_lines("atoms");
    EXPECT_GE(std::count_if(atoms.begin(), atoms.end(), [](const std::string& l) { return l.rfind("ATOM ", 0) == 0; }),
              25)
        << joined(atoms);

    // the old sets stay where the next ATSETS job finds them: the restarted run keeps atold (it
    // once moved it on to atoldx, where the next job did not look)
    const std::string kept = file_bytes("atold");
    const std::string old = std::string(kAtold).substr(0, std::string(kAtold).rfind("FINISH"));  // later sets may follow
    EXPECT_EQ(kept.compare(0, old.size(), old), 0) << kept;
    EXPECT_FALSE(fs::exists("atoldx"));
}

}  // namespace
}  // namespace tormex::set_expansion_end_to_end_test

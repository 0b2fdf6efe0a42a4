// An ORIENT job without a search model, through the program's own entry and dispatcher in this
// process: the job restarts itself for the preparation of a model (here the library's benzene,
// accepted unedited), which writes atmod with its symmetry code, and then restarts into the
// orientation road, whose orientation search reads that model and writes its oriented sets and
// hands them to the translation search. There the job is ended: what the road does from there on
// is the fragment road's (tests/translation/fragment_road_test.cpp). The example compound CU3182
// of the source tree gives the crystal data and the reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "line_checks.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace tormex::orient_preparation_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

int count_lines(const Lines& lines, const std::string& head) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(head, 0) == 0 ? 1 : 0;
    return n;
}

// The translation search of the job: it notes that the road reached it, and ends the job.
int translation_searches = 0;
void end_at_the_translation_search() {
    ++translation_searches;
    WR24();
    throw RunEnd{kExitNormal};
}

TEST(OrientPreparationEndToEnd, AnOrientJobWithoutAModel) {
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    fs::copy_file(example / "crysin", dir.path() / "crysin");
    fs::copy_file(example / "cu3182.hkl", dir.path() / "cu3182.hkl");

    // the job as `tormex CU3182 ORIENT 2` runs it, the answers of the preparation on the console
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    const MainProgram kimbra = find_main_program("KIMBRA")->run;
    install_main_program("KIMBRA", &end_at_the_translation_search);
    translation_searches = 0;
    write_file("qmjob", "CU3182 ORIENT 2\n");
    int status = -1;
    Lines console;
    {
        ScriptedConsole answers("S\nBENZEN\nE\nY\n");
        status = run_program(&TORMEX);
        console = answers.lines();
    }
    install_main_program("KIMBRA", kimbra);
    Units::instance().reset();
    const Lines lis1 = read_lines(dir.path() / "lis1");

    // the preparation, between the two restarts
    EXPECT_TRUE(contains(console, " For ORIENT, an atmod file must be present.")) << joined(console);
    EXPECT_TRUE(contains(lis1, " Restart of the run for ORBASE with compound CU3182")) << joined(lis1);
    EXPECT_TRUE(contains(console, " Rotate model to bring  6-fold rotation axis to the x-axis"));
    EXPECT_TRUE(contains(lis1, " Restart of the run for ORIENT with compound CU3182"));
    EXPECT_FALSE(contains(console, " End of online editing of an atmod file "));

    // the model it wrote: benzene about its centroid, its 6-fold axis along x
    const Lines atmod = read_lines(dir.path() / "atmod");
    ASSERT_EQ(atmod.size(), 9u) << joined(atmod);
    EXPECT_EQ(atmod[0], "ATMOD CU3182 CART       0 RUN   0 MOD  1 SYMX 6");
    std::vector<std::array<double, 3>> at;
    for (std::size_t i = 2; i < 8; ++i) {
        std::istringstream s(atmod[i].substr(14));
        std::array<double, 3> p{};
        s >> p[0] >> p[1] >> p[2];
        at.push_back(p);
        EXPECT_NEAR(p[0], 0.0, 1e-5) << atmod[i];
        EXPECT_NEAR(std::hypot(p[1], p[2]), 1.39, 1e-4) << atmod[i];
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& a = at[i];
        const auto& b = at[(i + 1) % 6];
        EXPECT_NEAR(std::hypot(a[1] - b[1], a[2] - b[2]), 1.39, 1e-4);
    }

    // the orientation search read it and wrote its oriented sets (at most the two asked for) to
    // atori, each the six atoms of the model
    EXPECT_TRUE(contains(console, " The atmod file contains   1 model(s) for ORIENT"));
    EXPECT_TRUE(contains(lis1, " ============ Program ORIENT")) << joined(lis1);
    EXPECT_TRUE(contains(console, " Model   1 (out of   1) completed")) << joined(console);
    const Lines atori = read_lines(dir.path() / "atori");
    const int sets = count_lines(atori, "ATOMS CU3182 < ORIENT");
    EXPECT_GE(sets, 1) << joined(atori);
    EXPECT_LE(sets, 2);
    EXPECT_EQ(count_lines(atori, "ATOM "), 6 * sets);
    // and handed them to the translation search, the next program of the road, where the job ends
    EXPECT_TRUE(contains(lis1, sets == 1 ? " The  parameter set is transferred to KIMBRA"
                                         : " All  " + std::to_string(sets) + " accepted parameter sets (OR=..) are transferred to KIMBRA"))
        << joined(lis1);
    EXPECT_EQ(translation_searches, 1) << joined(console);
    EXPECT_EQ(status, 0) << joined(console);
}

}  // namespace
}  // namespace tormex::orient_preparation_end_to_end_test

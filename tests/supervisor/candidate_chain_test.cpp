// The chain over candidate sets, answering the reports of the programs as the dispatcher hands
// them on, in a working folder of its own: each answer either restarts the run (the test catches
// the restart and looks at the job record, the atom files and the road it left) or ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/candidate_chain.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::candidate_chain_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

// What one call of the chain did: restarted the run, or ended it with an exit status.
struct Outcome {
    bool restarted = false;
    int status = -1;
};

Outcome call_chain(const std::function<void()>& answer) {
    Outcome o;
    try {
        answer();
    } catch (const Restart&) {
        o.restarted = true;
    } catch (const RunEnd& end) {
        o.status = end.status;
    }
    return o;
}

Lines records(const std::string& file) { return read_lines(fs::current_path() / file); }

Lines text_lines(const std::string& text) {
    Lines v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

int count(const Lines& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int count_starting(const Lines& lines, const std::string& head) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

// A heavy-atom set as the ranking writes it to atpat: header, REMARK BpBr= when given, one atom.
std::string patterson_set(int n, const char* bp_br = nullptr, bool end = true) {
    char head[96];
    std::snprintf(head, sizeof head, "ATOMS TEST1  < PAT.R2 0 RUN   5 PAT=%3d R2= 0.4%02d FOM= 1.000\n", n, n);
    std::string s = head;
    if (bp_br != nullptr) s += std::string("REMARK BpBr= ") + bp_br + "\n";
    char atom[96];
    std::snprintf(atom, sizeof atom, "ATOM   BR%-4d  0.1%04d  0.20000  0.30000   1.0000   3.0000\n", n, n);
    s += atom;
    if (end) s += "END\n\n";
    return s;
}

// A placed and verified model as the translation verification writes it to atvec.
std::string vector_search_set(int tv, int mod, int orient, int tr, int fom) {
    char head[120];
    std::snprintf(head, sizeof head, "ATOMS TEST1  < DUNSEL MOD=%4d OR=%3d TR=%3d TV=%3d R2= 0.400 FOM=%5d\n", mod,
                  orient, tr, tv, fom);
    return std::string(head) + "ATOM   C1      0.10000  0.20000  0.30000\nATOM   C2      0.15000  0.2" + std::to_string(tv) +
           "000  0.30000\nEND\n";
}

// The model an expansion leaves in atoms for set k.
std::string model_of(int k) {
    return "ATOMS TEST1  < QMMAIN 0  RUN   7 model of set " + std::to_string(k) +
           "\nATOM   C1      0.11111  0.22222  0.3333" + std::to_string(k) + "\nATOM   O1      0.5  0.5  0.5\nEND\n";
}

// A working folder with the listings open, the compound TEST1 and run 5, as a run of the chain
// has them.
struct ChainPlace {
    TempWorkDir dir;
    ScriptedConsole console{""};
    ChainPlace() {
        Units::instance().reset();
        for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTB.CCODE = "TEST1";
        SYSTB.PROGNM = "VOZO";
        SYSTA.kstat(StatusWord::IRUN) = 5;
        WR24();
        int32_t KINQ = 0;
        FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
    }
    ~ChainPlace() { Units::instance().reset(); }
};

class CandidateChain : public ::testing::Test {
protected:
    std::unique_ptr<ChainPlace> place;
    void SetUp() override { place = std::make_unique<ChainPlace>(); }
    void TearDown() override { place.reset(); }
    // A fresh process in a fresh folder, for the next case of a table.
    void fresh() {
        place.reset();
        reset_process_state();
        place = std::make_unique<ChainPlace>();
    }
    ScriptedConsole& console() { return place->console; }

    // The road of a Patterson chain of n sets in which set k is under expansion and set `best`
    // (0: none) is the best so far, with R2 r2_best and its model in atres.
    void chain_at(int32_t n, int32_t k, int32_t best, float r2_best) {
        road_state.start_chain(n);
        for (int32_t set = 1; set <= k; ++set) {
            road_state.next_set();
            if (set == best) road_state.close_set(ClosedSet(r2_best));
        }
        if (best > 0) write_file("atres", model_of(best) + "FINISH\n");
    }

    // The expansion of set k left its model in atoms and reports the set closed with R2 r2.
    Outcome expanded(int k, float r2) {
        write_file("atoms", model_of(k));
        return close_with(r2);
    }
    static Outcome close_with(float r2) {
        return call_chain([r2] { take_closed_set(ClosedSet(r2)); });
    }
    static Outcome start(int32_t sets) {
        return call_chain([sets] { begin_chain(SetsReady(sets)); });
    }
};

// Three heavy-atom sets with R2 0.31, 0.25 and 0.25: the first of the two equal ones stays the best;
// every closed model is in atpatx and atold; the final expansion starts from the best model, and a
// call after that ends the run at once.
TEST_F(CandidateChain, PattersonRoadGoesOnWithTheFirstOfTheLowestR2) {
    write_file("atpat", patterson_set(1, "   3.1000   4.2000") + patterson_set(2) + patterson_set(3) + "FINISH\n");
    road_state.start_road(RoadKind::heavy_atom, 5);

    Outcome o = start(3);
    ASSERT_TRUE(o.restarted) << console().output();
    EXPECT_EQ(records("qmjob"), (Lines{"TEST1  GELMOR"}));
    EXPECT_EQ(records("atoms"), text_lines(patterson_set(1, "   3.1000   4.2000", false) + "END"));
    EXPECT_EQ(road().set_under_expansion(), 1);
    EXPECT_TRUE(road().in_chain());
    EXPECT_EQ(road().chain().sets, 3);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 6);
    EXPECT_EQ(XDATX.BP, 3.1f);
    EXPECT_EQ(XDATX.BR, 4.2f);
    EXPECT_EQ(XDATX.PATBP, 3.1f);
    EXPECT_EQ(XDATX.PATBR, 4.2f);
    EXPECT_FALSE(file_exists("atres"));
    EXPECT_FALSE(file_exists("atpatx"));

    const float r2[] = {0.31f, 0.25f, 0.25f};
    for (int k = 1; k <= 3; ++k) {
        o = expanded(k, r2[k - 1]);
        ASSERT_TRUE(o.restarted) << "set " << k << "\n" << console().output();
        EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 6 + k);
        if (k < 3) {
            EXPECT_EQ(road().set_under_expansion(), k + 1);
            EXPECT_EQ(records("atoms"), text_lines(patterson_set(k + 1, nullptr, false) + "END"));
        }
    }
    EXPECT_TRUE(road().at_final_expansion());
    EXPECT_EQ(road().set_under_expansion(), 0);
    EXPECT_EQ(road().chain().best_set, 2);
    EXPECT_EQ(road().chain().best_r2, 0.25f);
    EXPECT_EQ(records("atres"), text_lines(model_of(2) + "FINISH"));
    EXPECT_EQ(records("atoms"), records("atres"));
    EXPECT_FALSE(file_exists("atpat"));
    EXPECT_EQ(records("qmjob"), (Lines{"TEST1  GELMOR"}));

    const Lines atpatx = records("atpatx");
    EXPECT_EQ(atpatx.front(), "ATPATX TEST1  HOLVA sets expanded");
    for (int k = 1; k <= 3; ++k) {
        const std::string sep = "HOLVA set expanded: RUN=   " + std::to_string(5 + k) + " IPAT=  " + std::to_string(k);
        Lines run = {"", sep, ""};
        for (const std::string& l : text_lines(model_of(k))) run.push_back(l);
        EXPECT_TRUE(has_run(atpatx, run)) << sep << "\n" << joined(atpatx);
    }
    EXPECT_EQ(atpatx.back(), "FINISH");
    EXPECT_EQ(count(atpatx, "FINISH"), 1);
    const Lines atold = records("atold");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(count(atold, text_lines(model_of(k))[0]), 1) << joined(atold);

    const Lines lis2 = records("lis2");
    EXPECT_TRUE(contains(lis2, " $TE IBEST  R2OLD  1 0.310")) << joined(lis2);
    EXPECT_TRUE(contains(lis2, " $TE IBEST  R2OLD  2 0.250"));
    EXPECT_EQ(count_starting(lis2, " $TE IBEST"), 2);
    EXPECT_TRUE(has_run(lis2, {"", " ***** ATPATS *****", std::string(20, ' ') + "MPAT= -3   MORIE=  0   R2 = 0.310",
                               std::string(20, ' ') + "IPAT=  1"}));
    EXPECT_TRUE(contains(lis2, " No COMPAT:  ATLIT file not found"));  // the comparison was asked for
    const Lines lis1 = records("lis1");
    EXPECT_TRUE(has_run(lis1, {"", " REMARK Bp Br =    3.1000   4.2000", ""})) << joined(lis1);
    for (const char* line : {" Restart of the run for GELMOR with compound TEST1, RUN   6, set 1",
                             " Restart of the run for GELMOR with compound TEST1, RUN   8, set 3",
                             " Restart of the run for GELMOR with compound TEST1, RUN   9, best set"}) {
        EXPECT_TRUE(contains(lis1, line)) << line << "\n" << joined(lis1);
    }
    EXPECT_FALSE(contains(lis1, " Summary of expansions of all atoms sets")) << "the Patterson road has no summary";
    EXPECT_TRUE(has_run(console().lines(), {" " + std::string(40, '='), " continue with best atoms set = AtSET=  2",
                                          " (the lowest R2 of the closed models: 0.250)",
                                          " Chosen by the R2 each set's model was closed with; the R2av lines",
                                          " above, smoothed over the last cycles, only stop sets early and may",
                                          " name another set.", " " + std::string(40, '=')}))
        << console().output();

    // the final expansion closes nothing: only a caller that gives it up calls again, and the run
    // ends at once, before its banner, saying that the structure is not solved, with a failing
    // status (it once ended with status 0) and its files in place
    const int banners = count(lis2, " ***** ATPATS *****");
    const Lines final_atoms = records("atoms");
    // the final expansion gave up with an R2 of its own: the verdict shows the R2 the best set
    // was closed with, not this one
    o = close_with(0.62f);
    EXPECT_FALSE(o.restarted);
    EXPECT_EQ(o.status, kExitErrorStop) << console().output();
    EXPECT_TRUE(contains(console().lines(), " THE STRUCTURE IS NOT SOLVED: the final expansion of the best set failed"))
        << console().output();
    EXPECT_TRUE(contains(console().lines(), "   best set AtSET=  2 of  3, R2 closed      0.250  <=0.25"))
        << console().output();
    EXPECT_EQ(count(records("lis2"), " ***** ATPATS *****"), banners);
    EXPECT_TRUE(file_exists("atres"));
    EXPECT_EQ(records("atoms"), final_atoms);
    EXPECT_TRUE(file_exists("atpatx"));
}

// The orientation road: atvec becomes atpat, atoms holds all sets for the first expansion under the
// road's own run number; every set closed is listed with its TV values, and the summary lists them
// all. An atpatx of an earlier run gets the new models appended, numbered from 1 again.
TEST_F(CandidateChain, OrientationRoadSummarisesEverySet) {
    const std::string atvec = vector_search_set(1, 1, 4, 2, 812) + vector_search_set(2, 1, 7, 1, 640) +
                              vector_search_set(3, 2, 3, 5, 599) + "FINISH\n";
    write_file("atvec", atvec);
    const std::string earlier =
        "ATPATX TEST1  HOLVA sets expanded\n\nHOLVA set expanded: RUN=   2 IPAT=  1\n\nATOMS TEST1 earlier\nEND\nFINISH\n";
    write_file("atpatx", earlier);
    road_state.start_road(RoadKind::fragment, 5);
    road_state.verification_started();
    road_state.verified_models(3);
    ORFLES.LASTV = 9;
    ORFLES.NORFLX(6, 9) = 123;

    Outcome o = start(3);
    ASSERT_TRUE(o.restarted) << console().output();
    EXPECT_EQ(records("atpat"), text_lines(atvec));
    EXPECT_EQ(records("atoms"), text_lines(atvec));
    EXPECT_TRUE(road().in_chain());
    EXPECT_FALSE(road().verified_models_waiting());
    EXPECT_EQ(road().set_under_expansion(), 1);
    EXPECT_EQ(road().fragment().orientation_set, 1);
    EXPECT_EQ(XDATX.R2X, 999.0f);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 5);
    EXPECT_EQ(ORFLES.LASTV, 0);
    EXPECT_EQ(ORFLES.NORFLX(6, 9), 0);

    const int mod[] = {1, 1, 2}, orient[] = {4, 7, 3}, tr[] = {2, 1, 5}, fom[] = {812, 640, 599};
    const float r2[] = {0.284f, 0.197f, 0.305f};
    for (int k = 1; k <= 3; ++k) {
        // the set reader fills the set's column as it reads the header
        ORFLES.NORFLX(1, k) = mod[k - 1];
        ORFLES.NORFLX(2, k) = orient[k - 1];
        ORFLES.NORFLX(3, k) = tr[k - 1];
        ORFLES.NORFLX(4, k) = k;
        ORFLES.NORFLX(5, k) = fom[k - 1];
        ORFLES.LASTV = k;
        o = expanded(k, r2[k - 1]);
        ASSERT_TRUE(o.restarted) << "set " << k << "\n" << console().output();
        EXPECT_EQ(road().fragment().orientation_set, k + 1);
        if (k < 3) {
            EXPECT_EQ(records("atoms"), text_lines(vector_search_set(k + 1, mod[k], orient[k], tr[k], fom[k])));
        }
    }
    EXPECT_EQ(ORFLES.NORFLX(6, 1), 284);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 8);
    EXPECT_EQ(records("atres"), text_lines(model_of(2) + "FINISH"));

    const Lines lis1 = records("lis1");
    EXPECT_TRUE(contains(lis1, std::string(12, ' ') + " atoms set MOD= OR= TR= TV= FOM=   1  4  2  1  812 R2= 0.284"))
        << joined(lis1);
    const std::string rule = " " + std::string(39, '-');
    EXPECT_TRUE(has_run(lis1, {"", "", rule, "", " Summary of expansions of all atoms sets", "", rule, "",
                               " AtSET MOD= OR= TR= TV= FOM=   R2[=test]", "",
                               "     1    1   4   2   1  812     0.284", "     2    1   7   1   2  640     0.197",
                               "     3    2   3   5   3  599     0.305"}))
        << joined(lis1);
    EXPECT_TRUE(contains(console().lines(), " continue with best atoms set = AtSET=  2")) << console().output();

    const Lines atpatx = records("atpatx");
    Lines head = text_lines(earlier);
    head.pop_back();  // its FINISH is overwritten by the first appended model
    EXPECT_TRUE(std::equal(head.begin(), head.end(), atpatx.begin())) << joined(atpatx);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(count(atpatx, "HOLVA set expanded: RUN=   " + std::to_string(k == 1 ? 5 : 4 + k) + " IPAT=  " +
                                    std::to_string(k)),
                  1)
            << joined(atpatx);
    }
}

// Reading the next set of atpat: a set without END ends at the next header; a last set without END
// before FINISH is not found, and the chain goes on with the best of the sets before it.
TEST_F(CandidateChain, SetsOfTheCandidateFile) {
    struct Case {
        const char* name;
        std::string atpat;
        int32_t sets;
        Lines atoms;    // after the restart
        bool final_run; // the restart is the final expansion
    } cases[] = {
        {"third set without END", patterson_set(1) + patterson_set(2) + patterson_set(3, nullptr, false) + patterson_set(4) + "FINISH\n",
         4, text_lines(patterson_set(3, nullptr, false)), false},
        {"last set without END before FINISH", patterson_set(1) + patterson_set(2) + patterson_set(3, nullptr, false) + "FINISH\n", 3,
         text_lines(model_of(1) + "FINISH"), true},
        {"fewer sets than the chain counts", patterson_set(1) + patterson_set(2) + "FINISH\n", 5,
         text_lines(model_of(1) + "FINISH"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        write_file("atpat", c.atpat);
        chain_at(c.sets, 2, 1, 0.3f);
        const Outcome o = expanded(2, 0.4f);
        ASSERT_TRUE(o.restarted) << console().output();
        EXPECT_EQ(records("atoms"), c.atoms);
        EXPECT_EQ(road().at_final_expansion(), c.final_run);
        EXPECT_EQ(road().in_chain(), !c.final_run);
        EXPECT_EQ(road().chain().sets, c.final_run ? 2 : c.sets);
        if (c.final_run) {
            EXPECT_TRUE(contains(records("lis1"), " (some) HOLVA sets not found on file"));
            EXPECT_EQ(road().fragment().sets, 2);
            EXPECT_TRUE(contains(console().lines(), " continue with best atoms set = AtSET=  1")) << console().output();
        }
    }
}

// A chain that cannot go on says why and ends with status 1, and the files it had stay as they were.
TEST_F(CandidateChain, ChainThatCannotGoOnKeepsItsFiles) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> answer;
        std::string message;
        std::vector<std::string> kept;  // files present, unchanged
        std::vector<std::string> absent;
    } cases[] = {
        {"atpat without a set",
         [&] {
             write_file("atpat", "REMARK nothing here\nFINISH\n");
             write_file("atoms", model_of(7));
         },
         [] { begin_chain(SetsReady(3)); }, " ERROR : The atpat file holds no complete atoms set", {"atpat", "atoms"}, {}},
        {"atpat missing",
         [&] {
             write_file("atoms", model_of(7));
         },
         [] { begin_chain(SetsReady(2)); }, " ERROR : No atpat file: the candidate sets are missing", {"atoms"}, {"atpat"}},
        {"closed model that begins with a REMARK",
         [&] {
             write_file("atpat", patterson_set(1) + patterson_set(2) + "FINISH\n");
             chain_at(2, 2, 1, 0.3f);
             write_file("atoms", "REMARK no header\n" + model_of(2));
         },
         [] { take_closed_set(ClosedSet(0.2f)); }, " ERROR :  no ATOMS", {"atpat", "atoms", "atres"}, {"atpatx", "atold"}},
        {"closed model missing",
         [&] {
             write_file("atpat", patterson_set(1) + patterson_set(2) + "FINISH\n");
             chain_at(2, 2, 1, 0.3f);
         },
         [] { take_closed_set(ClosedSet(0.2f)); }, " ERROR :  ATOMS ??", {"atpat", "atres"}, {"atoms", "atpatx"}},
        {"closed set without an R2",
         [&] {
             write_file("atpat", patterson_set(1) + patterson_set(2) + "FINISH\n");
             chain_at(2, 2, 1, 0.3f);
             write_file("atoms", model_of(2));
         },
         [] { take_closed_set(ClosedSet(std::numeric_limits<float>::quiet_NaN())); }, " ERROR : The closed atoms set has no R2 (not a number)", {"atpat", "atoms", "atres"}, {"atpatx", "atold"}},
        {"no set closed below R2 999",
         [&] {
             write_file("atpat", patterson_set(1) + "FINISH\n");
             chain_at(1, 1, 0, 0.0f);
             write_file("atoms", model_of(1));
         },
         [] { take_closed_set(ClosedSet(999.5f)); }, " THE STRUCTURE IS NOT SOLVED: no set of the chain came to a model", {"atpat", "atoms"}, {"atres"}},
        {"best model gone",
         [&] {
             write_file("atpat", patterson_set(1) + patterson_set(2) + "FINISH\n");
             chain_at(2, 2, 1, 0.1f);
             fs::remove("atres");
             write_file("atoms", model_of(2));
         },
         [] { take_closed_set(ClosedSet(0.5f)); }, " ERROR : No atres file: the model of the best atoms set is missing", {"atpat", "atoms"}, {"atres"}},
        {"REMARK BpBr= without numbers",
         [&] {
             write_file("atpat", patterson_set(1) + patterson_set(2, "   x.y      4.2") + "FINISH\n");
             chain_at(2, 1, 0, 0.0f);
             write_file("atoms", model_of(1));
         },
         [] { take_closed_set(ClosedSet(0.3f)); }, " ERROR : A REMARK BpBr= record of atpat holds no Bp and Br", {"atpat"}, {}},
        {"orientation road without atvec",
         [&] {
             write_file("atpat", patterson_set(1) + "FINISH\n");
             write_file("atoms", model_of(3));
             road_state.verification_started();
             road_state.verified_models(2);
         },
         [] { begin_chain(SetsReady(2)); }, " ERROR : No atvec file: the verified models are missing", {"atpat", "atoms"}, {"atvec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ScriptedConsole& screen = console();
        c.arrange();
        std::map<std::string, std::string> before;
        for (const std::string& f : c.kept) before[f] = file_bytes(f);
        const Outcome o = call_chain(c.answer);
        EXPECT_FALSE(o.restarted);
        EXPECT_EQ(o.status, kExitErrorStop) << screen.output();
        EXPECT_TRUE(contains(screen.lines(), c.message)) << screen.output();
        for (const std::string& f : c.kept) EXPECT_EQ(file_bytes(f), before[f]) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(file_exists(f)) << f;
    }
}

// A run of the chain that ends without handing its model on, or in an error stop, fails the job and
// names the set; the final expansion's orderly end is the end of the job.
TEST_F(CandidateChain, EndOfALinkOfTheChain) {
    struct Case {
        const char* name;
        bool final_run;
        bool error_stop;
        int status;
        Lines shown;
    } cases[] = {
        {"set run ends early", false, false, kExitErrorStop,
         {" ERROR : the run ended before it handed its model on to the chain",
          " Chain over candidate sets stopped at AtSET=  2 of  3 in RUN   6.",
          " The models of the sets closed so far are in atpatx and atold,", " the best of them (AtSET=  1) in atres."}},
        {"set run ends in an error stop", false, true, kExitErrorStop,
         {" Chain over candidate sets stopped at AtSET=  2 of  3 in RUN   6."}},
        {"final expansion ends in an error stop", true, true, kExitErrorStop,
         {" Chain over candidate sets stopped in the final expansion of",
          " the best atoms set AtSET=  1 in RUN   6; its model is in atres."}},
        {"final expansion ends", true, false, kExitNormal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ScriptedConsole& screen = console();
        write_file("atpat", patterson_set(1) + patterson_set(2) + patterson_set(3) + "FINISH\n");
        chain_at(c.final_run ? 1 : 3, 1, 0, 0.0f);
        ASSERT_TRUE(expanded(1, 0.3f).restarted) << screen.output();
        ASSERT_EQ(road().at_final_expansion(), c.final_run);
        // the restarted run
        int status = -1;
        try {
            if (c.error_stop) KERROR("Something failed", 0, "GELMOR");
            QMEXIT();
        } catch (const RunEnd& end) {
            status = end.status;
        }
        EXPECT_EQ(status, c.status);
        if (c.shown.empty()) {
            EXPECT_EQ(screen.output().find("Chain over candidate sets"), std::string::npos) << screen.output();
        } else {
            EXPECT_TRUE(has_run(screen.lines(), c.shown)) << screen.output();
        }
    }
}

TEST_F(CandidateChain, ComparisonServiceMissingIsAnInternalError) {
    write_file("atpat", patterson_set(1) + patterson_set(2) + "FINISH\n");
    chain_at(2, 1, 0, 0.0f);
    write_file("atoms", model_of(1));
    const CandidateChainServices installed = installed_candidate_chain_services;
    installed_candidate_chain_services.COMPAT = nullptr;
    EXPECT_THROW(take_closed_set(ClosedSet(0.3f)), InternalError);
    installed_candidate_chain_services = installed;
}

// ---- The start of a restarted run -----------------------------------------------------------------

// A main program that stands for the chain: the first run fills atold and restarts with the chain's
// counters, the second looks at what the start of its run left of atold.
int chain_runs = 0;
RoadStage chain_stage = RoadStage::none;
Lines atold_seen, atoldx_seen;

// The road as the first run leaves it: set 2 of a chain of three sets under expansion (none closed
// with an R2), the chain's final expansion, the one set a ranking handed on, or no road.
void plant_road(RoadStage stage) {
    if (stage == RoadStage::none) return;
    if (stage == RoadStage::single_set) {
        road_state.start_road(RoadKind::heavy_atom, 5);
        road_state.hand_on_single_set();
        return;
    }
    road_state.start_chain(3);
    road_state.next_set();
    road_state.next_set();
    if (stage == RoadStage::final_expansion) road_state.start_final_expansion();
}

void chain_program() {
    ++chain_runs;
    KEPROG("ZEBO");
    if (chain_runs == 1) {
        write_file(fs::current_path() / "atold", "ATOLD TEST1 back-up\nATOMS TEST1 closed set 1\nEND\nFINISH\n");
        plant_road(chain_stage);
        write_file(fs::current_path() / "qmjob", "TEST1  EULER\n");
        throw Restart{};
    }
    atold_seen = read_lines(fs::current_path() / "atold");
    atoldx_seen = read_lines(fs::current_path() / "atoldx");
    // the closing run of a road ends with its verdict: a final model of the formula's 12 atoms at
    // R 0.10, a solution
    XDATX.R1X = 0.10f;
    XDATX.NAT = 12;
    KEPROX();
}

TEST(CandidateChainRestart, RestartedRunKeepsTheOldAtomSetsOfTheChain) {
    struct Case {
        RoadStage stage;
        bool kept;
    } cases[] = {{RoadStage::chain, true}, {RoadStage::final_expansion, true}, {RoadStage::single_set, true},
                 {RoadStage::none, false}};
    MainProgramEntry* zebo = find_main_program("ZEBO");
    const MainProgram installed = zebo->run;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        reset_process_state();
        Units::instance().reset();
        TempWorkDir dir;
        ScriptedConsole console("");
        write_file(dir.path() / "crysin", kCrysin);
        chain_runs = 0;
        chain_stage = c.stage;
        atold_seen.clear();
        atoldx_seen.clear();
        zebo->run = &chain_program;
        EXPECT_EQ(run_job("TEST1 EULER"), kExitNormal) << console.output();
        zebo->run = installed;
        EXPECT_EQ(chain_runs, 2);
        EXPECT_EQ(entry_state.NCALL, 2);
        const Lines models = {"ATOMS TEST1 closed set 1", "END"};
        if (c.kept) {
            EXPECT_TRUE(has_run(atold_seen, models)) << joined(atold_seen);
            EXPECT_TRUE(atoldx_seen.empty());
        } else {
            EXPECT_TRUE(atold_seen.empty()) << joined(atold_seen);
            EXPECT_TRUE(has_run(atoldx_seen, models)) << joined(atoldx_seen);
        }
        Units::instance().reset();
    }
}

// ---- The dispatcher answers the programs' reports ------------------------------------------------

// A job whose first program (ZEBO, of the job EULER) plants a road with its files and reports as a
// program of that road would; the runs that the chain restarts (a phase expansion, QMMAIN first)
// record the road they find, then end or stop as the case asks. Every path runs through the real
// dispatcher and entry.
struct SeenRun {
    int32_t set = 0;
    RoadStage stage = RoadStage::none;
    Lines atoms;
};
std::function<void()> first_run;
std::function<void()> restarted_run;
std::vector<SeenRun> seen_runs;

void reporting_program() {
    KEPROG("ZEBO");
    first_run();
    KEPROX();
}

void restarted_program() {
    KEPROG("QMMAIN");
    seen_runs.push_back({road().set_under_expansion(), road().stage(), read_lines(fs::current_path() / "atoms")});
    restarted_run();
    throw RunEnd{kExitNormal};
}

// A chain of n sets in atpat with set k under expansion, its model in atoms, and set `best` (0:
// none) closed before it with R2 0.2, its model in atres.
void chain_with_files(int32_t n, int32_t k, int32_t best) {
    std::string atpat;
    for (int i = 1; i <= n; ++i) atpat += patterson_set(i);
    write_file(fs::current_path() / "atpat", atpat + "FINISH\n");
    road_state.start_road(RoadKind::heavy_atom, 5);
    road_state.start_chain(n);
    for (int32_t set = 1; set <= k; ++set) {
        road_state.next_set();
        if (set == best) road_state.close_set(ClosedSet(0.2f));
    }
    if (best > 0) write_file(fs::current_path() / "atres", model_of(best) + "FINISH\n");
    write_file(fs::current_path() / "atoms", model_of(k));
}

TEST(RoadReports, EachPathOfTheChainAndTheRoad) {
    struct Case {
        const char* name;
        std::function<void()> first;      // plants the road, then reports
        std::function<void()> restarted;  // what a restarted run does after it has recorded the road
        int status;
        std::vector<SeenRun> runs;        // the restarted runs (atoms: its first line only)
        std::vector<std::string> shown;   // lines of the screen, in this order
    } cases[] = {
        {"the chain starts",
         [] {
             write_file(fs::current_path() / "atpat", patterson_set(1) + patterson_set(2) + patterson_set(3) + "FINISH\n");
             road_state.start_road(RoadKind::heavy_atom, 5);
             throw SetsReady(3);
         },
         [] {}, kExitNormal, {{1, RoadStage::chain, {text_lines(patterson_set(1))[0]}}}, {}},
        {"the next set",
         [] {
             chain_with_files(3, 1, 0);
             throw ClosedSet(0.3f);
         },
         [] {}, kExitNormal, {{2, RoadStage::chain, {text_lines(patterson_set(2))[0]}}}, {}},
        {"the final expansion",
         [] {
             chain_with_files(2, 2, 1);
             throw ClosedSet(0.4f);
         },
         [] {}, kExitNormal, {{0, RoadStage::final_expansion, {text_lines(model_of(1))[0]}}},
         {" continue with best atoms set = AtSET=  1"}},
        {"the road given up at the final expansion",
         [] {
             chain_with_files(2, 2, 1);
             road_state.start_final_expansion();
             throw ClosedSet(0.6f);
         },
         [] {}, kExitErrorStop, {},
         {" THE STRUCTURE IS NOT SOLVED: the final expansion of the best set failed",
          "   best set AtSET=  1 of  2, R2 closed      0.200  <=0.25"}},
        {"the road given up with its one set",
         [] {
             road_state.start_road(RoadKind::heavy_atom, 5);
             road_state.hand_on_single_set();
             throw RoadGivenUp("the R2 of its one set stayed above 0.5");
         },
         [] {}, kExitErrorStop, {}, {" THE STRUCTURE IS NOT SOLVED: the R2 of its one set stayed above 0.5"}},
        {"a stop inside a set",
         [] {
             chain_with_files(3, 1, 0);
             throw ClosedSet(0.3f);
         },
         [] { KERROR("Something failed", 0, "GELMOR"); }, kExitErrorStop,
         {{2, RoadStage::chain, {text_lines(patterson_set(2))[0]}}},
         {" ERROR : Something failed", " Chain over candidate sets stopped at AtSET=  2 of  3 in RUN   2.",
          " The models of the sets closed so far are in atpatx and atold,", " the best of them (AtSET=  1) in atres."}},
    };
    MainProgramEntry* zebo = find_main_program("ZEBO");
    MainProgramEntry* qmmain = find_main_program("QMMAIN");
    const MainProgram zebo_installed = zebo->run, qmmain_installed = qmmain->run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        Units::instance().reset();
        TempWorkDir dir;
        ScriptedConsole console("");
        write_file(dir.path() / "crysin", kCrysin);
        first_run = c.first;
        restarted_run = c.restarted;
        seen_runs.clear();
        zebo->run = &reporting_program;
        qmmain->run = &restarted_program;
        const int status = run_job("TEST1 EULER");
        zebo->run = zebo_installed;
        qmmain->run = qmmain_installed;
        EXPECT_EQ(status, c.status) << console.output();
        EXPECT_EQ(seen_runs.size(), c.runs.size()) << console.output();
        for (std::size_t i = 0; i < c.runs.size() && i < seen_runs.size(); ++i) {
            EXPECT_EQ(seen_runs[i].set, c.runs[i].set);
            EXPECT_EQ(seen_runs[i].stage, c.runs[i].stage);
            EXPECT_EQ(seen_runs[i].atoms.empty() ? std::string() : seen_runs[i].atoms.front(), c.runs[i].atoms.front());
        }
        // the lines shown, in this order
        const Lines out = console.lines();
        auto at = out.begin();
        for (const std::string& line : c.shown) {
            at = std::find(at, out.end(), line);
            EXPECT_NE(at, out.end()) << line << "\n" << console.output();
        }
        Units::instance().reset();
    }
}

}  // namespace
}  // namespace tormex::candidate_chain_test

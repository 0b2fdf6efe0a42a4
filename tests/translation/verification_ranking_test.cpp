// The ranking of the scored models: the order by CFOM with its tie, the tables, the ranked sets in
// ATOMS and ATVEC with their headers, the CFOM limit and the number of sets to expand, the
// collision message, and the ranks whose headers the fields cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "translation/model_evaluation.hpp"
#include "translation/verification_ranking.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"
#include "planted_road.hpp"

namespace tormex::verification_ranking_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

struct Scored {
    float cfom;
    float r2 = 0.3f;
    int32_t mod = 1, orient = 2, tr = 3, ibots = 0;
};

struct Ranking {
    std::vector<std::string> lis1, lis2, screen, atoms, atvec;
    bool atomk_left = false;
    int32_t MORIE = 0;
    std::vector<int32_t> ranks;
};

// The remark of model m as the evaluation writes it: F_D 0.4, the further values 0.45, 0.48 and
// 0.41, F_K 0.5; 100 vectors, 60 search vectors, 30 behind F_D.
std::string remark(int32_t m, float cfom) {
    return "REMARK " + edit_I(m, 4) + edit_F(cfom, 7, 3) + "  0.00  0.00 100  60 30 0.400 0.450 0.480 0.410 0.500";
}

// The models scored in this order, their sets in ATOMK, ATOMS open as the main program leaves it;
// then SQMODL with MORIE on entry.
Ranking rank(const std::vector<Scored>& models, int32_t morie) {
    FreshRun run;
    ScriptedConsole console;
    SYSTB.CCODE = "TEST";
    write_file("atoms", "ATOMS TEST   < KIMBRA MOD=   1 OR=  2 TR=  3 R2= 0.300 FOM=  500\nEND\nFINISH\n");
    int32_t KINQ = 0;
    const int32_t IATOMS = SYSTA.IFILE(unit::kVerifiedSets), IKLAD = SYSTA.IFILE(unit::kScoredSets);
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    FILINQ(IKLAD, "ATOMK", Form::Formatted, Access::Scratch, KINQ);
    FArray<FStr<6>, 2> names = {FStr<6>("C1"), FStr<6>("O2")};
    for (size_t k = 0; k < models.size(); ++k) {
        const int32_t m = static_cast<int32_t>(k + 1);
        const Scored& s = models[k];
        const FArray<float, 3, 2> xyz = {0.25f, 0.125f * static_cast<float>(m % 8), 0.5f, 0.375f, 0.5f, 0.625f};
        ATMOUT(IKLAD, SYSTB.CCODE, FStr<80>(remark(m, s.cfom)), names, 2, xyz, 2);
        dunsel_run().scoring.scored.CFOM(m) = s.cfom;
        dunsel_run().scoring.CONVAR.ifomx(ModelRow::R2, m) = static_cast<int32_t>(std::lround(s.r2 * 1000.0f));
        dunsel_run().scoring.CONVAR.ifomx(ModelRow::MOD, m) = s.mod;
        dunsel_run().scoring.CONVAR.ifomx(ModelRow::OR, m) = s.orient;
        dunsel_run().scoring.CONVAR.ifomx(ModelRow::TR, m) = s.tr;
        dunsel_run().scoring.CONVAR.ifomx(ModelRow::IBOTS, m) = s.ibots;
    }
    test::plant_fragment_sets(morie);
    FArray<int32_t, MMODH> INHVAM;
    const int32_t MMOD = static_cast<int32_t>(models.size());
    read_process_records(dunsel_run());
    SQMODL(dunsel_run(), dunsel_run().hand_over, INHVAM, MMOD);
    write_hand_over(dunsel_run());
    Ranking r;
    for (int32_t k = 1; k <= MMOD; ++k) r.ranks.push_back(INHVAM(k));
    r.MORIE = road().fragment().sets;
    r.atoms = unit_lines(IATOMS);
    r.atomk_left = Units::instance().connected(IKLAD);
    r.lis1 = run.lines(unit::kLis1);
    r.lis2 = run.lines(unit::kLis2);
    r.screen = console.lines();
    r.atvec = read_lines("atvec");
    return r;
}

std::vector<std::string> headers(const std::vector<std::string>& lines) {
    std::vector<std::string> h;
    for (const std::string& l : lines)
        if (l.rfind("ATOMS ", 0) == 0) h.push_back(l);
    return h;
}

TEST(VerificationRanking, ThreeModels) {
    const Ranking r = rank({{1.5f, 0.3f, 1, 2, 4}, {2.0f, 0.25f, 1, 2, 5}, {0.9f, 0.2f, 1, 3, 1}}, 3);
    EXPECT_EQ(r.ranks, (std::vector<int32_t>{2, 1, 3}));
    const std::vector<std::string> expected = {
        "ATOMS TEST   < DUNSEL MOD=   1 OR=  2 TR=  5 TV=  1 R2= 0.250 FOM= 2000",
        "REMARK from OR=  2 TR=  5 FOM based on KIMBRA+DUNSEL: 2.000  (not R2)",
        "ATOM  C1       0.25000   0.25000   0.50000",
        "ATOM  O2       0.37500   0.50000   0.62500",
        "END",
        "",
        "ATOMS TEST   < DUNSEL MOD=   1 OR=  2 TR=  4 TV=  2 R2= 0.300 FOM= 1500",
        "REMARK from OR=  2 TR=  4 FOM based on KIMBRA+DUNSEL: 1.500  (not R2)",
        "ATOM  C1       0.25000   0.12500   0.50000",
        "ATOM  O2       0.37500   0.50000   0.62500",
        "END",
        "",
        "ATOMS TEST   < DUNSEL MOD=   1 OR=  3 TR=  1 TV=  3 R2= 0.200 FOM=  900",
        "REMARK from OR=  3 TR=  1 FOM based on KIMBRA+DUNSEL: 0.900  (not R2)",
        "ATOM  C1       0.25000   0.37500   0.50000",
        "ATOM  O2       0.37500   0.50000   0.62500",
        "END",
        "",
    };
    EXPECT_EQ(r.atoms, expected);
    std::vector<std::string> atvec = expected;
    atvec.push_back("FINISH");
    EXPECT_EQ(r.atvec, atvec);
    EXPECT_FALSE(r.atomk_left);
    // The limit 0.6 x 2.000 - 0.01 leaves two sets; the third is still ranked and written.
    EXPECT_TRUE(has(r.lis1, " CFOM limit is 1190 leaving  2 sets.")) << joined(r.lis1);
    EXPECT_TRUE(has(r.lis1, " All accepted sets are written to the ATVEC file;"));
    // MORIE 3 and the lowest R2 at rank 3 give 3, cut to the two sets above the limit.
    EXPECT_EQ(r.MORIE, 2);
    EXPECT_TRUE(has(r.screen, " Nr of atom sets to be expanded:  2")) << joined(r.screen);
    EXPECT_TRUE(has(r.screen, " ----------------------------------"));
    for (const char* l : {" Table 925-1", " Results for all input models, sorted on CFOM = KIMBRA * DUNSEL * 10",
                          " ###   < atoms-sets            FOM    FOM", " TV=   MOD= OR= TR=    CFOM KIMBRA DUNSEL     R2",
                          "   1     1   2   5    2.000  0.500  0.400  0.250",
                          "   3     1   3   1    0.900  0.500  0.400  0.200"})
        EXPECT_TRUE(has(r.lis1, l)) << l << "\n" << joined(r.lis1);
    for (const char* l : {" Table 925-2", " ##  atoms-sets  CFOM   FOM FOM          Nr of Vectors   Select > MIN:",
                          " TV  MOD OR TR       KIMBRA DUNSEL   R2    all sel MIN   20%  30%  50%",
                          "  2    1  2  4  1.500 0.500 0.400  0.300   100  60  30  0.45 0.48 0.41"})
        EXPECT_TRUE(has(r.lis2, l)) << l << "\n" << joined(r.lis2);
    EXPECT_EQ(count_holding(r.screen, "collides"), 0);
}

// Equal values keep the model order; the values are those the evaluation formed, not their three
// decimals in ATOMK (which would tie the last two).
TEST(VerificationRanking, OrderOfTheCfom) {
    const Ranking r = rank({{1.0f}, {1.5f}, {1.5f}, {1.0f}, {1.0001f}, {1.0004f}}, 55);
    EXPECT_EQ(r.ranks, (std::vector<int32_t>{2, 3, 6, 5, 1, 4}));
}

// The number of sets the chain expands: the MORIE given (unless 55 or more, no limit) raised to
// the rank of the lowest R2, then at most the sets above the limit and at most 20.
TEST(VerificationRanking, SetsToExpand) {
    struct Case {
        const char* what;
        int32_t models, above, lowest_r2_rank, morie_in, morie;
    };
    const Case cases[] = {
        {"no limit given", 30, 25, 1, 55, 20},
        {"raised to the lowest R2", 15, 10, 7, 3, 7},
        {"the lowest R2 below the limit", 15, 10, 12, 3, 10},
        {"a small limit kept", 15, 10, 2, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Scored> models;
        for (int32_t k = 1; k <= c.models; ++k) {
            // rank k has CFOM 2.0 - 0.01 k above the limit of about 1.18, 0.5 - 0.01 k below it
            Scored s{k <= c.above ? 2.0f - 0.01f * k : 0.5f - 0.01f * k};
            s.r2 = k == c.lowest_r2_rank ? 0.1f : 0.4f;
            models.push_back(s);
        }
        const Ranking r = rank(models, c.morie_in);
        EXPECT_EQ(r.MORIE, c.morie);
        EXPECT_TRUE(has(r.lis1, " CFOM limit is 1184 leaving" + edit_I(c.above, 3) + " sets.")) << joined(r.lis1);
    }
    const Ranking none = rank({{-0.03f}, {-0.5f}}, 55);
    EXPECT_TRUE(has(none.lis1, " CFOM limit is  -28 leaving  0 sets.")) << joined(none.lis1);
    EXPECT_EQ(none.MORIE, 0);
    EXPECT_EQ(headers(none.atvec).size(), 2u) << "every set is still ranked";
}

TEST(VerificationRanking, Collisions) {
    Scored best{2.0f}, second{1.5f};
    best.ibots = 3;
    second.ibots = 120;
    const Ranking r = rank({second, best}, 55);
    const std::vector<std::string> h = headers(r.atoms);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], "ATOMS TEST   < DUNSEL MOD=   1 OR=  2 TR=  3 TV=  1 R2= 0.300 FOM= 2000 X= 3");
    EXPECT_EQ(h[1], "ATOMS TEST   < DUNSEL MOD=   1 OR=  2 TR=  3 TV=  2 R2= 0.300 FOM= 1500 X= 99");
    const std::vector<std::string> message = {
        " All parameter sets are written to the  ATOMS file,  sorted.",
        " The first and best  ATOMS  set, however, is not acceptable,",
        " as the molecule collides with symmetry related molecules !!",
        " The search model probably is incorrect.",
        " If the model consists of more than a symmetry - independent",
        " molecular fragment, then part of the molecule may have been",
        " put at a symmetry-related position which may not be too bad.",
        " And maybe we can overcome the collision problem by chance ?",
        " So we try GELMOR recycling for completion of the tructure !",
    };
    const long first = position(r.screen, message[0]);
    ASSERT_GE(first, 1) << joined(r.screen);
    EXPECT_EQ(r.screen[static_cast<size_t>(first - 1)], "");
    for (size_t k = 0; k < message.size(); ++k) EXPECT_EQ(r.screen[static_cast<size_t>(first) + k], message[k]);

    // A collision below rank 1 only tags its header.
    const Ranking lower = rank({second, Scored{2.0f}}, 55);
    EXPECT_EQ(count_holding(lower.screen, "collides"), 0);
    EXPECT_EQ(count_holding(headers(lower.atoms), " X= 99"), 1);
}

// Ranks from 100 on would write TV=100 as one word; they stay in the tables and are left out of
// ATOMS and ATVEC, each with a line. The ranks before them keep their places.
TEST(VerificationRanking, RanksBeyondTheHeaderField) {
    std::vector<Scored> models;
    for (int k = 1; k <= 101; ++k) models.push_back({3.0f - 0.01f * k});
    const Ranking r = rank(models, 55);
    const std::vector<std::string> h = headers(r.atvec);
    ASSERT_EQ(h.size(), 99u);
    EXPECT_NE(h[98].find(" TV= 99 "), std::string::npos) << h[98];
    EXPECT_TRUE(has(r.lis1, " Rank 100 (MOD=1 OR=2 TR=3) left out of ATOMS: TV=100 too wide")) << joined(r.lis1);
    EXPECT_TRUE(has(r.lis1, " Rank 101 (MOD=1 OR=2 TR=3) left out of ATOMS: TV=101 too wide"));
    EXPECT_TRUE(has(r.lis1, " 101     1   2   3    1.990  0.500  0.400  0.300")) << "still in the table";
    EXPECT_EQ(r.MORIE, 20);
}

}  // namespace
}  // namespace tormex::verification_ranking_test

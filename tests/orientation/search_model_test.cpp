// Reading the search models: the C range from the model's symmetry, the atomic numbers as
// weights (and the atom list left alone), models one after another across blank records, and the
// refused files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/shared_records.hpp"
#include "model_run_support.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/search_model.hpp"
#include "runtime/registers.hpp"

namespace tormex::search_model_test {
namespace {

using namespace test::orientation;

// The run of the test, made by the steps under test, for the checks that follow them.
std::unique_ptr<OrientRun>& model_run() {
    // Made empty on first use and kept between calls. Returning a reference to the pointer lets
    // the steps put in a new run and the test look at it after run_model_steps has returned.
    static std::unique_ptr<OrientRun> run;
    return run;
}
// Each call starts from a new OrientRun, so no case sees the model of the one before. The process
// records are read first, then the model.
void read_model() {
    model_run() = std::make_unique<OrientRun>();
    read_process_records(model_run()->settings, model_run()->crystal);
    read_next_model(*model_run());
}

// The last number differs between the first two atoms and is absent from the third, so a weight
// taken from it would show. There is no END here; each test adds it or leaves it out on purpose.
const std::string kAtoms =
    "ATOM  C1        1.39000  0.00000  0.00000  0.5\n"
    "ATOM  N2        0.69500  1.20378  0.00000  0.25\n"
    "ATOM  H3       -0.69500  1.20378 -0.50000\n";

TEST(SearchModel, CRangeFromTheHeader) {
    struct Case {
        const char* header;
        float CMAX;
    };
    // The range is 360 divided by the symmetry order: 6 gives 60 and 3 gives 120. Orders 1 and 0
    // both give the full 360, so 0 must not reach the division.
    const Case cases[] = {
        {"ATMOD BENZEN   1.000 CART   12 RUN   1 MOD  1 SYMX 6", 60.0f},
        {"ATMOD BENZEN   1.000 CART   12 RUN   1 MOD  1 SYMX 3", 120.0f},
        {"ATMOD BENZEN   1.000 CART   12 RUN   1 MOD  1 SYMX 1", 360.0f},
        {"ATMOD BENZEN   1.000 CART   12 RUN   1 MOD  1 SYMX 0", 360.0f},
        {"ATMOD BENZEN   1.000 CART", 360.0f},
        {"ATMOD BENZEN   1.000 CART   12 RUN   1 MOD  4 SYMX", 90.0f},  // the model number is taken
        {"ATMOD BENZEN SYMX", 360.0f},                                  // no number at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const ModelRun r = run_model_steps(std::string(c.header) + "\n" + kAtoms + "END\n", [] { read_model(); });
        // The run is looked at only when the steps ended with status 0; otherwise the model may
        // not have been read.
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(model_run()->SCANDA.CMAX, c.CMAX);
    }
}

TEST(SearchModel, AtomicNumbersAreTheWeightsAndAreListed) {
    int32_t nat_after = 0;
    float atom_list_x = 0.0f;
    const ModelRun r = run_model_steps("ATMOD TEST   1.000 CART\n" + kAtoms + "END\n", [&] {
        // Marks that a three-atom model would not leave behind. They are set before the read and
        // copied straight after it, so any write to the shared atom list shows up.
        XDATX.NAT = 77;
        ATOMX.ATXYZ(1, 2) = 0.25f;
        read_model();
        nat_after = XDATX.NAT;
        atom_list_x = ATOMX.ATXYZ(1, 2);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const SearchModel& m = model_run()->model;
    EXPECT_EQ(m.NAT, 3);
    // The code is 4 here with three atoms and also for the two-atom model in
    // ModelsOneAfterAnother, so it tells how the list ended and not how many atoms it had.
    EXPECT_EQ(SYSTA.key(KeyWord::atom_list_end), 4);
    const float z[] = {6.0f, 7.0f, 1.0f};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.weight(i), z[i - 1]) << "the occupancy of the file is no weight";
        EXPECT_EQ(m.IZAT(i), static_cast<int32_t>(z[i - 1]));
    }
    // Different atoms and different axes are picked, so exchanged indices would not pass.
    EXPECT_FLOAT_EQ(m.site(2)(1), 0.695f);
    EXPECT_FLOAT_EQ(m.site(3)(3), -0.5f);
    // the model is no atom list: the current atom list stays as it was
    EXPECT_EQ(nat_after, 77);
    EXPECT_EQ(atom_list_x, 0.25f);
    const Lines expected = {
        " Starting Cartesian coordinates for rotation search",
        " (model with angles A B C = 0 0 0  from file ATMOD)",
        "   Nr  atomnm     x       y       z      Z(At.nr.)",
        "    1  C1       1.390   0.000   0.000    6",
        "    2  N2       0.695   1.204   0.000    7",
        "    3  H3      -0.695   1.204  -0.500    1",
    };
    // The block must appear unbroken and in order, but other lines may stand before or after it.
    // Coordinates are listed to three decimals, so 1.20378 appears as 1.204.
    auto at = std::search(r.lis1.begin(), r.lis1.end(), expected.begin(), expected.end());
    EXPECT_NE(at, r.lis1.end()) << joined(r.lis1);
}

TEST(SearchModel, ModelsOneAfterAnother) {
    // Blank records stand before, between and after the models. Only the first header gives a
    // symmetry, so an order of 6 carried over would leave the second range at 60 instead of 360.
    const std::string file = "\n  \nATMOD FIRST   1.000 CART   12 RUN   1 MOD  1 SYMX 6\n" + kAtoms +
                             "END\n\n\n   \nATMOD SECOND   1.000 CART\n"
                             "ATOM  O1   0.0 0.0 0.0\nATOM  O2   1.2 0.0 0.0\nEND\n\n";
    int nat[3] = {0, 0, 0};
    int end[3] = {0, 0, 0};
    float cmax[2] = {0, 0};
    float x2 = 0.0f;
    const ModelRun r = run_model_steps(file, [&] {
        model_run() = std::make_unique<OrientRun>();
        // One run serves all three reads, unlike in read_model, so anything left over from an
        // earlier model can be noticed.
        OrientRun& run = *model_run();
        read_process_records(run.settings, run.crystal);
        for (int k = 0; k < 3; ++k) {
            if (k == 2) {
                // Looked at before the third read, which finds no model and sets the atom count to
                // 0. O1 shows that the second model took the place of the first, whose first atom
                // was C1.
                EXPECT_EQ(run.model.ATNAME(1).trimmed(), "O1");
            }
            // The end code is both returned and left in hand_over, and the two must agree on each
            // read.
            const int32_t given = read_next_model(run);
            nat[k] = run.model.NAT;
            end[k] = run.hand_over.atom_list_end;
            EXPECT_EQ(given, end[k]);
            // cmax has two places, and the third read brings no model whose range could be
            // checked.
            if (k < 2) cmax[k] = run.SCANDA.CMAX;
            if (k == 1) x2 = run.model.site(2)(1);
        }
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(nat[0], 3);
    EXPECT_EQ(nat[1], 2);
    EXPECT_EQ(cmax[0], 60.0f);
    EXPECT_EQ(cmax[1], 360.0f) << "each model sets its own C range";
    EXPECT_EQ(x2, 1.2f);
    EXPECT_EQ(end[0], 4);
    EXPECT_EQ(end[1], 4);
    EXPECT_EQ(nat[2], 0) << "only blank records left";
    // The code -1 alone does not mean that there was no model: a model without END gives it too,
    // with its atoms read. Only the count of 0 tells the two apart.
    EXPECT_EQ(end[2], -1);
}

TEST(SearchModel, ModelWithoutEndIsReadWithTheEndOfFileCode) {
    const ModelRun r = run_model_steps("ATMOD TEST   1.000 CART\n" + kAtoms, [] { read_model(); });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(model_run()->model.NAT, 3);
    EXPECT_EQ(SYSTA.key(KeyWord::atom_list_end), -1);
    // The missing END is reported but does not stop the run. The message may be on the console or
    // in the listing.
    EXPECT_TRUE(holds(r.console, "END card missing") || holds(r.lis1, "END card missing"));
}

TEST(SearchModel, RefusedModels) {
    std::string many = "ATMOD BIG   1.000 CART\n";
    // 511 atoms is one more than the limit. x grows by 0.01 with each atom, so no two share a
    // position and only their number can be at fault.
    for (int i = 1; i <= 511; ++i)
        many += "ATOM  C" + std::to_string(i) + "   " + std::to_string(0.01 * i) + " 0.0 " + std::to_string(1.5 * (i % 7)) + "\n";
    many += "END\n";
    struct Case {
        std::string atmod;
        const char* message;
    };
    // One case for each reason to refuse: an empty file, a single atom, a symmetry order of 37 and
    // too many atoms. Apart from its one fault the symmetry case is a complete model, so an
    // earlier check cannot stop it first.
    const Case cases[] = {
        {"", " ERROR : Error on file ATMOD"},
        {"ATMOD ONE   1.000 CART\nATOM  C1  0.0 0.0 0.0\nEND\n", " ERROR : Only one atom"},
        {"ATMOD SYM   1.000 CART   12 RUN   1 MOD  1 SYMX 37\n" + kAtoms + "END\n", " ERROR : Model symmetry order too high"},
        {many, " ERROR : Search model has more than 510 atoms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ModelRun r = run_model_steps(c.atmod, [] { read_model(); });
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(has(r.console, c.message)) << joined(r.console);
        // Besides the message of its case, each refusal must name READAT on the console.
        EXPECT_TRUE(holds(r.console, "READAT")) << joined(r.console);
    }
}

}  // namespace
}  // namespace tormex::search_model_test

// The two figures of merit beside the same figures summed directly from the model's structure
// factors (fom_invariants.py, cctbx). Tables of real structures and of models built from published
// sites: ccdc1979688-p21212 (its published model, the parity groups of the quartets at work),
// ntd51a-p21c (a centre of symmetry: cosine terms), the sites of ntd106c-p-1 in P4_1 and P6_1
// (phase shifts of 90, 270 and of 60, 120, 240, 300 degrees between equivalents, which the shared
// structures do not have), and 25 equal point atoms in P1. Each table holds the model's phases,
// the same with random errors, the phases of its heaviest atom alone and random phases.
//
// The stages of the program must give the hits of every weakest reflection, the counts of
// relations and quartets, and every slot's PSI(1), PSI(2), NQEST + 1 and NQC as the direct sums
// give them; where the structure lets them differ, the direct sums by two other readings of the
// invariants (the opposite of an equivalent keeping the sign of its shift; the third weakest
// reflection of a quartet chosen by the sum of the parity codes) must be told apart from the
// program's figures. The table of figures is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fom_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "runtime/registers.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace fs = std::filesystem;

namespace tormex::fom_invariants_crosscheck_test {
namespace {

using test::FomRow;
using test::FomWeak;

const char* const kScript = "phase_expansion/fom_invariants.py";

bool references_present() { return test::python_imports("gemmi, numpy, cctbx.miller, cctbx.xray"); }

struct InvariantCase {
    const char* name;
    const char* folder;      // a shared structure, or nullptr
    const char* table_case;  // the structure of the table (fom_invariants.py)
    bool shifts_matter;      // some equivalent is shifted by other than 0 or 180 degrees
    bool parity_rule;        // the parity groups choose the third reflection of a quartet
    friend void PrintTo(const InvariantCase& c, std::ostream* os) { *os << c.name; }
};

// A table as fom_invariants.py writes it.
struct InvariantTable {
    std::vector<std::string> ops;
    int icent = 1;
    bool lauep = false;
    int box[3] = {0, 0, 0};
    int nslots = 0;
    std::vector<FomRow> rows;
    std::vector<FomWeak> weak;
};

std::optional<InvariantTable> read_table(const std::string& path) {
    InvariantTable t;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "GROUP") {
            int lauep = 0;
            w >> t.icent >> lauep;
            t.lauep = lauep != 0;
        } else if (tag == "OP") {
            std::string op;
            w >> op;
            t.ops.push_back(op);
        } else if (tag == "BOX") {
            w >> t.box[0] >> t.box[1] >> t.box[2];
        } else if (tag == "SLOTS") {
            w >> t.nslots;
        } else if (tag == "ROW") {
            FomRow r{};
            int marked = 0;
            w >> r.h[0] >> r.h[1] >> r.h[2] >> marked;
            r.strongest = marked != 0;
            for (int j = 0; j < t.nslots; ++j) {
                float e = 0.0f;
                int32_t phase = 0;
                if (!(w >> e >> phase)) return std::nullopt;
                if (j == 0) r.E = e;
                if (e != r.E) return std::nullopt;  // one E a row in these tables
                r.phase.push_back(phase);
            }
            t.rows.push_back(r);
        } else if (tag == "WEAK") {
            FomWeak k{};
            w >> k.h[0] >> k.h[1] >> k.h[2];
            t.weak.push_back(k);
        }
    }
    if (t.ops.empty() || t.rows.empty() || t.weak.empty() || t.nslots < 2) return std::nullopt;
    return t;
}

// The figures of every slot: PSI(1), PSI(2), NQEST + 1, NQC.
struct SlotFigures {
    double psi1 = 0, psi2 = 0, nqest = 0, nqc = 0;
};

struct DirectSums {
    int nrel = -1, negq = -1, negq_parity_sum = -1;
    std::vector<int> hits;
    std::map<int, SlotFigures> right, other;  // the invariants of the structure; the other readings
};

DirectSums read_sums(const std::string& out) {
    DirectSums d;
    test::read_tagged_lines(out, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        int j = 0;
        if (tag == "NREL") w >> d.nrel;
        if (tag == "NEGQ") w >> d.negq;
        if (tag == "NEGQ_PARITY_SUM") w >> d.negq_parity_sum;
        if (tag == "HITS") {
            int k = 0;
            w >> j >> k;
            d.hits.push_back(k);
        }
        if (tag == "PSI" && (w >> j)) w >> d.right[j].psi1 >> d.right[j].psi2;
        if (tag == "QUARTET" && (w >> j)) w >> d.right[j].nqest >> d.right[j].nqc;
        if (tag == "PSI_SHIFT_KEPT" && (w >> j)) w >> d.other[j].psi1 >> d.other[j].psi2;
        if (tag == "QUARTET_PARITY_SUM" && (w >> j)) w >> d.other[j].nqest >> d.other[j].nqc;
    });
    return d;
}

// The program works in whole degrees with a sine table in thousandths: against the exact sums of
// the stored phases its figures keep within a few parts in 10000. The model's slot is summed at
// the model's exact phases, which the table holds rounded to the degree.
constexpr double kStoredTolerance = 0.002;
constexpr double kModelTolerance = 0.01;

bool near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::max(std::fabs(b), 0.05); }

class FigureInvariants : public test::ListingStageTest, public ::testing::WithParamInterface<InvariantCase> {};

TEST_P(FigureInvariants, ProgramFiguresAreTheInvariantSumsOfTheModel) {
    const InvariantCase& c = GetParam();
    fs::path folder;
    if (c.folder != nullptr) {
        const fs::path data = test::require_shared_data();
        if (data.empty()) return;
        folder = data / c.folder;
    }
    if (!test::require_reference(references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    if (!test::run_python_reference(test::test_script(kScript), {"table", folder.string(), c.table_case, "table"})) return;
    const std::optional<InvariantTable> t = read_table("table");
    ASSERT_TRUE(t) << test::file_bytes("table");

    test::load_gelmor_group(t->ops, t->icent, t->lauep ? 4 : 1, 0, 1);
    test::set_primitive_box(t->box[0], t->box[1], t->box[2]);
    test::load_fom_table(t->rows, t->weak, t->nslots);
    test::gelmor_run().DAFOMS_STATE.LAUEP = t->lauep;
    const int32_t NREL = psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
    const int32_t NEGQ = negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
    const DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    ASSERT_TRUE(test::gelmor_run().DAFOMS_STATE.PSIZ);
    ASSERT_GE(NEGQ, kFewestQuartets);

    const std::optional<std::string> out = test::run_python_reference(test::test_script(kScript), {"figures", "table", folder.string()});
    if (!out) return;
    const DirectSums d = read_sums(*out);
    ASSERT_EQ(d.hits.size(), t->weak.size()) << *out;
    ASSERT_EQ(static_cast<int>(d.right.size()), t->nslots) << *out;

    std::printf("%s: %d triplet relationships, %d negative quartets (direct sums %d and %d; the parity sum %d)\n",
                c.name, NREL, NEGQ, d.nrel, d.negq, d.negq_parity_sum);
    std::printf("  slot  %-31s %-31s %s\n", "program PSI(1) PSI(2) NQEST+1 NQC", "direct sums", "other readings PSI(2) NQEST+1");
    const char* const kinds[] = {"model", "40 deg errors", "70 deg errors", "heaviest atom"};
    for (int j = 1; j <= t->nslots; ++j) {
        const SlotFigures& r = d.right.at(j);
        const SlotFigures& o = d.other.at(j);
        std::printf("  %4d  %7.4f %7.4f %7.4f %7.4f   %7.4f %7.4f %7.4f %7.4f   %7.4f %7.4f  %s\n", j, DAFOPC.DIF(1, j),
                    DAFOPC.DIF(2, j), DAFOPC.QEST(1, j), DAFOPC.QEST(2, j), r.psi1, r.psi2, r.nqest, r.nqc, o.psi2,
                    o.nqest, j <= 4 ? kinds[j - 1] : "random");
    }

    EXPECT_EQ(NREL, d.nrel);
    for (std::size_t i = 0; i < d.hits.size(); ++i) {
        EXPECT_EQ(DAFOPC.KARR(static_cast<int32_t>(i) + 1), d.hits[i]) << "weakest reflection " << i + 1;
    }
    EXPECT_EQ(NEGQ, d.negq);
    double psi_apart = 0.0, quartet_apart = 0.0;  // how far the other readings lie from the program
    for (int j = 1; j <= t->nslots; ++j) {
        SCOPED_TRACE("slot " + std::to_string(j));
        const double tol = j == 1 ? kModelTolerance : kStoredTolerance;
        const SlotFigures& r = d.right.at(j);
        EXPECT_TRUE(near(DAFOPC.DIF(1, j), r.psi1, tol)) << DAFOPC.DIF(1, j) << " / " << r.psi1;
        EXPECT_TRUE(near(DAFOPC.DIF(2, j), r.psi2, tol)) << DAFOPC.DIF(2, j) << " / " << r.psi2;
        EXPECT_TRUE(near(DAFOPC.QEST(1, j), r.nqest, tol)) << DAFOPC.QEST(1, j) << " / " << r.nqest;
        EXPECT_TRUE(near(DAFOPC.QEST(2, j), r.nqc, tol)) << DAFOPC.QEST(2, j) << " / " << r.nqc;
        const SlotFigures& o = d.other.at(j);
        psi_apart = std::max(psi_apart, std::fabs(o.psi2 - DAFOPC.DIF(2, j)) / DAFOPC.DIF(2, j));
        quartet_apart = std::max(quartet_apart, std::fabs(o.nqest - DAFOPC.QEST(1, j)) / DAFOPC.QEST(1, j));
    }
    // The other readings are told apart where the structure lets them differ.
    if (c.shifts_matter) {
        EXPECT_GT(psi_apart, 10 * kStoredTolerance) << "the opposite's shift makes no difference here";
    }
    if (c.parity_rule) {
        EXPECT_NE(d.negq_parity_sum, d.negq);
        EXPECT_GT(quartet_apart, 10 * kStoredTolerance) << "the parity rule makes no difference here";
    }
}

std::string case_name(const ::testing::TestParamInfo<InvariantCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    ModelsAndRealStructures, FigureInvariants,
    ::testing::Values(InvariantCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "model", false, true},
                      InvariantCase{"ntd51a_p21c", "ntd51a-p21c", "model", false, true},
                      InvariantCase{"ntd106c_sites_p41", "ntd106c-p-1", "p41", true, false},
                      InvariantCase{"ntd106c_sites_p61", "ntd106c-p-1", "p61", true, false},
                      InvariantCase{"point_atoms_p1", nullptr, "p1", false, true}),
    case_name);

}  // namespace
}  // namespace tormex::fom_invariants_crosscheck_test

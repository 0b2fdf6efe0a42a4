// The torsion variants about one bond, the contact test across it, the final contact check over
// all fragments, the torsion table and the layout of the variant records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_editor/flexible_dialog.hpp"
#include "model_editor/flexible_records.hpp"
#include "model_editor/torsion_variants.hpp"
#include "orflex_support.hpp"

namespace tormex::orflex_variants_test {
namespace {

using namespace test::flex;

// The dialog on `atmod` with `answers`, then `body`, in one run in a temporary folder.
FlexRun after_dialog(OrflexRun& fx, const std::string& atmod, const std::string& answers, const std::function<void()>& body) {
    test::TempWorkDir dir;
    test::write_file("atmod", atmod);
    return run_in_process(fx, answers, [&] {
        PREMOD(fx.MOLEC, fx.MOLECA, fx.dialog, 1);
        body();
    });
}

void open_variant_file() {
    int32_t KINQ = 0;
    FILINQ(unit::kModelVariants, "ATMODK", Form::Formatted, Access::Scratch, KINQ);
}

// The variants of a file in the variant layout: their torsion records and atoms.
struct Variant {
    Lines head;  // the three leading records
    Model atoms;
};
std::vector<Variant> variants(const Lines& records) {
    std::vector<Variant> v;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].rfind("ATMOD", 0) != 0) continue;
        Variant var;
        for (std::size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) var.head.push_back(records[k]);
        for (std::size_t k = i + 1; k < records.size() && records[k] != "END"; ++k) {
            var.atoms.push_back(model_of(records[k]).at(0));
        }
        v.push_back(var);
    }
    return v;
}

double torsion_of(const Variant& v) { return std::stod(v.head.at(2).substr(0, 6)); }

TEST(TorsionVariants, AnglesOfAFullTurn) {
    OrflexRun fx;
    // The library biphenyl about C1-C7, contact limit 2.7: every angle passes (the ortho carbons
    // are 2.88 A apart when the rings are coplanar). Over the range as given, 360 degrees at 30
    // degree steps gives 13 angles, 0 and 360 both; the dialog's range of a full turn ends half a
    // step short and gives 12. A 120-degree step: the sum of three rounded steps (in radians of
    // 0.017453294 per degree) does not pass the rounded 360 degrees, so 0, 120, 240 and 360 are
    // made over the range as given; the dialog's range gives three.
    const std::string biphenyl = library_model("BIPHEN");
    struct Case {
        const char* step;
        bool full_range;  // the range set to 360 degrees as given
        std::vector<double> angles;
    };
    std::vector<double> every30;
    for (int a = 0; a <= 360; a += 30) every30.push_back(a);
    const Case cases[] = {
        {"30", true, every30},
        {"30", false, std::vector<double>(every30.begin(), every30.end() - 1)},
        {"120", true, {0, 120, 240, 360}},
        {"120", false, {0, 120, 240}},
    };
    for (const Case& c : cases) {
        int32_t MGEN = -1;
        Lines records;
        const FlexRun r = after_dialog(fx, biphenyl, one_bond_answers("C1", "C7", c.step, "0"), [&] {
            if (c.full_range) fx.MOLEC.TRANGL(1) = 360.0f * kTorsionRadiansPerDegree;
            ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
            records = test::unit_lines(unit::kModelVariants);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        std::vector<double> got;
        for (const Variant& v : variants(records)) got.push_back(torsion_of(v));
        EXPECT_EQ(got, c.angles) << c.step << (c.full_range ? " over 360" : " over the dialog's range");
        EXPECT_EQ(MGEN, static_cast<int32_t>(c.angles.size()));
    }
}

TEST(TorsionVariants, WhatMovesAndWhatStays) {
    OrflexRun fx;
    // Biphenyl about C1-C7 at 90-degree steps: the ring of C1 stays as it was (shifted so that C1
    // lies at the origin), C7 stays on the axis, and each variant is the input turned by its own
    // angle (the order of the turned ring checked against a turn in double precision).
    const std::string biphenyl = library_model("BIPHEN");
    const Model input = model_of(biphenyl);
    Lines records;
    const FlexRun r = after_dialog(fx, biphenyl, one_bond_answers("C1", "C7", "90", "0"), [&] {
        int32_t MGEN = 0;
        ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
        records = test::unit_lines(unit::kModelVariants);
        // the shift stays in the record
        EXPECT_EQ(fx.MOLEC.XO(1, 1), 0.0f);
        EXPECT_NEAR(fx.MOLEC.TORSI(1), 270.0f, 1e-3);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const std::vector<Variant> vs = variants(records);
    ASSERT_EQ(vs.size(), 4u);
    const Point c1 = input[0].x, c7 = input[6].x;
    for (const Variant& v : vs) {
        EXPECT_EQ(v.head.at(0), " 1");
        EXPECT_EQ(v.head.at(1), " 1");
        const double t = torsion_of(v);
        for (std::size_t n = 0; n < input.size(); ++n) {
            const Point shifted = sub(input[n].x, c1);
            // the program turns by minus the angle, right-handed, about C1 -> C7
            const Point expect = n < 6 ? shifted : turned(shifted, {0, 0, 0}, sub(c7, c1), -t);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.atoms[n].x[i], expect[i], 2e-5) << t << " " << input[n].name;
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v.atoms[0].x[i], 0.0) << t;
    }
}

TEST(TorsionVariants, ContactLimitIsStrict) {
    OrflexRun fx;
    // The unturned biphenyl's closest pair across C1-C7 (C2...C12, C6...C8), as the generator
    // measures it: a limit equal to it lets the angle 0 pass, the next larger value does not.
    const std::string biphenyl = library_model("BIPHEN");
    float closest = 0.0f;
    for (const bool above : {false, true}) {
        int32_t MGEN = -1;
        const FlexRun r = after_dialog(fx, biphenyl, one_bond_answers("C1", "C7", "360", "0"), [&] {
            MolecRecord& m = fx.MOLEC;
            const int32_t n1 = m.first_end(1);
            closest = 1e9f;
            for (int32_t a = 2; a <= 6; ++a)
                for (int32_t b = 8; b <= 12; ++b) {
                    float d2 = 0;
                    for (int i = 1; i <= 3; ++i) {
                        const float d = (m.XO(i, a) - m.XO(i, n1)) - (m.XO(i, b) - m.XO(i, n1));
                        d2 += d * d;
                    }
                    closest = std::min(closest, std::sqrt(d2));
                }
            m.DLIM = above ? std::nextafter(closest, 10.0f) : closest;
            ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_NEAR(closest, 2.880, 0.001);
        EXPECT_EQ(MGEN, above ? 0 : 1) << "limit " << (above ? "above" : "at") << " the closest pair";
    }
    // A range below 0 tries no angle.
    int32_t MGEN = -1;
    Lines records;
    after_dialog(fx, biphenyl, one_bond_answers("C1", "C7", "30", "0"), [&] {
        fx.MOLEC.TRANGL(1) = -0.01f;
        ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
        records = test::unit_lines(unit::kModelVariants);
    });
    EXPECT_EQ(MGEN, 0);
    EXPECT_TRUE(records.empty());
}

// A chain bent into a U: C1 and C6 (the two end fragments) 1.95 A apart, not bonded.
std::string u_chain() {
    return atmod_text({{"C1", {0.0, 0.0, 0.0}},
                       {"C2", {1.5, 0.0, 0.0}},
                       {"C3", {2.25, 1.3, 0.0}},
                       {"C4", {1.5, 2.6, 0.0}},
                       {"C5", {0.0, 2.6, 0.0}},
                       {"C6", {-0.75, 1.8, 0.0}}});
}
// Own contact limit 2.0; bonds C2-C3 and C4-C5 with one angle each.
const char* kUChainAnswers = "N\n2.0\nC2\nC3\nY\nN\n360\n0\nC4\nC5\nY\nN\n360\n0\nQ\n";

TEST(TorsionVariants, ThirdFragmentIsLeftToTheFinalCheck) {
    OrflexRun fx;
    // Across C2-C3 only C1 (fragment 1) meets C4 and C5 (fragment 2): the clash of C1 with C6
    // (fragment 3) does not reject the variant; the final check, over every pair without a
    // common fragment, drops the model without a word.
    int32_t MGEN = -1;
    Lines records;
    const FlexRun r = after_dialog(fx, u_chain(), kUChainAnswers, [&] {
        ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
        // the final check writes into a fresh variant file
        FILCLO(unit::kModelVariants, Disposition::Delete);
        open_variant_file();
        DISTCH(fx.MOLEC, fx.MOLECA, fx.NMODEL);
        records = test::unit_lines(unit::kModelVariants);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(MGEN, 1);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(fx.NMODEL, 0);
    EXPECT_FALSE(holds(r.lis1, "Rotation in degrees around bonds"));
}

TEST(TorsionVariants, FinalCheckAndTheTorsionTable) {
    OrflexRun fx;
    // Without the clash (C6 moved off) the model passes: written as an atom set only, and the
    // table starts with its head, once, before the first model; models are numbered as they pass.
    Model m = model_of(u_chain());
    m[5].x = {-1.3, 3.5, 0.0};
    Lines records;
    const FlexRun r = after_dialog(fx, atmod_text(m), kUChainAnswers, [&] {
        open_variant_file();
        fx.MOLEC.NBFIXD = 2;
        fx.MOLEC.TORSI(1) = 30.0f;
        fx.MOLEC.TORSI(2) = 300.5f;
        DISTCH(fx.MOLEC, fx.MOLECA, fx.NMODEL);
        fx.MOLEC.TORSI(2) = 12.2f;
        DISTCH(fx.MOLEC, fx.MOLECA, fx.NMODEL);
        records = test::unit_lines(unit::kModelVariants);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    ASSERT_GE(records.size(), 8u);
    EXPECT_EQ(records[0].rfind("ATMOD  CART   generated by program", 0), 0u) << records[0];
    EXPECT_EQ(std::count(records.begin(), records.end(), "END"), 2);
    const Lines head = {"", "  Bond 1 is bond connecting atoms  C2    and C3",
                        "  Bond 2 is bond connecting atoms  C4    and C5", "  Rotation in degrees around bonds",
                        "       Model   bond 1    bond 2    bond 3", ""};
    auto it = std::search(r.lis1.begin(), r.lis1.end(), head.begin(), head.end());
    ASSERT_NE(it, r.lis1.end()) << joined(r.lis1);
    EXPECT_EQ(*(it + 6), "          1      30.0     300.5");
    EXPECT_EQ(*(it + 7), "          2      30.0      12.2");
    EXPECT_EQ(std::count(r.lis1.begin(), r.lis1.end(), "  Rotation in degrees around bonds"), 1);
}

TEST(TorsionVariants, RecordLayout) {
    OrflexRun fx;
    // Ten fixed bonds: "10", a record of twenty columns, ten torsions of six columns; NBF 0 writes
    // the atom set alone. A torsion table line of ten bonds goes on in a second line.
    Lines records;
    const FlexRun r = after_dialog(fx, library_model("BIPHEN"), one_bond_answers("C1", "C7", "30", "0"), [&] {
        open_variant_file();
        FArray<int32_t, kMaxRotationBonds> seq = {3, 1, 2, 4, 5, 6, 7, 8, 9, 10};
        FArray<float, kMaxRotationBonds> tor = {0.0f, 30.0f, 330.0f, 5.2f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 359.94f};
        WRIMOD(fx.MOLECA.ATNAME, unit::kModelVariants, fx.MOLEC.XO, fx.MOLEC.NATOMS, 10, seq, tor);
        WRIMOD(fx.MOLECA.ATNAME, unit::kModelVariants, fx.MOLEC.XO, fx.MOLEC.NATOMS, 0, seq, tor);
        records = test::unit_lines(unit::kModelVariants);
        fx.MOLEC.NBFIXD = 10;
        for (int32_t L = 1; L <= 10; ++L) fx.MOLEC.TORSI(L) = tor(L);
        fx.NMODEL = 1;
        DISTCH(fx.MOLEC, fx.MOLECA, fx.NMODEL);  // the model of one fragment passes
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0], "10");
    EXPECT_EQ(records[1], " 3 1 2 4 5 6 7 8 910");
    EXPECT_EQ(records[2], "   0.0  30.0 330.0   5.2   1.0   2.0   3.0   4.0   5.0 359.9");
    EXPECT_EQ(records[3].rfind("ATMOD  CART   generated by program", 0), 0u) << records[3];
    EXPECT_EQ(records[4], "ATOM  C1       -0.74500  0.00000  0.00000");
    EXPECT_EQ(records[16], "END");
    EXPECT_EQ(records[17].rfind("ATMOD", 0), 0u);
    EXPECT_TRUE(has(r.lis1, "          2       0.0      30.0     330.0       5.2       1.0       2.0"));
    EXPECT_TRUE(has(r.lis1, std::string(11, ' ') + "       3.0       4.0       5.0     359.9"));
    for (const std::string& l : records) EXPECT_LE(l.size(), 80u) << l;
}

TEST(TorsionVariants, GeneratorRefusesWhatNeverEnds) {
    OrflexRun fx;
    // A step of 0, or a bond whose atoms lie on each other, ends the run (the dialog refuses both).
    for (const bool zero_step : {true, false}) {
        const FlexRun r = after_dialog(fx, library_model("BIPHEN"), one_bond_answers("C1", "C7", "30", "0"), [&] {
            if (zero_step) {
                fx.MOLEC.DROT(1) = 0.0f;
            } else {
                for (int i = 1; i <= 3; ++i) fx.MOLEC.XO(i, 7) = fx.MOLEC.XO(i, 1);
            }
            int32_t MGEN = 0;
            ATORB(fx.MOLEC, fx.MOLECA, 1, MGEN);
        });
        EXPECT_EQ(r.status, 1) << zero_step;
        EXPECT_TRUE(holds(r.console, zero_step ? "A rotation step of 0 or less would never end"
                                               : "The two atoms of a rotation bond lie on each other"))
            << joined(r.console);
    }
}

}  // namespace
}  // namespace tormex::orflex_variants_test

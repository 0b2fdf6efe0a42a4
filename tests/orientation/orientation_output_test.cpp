// The final orientation list and its sets: the significance threshold, the number of candidates,
// the duplicate test under the space group's rotations, the capacity of the store of accepted
// sets, the set records of atoms column by column, a model without a significant orientation,
// and the copy into atori.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "model_run_support.hpp"
#include "orientation/orientation_output.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "planted_road.hpp"

namespace tormex::orientation_output_test {
namespace {

using namespace test::orientation;

struct Atom {
    const char* name;
    int32_t z;
    float x, y, z_;
};

// An irregular model of six atoms of four elements: no rotation maps it onto itself.
const std::vector<Atom> kModel = {{"C1", 6, 1.2f, 0.3f, -0.4f},  {"N2", 7, -0.8f, 1.1f, 0.2f},
                                  {"O3", 8, 0.1f, -1.3f, 0.9f},  {"C4", 6, 2.3f, 1.0f, 0.5f},
                                  {"C5", 6, -1.9f, -0.6f, -1.1f}, {"S6", 16, 0.4f, 2.2f, -1.7f}};

// n carbon atoms on an irregular curve, for the capacity of the store.
std::vector<Atom> carbons(int n) {
    static std::vector<std::string> names;
    names.clear();
    for (int k = 1; k <= n; ++k) names.push_back("C" + std::to_string(k));
    std::vector<Atom> atoms;
    for (int k = 1; k <= n; ++k) {
        atoms.push_back({names[static_cast<std::size_t>(k - 1)].c_str(), 6, 3.0f * std::cos(0.7f * k) + 0.05f * k,
                         2.5f * std::sin(1.3f * k), 0.11f * k - 2.0f});
    }
    return atoms;
}

struct Peak {
    float A, B, C;
    int32_t ISIG;
};

void put_model(SearchModel& m, const std::vector<Atom>& atoms) {
    m.NAT = static_cast<int32_t>(atoms.size());
    for (int32_t i = 1; i <= m.NAT; ++i) {
        const Atom& a = atoms[static_cast<std::size_t>(i - 1)];
        m.ATNAME(i) = a.name;
        m.IZAT(i) = a.z;
        m.sites().set_site(i, Cartesian(a.x, a.y, a.z_));
    }
}

void put_peaks(OrientRun& run, const std::vector<Peak>& peaks) {
    PointListRecord& p = run.points;
    p.NPKS = static_cast<int32_t>(peaks.size());
    for (int32_t i = 1; i <= p.NPKS; ++i) {
        const Peak& k = peaks[static_cast<std::size_t>(i - 1)];
        p.APIK(i) = k.A;
        p.BPIK(i) = k.B;
        p.CPIK(i) = k.C;
        p.ISIG(i) = k.ISIG;
    }
}

// Distinct orientations, significance falling by a tenth a peak: no earlier set is ever within
// 5 per cent of a later one, so every candidate is accepted without a comparison.
std::vector<Peak> falling_peaks(int n) {
    std::vector<Peak> peaks;
    float isig = 9000.0f;
    for (int i = 1; i <= n; ++i) {
        peaks.push_back({static_cast<float>((17 * i) % 360), 5.0f + 4.0f * i, static_cast<float>((29 * i) % 360),
                         static_cast<int32_t>(isig)});
        isig *= 0.9f;
    }
    return peaks;
}

// What one or more EULOUT calls left: the listings, the sets per call, atoms and atori.
struct Output {
    ModelRun run;
    std::vector<int32_t> sets;
    bool copied = false;
    Lines atoms;
    Lines atori;
};

struct ModelCall {
    std::vector<Atom> atoms;
    std::vector<Peak> peaks;
};

// EULOUT of the current model as the program calls it: the settings and crystal data as the
// test left them in the records, the model number from IFLEX.
int32_t eulout(OrientRun& run, OrientationSetsWritten& written) {
    read_process_records(run.settings, run.crystal);
    return EULOUT(run.settings, run.crystal, run, SYSTA.kstat(StatusWord::IFLEX), written);
}

// In the glucose crystal (P 21/c), run number 7: one EULOUT per model with MORIE, then the copy.
Output run_output(const std::vector<ModelCall>& models, int32_t MORIE = 55, bool copy = true) {
    Output out;
    out.run = run_model_steps("", [&] {
        SYSTA.kstat(StatusWord::IRUN) = 7;
        SYSTA.kstat(StatusWord::MFLEX) = static_cast<int32_t>(models.size());
        test::plant_fragment_sets(MORIE);
        OrientationSetsWritten written;
        const auto run = std::make_unique<OrientRun>();
        for (std::size_t m = 0; m < models.size(); ++m) {
            SYSTA.kstat(StatusWord::IFLEX) = static_cast<int32_t>(m + 1);
            put_model(run->model, models[m].atoms);
            put_peaks(*run, models[m].peaks);
            out.sets.push_back(eulout(*run, written));
        }
        if (copy) out.copied = write_orientation_sets_copy(run->settings.units, written);
        FILCLO(SYSTA.IFILE(unit::kOrientationSets), Disposition::Keep);
        if (test::file_exists("atoms")) out.atoms = test::read_lines("atoms");
        if (test::file_exists("atori")) out.atori = test::read_lines("atori");
    });
    return out;
}

long count_holding(const Lines& lines, const std::string& text) {
    long n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

Lines headers(const Lines& atoms) {
    Lines h;
    for (const std::string& l : atoms)
        if (l.rfind("ATOMS ", 0) == 0) h.push_back(l);
    return h;
}

TEST(OrientationOutput, ThresholdOfTheFinalList) {
    struct Case {
        const char* what;
        std::vector<int32_t> isig;
        int32_t KSET, ISIGT;
    };
    std::vector<int32_t> thirty = {1000};
    for (int i = 2; i <= 24; ++i) thirty.push_back(800);
    for (int i = 25; i <= 30; ++i) thirty.push_back(650);
    const Case cases[] = {
        {"best peak 0: the threshold is -1", {0, 0}, 2, -1},
        {"best peak -1: the division truncates toward zero", {-1, -3}, 0, -1},
        {"empty list", {}, 0, 499},
        {"from position 25 on 7/10 of the best", thirty, 24, 699},
        {"a peak at the threshold does not pass", {1000, 500, 499, 501}, 4, 499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FArray<int32_t, MAXPIK> ISIG;
        ISIG(1) = c.isig.empty() ? 1000 : 0;
        for (std::size_t i = 0; i < c.isig.size(); ++i) ISIG(static_cast<int32_t>(i + 1)) = c.isig[i];
        const FinalListThreshold t = final_list_threshold(ISIG, static_cast<int32_t>(c.isig.size()));
        EXPECT_EQ(t.KSET, c.KSET);
        EXPECT_EQ(t.ISIGT, c.ISIGT);
    }
}

TEST(OrientationOutput, NumberOfCandidates) {
    struct Case {
        int32_t NPKS, MORIE, expected;
    };
    const Case cases[] = {{50, 55, 37}, {50, 10, 10}, {5, 55, 5}, {50, 1, 1}, {50, 0, 1}, {50, -4, 1}};
    for (const Case& c : cases) EXPECT_EQ(orientation_candidates(c.NPKS, c.MORIE), c.expected) << c.NPKS << " " << c.MORIE;
}

// The three records column by column, at values that fill their fields.
TEST(OrientationOutput, SetRecordsColumnByColumn) {
    struct Field {
        int from, to;
        const char* text;
    };
    const auto check = [](const std::string& rec, std::size_t width, const std::vector<Field>& fields) {
        ASSERT_EQ(rec.size(), width) << rec;
        for (const Field& f : fields) {
            EXPECT_EQ(rec.substr(static_cast<std::size_t>(f.from - 1), static_cast<std::size_t>(f.to - f.from + 1)), f.text)
                << "columns " << f.from << "-" << f.to << " of " << rec;
        }
    };
    check(orientation_set_header(FStr<6>("TEST"), 7, 2, 12, 987), 57,
          {{1, 6, "ATOMS "}, {7, 12, "TEST  "}, {13, 22, " < ORIENT "}, {23, 26, " RUN"}, {27, 30, "   7"},
           {31, 35, " MOD="}, {36, 39, "   2"}, {40, 43, " OR="}, {44, 46, " 12"}, {47, 52, " ISIG="}, {53, 57, "  987"}});
    check(orientation_set_header(FStr<6>("ABC123"), 1234, 999, 999, 99999), 57,
          {{7, 12, "ABC123"}, {27, 30, "1234"}, {36, 39, " 999"}, {44, 46, "999"}, {53, 57, "99999"}});
    check(orientation_set_remark(3, 4, 12.345f, -170.5f, 359.99f, 1001), 62,
          {{1, 11, "REMARK MOD="}, {12, 14, "  3"}, {15, 18, " OR="}, {19, 21, "  4"}, {22, 29, " : ABC ="},
           {30, 36, "  12.35"}, {37, 43, "-170.50"}, {44, 50, " 359.99"}, {51, 57, " ISIG ="}, {58, 62, " 1001"}});
    check(orientation_set_atom(FStr<6>("C12"), Fractional(0.12345f, -1.5f, 10.0f)), 42,
          {{1, 4, "ATOM"}, {5, 7, "   "}, {8, 13, "C12   "}, {14, 15, "  "}, {16, 24, "  0.12345"}, {25, 33, " -1.50000"},
           {34, 42, " 10.00000"}});
}

// The duplicate test on a store filled by hand, in the glucose cell (P 21/c: the identity and
// the two-fold along b).
TEST(OrientationOutput, DuplicateTestUnderTheRotations) {
    struct Case {
        const char* what;
        float sig1, sig2;      // significance of the two earlier sets
        float SIGT;
        int32_t image_of;      // earlier set the candidate is the image of
        float shift;           // A, one candidate atom moved along x
        bool exchange;         // the N and the O atom of the candidate exchange their places
        int32_t KA;
        float ESD, ESDM;
    };
    const Case cases[] = {
        // the sums start at 0.0001 A^2: an exact image gives sqrt(0.0001 / 6) and sqrt(0.0001)
        {"image of set 1 under the two-fold, one lattice step away", 1000, 1000, 1050, 1, 0.0f, false, 1, 0.0041f, 0.01f},
        {"image of set 2: set 1 does not match", 1000, 1000, 1050, 2, 0.0f, false, 2, 0.0041f, 0.01f},
        {"set 1 more than 5 per cent above the candidate", 1100, 900, 1050, 1, 0.0f, false, 0, 0.0f, 0.0f},
        {"one atom 0.2 A off still matches", 1000, 1000, 1050, 1, 0.2f, false, 1, 0.0818f, 0.2f},
        {"one atom 0.5 A off does not", 1000, 1000, 1050, 1, 0.5f, false, 0, 0.0f, 0.0f},
        {"atoms of other elements at the places", 1000, 1000, 1050, 1, 0.0f, true, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelRun r = run_model_steps("", [&] {
            SearchModel model;
            put_model(model, kModel);
            const int32_t NAT = model.NAT;
            const ConstCartesianSites sites = model.sites();
            OrientationSetStore store(NAT);
            FArray<float, kDuplicateTestAtoms> VL, SIG;
            const FArray<int32_t, kMaxAtoms> IZAT = model.IZAT;
            FArray<float, 3, 3, 24> RSYMM;
            KERI2F(CRYSA.IRSYMM.flat(), RSYMM.flat(), 9 * CRYSA.NSYMM);
            ASSERT_EQ(CRYSA.NSYMM, 2);
            // two earlier sets: the model in two orientations
            for (int32_t k = 1; k <= 2; ++k) {
                Mat33f R;
                MATABC(30.0f * k, 20.0f * k, 50.0f * k, R);
                for (int32_t i = 1; i <= NAT; ++i) {
                    Cartesian x;
                    MATXV3(R, sites.xyz(i), x.span());
                    const Fractional f = fractionalise(x);
                    for (int j = 1; j <= 3; ++j) store.atom(k, i)(j) = f(j);
                    VL(i) = std::sqrt(sites.x(i) * sites.x(i) + sites.y(i) * sites.y(i) + sites.z(i) * sites.z(i));
                }
            }
            SIG(1) = c.sig1;
            SIG(2) = c.sig2;
            // the candidate: (-x, y + 1, -z) of the earlier set, so that the two-fold brings it back
            for (int32_t i = 1; i <= NAT; ++i) {
                const FSpan<float> e = store.atom(c.image_of, i);
                FSpan<float> x = store.atom(0, i);
                x(1) = -e(1) + 1.0f;
                x(2) = e(2) + 1.0f;
                x(3) = -e(3);
            }
            store.atom(0, 2)(1) += c.shift / 10.1f;  // along a, which is Cartesian x
            if (c.exchange) {
                for (int j = 1; j <= 3; ++j) std::swap(store.atom(0, 2)(j), store.atom(0, 3)(j));
            }
            const SetMatch m = repeated_set(store, EarlierSets{2, SIG, c.SIGT}, RepeatTestInputs{VL, IZAT, RSYMM, CRYSA.NSYMM});
            EXPECT_EQ(m.KA, c.KA);
            if (c.KA > 0) {
                EXPECT_NEAR(m.ESD, c.ESD, 2e-3);
                EXPECT_NEAR(m.ESDM, c.ESDM, 2e-3);
            }
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
    }
}

// A candidate that is the first set turned by the screw axis of P 21/c: rejected with the
// explanation when the first set is within 5 per cent of it, accepted otherwise; the sets after
// it are numbered without a gap.
TEST(OrientationOutput, SymmetryEquivalentCandidate) {
    // R(180 - A, 180 - B, 180 + C) = Ry(180) R(A, B, C): the two-fold along b of the crystal
    const Peak first = {40.0f, 30.0f, 70.0f, 1000};
    const Peak third = {100.0f, 60.0f, 10.0f, 700};
    {
        const Output o = run_output({{kModel, {first, {140.0f, 150.0f, 250.0f, 990}, third}}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{2});
        const Lines expected = {"",
                                "            Set No.  2 gives the same atoms as set No.  1",
                                "            with esd of interatomic distances = 0.00 Angstrom",
                                "            and largest interatomic deviation = 0.01 Angstrom",
                                "            --->",
                                "",
                                " Set No.  2        [= set  1  esd: 0.00 , max: 0.01] ISIG= 990",
                                " Set No.  3 OR=  2 (ABC = 100.00  60.00  10.00) with ISIG= 700"};
        const std::string all = joined(o.run.lis1);
        EXPECT_NE(all.find(joined(expected)), std::string::npos) << all;
        EXPECT_EQ(headers(o.atoms), (Lines{"ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  1 ISIG= 1000",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  2 ISIG=  700"}));
        EXPECT_TRUE(has(o.run.lis1, " All  2 accepted parameter sets (OR=..) are transferred to KIMBRA"));
    }
    {
        const Output o = run_output({{kModel, {first, {140.0f, 150.0f, 250.0f, 900}, third}}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{3});
        EXPECT_FALSE(holds(o.run.lis1, "gives the same atoms"));
        EXPECT_TRUE(has(o.run.lis1, " Set No.  2 OR=  2 (ABC = 140.00 150.00 250.00) with ISIG= 900"));
    }
}

// The first set in atoms: the model turned by R(A, B, C) = Rx(-A) Ry(-B) Rx(-C) about its origin,
// in fractions of the cell, against the rotation built here in double precision; the listing's
// final list and tables.
TEST(OrientationOutput, FirstSetAndItsTables) {
    const Peak peak = {25.0f, 50.0f, 130.0f, 812};
    const Output o = run_output({{kModel, {peak}}});
    ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
    EXPECT_EQ(o.sets, std::vector<int32_t>{1});
    ASSERT_EQ(o.atoms.size(), 9u);
    EXPECT_EQ(o.atoms[0], "ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  1 ISIG=  812");
    EXPECT_EQ(o.atoms[1], "REMARK MOD=  1 OR=  1 : ABC =  25.00  50.00 130.00 ISIG =  812");
    EXPECT_EQ(o.atoms[8], "END");

    const double d = M_PI / 180.0;
    const auto rx = [](double t) {
        return std::vector<double>{1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)};
    };
    const auto ry = [](double t) {
        return std::vector<double>{std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)};
    };
    const auto mul = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> c(9, 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
        return c;
    };
    const std::vector<double> R = mul(rx(-peak.A * d), mul(ry(-peak.B * d), rx(-peak.C * d)));
    // the glucose cell: x along a, y along b, z along c*
    const double a = 10.1, b = 11.2, c = 12.3, beta = 101.5 * d;
    for (std::size_t i = 0; i < kModel.size(); ++i) {
        const Atom& at = kModel[i];
        const double v[3] = {at.x, at.y, at.z_};
        double w[3];
        for (int r = 0; r < 3; ++r) w[r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
        const double fz = w[2] / (c * std::sin(beta));
        const double fx = (w[0] - fz * c * std::cos(beta)) / a;
        const double fy = w[1] / b;
        const std::string& rec = o.atoms[i + 2];
        SCOPED_TRACE(rec);
        EXPECT_EQ(rec.substr(0, 15), "ATOM   " + std::string(at.name) + std::string(8 - std::string(at.name).size(), ' '));
        EXPECT_NEAR(std::stod(rec.substr(15, 9)), fx, 2e-5);
        EXPECT_NEAR(std::stod(rec.substr(24, 9)), fy, 2e-5);
        EXPECT_NEAR(std::stod(rec.substr(33, 9)), fz, 2e-5);
    }

    const Lines list = {"",
                        " Final list of Eulerian angles       FOM=ISIG=100.peak/sigma",
                        " Set No.     A         B         C       ISIG",
                        "",
                        "     1     25.00     50.00    130.00     812",
                        "",
                        " Output sets of atomic parameters for TEST   to file ATOMS",
                        " Atom calculation will be called for the following  1 ABC peaks,",
                        " accepted sets are output, numbering notation: OR=...",
                        "",
                        " Set No.  1 OR=  1 (ABC =  25.00  50.00 130.00) with ISIG= 812",
                        "",
                        " Atom set 1 is the only acceptable result of ORIENT.",
                        " The  parameter set is transferred to KIMBRA"};
    EXPECT_NE(joined(o.run.lis1).find(joined(list)), std::string::npos) << joined(o.run.lis1);
    // lis2: the table of set 1 before the Cartesian and fractional table, in the order written
    const std::string lis2 = joined(o.run.lis2);
    const std::size_t t1 = lis2.find(" Atomic coordinates (x,y,z) written to ATOMS file:\n"
                                     "   nr.   at.name         x        y        z\n"
                                     "     1   C1      ");
    const std::size_t t2 = lis2.find("        atom        Cartesian               fractional\n"
                                     "        name        X      Y      Z         X        Y        Z\n"
                                     " ATOM  C1    ");
    ASSERT_NE(t1, std::string::npos) << lis2;
    ASSERT_NE(t2, std::string::npos) << lis2;
    EXPECT_LT(t1, t2);
    EXPECT_LT(lis2.find(" Set No.  1 OR=  1"), t1);
    EXPECT_LT(t2, lis2.find(" Atom set 1 is the only acceptable result of ORIENT."));
}

TEST(OrientationOutput, CandidatesAndTheStore) {
    {
        // 30 peaks, 1000 then 23 of 800 and 6 of 650: all 30 are examined and accepted, the last
        // six marked, since from position 25 on a peak needs more than 699
        std::vector<Peak> peaks;
        for (int i = 1; i <= 30; ++i) {
            peaks.push_back({static_cast<float>((17 * i) % 360), 5.0f + 5.0f * i, static_cast<float>((29 * i) % 360),
                             i == 1 ? 1000 : (i <= 24 ? 800 : 650)});
        }
        const Output o = run_output({{kModel, peaks}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{30});
        EXPECT_EQ(count_holding(o.run.lis1, std::string(60, ' ') + " too low?"), 6);
        EXPECT_TRUE(has(o.run.lis1, " Atom calculation will be called for the following 30 ABC peaks,"));
        EXPECT_TRUE(has(o.run.lis1, " All 30 accepted parameter sets (OR=..) are transferred to KIMBRA"));
        EXPECT_EQ(headers(o.atoms).size(), 30u);
    }
    {
        // a model of 30 atoms: after 33 sets (33 + 2) x 30 passes the store's 1020 atoms
        const Output o = run_output({{carbons(30), falling_peaks(37)}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{33});
        EXPECT_TRUE(has(o.run.lis1, " Remaining possible orientations rejected..."));
        EXPECT_TRUE(has(o.run.lis1, " All 33 accepted parameter sets (OR=..) are transferred to KIMBRA"));
        EXPECT_EQ(headers(o.atoms).size(), 33u);
        EXPECT_EQ(o.atoms.size(), 33u * (30u + 3u));
    }
    {
        // 99 atoms: no duplicate test, 9 sets accepted, only the first written
        const Output o = run_output({{carbons(99), falling_peaks(37)}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{1});
        EXPECT_TRUE(has(o.run.lis1, " Remaining possible orientations rejected..."));
        EXPECT_TRUE(has(o.run.lis1, " All  9 accepted parameter sets (OR=..) are transferred to KIMBRA"));
        EXPECT_EQ(o.atoms.size(), 99u + 3u);
        EXPECT_EQ(count_holding(o.run.lis2, "        atom        Cartesian"), 9);
    }
    {
        // MORIE 1: one candidate, its set with atoms and END, no further table or closing lines;
        // a MORIE below 1 is read as 1
        for (int32_t MORIE : {1, 0, -3}) {
            SCOPED_TRACE(MORIE);
            const Output o = run_output({{kModel, falling_peaks(10)}}, MORIE);
            ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
            EXPECT_EQ(o.sets, std::vector<int32_t>{1});
            EXPECT_EQ(o.atoms.size(), 9u);
            EXPECT_EQ(o.atoms.back(), "END");
            EXPECT_TRUE(has(o.run.lis1, " Atom calculation will be called for the following  1 ABC peaks,"));
            EXPECT_FALSE(holds(o.run.lis2, "Cartesian"));
            EXPECT_FALSE(holds(o.run.lis1, "transferred to KIMBRA"));
        }
    }
}

// Models one after another: the sets of every model in atoms with orientation numbers from 1,
// atoms opened by the first set of the run (also when the first model gave none), a model
// without a significant orientation reported and passed over, atori made once from atoms.
TEST(OrientationOutput, ModelsOfARunAndTheCopy) {
    const std::vector<Peak> three = falling_peaks(3);
    const std::vector<Peak> two = falling_peaks(2);
    const std::vector<Peak> none = {{10.0f, 20.0f, 30.0f, -1}, {40.0f, 50.0f, 60.0f, -5}};
    {
        const Output o = run_output({{kModel, three}, {kModel, two}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, (std::vector<int32_t>{3, 2}));
        EXPECT_TRUE(o.copied);
        EXPECT_EQ(headers(o.atoms), (Lines{"ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  1 ISIG= 9000",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  2 ISIG= 8100",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   1 OR=  3 ISIG= 7290",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   2 OR=  1 ISIG= 9000",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   2 OR=  2 ISIG= 8100"}));
        EXPECT_EQ(o.atoms.size(), 5u * 9u);
        Lines expected = o.atoms;
        expected.push_back("FINISH");
        EXPECT_EQ(o.atori, expected);
    }
    {
        const Output o = run_output({{kModel, none}, {kModel, two}, {kModel, {}}});
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, (std::vector<int32_t>{0, 2, 0}));
        EXPECT_TRUE(has(o.run.lis1, " No significant orientation for model   1"));
        EXPECT_TRUE(has(o.run.lis1, " No significant orientation for model   3"));
        EXPECT_EQ(count_holding(o.run.lis1, "Final list of Eulerian angles"), 3);
        EXPECT_EQ(headers(o.atoms), (Lines{"ATOMS TEST   < ORIENT  RUN   7 MOD=   2 OR=  1 ISIG= 9000",
                                           "ATOMS TEST   < ORIENT  RUN   7 MOD=   2 OR=  2 ISIG= 8100"}));
        EXPECT_TRUE(o.copied);
        EXPECT_EQ(o.atori.size(), o.atoms.size() + 1);
    }
    {
        // no model gave a set: atoms of an earlier run stays as it was and nothing is copied
        Output o;
        o.run = run_model_steps("", [&] {
            test::write_file("atoms", "ATOMS TEST earlier run\nEND\n");
            SYSTA.kstat(StatusWord::MFLEX) = 1;
            SYSTA.kstat(StatusWord::IFLEX) = 1;
            test::plant_fragment_sets(55);
            const auto run = std::make_unique<OrientRun>();
            put_model(run->model, kModel);
            put_peaks(*run, none);
            OrientationSetsWritten written;
            o.sets.push_back(eulout(*run, written));
            o.copied = write_orientation_sets_copy(run->settings.units, written);
            EXPECT_FALSE(written.atoms_started);
            EXPECT_EQ(test::read_lines("atoms"), (Lines{"ATOMS TEST earlier run", "END"}));
            EXPECT_FALSE(test::file_exists("atori"));
        });
        ASSERT_EQ(o.run.status, 0) << joined(o.run.console);
        EXPECT_EQ(o.sets, std::vector<int32_t>{0});
        EXPECT_FALSE(o.copied);
    }
}

}  // namespace
}  // namespace tormex::orientation_output_test

// The vector set of a search model: merging of coinciding and opposite vectors, the overlap
// weights from the peak profile, the length and weight limits, the key order with the separation
// test, the stop when nothing is kept, and the radix sort of the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/shared_records.hpp"
#include "model_run_support.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/search_model.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/vector_set.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/registers.hpp"

namespace tormex::vector_set_test {
namespace {

using namespace test::orientation;

struct Atom {
    const char* name;
    float x, y, z;
};

std::string model(const std::vector<Atom>& atoms) {
    std::ostringstream s;
    s << "ATMOD TEST   1.000 CART\n";
    for (const Atom& a : atoms) s << "ATOM  " << a.name << "   " << a.x << " " << a.y << " " << a.z << "\n";
    s << "END\n";
    return s.str();
}

// A profile that is 0 beyond the centre: no vector gains overlap weight.
void no_overlap_profile() { SINGP.PATP.fill(0.0f); }
// A profile falling from 0.9 at 0.1 A to 0 at 0.8 A.
void falling_profile() { SINGP.PATP = {0.9f, 0.7f, 0.5f, 0.35f, 0.2f, 0.1f, 0.05f, 0.0f}; }

struct Accepted {
    float x, y, z, w, len;
};
// The run of the test, made by the steps under test, for the checks that follow them.
std::unique_ptr<OrientRun>& model_run() {
    static std::unique_ptr<OrientRun> run;
    return run;
}
// A fresh run whose settings and Patterson constants are the records as the test left them.
OrientRun& new_model_run() {
    model_run() = std::make_unique<OrientRun>();
    read_process_records(model_run()->settings, model_run()->crystal);
    take_patterson_constants(model_run()->heights, model_run()->store);
    return *model_run();
}

// ORVEC on the run's model and records, as the program calls it.
void orvec(OrientRun& run) {
    ORVEC(run.settings.extended_print, run.model, run.SCANDA.KWVLEN, run.store.profile, run.VECDAT);
}

std::vector<Accepted> accepted() {
    std::vector<Accepted> v;
    const VecdatRecord& d = model_run()->VECDAT;
    for (int i = 1; i <= d.NVECA; ++i) {
        const ModelVector& a = d.VECTA(i);
        v.push_back({a.xyz(1), a.xyz(2), a.xyz(3), a.weight, a.length});
    }
    return v;
}

// The weight that the key keeps of an overlap weight w with the length factor f.
float from_key(float w, float f = 1.0f) { return static_cast<float>(static_cast<int32_t>(30.0f * w * f)) / 30.0f / f; }

ModelRun run_orvec(const std::vector<Atom>& atoms, void (*profile)(), int32_t KWVLEN = 0, bool extended = false) {
    return run_model_steps(model(atoms), [&] {
        profile();
        OrientRun& run = new_model_run();
        read_next_model(run);
        run.SCANDA.KWVLEN = KWVLEN;
        run.settings.extended_print = extended;
        orvec(run);
    });
}

TEST(VectorSet, TwoCarbonAtoms) {
    const ModelRun r = run_orvec({{"C1", 0.0f, 0.0f, 0.0f}, {"C2", 1.54f, 0.0f, 0.0f}}, no_overlap_profile, 0, true);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(model_run()->VECDAT.NVECA, 1);
    EXPECT_EQ(model_run()->VECDAT.VECTA(1).weight, 36.0f);
    EXPECT_FLOAT_EQ(model_run()->VECDAT.VECTA(1).length, 1.54f);
    EXPECT_EQ(model_run()->VECDAT.VECTA(1).xyz(1), 1.54f);
    EXPECT_FLOAT_EQ(model_run()->VECDAT.VMAXAT, 1.541f);
    for (const char* l : {" Number of different vectors generated:     1",
                          " Longest vector in the model is:                    1.54",
                          " Longest accepted vector is:                        1.54"})
        EXPECT_TRUE(has(r.lis1, l)) << l << "\n" << joined(r.lis1);
    EXPECT_FALSE(holds(r.lis1, "very large"));
    EXPECT_FALSE(holds(r.lis1, "Storage problems"));
    for (const char* l : {" ORVEC: Generate, weight and select vectors", " List of VECTORS IN DESCENDING ORDER OF WEIGHTS",
                          "               VECX    VECY    VECZ    WEIGHT  LENGTH",
                          " VECTOR   1   1.540   0.000   0.000    36.000   1.540",
                          " Minimum vector separation is:          0.400"})
        EXPECT_TRUE(has(r.lis2, l)) << l << "\n" << joined(r.lis2);
}

TEST(VectorSet, NothingHeavyEnoughStopsTheRun) {
    const ModelRun r = run_orvec({{"H1", 0.0f, 0.0f, 0.0f}, {"H2", 0.0f, 0.0f, 1.0f}}, no_overlap_profile);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(holds(r.console, "ORVEC")) << joined(r.console);
    EXPECT_TRUE(holds(r.console, " ERROR NUMBER") && holds(r.console, "622")) << joined(r.console);
    // the number came alone once: the lines before it say what no vector has
    EXPECT_TRUE(has(r.console, " No vector between two atoms of the search model can be used: none")) << joined(r.console);
    EXPECT_TRUE(has(r.console, " two atoms, with the overlap of its neighbours) and a length from 0.7"));
    EXPECT_EQ(model_run()->VECDAT.NVECA, 0);
}

// Coinciding vectors, and vectors that are each other's negatives, count once with the summed
// weight; the first keeps its components.
TEST(VectorSet, CoincidingAndOppositeVectorsMerge) {
    struct Case {
        const char* what;
        std::vector<Atom> atoms;
        int distinct;
        Accepted merged;  // the merged vector with its summed weight
    };
    const Case cases[] = {
        {"opposite",
         {{"C1", 0, 0, 0}, {"C2", 1.5f, 0, 0}, {"C3", 4, 5, 0}, {"C4", 2.5f, 5, 0}},
         4,
         {1.5f, 0, 0, 72.0f, 1.5f}},
        {"same",
         {{"C1", 0, 0, 0}, {"C2", 1.5f, 0, 0}, {"C3", 0, 4, 0}, {"C4", 1.5f, 4.05f, 0.05f}},
         4,
         {1.5f, 0, 0, 72.0f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelRun r = run_orvec(c.atoms, no_overlap_profile);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_TRUE(has(r.lis1, " Number of different vectors generated:     " + std::to_string(c.distinct))) << joined(r.lis1);
        const auto v = accepted();
        EXPECT_EQ(static_cast<int>(v.size()), c.distinct);
        const auto it = std::find_if(v.begin(), v.end(), [&](const Accepted& a) { return std::fabs(a.len - c.merged.len) < 1e-5f; });
        ASSERT_NE(it, v.end());
        EXPECT_EQ(it->x, c.merged.x);
        EXPECT_EQ(it->y, c.merged.y);
        EXPECT_EQ(it->w, c.merged.w);
    }
}

// Two pairs of neighbouring vectors: each gains the profile at their tip distance times the
// other's own weight; the lighter of each pair lies within 0.4 A of the heavier and is passed by.
// With the length in the key the long vectors move up, and the weight stays the weight.
TEST(VectorSet, OverlapWeightsKeyOrderAndSeparation) {
    const std::vector<Atom> atoms = {{"C1", 0, 0, 0}, {"C2", 2.0f, 0, 0}, {"O3", 0, 6.0f, 0}, {"N4", 2.2f, 6.0f, 0}};
    for (const int32_t KWVLEN : {0, 2}) {
        SCOPED_TRACE(KWVLEN);
        float ov = 0.0f;
        const ModelRun r = run_model_steps(model(atoms), [&] {
            falling_profile();
            OrientRun& run = new_model_run();
            read_next_model(run);
            run.SCANDA.KWVLEN = KWVLEN;
            orvec(run);
            const float d = 2.0f - 2.2f;
            ov = profile_value(run.store.profile, d * d);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        ASSERT_GT(ov, 0.5f);
        EXPECT_TRUE(has(r.lis1, " Number of different vectors generated:     6"));
        const float len_c2o3 = std::sqrt(4.0f + 36.0f),
                    len_c1n4 = std::sqrt(2.2f * 2.2f + 36.0f);
        struct Expect {
            float x, y, w, len;
        };
        // C1-O3 (48 + ov 42) wins over C2-N4 (42 + ov 48), O3-N4 (56 + ov 36) over C1-C2 (36 + ov 56).
        const Expect c1o3{0.0f, 6.0f, 48.0f + ov * 42.0f, 6.0f};
        const Expect o3n4{2.2f, 0.0f, 56.0f + ov * 36.0f, 2.2f};
        const Expect c2o3{-2.0f, 6.0f, 48.0f, len_c2o3};
        const Expect c1n4{2.2f, 6.0f, 42.0f, len_c1n4};
        const std::vector<Expect> order = KWVLEN == 0 ? std::vector<Expect>{o3n4, c1o3, c2o3, c1n4}
                                                      : std::vector<Expect>{c1o3, c2o3, c1n4, o3n4};
        const auto v = accepted();
        ASSERT_EQ(v.size(), order.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_NEAR(v[i].x, order[i].x, 1e-5);
            EXPECT_NEAR(v[i].y, order[i].y, 1e-5);
            EXPECT_NEAR(v[i].len, order[i].len, 1e-5);
            const float f = KWVLEN == 0 ? 1.0f : order[i].len;
            EXPECT_NEAR(v[i].w, from_key(order[i].w, f), 2e-4);
        }
    }
}

// A 12.5 A vector is generated and lends overlap weight to a 12 A neighbour but is not kept;
// 13.5 A is counted among the very large vectors.
TEST(VectorSet, LengthLimits) {
    {
        float ov = 0.0f;
        const ModelRun r = run_model_steps(
            model({{"C1", 0, 0, 0}, {"N2", 12.5f, 0, 0}, {"C3", 0, 5, 0}, {"O4", 12.0f, 5, 0}}), [&] {
                falling_profile();
                OrientRun& run = new_model_run();
                read_next_model(run);
                orvec(run);
                ov = profile_value(run.store.profile, 0.5f * 0.5f);
            });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_TRUE(has(r.lis1, " Number of very large vectors skipped:      1")) << joined(r.lis1);
        EXPECT_TRUE(has(r.lis1, " Number of different vectors generated:     5"));
        const auto v = accepted();
        for (const Accepted& a : v) EXPECT_LE(a.len, 12.0f);
        const auto twelve = std::find_if(v.begin(), v.end(), [](const Accepted& a) { return a.len == 12.0f; });
        ASSERT_NE(twelve, v.end());
        ASSERT_GT(ov, 0.1f);
        EXPECT_NEAR(twelve->w, from_key(48.0f + ov * 42.0f), 2e-4) << "the 12.5 A vector lends its overlap";
        EXPECT_FLOAT_EQ(model_run()->VECDAT.VMAXAT, 12.001f);
    }
    {
        const ModelRun r = run_orvec({{"C1", 0, 0, 0}, {"C2", 0, 1.5f, 0}, {"N3", 12.5f, 0, 0}, {"O4", -13.5f, 0, 0}},
                                     no_overlap_profile);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_TRUE(has(r.lis1, " Number of very large vectors skipped:      3")) << joined(r.lis1);
        EXPECT_TRUE(has(r.lis1, " Number of different vectors generated:     3"));
        EXPECT_TRUE(has(r.lis1, " Longest vector in the model is:                   26.00"));
        EXPECT_EQ(model_run()->VECDAT.NVECA, 1);
        EXPECT_EQ(model_run()->VECDAT.VECTA(1).length, 1.5f);
    }
}

// The benzene of the model library: three ortho, three meta (weight 72 each, opposite pairs
// merged) and three para vectors (36).
TEST(VectorSet, LibraryBenzene) {
    std::ifstream lib(std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase");
    ASSERT_TRUE(lib) << "model library";
    std::string line, text;
    bool in = false;
    while (std::getline(lib, line)) {
        if (line.rfind("ATMOD BENZEN", 0) == 0) in = true;
        if (in) text += line + "\n";
        if (in && line.rfind("END", 0) == 0) break;
    }
    ASSERT_FALSE(text.empty());
    const ModelRun r = run_model_steps(text, [] {
        no_overlap_profile();
        OrientRun& run = new_model_run();
        read_next_model(run);
        orvec(run);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.lis1, " Number of different vectors generated:     9")) << joined(r.lis1);
    const auto v = accepted();
    ASSERT_EQ(v.size(), 9u);
    int ortho = 0, meta = 0, para = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(v[i].len - 1.39f) < 1e-3f) ++ortho;
        if (std::fabs(v[i].len - 2.4075f) < 1e-3f) ++meta;
        if (std::fabs(v[i].len - 2.78f) < 1e-3f) ++para;
        EXPECT_EQ(v[i].w, i < 6 ? 72.0f : 36.0f) << i + 1;
    }
    EXPECT_EQ(ortho, 3);
    EXPECT_EQ(meta, 3);
    EXPECT_EQ(para, 3);
}

// The origin-peak height and the peak profile are taken into the run at its start, from the
// Patterson constants as they stand then: a later change of the process's record reaches neither,
// and the model's vectors are weighed by the profile the run took.
TEST(VectorSet, TheRunTakesThePattersonConstantsAtItsStart) {
    int32_t origin = 0, later_origin = 0;
    float overlap_taken = 0.0f, overlap_later = -1.0f;
    const ModelRun r = run_model_steps(model({{"C1", 0, 0, 0}, {"C2", 1.54f, 0, 0}}), [&] {
        falling_profile();
        SINGP.SINGPK = 123.7f;
        SINGP.ORIGIN = 999.9f;
        OrientRun& run = new_model_run();
        origin = run.heights.ORIGIN;
        overlap_taken = profile_value(run.store.profile, 0.04f);
        SINGP.ORIGIN = 50.0f;
        no_overlap_profile();
        read_next_model(run);
        orvec(run);
        later_origin = run.heights.ORIGIN;
        overlap_later = profile_value(run.store.profile, 0.04f);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(origin, 999) << "the origin height as a whole number, truncated";
    EXPECT_EQ(later_origin, 999);
    EXPECT_GT(overlap_taken, 0.5f);
    EXPECT_EQ(overlap_later, overlap_taken);
}

struct Sorted {
    std::vector<int32_t> keys;
    std::vector<float> carried;
};
Sorted bsort5(std::vector<int32_t> keys) {
    const int n = static_cast<int>(keys.size());
    std::vector<float> b(n), c(n), d(n), e(n);
    for (int i = 0; i < n; ++i) {
        b[i] = static_cast<float>(i + 1);
        c[i] = -b[i];
        d[i] = 2.0f * b[i];
        e[i] = 0.5f * b[i];
    }
    BSORT5(FSpan<int32_t>(keys.data(), n), FSpan<float>(b.data(), n), FSpan<float>(c.data(), n), FSpan<float>(d.data(), n),
           FSpan<float>(e.data(), n), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(c[i], -b[i]);
        EXPECT_EQ(d[i], 2.0f * b[i]);
        EXPECT_EQ(e[i], 0.5f * b[i]);
    }
    return {keys, b};
}

// Equal keys come out in the procedure's own order, which decides between equally heavy vectors.
TEST(KeySort, FixedOrderOfEqualKeys) {
    struct Case {
        std::vector<int32_t> keys;
        std::vector<int32_t> sorted;
        std::vector<float> origin;  // original position of each sorted entry
    };
    const Case cases[] = {
        {{3, 1, 3, 2}, {1, 2, 3, 3}, {2, 4, 1, 3}},
        {{5, 5, 5, 1, 5}, {1, 5, 5, 5, 5}, {4, 2, 1, 3, 5}},
        {{2, 7, 2, 7, 2, 0, 7}, {0, 2, 2, 2, 7, 7, 7}, {6, 3, 1, 5, 2, 4, 7}},
        {{4, 4, 1, 4, 0, 4}, {0, 1, 4, 4, 4, 4}, {5, 3, 2, 1, 4, 6}},
        {{9}, {9}, {1}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const Sorted s = bsort5(c.keys);
        EXPECT_EQ(s.keys, c.sorted);
        EXPECT_EQ(s.carried, c.origin);
    }
}

TEST(KeySort, RandomKeysComeOutAscending) {
    std::mt19937 gen(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = std::uniform_int_distribution<int>(0, 80)(gen);
        const int32_t top = std::vector<int32_t>{1, 7, 100, 5000, (1 << 30) - 1}[trial % 5];
        std::vector<int32_t> keys(n);
        for (auto& k : keys) k = std::uniform_int_distribution<int32_t>(0, top)(gen);
        const Sorted s = bsort5(keys);
        std::vector<int32_t> ref = keys;
        std::stable_sort(ref.begin(), ref.end());
        ASSERT_EQ(s.keys, ref) << "trial " << trial;
        // every entry keeps its own carried values
        std::vector<int> seen(n, 0);
        for (int i = 0; i < n; ++i) {
            const int from = static_cast<int>(s.carried[i]) - 1;
            ASSERT_EQ(keys[from], s.keys[i]);
            ++seen[from];
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int k) { return k == 1; }));
    }
}

}  // namespace
}  // namespace tormex::vector_set_test

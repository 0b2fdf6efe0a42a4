// Symmetry images of a position in the fixed order of the operations, the enumeration through the
// caller's point block, and the removal of equivalent list entries under symmetry, origin choice
// and polar freedom. Then the images and site occupancies of the shared structures' space groups
// beside cctbx (symmetry_crosscheck.py), with the operators our crystal-data program makes from
// each structure's CIF, so that the check covers its reading of the space-group symbol as well.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/site_services.hpp"
#include "patterson/symmetry_images.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "process_crystal.hpp"

namespace tormex::symmetry_images_test {
namespace {

using V3 = Vec3f;
using Images = std::vector<V3>;

void expect_images(const Images& got, const Images& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got[k](i), want[k](i), 1e-6f) << what << ": image " << k + 1 << ", component " << i;
}

// Every image of one enumeration through a point block; the block as it is left afterwards.
Images enumerate(FArray<float, 4>& block, bool patsym, bool enanti, bool tlatti) {
    Images out;
    bool all = false;
    while (!all && out.size() < 400) {
        V3 x;
        SYMOPN(process_crystal(), block, x, patsym, enanti, tlatti, all);
        out.push_back(x);
    }
    return out;
}

Images alleqp(const V3& x, int32_t nxq, bool patsym, bool tlatti) {
    std::vector<float> xeq(static_cast<std::size_t>(3 * nxq), -9.0f);
    int32_t neqp = -1;
    ALLEQP(process_crystal(), x, FSpan<float>(xeq.data(), 3 * nxq), nxq, patsym, tlatti, neqp);
    Images out;
    for (int k = 0; k < neqp; ++k) out.push_back(V3{xeq[static_cast<std::size_t>(3 * k)], xeq[static_cast<std::size_t>(3 * k + 1)], xeq[static_cast<std::size_t>(3 * k + 2)]});
    for (std::size_t k = static_cast<std::size_t>(3 * neqp); k < xeq.size(); ++k) EXPECT_EQ(xeq[k], -9.0f) << "written beyond the images";
    return out;
}

TEST(SymmetryImages, CentrosymmetricScrewGroupInTheFixedOrder) {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    FArray<float, 4> block = {0.1f, 0.2f, 0.3f, 0.0f};
    const Images space = {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}, {-0.1f, 0.7f, 0.2f}, {0.1f, -0.7f, -0.2f}};
    expect_images(enumerate(block, false, false, false), space, "space group");
    // idle again with its position: (x, y, z, z)
    EXPECT_EQ(block, (FArray<float, 4>{0.1f, 0.2f, 0.3f, 0.3f}));
    expect_images(enumerate(block, false, false, false), space, "second enumeration of the same block");

    const Images patterson = {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}, {-0.1f, 0.2f, -0.3f}, {0.1f, -0.2f, 0.3f}};
    expect_images(enumerate(block, true, false, false), patterson, "Patterson symmetry");
    expect_images(alleqp({0.1f, 0.2f, 0.3f}, 48, false, false), space, "ALLEQP");
    expect_images(alleqp({0.1f, 0.2f, 0.3f}, 48, true, true), patterson, "ALLEQP, Patterson symmetry");
}

TEST(SymmetryImages, CentringVectorsAndEnantiomorphImages) {
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 4);
    const float x = 0.1f, y = 0.2f, z = 0.3f;
    FArray<float, 4> block = {x, y, z, 0.0f};
    const Images centred = {{x, y, z}, {x + 0.5f, y + 0.5f, z}, {-x, y, -z}, {-x + 0.5f, y + 0.5f, -z}};
    expect_images(enumerate(block, false, false, true), centred, "centring");
    expect_images(enumerate(block, false, true, true),
                  {{x, y, z}, {-x, -y, -z}, {x + 0.5f, y + 0.5f, z}, {-x - 0.5f, -y - 0.5f, -z},
                   {-x, y, -z}, {x, -y, z}, {-x + 0.5f, y + 0.5f, -z}, {x - 0.5f, -y - 0.5f, z}},
                  "centring and enantiomorph");
    expect_images(enumerate(block, false, false, false), {{x, y, z}, {-x, y, -z}}, "no centring");
    // ALLEQP never adds the enantiomorph images of a non-centrosymmetric group
    expect_images(alleqp({x, y, z}, 48, false, true), centred, "ALLEQP");

    // centring asked for in a primitive lattice changes nothing
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 1);
    expect_images(enumerate(block, false, true, true), enumerate(block, false, true, false), "primitive");
}

TEST(SymmetryImages, AlleqpStopsAtItsCapacityAndTheNextCallStartsAfresh) {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    expect_images(alleqp({0.1f, 0.2f, 0.3f}, 3, false, false),
                  {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}, {-0.1f, 0.7f, 0.2f}}, "capacity 3");
    expect_images(alleqp({0.4f, 0.0f, 0.1f}, 1, false, false), {{0.4f, 0.0f, 0.1f}}, "capacity 1");
    expect_images(alleqp({0.25f, 0.5f, 0.75f}, 2, false, false), {{0.25f, 0.5f, 0.75f}, {-0.25f, -0.5f, -0.75f}},
                  "after an abandoned enumeration");
    // a point block abandoned in the middle of its enumeration goes on with it
    FArray<float, 4> block = {0.1f, 0.2f, 0.3f, 0.0f};
    V3 img;
    bool all = true;
    SYMOPN(process_crystal(), block, img, false, false, false, all);
    EXPECT_FALSE(all);
    EXPECT_EQ(block(1), kEnumerationMarker);
    SYMOPN(process_crystal(), block, img, false, false, false, all);
    expect_images({img}, {{-0.1f, -0.2f, -0.3f}}, "second image");
    // after the reset at the start of a run such a block is refused, not continued with the
    // position and counters of the earlier run
    reset_symmetry_enumeration();
    EXPECT_THROW(SYMOPN(process_crystal(), block, img, false, false, false, all), InternalError);

    std::vector<float> small(8);
    int32_t n = 0;
    EXPECT_THROW(ALLEQP(process_crystal(), V3{0, 0, 0}, FSpan<float>(small.data(), 8), 3, false, false, n), InternalError);
}

TEST(SymmetryImages, NexsymStepsInversionThenCentringThenOperator) {
    struct Step {
        int32_t ns, nlt, inv;
        bool smod, all;
    };
    // (NSYMM 2, NLATT 2) from (1, 1, 1)
    int32_t ns = 1, nlt = 1, inv = 1;
    bool smod = false, all = false;
    const std::vector<Step> want = {{1, 1, -1, false, false}, {1, 2, 1, false, false}, {1, 2, -1, false, false},
                                    {2, 1, 1, true, false},   {2, 1, -1, false, false}, {2, 2, 1, false, false},
                                    {2, 2, -1, false, false}, {3, 1, 1, true, true}};
    for (const Step& w : want) {
        NEXSYM(ns, nlt, inv, 2, 2, smod, all);
        EXPECT_EQ(ns, w.ns);
        EXPECT_EQ(nlt, w.nlt);
        EXPECT_EQ(inv, w.inv);
        EXPECT_EQ(smod, w.smod);
        EXPECT_EQ(all, w.all);
    }
    // neither inversion nor centring in use: every step is a new operator
    ns = 1, nlt = 0, inv = 0;
    for (int k = 2; k <= 4; ++k) {
        NEXSYM(ns, nlt, inv, 3, 1, smod, all);
        EXPECT_EQ(ns, k);
        EXPECT_TRUE(smod);
        EXPECT_EQ(all, k > 3);
    }
}

// An entry list of 5-value columns; words 4 and 5 are a tag that must move with the entry.
struct Entries {
    std::vector<float> v;
    void add(V3 x, float tag) {
        for (int i = 1; i <= 3; ++i) v.push_back(x(i));
        v.push_back(tag);
        v.push_back(-tag);
    }
    int32_t n() const { return static_cast<int32_t>(v.size() / 5); }
    FSpan<float> span() { return FSpan<float>(v.data(), static_cast<int>(v.size())); }
    std::vector<float> tags(int32_t nr) const {
        std::vector<float> t;
        for (int k = 0; k < nr; ++k) {
            EXPECT_EQ(v[static_cast<std::size_t>(5 * k + 4)], -v[static_cast<std::size_t>(5 * k + 3)]);
            t.push_back(v[static_cast<std::size_t>(5 * k + 3)]);
        }
        return t;
    }
};

std::vector<float> kept(Entries e, int32_t nor, bool pats, bool enanti, float dmax, const OriginChoices& o) {
    int32_t nr = e.n();
    DELXEQ(ImageEquivalence{process_crystal(), o, pats, enanti, true, dmax}, e.span(), nr, nor);
    return e.tags(nr);
}

TEST(EquivalentEntries, SymmetryImagesAreRemovedAndTheKeptOnesCloseUp) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    const OriginChoices none;
    Entries e;
    e.add({0.1f, 0.2f, 0.3f}, 1);
    e.add({0.5f, 0.5f, 0.5f}, 2);
    e.add({0.1f, 0.3f, 0.3f}, 3);
    e.add({-0.1f, 0.7f, 0.2f}, 4);  // operator 2 of the first
    e.add({0.6f, 0.0f, 0.6f}, 5);
    e.add({1.1f, 0.2f, -0.7f}, 6);  // the first moved by whole cells
    int32_t nr = e.n();
    DELXEQ(ImageEquivalence{process_crystal(), none, false, false, true, 0.1f}, e.span(), nr, 0);
    EXPECT_EQ(e.tags(nr), (std::vector<float>{1, 2, 3, 5}));
    EXPECT_EQ(e.v[15], 0.6f);  // entry 5 now stands in column 4, all five words
    EXPECT_EQ(e.v[17], 0.6f);

    Entries one;
    one.add({0.3f, 0.3f, 0.3f}, 7);
    EXPECT_EQ(kept(one, 0, false, false, 0.1f, none), (std::vector<float>{7}));

    // the tolerance: 0.09 A apart is one position at 0.1 A, two at 0.08 A
    Entries near;
    near.add({0.3f, 0.3f, 0.3f}, 1);
    near.add({0.309f, 0.3f, 0.3f}, 2);
    EXPECT_EQ(kept(near, 0, false, false, 0.1f, none), (std::vector<float>{1}));
    EXPECT_EQ(kept(near, 0, false, false, 0.08f, none), (std::vector<float>{1, 2}));
}

TEST(EquivalentEntries, InvertedImagesCountOnlyWithTheEnantiomorphOrThePattersonSymmetry) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 1);
    const OriginChoices none;
    Entries e;
    e.add({0.1f, 0.2f, 0.3f}, 1);
    e.add({-0.1f, -0.2f, -0.3f}, 2);
    EXPECT_EQ(kept(e, 0, false, false, 0.1f, none), (std::vector<float>{1, 2}));
    EXPECT_EQ(kept(e, 0, false, true, 0.1f, none), (std::vector<float>{1}));
    EXPECT_EQ(kept(e, 0, true, false, 0.1f, none), (std::vector<float>{1}));
}

TEST(EquivalentEntries, OriginShiftsAndPolarFreedom) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 1);
    FArray<float, 3, 8> orig;
    FArray<float, 3> rv = {0, 1, 0};
    const OriginChoices polar_b{1, orig, 1, rv};
    Entries e;
    e.add({0.1f, 0.2f, 0.3f}, 1);
    e.add({0.1f, 0.7f, 0.3f}, 2);
    EXPECT_EQ(kept(e, 1, false, false, 0.1f, polar_b), (std::vector<float>{1}));
    EXPECT_EQ(kept(e, 0, false, false, 0.1f, polar_b), (std::vector<float>{1, 2}));
    // an origin number above those of the record is no match
    EXPECT_EQ(IEQUX(ImageEquivalence{process_crystal(), polar_b, false, false, true, 0.1f}, e.span(), e.span(), 1, 2), 0);
    EXPECT_EQ(IEQUX(ImageEquivalence{process_crystal(), polar_b, false, false, true, 0.1f}, e.span(), e.span(), 1, 1), 1);

    // free in every direction: any list shrinks to its first entry
    const OriginChoices free3{1, orig, 3, rv};
    Entries f;
    f.add({0.1f, 0.2f, 0.3f}, 1);
    f.add({0.45f, 0.9f, 0.05f}, 2);
    f.add({-0.3f, 0.6f, 0.7f}, 3);
    EXPECT_EQ(kept(f, 1, false, false, 0.1f, free3), (std::vector<float>{1}));

    // a fixed origin with a second permissible shift (1/2, 0, 0), P-1: entry 2 is entry 1 seen
    // from the second origin, entry 3 the inverted image of entry 2
    test::set_group({"x,y,z"}, 2, 1);
    orig(1, 2) = 0.5f;
    const OriginChoices two{2, orig, 0, rv};
    Entries g;
    g.add({0.1f, 0.2f, 0.3f}, 1);
    g.add({0.6f, 0.2f, 0.3f}, 2);
    g.add({-0.6f, -0.2f, -0.3f}, 3);
    EXPECT_EQ(kept(g, 2, false, false, 0.1f, two), (std::vector<float>{1}));
    EXPECT_EQ(kept(g, 1, false, false, 0.1f, two), (std::vector<float>{1, 2}));
    EXPECT_EQ(kept(g, 0, false, false, 0.1f, two), (std::vector<float>{1, 2}));
}

TEST(EquivalentEntries, PolashReplacesTheFreeCoordinates) {
    struct Case {
        int32_t idd;
        V3 rv, xsh, x, want;
    };
    const std::vector<Case> cases = {
        {1, {0, 0, 1}, {0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.9f}, {0.1f, 0.2f, 0.9f}},
        {1, {1, 1, 1}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 0.0f}, {0.3f, 0.3f, 0.3f}},
        {2, {0, 1, 0}, {0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.9f}, {0.5f, 0.2f, 0.9f}},
        {3, {0, 0, 0}, {0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.9f}, {0.5f, 0.5f, 0.9f}},
        {0, {0, 1, 0}, {0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.9f}, {0.5f, 0.5f, 0.9f}},
    };
    for (const Case& c : cases) {
        V3 out;
        POLASH(c.xsh, c.x, c.idd, c.rv, out);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(out(i), c.want(i), 1e-6f) << "IDD " << c.idd << " component " << i;
        V3 same = c.xsh;
        POLASH(same, c.x, c.idd, c.rv, same);
        EXPECT_EQ(same, out);
        // applied again onto another target: as if applied to the first position
        const V3 other = {0.7f, 0.1f, 0.4f};
        V3 twice, once;
        POLASH(out, other, c.idd, c.rv, twice);
        POLASH(c.xsh, other, c.idd, c.rv, once);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(twice(i), once(i), 1e-6f);
    }
}

// ---- Beside cctbx, on the shared structures -----------------------------------------------------

namespace fs = std::filesystem;

struct Structure {
    const char* folder;
    const char* cif;
    const char* hkl;   // nullptr: the reflections are inside the CIF
    const char* code;  // the compound code of the job (lower case, the file names)
    int32_t order;     // general positions in the cell
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

std::string structure_name(const testing::TestParamInfo<Structure>& info) {
    std::string name = info.param.folder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Screw axes and a centre, a centre alone, orthorhombic screws, a trigonal glide, body centring
// with quarter translations, rhombohedral centring in hexagonal axes.
constexpr Structure kStructures[] = {
    {"gaal-p21c", "p21c.cif", "p21c.hkl", "gaal", 4},
    {"ntd106c-p-1", "P-1.cif", "DK_NTD106c_0m.hkl", "ntd106", 2},
    {"ccdc1979688-p21212", "1979688.cif", nullptr, "ccdc", 4},
    {"p31c", "p31c.cif", nullptr, "p31c", 6},
    {"i-43d", "I-43d.cif", nullptr, "i43d", 48},
    {"cod2240189-r-3c", "2240189.cif", "2240189.hkl", "rm3c", 36},
};

// The words of every line of text that begins with tag.
std::vector<std::vector<std::string>> tagged(const std::string& text, const std::string& tag) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string s;
        while (words >> s) w.push_back(s);
        if (!w.empty() && w[0] == tag) out.push_back(w);
    }
    return out;
}

class SymmetryCrosscheck : public testing::TestWithParam<Structure> {};

TEST_P(SymmetryCrosscheck, ImagesAndOccupanciesBesideCctbx) {
    const Structure& s = GetParam();
    // The references are required: a missing one fails the check.
    const fs::path data = test::require_shared_data();
    ASSERT_FALSE(data.empty()) << "the shared structures are needed";
    ASSERT_FALSE(test::require_program("tormex").empty()) << "the tormex command is needed";
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests/patterson/symmetry_crosscheck.py";
    test::TempWorkDir dir;
    const fs::path cif = dir.path() / (std::string(s.code) + ".cif");
    fs::copy_file(data / s.folder / s.cif, cif);
    if (s.hkl != nullptr) fs::copy_file(data / s.folder / s.hkl, dir.path() / (std::string(s.code) + ".hkl"));
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");

    reset_process_state();
    Units::instance().reset();
    std::string upper = s.code;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SYSTB.CCODE = upper;
    RDCRYS(3);
    Units::instance().close(3, true);
    ASSERT_EQ(CRYSA.IMULT, s.order);

    // Every image of random points, centring applied, inversion by the group's centre.
    constexpr int kPoints = 25;
    constexpr int32_t kRoom = 192;
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> coordinate(-1.0f, 2.0f);
    {
        std::ofstream out("images.txt");
        out.precision(9);
        for (int p = 0; p < kPoints; ++p) {
            const Vec3f x = {coordinate(rng), coordinate(rng), coordinate(rng)};
            FArray<float, 3, kRoom> xeq;
            int32_t neqp = 0;
            ALLEQP(process_crystal(), x, xeq, kRoom, false, true, neqp);
            EXPECT_EQ(neqp, CRYSA.IMULT);
            EXPECT_EQ(xeq.col(1)(1), x(1));
            out << "P " << x(1) << ' ' << x(2) << ' ' << x(3) << '\n';
            for (int k = 1; k <= neqp; ++k) out << "I " << xeq(1, k) << ' ' << xeq(2, k) << ' ' << xeq(3, k) << '\n';
        }
    }
    const auto images = test::run_python_reference(script, {"images", cif.string(), "images.txt"});
    ASSERT_TRUE(images.has_value()) << "cctbx reference missing or failed";
    const auto group = tagged(*images, "GROUP");
    ASSERT_EQ(group.size(), 1u) << *images;
    EXPECT_EQ(std::stoi(group[0][2]), s.order) << *images;
    const auto points = tagged(*images, "POINTS");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(std::stoi(points[0][1]), kPoints);
    EXPECT_TRUE(tagged(*images, "BAD").empty()) << *images;

    // Occupancies on the special positions of the group and 0.5 A off them.
    const auto site_text = test::run_python_reference(script, {"sites", cif.string(), "11"});
    ASSERT_TRUE(site_text.has_value()) << "cctbx reference missing or failed";
    const auto site_lines = tagged(*site_text, "SITE");
    int special = 0, off = 0;
    for (const auto& w : site_lines) {
        ASSERT_EQ(w.size(), 7u);
        const Vec3f x = {std::stof(w[3]), std::stof(w[4]), std::stof(w[5])};
        const float want = std::stof(w[6]);
        EXPECT_NEAR(OCCUPX(process_crystal(), x), want, 1e-5f) << s.folder << ": " << w[1] << " position " << w[2] << " at " << w[3]
                                            << ", " << w[4] << ", " << w[5];
        if (want < 0.99f) ++special;
        if (w[1] == "off") ++off;
    }
    const auto left_out = tagged(*site_text, "LEFTOUT");
    ASSERT_EQ(left_out.size(), 1u);
    std::printf("%-20s images of %d points; occupancy at %zu sites (%d special, %d off a position), %s left out\n",
                s.folder, kPoints, site_lines.size(), special, off, left_out[0][1].c_str());
    EXPECT_GT(special, 0);
    EXPECT_GT(off, 0);
    EXPECT_GE(static_cast<int>(site_lines.size()), 3 * std::stoi(left_out[0][1]));
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, SymmetryCrosscheck, testing::ValuesIn(kStructures), structure_name);

}  // namespace
}  // namespace tormex::symmetry_images_test

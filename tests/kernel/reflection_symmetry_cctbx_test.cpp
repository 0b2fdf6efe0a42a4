// Cross-check of the reflection-index symmetry against cctbx: for every reflection inside a
// resolution limit, in space groups of every crystal system and centring, the systematic
// absences, the centric flags and restricted phases, the epsilon factors, sin(theta)/lambda and
// the classes of equivalents that the unique codes make.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "test_support.hpp"

namespace tormex::reflection_symmetry_cctbx_test {
namespace {

using Triple = std::array<int, 3>;

// One R record of the script's output, its members in the order they are read. The two classes are
// index triples used only as names: reflections with the same triple are equivalent, with or
// without Friedel's law.
struct Reference {
    Triple hkl;
    int absent;
    int centric;
    int eps;
    float angle;
    float stl;
    Triple friedel_class;
    Triple anomalous_class;
};

struct GroupCase {
    const char* symbol;
    // Upper limit in sin(theta)/lambda, passed to the script as text. It must be wide enough to
    // give more than 300 reflections, or the case fails.
    float stl_max;
};

// Names the case by its symbol in test listings.
void PrintTo(const GroupCase& g, std::ostream* os) { *os << g.symbol << " to " << g.stl_max; }

const char* const kScript = TORMEX_SOURCE_DIR "/tests/kernel/cctbx_reflection_symmetry.py";

// The restricted phase (modulo 180 degrees) of each phase code.
float phase_of_code(int32_t code) {
    // Indexed by the code itself, so code 2 gives 0 and code 6 gives 90; entries 0 and 1 only pad
    // the table. A code outside 2..9, such as the -1 for no valid restriction, gives -1, which is
    // no phase.
    static const float angle[10] = {-1, -1, 0, 30, 45, 60, 90, 120, 135, 150};
    return code >= 2 && code <= 9 ? angle[code] : -1.0f;
}

class CctbxCrossCheck : public ::testing::TestWithParam<GroupCase> {};

// Loads the group from the script's output into CRYSA, reads the whole reflection list, then runs
// the kernel routines on each reflection. The records must come in the order GROUP, OP, LTR,
// SSMAT, R, since the stream is read once from front to back.
TEST_P(CctbxCrossCheck, AbsencesCentricsEpsilonsAndUniqueCodes) {
    const GroupCase g = GetParam();
    const std::optional<std::string> out = test::run_python_reference(kScript, {g.symbol, std::to_string(g.stl_max)});
    if (!out) return;

    std::istringstream in(*out);
    std::string tag;
    int ilatt = 0, icent = 0, nsmx = 0, nltr = 0;
    in >> tag >> ilatt >> icent >> nsmx >> nltr;
    ASSERT_EQ(tag, "GROUP");
    // The arrays of equivalents and marks below have 24 columns, one for each stored operator.
    ASSERT_LE(nsmx, 24);
    CRYSA.NSYMM = nsmx;
    CRYSA.ICENT = icent;
    for (int m = 1; m <= nsmx; ++m) {
        in >> tag;
        ASSERT_EQ(tag, "OP");
        int r[9];
        for (int& v : r) in >> v;
        // The nine integers come row by row: element (2,3) of the rotation is r[5].
        for (int i = 1; i <= 3; ++i)
            for (int k = 1; k <= 3; ++k) CRYSA.IRSYMM(i, k, m) = r[3 * (i - 1) + (k - 1)];
        for (int i = 1; i <= 3; ++i) {
            double t = 0;
            in >> t;
            CRYSA.TSYMM(i, m) = static_cast<float>(t);
        }
    }
    // The centring vectors in CRYSA follow from the lattice code alone; the LTR records are only
    // compared with them, never stored.
    test::set_lattice(ilatt);
    ASSERT_EQ(CRYSA.NLATT, nltr);
    for (int l = 1; l <= nltr; ++l) {
        in >> tag;
        ASSERT_EQ(tag, "LTR");
        for (int i = 1; i <= 3; ++i) {
            double t = 0;
            in >> t;
            // the centring vectors of the lattice code are the ones cctbx uses
            EXPECT_NEAR(CRYSA.TLATT(i, l), t, 1e-6) << "centring vector " << l;
        }
    }
    in >> tag;
    ASSERT_EQ(tag, "SSMAT");
    double s[6];
    for (double& v : s) in >> v;
    // The six values are the diagonal, then 12, 13 and 23. Each is written to both (i,j) and
    // (j,i), which keeps the matrix symmetric.
    const int ij[6][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int n = 0; n < 6; ++n) {
        CRYSA.SSMAT(ij[n][0], ij[n][1]) = static_cast<float>(s[n]);
        CRYSA.SSMAT(ij[n][1], ij[n][0]) = static_cast<float>(s[n]);
    }

    std::vector<Reference> refs;
    while (in >> tag) {
        ASSERT_EQ(tag, "R");
        Reference r{};
        in >> r.hkl[0] >> r.hkl[1] >> r.hkl[2] >> r.absent >> r.centric >> r.eps >> r.angle >> r.stl;
        for (int& v : r.friedel_class) in >> v;
        for (int& v : r.anomalous_class) in >> v;
        refs.push_back(r);
    }
    // With an empty or very short list the loop below would pass while checking almost nothing.
    ASSERT_GT(refs.size(), 300u);

    // These maps must be complete before the comparison starts, because a code may unpack to an
    // equivalent that stands later in the list.
    std::map<Triple, Triple> friedel_class_of, anomalous_class_of;
    for (const auto& r : refs) {
        friedel_class_of[r.hkl] = r.friedel_class;
        anomalous_class_of[r.hkl] = r.anomalous_class;
    }
    // One map in each direction: together they show that a class has one code and that a code
    // belongs to one class. Float keys work because codes are compared for exact equality.
    std::map<Triple, float> code_of_friedel_class, code_of_anomalous_class;
    std::map<float, Triple> friedel_class_of_code, anomalous_class_of_code;
    int absent_count = 0;
    int centric_count = 0;
    for (const auto& r : refs) {
        const Vec3f h = {float(r.hkl[0]), float(r.hkl[1]), float(r.hkl[2])};
        const std::string where = "(" + std::to_string(r.hkl[0]) + "," + std::to_string(r.hkl[1]) +
                                  "," + std::to_string(r.hkl[2]) + ")";
        float stl = 0, stl2 = 0;
        HKLSTL(h, stl, stl2);
        EXPECT_NEAR(stl, r.stl, 2e-6f * (1.0f + r.stl)) << where;

        int32_t kend = 0;
        HKLAXT(h, kend);
        // The operator test runs only when the centring allows the reflection, so it cannot
        // overwrite a lattice absence. In either routine -1 means absent.
        if (kend == 0) HKLEXT(h, kend);
        EXPECT_EQ(kend == -1, r.absent == 1) << "absence " << where;
        absent_count += r.absent;
        if (r.absent) continue;

        const int32_t code = IPHFIX(h);
        // Code 1 is an unrestricted phase and 2 or more a restricted one. A code of -1 on a
        // centric reflection fails here as well.
        EXPECT_EQ(code >= 2, r.centric == 1) << "centric " << where << " code " << code;
        if (r.centric) {
            EXPECT_EQ(phase_of_code(code), r.angle) << "phase " << where;
            ++centric_count;
        } else {
            EXPECT_EQ(code, 1) << where;
        }

        FArray<float, 3, 24> x;
        HKLEX1(h, x);
        FArray<int32_t, 24> id;
        int32_t ieps = 0, ieps2 = 0;
        HKLEX2(x, id, ieps, ieps2);
        // In a noncentrosymmetric group a centric reflection keeps ieps at 1, and the full count
        // appears in ieps2. For (2,0,0) in P 21 21 21 the reference epsilon is 2, ieps is 1 and
        // ieps2 is 4.
        if (icent == 2 || !r.centric) {
            EXPECT_EQ(ieps, r.eps) << "epsilon " << where;
        } else {
            EXPECT_EQ(ieps, 1) << "epsilon of a centric reflection, noncentrosymmetric group " << where;
        }
        // in the centrosymmetric point group a centric reflection's stabiliser doubles
        EXPECT_EQ(ieps2, (icent == 1 && r.centric) ? 2 * r.eps : r.eps) << "epsilon2 " << where;

        for (bool sw : {true, false}) {
            // Without Friedel's law the code goes over the stored rotations only, which in a
            // centrosymmetric group leaves out the inversion that cctbx's classes hold.
            if (!sw && icent == 2) continue;
            float hc = 0;
            HKLEXS(sw, h, hc);
            const Triple cls = sw ? r.friedel_class : r.anomalous_class;
            auto& code_of = sw ? code_of_friedel_class : code_of_anomalous_class;
            auto& class_of_code = sw ? friedel_class_of_code : anomalous_class_of_code;
            // emplace leaves an existing entry alone, so the first member of a class sets the code
            // and later members are compared with it.
            const auto a = code_of.emplace(cls, hc);
            EXPECT_EQ(a.first->second, hc) << "equivalents with different codes " << where << " " << sw;
            const auto b = class_of_code.emplace(hc, cls);
            EXPECT_EQ(b.first->second, cls) << "two classes with one code " << where << " " << sw;
            // the code unpacks to a member of the class
            Vec3f back{};
            HKLC1U(hc, back);
            const Triple t = {int(back(1)), int(back(2)), int(back(3))};
            const auto& class_of = sw ? friedel_class_of : anomalous_class_of;
            const auto f = class_of.find(t);
            // Fatal, since the iterator is dereferenced next. The list must therefore hold all
            // equivalents, not just one of each class.
            ASSERT_NE(f, class_of.end()) << "code of " << where << " unpacks outside the sphere";
            EXPECT_EQ(f->second, cls) << "code of " << where << " unpacks to another class";
            if (sw) {
                // Opposite reflections have codes of opposite sign, so the greater of the two
                // cannot be negative.
                EXPECT_GE(hc, 0.0f);
            }
        }
    }
    RecordProperty("absent", absent_count);
    RecordProperty("centric", centric_count);
}

// The suffixes choose a setting: H for hexagonal and R for rhombohedral axes, 2 for the second
// origin choice. A group added here may have at most 24 stored operators, with inversion and
// centring kept apart: F d -3 m has 24 x 2 x 4 = 192 operations in all.
const GroupCase kGroups[] = {
    {"P 1", 0.3f},          {"P -1", 0.3f},         {"P 1 21/c 1", 0.35f},  {"C 1 2/c 1", 0.35f},
    {"B 1 1 2", 0.35f},     {"A b a 2", 0.35f},     {"P 21 21 21", 0.35f},  {"P n a 21", 0.35f},
    {"P 21 21 2", 0.35f},   {"F d d 2", 0.4f},      {"I b c a", 0.4f},      {"P 43 21 2", 0.35f},
    {"I 41/a :2", 0.4f},    {"P -4 21 c", 0.35f},   {"P 31 2 1", 0.3f},     {"P 3 1 c", 0.3f},
    {"P 3", 0.3f},          {"P -3", 0.3f},         {"R 3 :H", 0.35f},      {"R -3 c :H", 0.35f},
    {"R 3 2 :R", 0.4f},     {"P 61 2 2", 0.3f},     {"P 63/m m c", 0.3f},   {"P -6", 0.3f},
    {"P a -3", 0.3f},       {"I -4 3 d", 0.35f},    {"F d -3 m :2", 0.4f},
};

// GoogleTest accepts only letters, digits and underscores in a name, and names must differ within
// the suite. Writing the minus sign as "bar" keeps P 3 (P3) apart from P -3 (Pbar3); "R -3 c :H"
// becomes Rbar3c_settingH.
std::string case_name(const ::testing::TestParamInfo<GroupCase>& info) {
    std::string n;
    for (const char* c = info.param.symbol; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
        else if (*c == '-') n += "bar";
        else if (*c == '/') n += "_";
        else if (*c == ':') n += "_setting";
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(SpaceGroups, CctbxCrossCheck, ::testing::ValuesIn(kGroups), case_name);

}  // namespace
}  // namespace tormex::reflection_symmetry_cctbx_test

// The fragment road in an enantiomorphous space group, through the program as a user runs it. A
// synthetic crystal in P 41 21 2 (tests/translation/enantiomorph_road.py: the published molecule
// of ntd106c laid into the cell in a seeded place, one hand only); its observed data are the
// program's own calculated reflections (`tormex CODE ZEBO FCALG`, read as fref); the search model
// is the molecule's cis-fused bicycle with its first shell (13 atoms, two stereocentres, so its
// inverse is no rotation of it), turned away by a seeded rotation; in a second case the model is
// drawn in the other hand (inverted through its centroid), as a user's model of the wrong hand
// would be. Then `tormex CODE CRYSDA` and `tormex CODE ORIENT 5` with the console closed.
//
// The Patterson map cannot tell the fragment from its inverse, so the translation search places
// every orientation set twice: as found, and inverted through the origin. Both hands must reach
// attra; only the crystal's hand can lie on its true sites (the permitted changes of origin of
// P 41 21 2 hold no inversion): the model as found when it is drawn in that hand, the inverted pass
// when it is not; and the chain over the ranked placements must end with the structure completed
// in the crystal's hand. The hand of every placement is read from its atoms (the sign of the
// volume the three neighbours of C3 span about it), and the table printed gives it for every
// ranked placement and every set the chain closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "orientation/fragment_models.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::enantiomorph_road_test {
namespace {

using namespace test::road;
using test::fragment_models::FragmentModel;
using test::rotation_truth::Vec3;

constexpr const char* kCode = "SYNP41";
constexpr uint32_t kCrystalSeed = 7;   // the place of the molecule in the cell
constexpr uint32_t kFragmentSeed = 11;  // the rotation that turns the search model away
constexpr int kJobSets = 5;
// the bicycle N1 C1 C2 C3 C8 / C3 C4 C5 C6 C7 C8; its first shell adds O1, O2, C9 and C16
const std::vector<std::string> kCore = {"N1", "C1", "C2", "C3", "C8", "C4", "C5", "C6", "C7"};
// the stereocentre whose neighbours give the hand
const char* const kCentre = "C3";
const std::vector<std::string> kNeighbours = {"C2", "C4", "C8"};

bool references_present() {
    return test::python_imports("gemmi, numpy, cctbx.sgtbx");
}

// One set of an atom file: its header and its atoms (name, the first three numbers).
struct AtomSet {
    std::string header;
    std::map<std::string, Vec3> atoms;
    int count = 0;
};

std::vector<AtomSet> atom_sets(const Lines& lines, const std::string& head = "ATOMS") {
    std::vector<AtomSet> sets;
    for (const std::string& l : lines) {
        std::istringstream words(l);
        std::string first, name;
        words >> first;
        if (first == head) {
            sets.push_back({l, {}, 0});
        } else if (first == "ATOM" && !sets.empty()) {
            Vec3 x{};
            if (words >> name >> x[0] >> x[1] >> x[2]) sets.back().atoms[name] = x, ++sets.back().count;
        }
    }
    return sets;
}

// The sign of the volume that the neighbours of the stereocentre span about it, in Cartesian
// coordinates: +1 or -1, 0 when an atom is missing. A proper rotation keeps it; an inversion
// turns it.
int handedness(const AtomSet& s, const test::rotation_truth::Mat3& to_cartesian) {
    using namespace test::rotation_truth;
    const auto at = [&](const std::string& n) -> std::optional<Vec3> {
        const auto it = s.atoms.find(n);
        if (it == s.atoms.end()) return std::nullopt;
        return mul(to_cartesian, it->second);
    };
    const auto c = at(kCentre);
    std::vector<Vec3> arm;
    for (const std::string& n : kNeighbours) {
        const auto x = at(n);
        if (!c || !x) return 0;
        arm.push_back(sub(*x, *c));
    }
    const double v = arm[0][0] * (arm[1][1] * arm[2][2] - arm[1][2] * arm[2][1]) -
                     arm[0][1] * (arm[1][0] * arm[2][2] - arm[1][2] * arm[2][0]) +
                     arm[0][2] * (arm[1][0] * arm[2][1] - arm[1][1] * arm[2][0]);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Every placement of an atom file against the true sites (heavy_atom_road.py "match"): the atoms of
// each set on no site, in the best permitted change of origin.
std::optional<std::vector<int>> atoms_off_sites(const fs::path& folder, const std::string& file, std::size_t sets) {
    const auto out = test::run_python_reference(test::test_script("patterson/heavy_atom_road.py"),
                                                {"match", folder.string(), file, "C,N,O"});
    if (!out) return std::nullopt;
    std::vector<int> off;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        int n = 0, sites = 0, within = 0, extra = 0;
        double worst = 0.0;
        if (tag == "MATCH" && (w >> n >> worst >> sites >> within >> extra)) off.push_back(extra);
    });
    EXPECT_EQ(off.size(), sets) << "a MATCH line for every set of " << file << "\n" << *out;
    if (off.size() != sets) return std::nullopt;
    return off;
}

// The last set of an atom file inverted through the origin, in the program's atom records.
void write_inverted(const std::string& from, const std::string& to) {
    std::string text = "ATOMS " + std::string(kCode) + " inverted through the origin\n";
    const Lines lines = test::read_lines(from);
    auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.rfind("ATOMS", 0) == 0; });
    for (auto it = last.base(); it != lines.end(); ++it) {
        std::istringstream words(*it);
        std::string first, name;
        double x = 0, y = 0, z = 0;
        if (!(words >> first >> name >> x >> y >> z) || first != "ATOM") continue;
        char rec[96];
        std::snprintf(rec, sizeof rec, "ATOM   %-6s%9.5f%9.5f%9.5f  1.00000  3.00000\n", name.c_str(), 1.0 - x, 1.0 - y, 1.0 - z);
        text += rec;
    }
    test::write_file(to, text + "END\n");
}

const char* hand_name(int hand, int true_hand) {
    if (hand == 0) return "?";
    return hand == true_hand ? "right" : "wrong";
}

// Inverts the search model through its centroid (the origin of its coordinates): the same vector
// set, the other hand, as a model drawn in the wrong hand would be.
void mirror_search_model() {
    std::string text;
    for (const std::string& l : test::read_lines("atmod")) {
        std::istringstream words(l);
        std::string first, name;
        double x = 0, y = 0, z = 0;
        if ((words >> first >> name >> x >> y >> z) && first == "ATOM") {
            char rec[96];
            std::snprintf(rec, sizeof rec, "ATOM  %-6s  %9.5f%9.5f%9.5f\n", name.c_str(), -x, -y, -z);
            text += rec;
        } else {
            text += l + "\n";
        }
    }
    test::write_file("atmod", text);
}

struct HandCase {
    const char* name;
    bool mirrored;  // the search model drawn in the other hand than the crystal's
    friend void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }
};

class EnantiomorphRoadEndToEnd : public ::testing::TestWithParam<HandCase> {};

TEST_P(EnantiomorphRoadEndToEnd, BothHandsPlacedAndTheRightOneCompletedInP41212) {
    const HandCase& hc = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) return;
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const fs::path structure = fs::current_path() / "structure";

    // the crystal, its calculated data read as observed, and the search model
    const auto built = test::run_python_reference(test::test_script("translation/enantiomorph_road.py"),
                                                  {(data / "ntd106c-p-1").string(), structure.string(),
                                                   std::to_string(kCrystalSeed)});
    if (!built) return;
    if (!test::write_model_files(structure, kCode)) return;
    ASSERT_EQ(test::run_tormex(std::string(kCode) + " ZEBO FCALG"), 0) << test::file_bytes("console.txt");
    fs::rename("frefg", "fref");
    fs::remove("synp41.hkl");
    fs::remove("atoms");
    const auto fragment = test::fragment_models::published_fragment(structure, kCore, kFragmentSeed);
    if (!fragment) return;
    const FragmentModel& f = *fragment;
    ASSERT_EQ(f.atoms, 13) << "the bicycle with O1, O2, C9 and C16";
    if (hc.mirrored) mirror_search_model();
    const std::vector<AtomSet> model = atom_sets(test::read_lines("atmod"), "ATMOD");
    ASSERT_EQ(model.size(), 1u);
    const test::rotation_truth::Mat3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const int model_hand = handedness(model[0], identity);
    ASSERT_NE(model_hand, 0) << "the stereocentre and its neighbours are in the model";
    // the hand of the crystal, from the published atoms the model stands for
    AtomSet truth;
    for (const auto& site : f.sites) truth.atoms[site.label] = site.cartesian;
    const int true_hand = handedness(truth, identity);
    ASSERT_EQ(true_hand, hc.mirrored ? -model_hand : model_hand);

    // the road, unattended
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(test::run_tormex(std::string(kCode) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int status = test::run_tormex(std::string(kCode) + " ORIENT " + std::to_string(kJobSets));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Lines console = test::read_lines("console.txt");
    const Lines lis1 = test::read_lines("lis1");
    ASSERT_EQ(status, 0) << joined(console);
    EXPECT_TRUE(std::find(console.begin(), console.end(), " Space groups P 41 21 2 and P 43 21 2 are identical for ORIENT") !=
                console.end())
        << joined(console);
    EXPECT_NE(test::file_bytes("lis2").find(" Input data file: FREF"), std::string::npos) << "the job read the calculated data";

    // every orientation set placed in both hands
    const std::vector<AtomSet> orientations = atom_sets(test::read_lines("atori"));
    ASSERT_FALSE(orientations.empty());
    const auto reruns = std::count(lis1.begin(), lis1.end(), " Rerun KIMBRA for enantiomorphous partner");
    EXPECT_EQ(reruns, static_cast<long>(orientations.size())) << "the inverted pass of every orientation set";
    for (const AtomSet& o : orientations) EXPECT_EQ(handedness(o, f.frac2c), model_hand) << o.header << ": ORIENT turns the model only";

    const std::vector<AtomSet> placed = atom_sets(test::read_lines("attra"));
    ASSERT_FALSE(placed.empty()) << joined(console);
    const auto placed_off = atoms_off_sites(structure, "attra", placed.size());
    if (!placed_off) return;
    int given = 0, inverted = 0, given_right = 0, inverted_right = 0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const int hand = handedness(placed[k], f.frac2c);
        ASSERT_NE(hand, 0) << placed[k].header;
        const bool right = (*placed_off)[k] == 0;
        (hand == model_hand ? given : inverted) += 1;
        (hand == model_hand ? given_right : inverted_right) += right ? 1 : 0;
    }
    EXPECT_GT(given, 0) << "placements of the model as given in attra";
    EXPECT_GT(inverted, 0) << "placements of the inverted model in attra";
    // only the crystal's hand can lie on its sites: the model as found when it is drawn in that
    // hand, the inverted pass when it is not
    EXPECT_GT(hc.mirrored ? inverted_right : given_right, 0) << "a placement of the crystal's hand on the true sites";
    EXPECT_EQ(hc.mirrored ? given_right : inverted_right, 0) << "a placement of the other hand cannot lie on these sites";

    // the ranked placements and the chain over them
    const std::vector<AtomSet> ranked = atom_sets(test::read_lines("atvec"));
    ASSERT_FALSE(ranked.empty());
    const auto ranked_off = atoms_off_sites(structure, "atvec", ranked.size());
    if (!ranked_off) return;
    const std::vector<ClosingLine> closing = closing_lines(lis1);
    const std::vector<ClosedModel> closed = closed_models(test::read_lines("atpatx"));
    ASSERT_FALSE(closed.empty()) << "the chain closed no placement\n" << joined(console);
    ASSERT_EQ(closing.size(), closed.size()) << "a closing line in lis1 for every closed placement";
    int chosen = 0;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find(" continue with best atoms set = AtSET=");
        if (at != std::string::npos) chosen = std::atoi(l.c_str() + at + 38);
    }
    ASSERT_GE(chosen, 1);
    ASSERT_LE(chosen, static_cast<int>(closed.size()));

    char line[400];
    std::string table = "\n synthetic P 41 21 2 crystal of the ntd106c molecule (23 atoms, a = b = 12.5, c = 28 A, Z = 8); "
                        "search model the bicycle with its first shell (13 atoms)\n";
    std::snprintf(line, sizeof line,
                  "  search model drawn in the %s hand; ORIENT: %zu orientation sets; KIMBRA: %ld inverted passes, %zu "
                  "placements: %d of the model as found (%d on the true sites), %d inverted (%d on the true sites)\n",
                  hc.mirrored ? "other" : "crystal's", orientations.size(), static_cast<long>(reruns), placed.size(), given, given_right, inverted, inverted_right);
    table += line;
    table += "   TV  OR  TR  pass      hand   on sites |  R2 closed  sites found  false atoms\n";
    std::vector<int> ranked_hand;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        ranked_hand.push_back(handedness(ranked[k], f.frac2c));
        int n = std::snprintf(line, sizeof line, "  %3d %3d %3d  %-9s %-6s %3d of %-2d |", static_cast<int>(k) + 1,
                              static_cast<int>(number_after(ranked[k].header, "OR=")),
                              static_cast<int>(number_after(ranked[k].header, "TR=")),
                              ranked_hand.back() == model_hand ? "as found" : "inverted", hand_name(ranked_hand.back(), true_hand),
                              ranked[k].count - (*ranked_off)[k], ranked[k].count);
        if (k < closed.size()) {
            const auto cmp = test::compare_with_published(structure, closed[k].file);
            if (!cmp) return;
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %9.3f  %4d of %-3d  %4d of %-3d%s\n",
                          closing[k].r2, cmp->found, cmp->sites, cmp->false_atoms, cmp->atoms,
                          static_cast<int>(k) + 1 == chosen ? "  <- chosen" : "");
        } else {
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " (not handed to the chain)\n");
        }
        table += line;
    }
    for (std::size_t k = 0; k < closing.size(); ++k) {
        EXPECT_EQ(closing[k].tv, static_cast<int>(k) + 1) << "the chain takes the placements in their rank";
        EXPECT_GE(closing[k].r2, closing[static_cast<std::size_t>(chosen - 1)].r2) << "the chain goes on with the lowest R2";
    }

    // the final model in the crystal's own hand, and not in the inverse
    const auto done = test::compare_with_published(structure, "atoms");
    if (!done) return;
    const test::Completion final_model{*done};
    write_inverted("atoms", "atoms_inverted");
    const auto mirrored = test::compare_with_published(structure, "atoms_inverted");
    if (!mirrored) return;
    std::snprintf(line, sizeof line,
                  "  final: status %d, the chain went on with TV=%d (%s); sites %d found %d, atoms %d false %d; the same "
                  "model inverted: found %d; time %.1f s\n",
                  status, chosen, hand_name(ranked_hand[static_cast<std::size_t>(chosen - 1)], true_hand), final_model.sites,
                  final_model.found, final_model.atoms, final_model.false_atoms, mirrored->found, seconds);
    table += line;
    std::printf("%s%s", table.c_str(), final_model.details.c_str());
    std::fflush(stdout);

    EXPECT_EQ(ranked_hand[static_cast<std::size_t>(chosen - 1)], true_hand) << "the chain goes on with the right hand\n" << table;
    EXPECT_TRUE(final_model.found_enough() && final_model.few_false()) << table << final_model.details;
    EXPECT_LT(2 * mirrored->found, mirrored->sites) << "the comparison tells the hands apart\n" << table;
}

INSTANTIATE_TEST_SUITE_P(Hands, EnantiomorphRoadEndToEnd,
                         ::testing::Values(HandCase{"model_in_the_crystals_hand", false},
                                           HandCase{"model_in_the_other_hand", true}),
                         [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::enantiomorph_road_test

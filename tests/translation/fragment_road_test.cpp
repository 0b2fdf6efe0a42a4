// The fragment road from the data alone, through the program as a user runs it: in a folder
// holding nothing but the crystal input, the reflection file and the search model `atmod`,
// `tormex CODE CRYSDA`, then `tormex CODE ORIENT 5` with the console closed. The job runs
// unattended: the sharpened Patterson map, the orientation search ORIENT, the translation search
// KIMBRA, the verification DUNSEL that ranks the placements into atvec, and the chain over the
// ranked placements (each expanded by GELMOR and recycled in a restarted run, closed into atpatx,
// the one of lowest R2 expanded once more to the end).
//
// Every stage is judged against the published model: each orientation of atori by its angle to
// the nearest true orientation of the fragment (tests/orientation/fragment_models.hpp), each
// placement of attra and atvec by the published sites its atoms lie on (heavy_atom_road.py
// "match" over all non-H elements, in every permitted change of origin and, in a polar group, at
// a free shift along the polar axis), each closed model and the final one by the recycling suite's
// comparison (recycling_compare.py, the same freedom). ORIENT's orientations are also checked to
// come out once where the rotation depends on A - C only (B near 180: points of its final list
// there that are one rotation up to the Laue group), and the sets of atori that are one
// orientation for the Patterson map are printed. The program's own
// comparison (`tormex CODE ZEBO COMPAT` with the published non-H sites in atlit) is run on the
// final model. (cctbx's charge flipping on the same reflection files is compared in
// scripts/validate_roads.py, not here.)
//
// Each case notes what its run shows at each stage: the peak of the translation maps that lays
// the fragment on the published sites, the first stage that loses the true fragment (found from
// the files), the exit status, and for every placement the chain closes, in its order, a floor
// under its closed model when the placement is on the published sites, or that it is off them
// (its model is then not compared). A case that falls short of a figure names the stage, the
// reason found in its listings and what the run shows in its place (the true placement's rank,
// the stage that loses it); that must still be what the run shows, so a case that falls further
// short fails, and a mended stage shows up as a case to tighten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "orientation/fragment_models.hpp"
#include "road_run_support.hpp"
#include "fragment_road_run.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::fragment_road_test {
namespace {

using namespace test::road;
using test::fragment_models::FragmentModel;
using namespace test::rotation_truth;

// An orientation within this angle of a true one is right (the orientation search's own goal).
constexpr double kRightOrientation = 3.0;  // degrees
// A placement is judged by its atoms on the published sites within this distance; an orientation
// can still place the fragment so when its error moves no atom farther.
constexpr double kSiteDistance = 0.5;  // Angstrom
// The orientation candidates asked of the job.
constexpr int kJobSets = 5;
// Orientations with B this near 180 degrees lie where the rotation depends on A - C only.
constexpr double kNearPole = 23.0;  // degrees

// ---- Atom files ----------------------------------------------------------------------------------

// One set of an atom file: its header, and its atoms in order (name, the three numbers after it).
struct AtomSet {
    std::string header;
    std::vector<std::string> names;
    std::vector<Vec3> xyz;
};

std::vector<AtomSet> atom_sets(const Lines& lines) {
    std::vector<AtomSet> sets;
    for (const std::string& l : lines) {
        std::istringstream words(l);
        std::string first;
        words >> first;
        if (first == "ATOMS") {
            sets.push_back({l, {}, {}});
        } else if (first == "ATOM" && !sets.empty()) {
            std::string name;
            Vec3 x{};
            if (words >> name >> x[0] >> x[1] >> x[2]) {
                sets.back().names.push_back(name);
                sets.back().xyz.push_back(x);
            }
        }
    }
    return sets;
}

// The search model's ATOM records in order (Cartesian, Angstrom).
AtomSet search_model(const Lines& atmod) {
    AtomSet m;
    for (const std::string& l : atmod) {
        std::istringstream words(l);
        std::string first, name;
        Vec3 x{};
        if ((words >> first) && first == "ATOM" && (words >> name >> x[0] >> x[1] >> x[2])) {
            m.names.push_back(name);
            m.xyz.push_back(x);
        }
    }
    return m;
}

// ---- The orientations of atori ---------------------------------------------------------------------

// The Euler angles A, B, C of every orientation set of atori, by its number, from the set's remark
// ("REMARK MOD=  1 OR=  1 : ABC = 183.20  68.20 252.20 ISIG =  319").
std::map<int, Vec3> orientation_angles(const Lines& atori) {
    std::map<int, Vec3> angles;
    for (const std::string& l : atori) {
        if (l.rfind("REMARK", 0) != 0 || l.find("ABC =") == std::string::npos) continue;
        Vec3 abc{};
        if (std::sscanf(l.c_str() + l.find("ABC =") + 5, "%lf %lf %lf", &abc[0], &abc[1], &abc[2]) == 3) {
            angles[static_cast<int>(number_after(l, "OR="))] = abc;
        }
    }
    return angles;
}

// Whether two orientation sets are one orientation of the model for the Patterson map: after a
// rotation of its Laue group, the first set's atoms about their centroid, or their inverse, each
// lie within 0.3 A of an atom of the same element of the second.
bool one_orientation(const AtomSet& a, const AtomSet& b, const Mat3& frac2c, const std::vector<Mat3>& laue) {
    const auto centred = [&](const AtomSet& s) {
        std::vector<Vec3> v;
        Vec3 c{};
        for (const Vec3& x : s.xyz) {
            v.push_back(mul(frac2c, x));
            for (int k = 0; k < 3; ++k) c[k] += v.back()[k] / static_cast<double>(s.xyz.size());
        }
        for (Vec3& x : v) x = sub(x, c);
        return v;
    };
    const std::vector<Vec3> p = centred(a), q = centred(b);
    for (const Mat3& g : laue) {
        for (double sign : {1.0, -1.0}) {
            bool all = true;
            for (std::size_t i = 0; i < p.size() && all; ++i) {
                Vec3 y = mul(g, p[i]);
                for (double& e : y) e *= sign;
                bool near = false;
                for (std::size_t j = 0; j < q.size() && !near; ++j) {
                    near = test::element_of(a.names[i]) == test::element_of(b.names[j]) && norm(sub(y, q[j])) <= 0.3;
                }
                all = near;
            }
            if (all) return true;
        }
    }
    return false;
}

// The rows (A, B, C) of ORIENT's " Final list of Eulerian angles" in lis1, in order.
std::vector<Vec3> final_euler_list(const Lines& lis1) {
    std::vector<Vec3> rows;
    bool inside = false;
    for (const std::string& l : lis1) {
        if (l.rfind(" Final list of Eulerian angles", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        int n = 0, isig = 0;
        Vec3 abc{};
        char rest = 0;
        if (std::sscanf(l.c_str(), "%d %lf %lf %lf %d %c", &n, &abc[0], &abc[1], &abc[2], &isig, &rest) == 5) {
            rows.push_back(abc);
        } else if (!rows.empty() && l.find_first_not_of(' ') == std::string::npos) {
            inside = false;
        }
    }
    return rows;
}

// R(A, B, C) = Rx(-A) Ry(-B) Rx(-C), angles in degrees: the orientation search's convention.
Mat3 euler_rotation(const Vec3& abc) {
    const auto rx = [](double t) {
        const double c = std::cos(t * M_PI / 180.0), s = std::sin(t * M_PI / 180.0);
        return Mat3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    };
    const double c = std::cos(-abc[1] * M_PI / 180.0), s = std::sin(-abc[1] * M_PI / 180.0);
    const Mat3 ry = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return mul(rx(-abc[0]), mul(ry, rx(-abc[2])));
}

// ---- The placements beside the published model ----------------------------------------------------

// A placed fragment against the published non-H sites (heavy_atom_road.py match): sites with an
// atom of the set within 0.5 A, and atoms of the set on no site, in the best change of origin.
struct Placing {
    int on_sites = 0, off_sites = 0, atoms = 0;
    // every atom of the fragment on a published site: the fragment lies where the structure has it
    bool right() const { return atoms > 0 && off_sites == 0; }
};

std::optional<std::vector<Placing>> match_placements(const fs::path& folder, const std::string& file,
                                                     const std::string& elements, const std::vector<AtomSet>& sets) {
    const auto out = test::run_python_reference(test::test_script("patterson/heavy_atom_road.py"),
                                                {"match", folder.string(), file, elements});
    if (!out) return std::nullopt;
    std::vector<Placing> v;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        int n = 0, sites = 0;
        double worst = 0.0;
        Placing p;
        if (tag == "MATCH" && (w >> n >> worst >> sites >> p.on_sites >> p.off_sites)) v.push_back(p);
    });
    EXPECT_EQ(v.size(), sets.size()) << "a MATCH line for every set of " << file << "\n" << *out;
    if (v.size() != sets.size()) return std::nullopt;
    for (std::size_t k = 0; k < v.size(); ++k) v[k].atoms = static_cast<int>(sets[k].names.size());
    return v;
}

// The placement numbers of a set header of attra or atvec ("MOD=   1 OR=  1 TR=  3 TV=  2 R2= 0.577
// FOM= 1930 X= 8").
struct PlacementHeader {
    int mod = 0, orientation = 0, translation = 0, tv = 0, fom = 0, collisions = 0;
    double r2 = 0.0;
};

PlacementHeader placement_header(const std::string& h) {
    PlacementHeader p;
    p.mod = static_cast<int>(number_after(h, "MOD="));
    p.orientation = static_cast<int>(number_after(h, "OR="));
    p.translation = static_cast<int>(number_after(h, "TR="));
    p.tv = static_cast<int>(number_after(h, "TV="));
    p.r2 = number_after(h, "R2=");
    p.fom = static_cast<int>(number_after(h, "FOM="));
    p.collisions = std::max(0, static_cast<int>(number_after(h, "X=")));
    return p;
}

// ---- The peaks of the translation maps ----------------------------------------------------------------

// A peak of a translation map as the contact check lists it in lis2: the shift, its height, and
// whether the check cut it (it then never reaches the R2 test).
struct MapPeak {
    int orientation = 0, number = 0;
    double height = 0.0;
    Vec3 shift{};
    bool cut = false;
};

// Per pass (" input ORIENT MOD=   m OR=  k"), the table " Shifts, with distance check" up to
// " Average of": peak rows of five numbers, those after " The following shift(s) are rejected:"
// cut; the contact rows between them are passed over.
std::vector<MapPeak> translation_peaks(const Lines& lis2) {
    std::vector<MapPeak> peaks;
    int orientation = 0;
    bool inside = false, cut = false;
    for (const std::string& l : lis2) {
        if (l.find("input ORIENT MOD=") != std::string::npos) orientation = static_cast<int>(number_after(l, " OR="));
        if (l.rfind(" Shifts, with distance check", 0) == 0) {
            inside = true, cut = false;
            continue;
        }
        if (!inside) continue;
        if (l.rfind(" Average of", 0) == 0) {
            inside = false;
            continue;
        }
        if (l.rfind(" The following shift(s) are rejected:", 0) == 0) {
            cut = true;
            continue;
        }
        MapPeak p;
        char rest = 0;
        if (std::sscanf(l.c_str(), "%d %lf %lf %lf %lf %c", &p.number, &p.height, &p.shift[0], &p.shift[1], &p.shift[2], &rest) == 5) {
            p.orientation = orientation;
            p.cut = cut;
            peaks.push_back(p);
        }
    }
    return peaks;
}

// ---- What the listing says --------------------------------------------------------------------------

// A row of Table 801-1 (every placement of the translation search).
struct KimbraRow {
    int mod = 0, orientation = 0, translation = 0, fom = 0, fomq = 0;
    double r2 = 0.0, q2 = 0.0;
};

std::vector<KimbraRow> kimbra_table(const Lines& lis1) {
    std::vector<KimbraRow> rows;
    auto it = std::find(lis1.begin(), lis1.end(), " Table 801-1");
    if (it == lis1.end()) return rows;
    it = std::find_if(it, lis1.end(), [](const std::string& l) { return l.rfind(" ####  MOD= OR= TR=", 0) == 0; });
    for (auto r = it == lis1.end() ? it : it + 1; r != lis1.end(); ++r) {
        if (r->find_first_not_of(' ') == std::string::npos) {
            if (rows.empty()) continue;
            break;
        }
        KimbraRow k;
        int n = 0;
        if (std::sscanf(r->c_str(), "%d %d %d %d %lf %lf %d %d", &n, &k.mod, &k.orientation, &k.translation, &k.r2, &k.q2,
                        &k.fom, &k.fomq) != 8) {
            break;
        }
        rows.push_back(k);
    }
    return rows;
}

// A row of Table 925-1 (the placements ranked by the verification).
struct DunselRow {
    int tv = 0, mod = 0, orientation = 0, translation = 0;
    double cfom = 0.0, kimbra = 0.0, dunsel = 0.0, r2 = 0.0;
};

std::vector<DunselRow> dunsel_table(const Lines& lis1) {
    std::vector<DunselRow> rows;
    auto it = std::find(lis1.begin(), lis1.end(), " Table 925-1");
    if (it == lis1.end()) return rows;
    it = std::find_if(it, lis1.end(), [](const std::string& l) { return l.rfind(" TV=   MOD= OR= TR=", 0) == 0; });
    for (auto r = it == lis1.end() ? it : it + 1; r != lis1.end(); ++r) {
        if (r->find_first_not_of(' ') == std::string::npos) {
            if (rows.empty()) continue;
            break;
        }
        DunselRow d;
        if (std::sscanf(r->c_str(), "%d %d %d %d %lf %lf %lf %lf", &d.tv, &d.mod, &d.orientation, &d.translation, &d.cfom,
                        &d.kimbra, &d.dunsel, &d.r2) != 8) {
            break;
        }
        rows.push_back(d);
    }
    return rows;
}

// The number of placements the verification hands to the chain.
int sets_to_expand(const Lines& lis1) {
    int n = -1;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find("Nr of atom sets to be expanded:");
        if (at != std::string::npos) n = std::atoi(l.c_str() + at + 31);
    }
    return n;
}

// One model of atpatx: the expansion of a placement as the chain closed it.
// The chain's order of a closed model is the TV of its placement.
struct ClosedSet : test::road::ClosedModel {
    test::Completion done;
};

// ---- The cases --------------------------------------------------------------------------------------

// The first stage that loses the true fragment, as the test finds it from the files.
constexpr const char* kNotLost = "none: the structure is completed";
constexpr const char* kLostInOrient = "ORIENT: no orientation of atori near enough a true one to lay every atom within 0.5 A";
constexpr const char* kLostInKimbra = "KIMBRA: no placement on the published sites";
constexpr const char* kLostOutOfAtvec = "DUNSEL: the true placement is not in atvec";
constexpr const char* kLostBeyondChain = "DUNSEL: the true placement is ranked beyond the sets handed to the chain";
constexpr const char* kLostInChain = "the chain: it goes on with a placement that is not the true one";
constexpr const char* kLostInRecycling = "the recycling: the true placement chosen, the structure not completed";
// The peak of the translation maps that lays the fragment on the published sites, when none does.
constexpr const char* kNoTruePeak = "not among the peaks the contact check lists";

struct RoadCase {
    const char* name;
    const char* folder;
    const char* code;
    const char* model;              // what the table calls the search model
    std::vector<std::string> core;  // the published ring (system) the model stands for
    uint32_t seed = 0;              // of the rotation that turns the published fragment away
    const char* library = nullptr;  // the library model, or null for the published fragment
    int sets = kJobSets;            // orientation candidates asked of the job
    std::string true_peak;          // the translation-map peak of the true shift, as the test states it
    std::vector<ClosedFloor> closed;  // every placement the chain closes, in its order
    int status = 0;                 // the road's exit status
    Shortfall ranked_first = {};    // the true placement first in atvec (published fragments only)
    Shortfall completed = {};       // the final model beside the published model (shows the first
                                    // stage that loses the true fragment)
    // the chain goes on with a placement off the published sites (some atoms off them) though it
    // closed one on them, its expansion reaching the lower R2: the placements it may take then
    std::vector<int> chosen_off_sites = {};
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

class FragmentRoadEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(FragmentRoadEndToEnd, FromTheDataToTheCompletedStructure) {
    const RoadCase& s = GetParam();
    const fs::path data = road_test_data();
    if (data.empty()) return;
    const fs::path folder = data / s.folder;
    test::TempWorkDir dir;

    // the road, unattended: crystal data, then the fragment job to the completed structure, in a
    // folder holding the crystal input and the reflection file of the structure, no atom file, and
    // the search model (made once for the tests of this road)
    const test::translation::FragmentRoadRun& run =
        test::translation::fragment_road_run(folder, s.code, s.core, s.seed, s.library, s.sets);
    if (run.skipped) return;
    TORMEX_TAKE_SHARED_RUN(run);
    ASSERT_TRUE(test::file_exists("crysin") && test::file_exists(lower(s.code) + ".hkl"));
    const FragmentModel& f = *run.fragment;
    const AtomSet model = search_model(test::read_lines("atmod"));
    ASSERT_EQ(static_cast<int>(model.xyz.size()), f.atoms);
    std::set<std::string> element_set;
    for (const auto& p : f.published) element_set.insert(p.element);
    std::string elements;
    for (const std::string& e : element_set) elements += (elements.empty() ? "" : ",") + e;
    const std::vector<Mat3> laue = test::fragment_models::laue_rotations(f);
    const std::vector<Mat3> truths = test::fragment_models::true_orientations(f, true);
    ASSERT_FALSE(truths.empty()) << "the published atoms are a copy of themselves";

    ASSERT_EQ(run.crysda_status, 0) << run.crysda_console;
    const int road_status = run.status;
    const double road_seconds = run.seconds;
    const Lines console = test::read_lines("console.txt");
    const Lines lis1 = test::read_lines("lis1");
    EXPECT_EQ(road_status, s.status) << "the road's exit status\n" << joined(console);
    // the verdict agrees with the status: solved, or not solved for the final R that the table marks
    if (s.status == 0) {
        EXPECT_TRUE(test::road::ends_with_verdict(console, " THE STRUCTURE IS SOLVED"));
    } else {
        EXPECT_TRUE(test::road::ends_with_verdict(console, " THE STRUCTURE IS NOT SOLVED: final R "));
        EXPECT_TRUE(std::any_of(console.begin(), console.end(), [](const std::string& l) {
            return l.rfind("   final R", 0) == 0 && l.size() >= 3 && l.compare(l.size() - 3, 3, "<==") == 0;
        })) << joined(console);
    }
    EXPECT_FALSE(std::any_of(lis1.begin(), lis1.end(), names_no_number)) << "a number that is none in the listing";

    // ORIENT: every orientation of atori, turned back into a rotation from its atoms, against the
    // true orientations
    const std::vector<AtomSet> orientations = atom_sets(test::read_lines("atori"));
    ASSERT_FALSE(orientations.empty()) << "atori holds no orientation\n" << joined(console);
    // the farthest atom from the model's centre: a turn by t moves it by 2 r sin(t/2)
    Vec3 centre{};
    for (const Vec3& m : model.xyz)
        for (int k = 0; k < 3; ++k) centre[k] += m[k] / static_cast<double>(model.xyz.size());
    double reach = 0.0;
    for (const Vec3& m : model.xyz) reach = std::max(reach, norm(sub(m, centre)));
    std::vector<double> orientation_errors;
    int right_orientations = 0, usable_orientations = 0;
    std::map<int, const AtomSet*> orientation_by_number;
    for (const AtomSet& o : orientations) {
        ASSERT_EQ(o.names, model.names) << o.header << ": the model's atoms in its order";
        orientation_by_number[static_cast<int>(number_after(o.header, "OR="))] = &o;
        std::vector<Vec3> placed;
        for (const Vec3& x : o.xyz) placed.push_back(mul(f.frac2c, x));
        const double error = orientation_error(best_rotation(model.xyz, placed), laue, truths);
        orientation_errors.push_back(error);
        right_orientations += error <= kRightOrientation;
        usable_orientations += 2.0 * reach * std::sin(error * M_PI / 360.0) <= kSiteDistance;
    }
    // Every orientation once: near the pole B = 180 the rotation depends on A - C, and two points
    // of ORIENT's final list there that are one rotation (up to the Laue group) must have been
    // taken for neighbours; the orientation sets of atori are compared by their atoms.
    // the angles of each set's remark give the rotation its atoms show (the convention above holds)
    const std::map<int, Vec3> remark_angles = orientation_angles(test::read_lines("atori"));
    double convention_gap = 0.0;
    for (const AtomSet& o : orientations) {
        const auto abc = remark_angles.find(static_cast<int>(number_after(o.header, "OR=")));
        if (abc == remark_angles.end()) continue;
        std::vector<Vec3> placed;
        for (const Vec3& x : o.xyz) placed.push_back(mul(f.frac2c, x));
        convention_gap = std::max(convention_gap, rotation_angle(best_rotation(model.xyz, placed), euler_rotation(abc->second)));
    }
    EXPECT_LT(convention_gap, 0.5) << "the Euler angles of atori's remarks and the rotation of its atoms";
    const std::vector<Vec3> final_list = final_euler_list(lis1);
    std::string pole_rows, pole_twice;
    for (std::size_t i = 0; i < final_list.size(); ++i) {
        if (std::fabs(180.0 - final_list[i][1]) > kNearPole) continue;
        char row[80];
        std::snprintf(row, sizeof row, " %zu (%.1f %.1f %.1f)", i + 1, final_list[i][0], final_list[i][1], final_list[i][2]);
        pole_rows += row;
        for (std::size_t j = i + 1; j < final_list.size(); ++j) {
            if (std::fabs(180.0 - final_list[j][1]) > kNearPole) continue;
            const double apart = orientation_error(euler_rotation(final_list[i]), laue, {euler_rotation(final_list[j])});
            if (apart > 2.0) continue;
            pole_twice += " " + std::to_string(i + 1) + " and " + std::to_string(j + 1);
            ADD_FAILURE() << "points " << i + 1 << " and " << j + 1 << " of the final list, near the pole B = 180, are one "
                          << "rotation (" << apart << " deg apart)";
        }
    }
    const std::map<int, Vec3> angles = orientation_angles(test::read_lines("atori"));
    std::string twice, near_pole;
    for (std::size_t i = 0; i < orientations.size(); ++i) {
        const int ni = static_cast<int>(number_after(orientations[i].header, "OR="));
        const auto ai = angles.find(ni);
        ASSERT_NE(ai, angles.end()) << "the Euler angles of OR=" << ni << " in its remark";
        const bool pole_i = std::fabs(180.0 - ai->second[1]) <= kNearPole;
        if (pole_i) near_pole += " OR=" + std::to_string(ni);
        for (std::size_t j = i + 1; j < orientations.size(); ++j) {
            if (!one_orientation(orientations[i], orientations[j], f.frac2c, laue)) continue;
            const int nj = static_cast<int>(number_after(orientations[j].header, "OR="));
            const bool pole_j = std::fabs(180.0 - angles.at(nj)[1]) <= kNearPole;
            twice += " OR=" + std::to_string(ni) + " and OR=" + std::to_string(nj);
            EXPECT_FALSE(pole_i && pole_j) << "OR=" << ni << " and OR=" << nj
                                           << " near the pole B = 180 are one orientation, given twice";
        }
    }

    // KIMBRA: every placement of attra on the published sites, beside Table 801-1
    const std::vector<AtomSet> placed = atom_sets(test::read_lines("attra"));
    ASSERT_FALSE(placed.empty()) << "attra holds no placement\n" << joined(console);
    const auto placings = match_placements(folder, "attra", elements, placed);
    if (!placings) return;
    const std::vector<KimbraRow> kimbra = kimbra_table(lis1);
    EXPECT_EQ(kimbra.size(), placed.size()) << "Table 801-1 lists every placement of attra";
    std::set<std::pair<int, int>> right_placements;  // (OR, TR)
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const PlacementHeader h = placement_header(placed[k].header);
        if ((*placings)[k].right()) right_placements.insert({h.orientation, h.translation});
    }
    // the peaks of every translation map, each laid as a placement of its orientation: the first
    // on the published sites, and whether the contact check let it through to the R2 test
    const std::vector<MapPeak> peaks = translation_peaks(test::read_lines("lis2"));
    const MapPeak* true_peak = nullptr;
    const MapPeak* nearest_peak = nullptr;  // the peak with the most atoms on published sites
    int nearest_on_sites = 0;
    int peaks_of_its_map = 0;
    double top_of_its_map = 0.0;
    if (!peaks.empty()) {
        std::string text;
        std::vector<AtomSet> laid;
        for (const MapPeak& p : peaks) {
            const auto o = orientation_by_number.find(p.orientation);
            ASSERT_NE(o, orientation_by_number.end()) << "a translation map of OR=" << p.orientation << ", which atori lacks";
            AtomSet a{"ATOMS PEAK", o->second->names, {}};
            text += "ATOMS PEAK OR=" + std::to_string(p.orientation) + " PK=" + std::to_string(p.number) + "\n";
            for (std::size_t i = 0; i < a.names.size(); ++i) {
                char atom[96];
                std::snprintf(atom, sizeof atom, "ATOM %-6s %10.5f %10.5f %10.5f\n", a.names[i].c_str(),
                              o->second->xyz[i][0] + p.shift[0], o->second->xyz[i][1] + p.shift[1],
                              o->second->xyz[i][2] + p.shift[2]);
                text += atom;
            }
            text += "END\n";
            laid.push_back(a);
        }
        test::write_file("map_peaks", text + "FINISH\n");
        const auto on_sites = match_placements(folder, "map_peaks", elements, laid);
        if (!on_sites) return;
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            if ((*on_sites)[k].right() && true_peak == nullptr) true_peak = &peaks[k];
            const int atoms_on_sites = (*on_sites)[k].atoms - (*on_sites)[k].off_sites;
            if (atoms_on_sites > nearest_on_sites) nearest_peak = &peaks[k], nearest_on_sites = atoms_on_sites;
        }
        for (const MapPeak& p : peaks) {
            if (true_peak == nullptr || p.orientation != true_peak->orientation) continue;
            ++peaks_of_its_map;
            top_of_its_map = std::max(top_of_its_map, p.height);
        }
    }

    // the rank by R2 and by the combined figure FOMQ of the best right placement
    int right_r2_rank = 0, right_fomq_rank = 0;
    const KimbraRow* right_row = nullptr;
    for (const KimbraRow& r : kimbra) {
        if (!right_placements.count({r.orientation, r.translation})) continue;
        int by_r2 = 1, by_fomq = 1;
        for (const KimbraRow& o : kimbra) by_r2 += o.r2 < r.r2, by_fomq += o.fomq > r.fomq;
        if (right_row == nullptr || by_r2 < right_r2_rank) right_row = &r, right_r2_rank = by_r2, right_fomq_rank = by_fomq;
    }

    // DUNSEL: the ranked placements of atvec, beside Table 925-1
    const std::vector<AtomSet> ranked = atom_sets(test::read_lines("atvec"));
    ASSERT_FALSE(ranked.empty()) << "atvec holds no placement\n" << joined(console);
    const auto ranked_placings = match_placements(folder, "atvec", elements, ranked);
    if (!ranked_placings) return;
    const std::vector<DunselRow> dunsel = dunsel_table(lis1);
    std::vector<PlacementHeader> ranked_headers;
    int true_tv = 0;  // the first right placement in atvec
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        ranked_headers.push_back(placement_header(ranked[k].header));
        EXPECT_EQ(ranked_headers.back().tv, static_cast<int>(k) + 1) << "atvec holds the placements in their rank";
        if (true_tv == 0 && (*ranked_placings)[k].right()) true_tv = static_cast<int>(k) + 1;
    }
    ASSERT_GE(dunsel.size(), ranked.size()) << "Table 925-1 lists every placement of atvec";
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        EXPECT_EQ(dunsel[k].orientation, ranked_headers[k].orientation) << "TV=" << k + 1;
        EXPECT_EQ(dunsel[k].translation, ranked_headers[k].translation) << "TV=" << k + 1;
    }
    const int expanded = sets_to_expand(lis1);
    ASSERT_GE(expanded, 1) << "the verification hands placements to the chain\n" << joined(console);
    ASSERT_LE(expanded, static_cast<int>(ranked.size()));

    // the chain over the placements: each closed into atpatx with the R2 it reached, the lowest chosen
    std::vector<ClosedSet> closed;
    for (const test::road::ClosedModel& m : test::road::closed_models(test::read_lines("atpatx"))) closed.push_back({m, {}});
    const std::vector<ClosingLine> closing = closing_lines(lis1);
    int chosen = 0;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find(" continue with best atoms set = AtSET=");
        if (at != std::string::npos) chosen = std::atoi(l.c_str() + at + 38);
    }
    const int restarts = static_cast<int>(std::count_if(lis1.begin(), lis1.end(), [](const std::string& l) {
        return l.rfind(" Restart of the run for GELMOR with compound", 0) == 0;
    }));
    ASSERT_EQ(static_cast<int>(closed.size()), expanded) << "every placement handed on is closed into atpatx\n"
                                                         << joined(console);
    ASSERT_EQ(closing.size(), closed.size()) << "a closing line in lis1 for every closed placement";
    EXPECT_EQ(restarts, expanded + 1) << "a restart for each placement and the final one";
    for (std::size_t k = 0; k < closed.size(); ++k) {
        EXPECT_EQ(closed[k].order, static_cast<int>(k) + 1);
        EXPECT_EQ(closing[k].tv, static_cast<int>(k) + 1) << "the chain takes the placements in their rank";
        EXPECT_EQ(closing[k].orientation, ranked_headers[k].orientation) << "TV=" << k + 1;
        EXPECT_EQ(closing[k].translation, ranked_headers[k].translation) << "TV=" << k + 1;
    }
    ASSERT_GE(chosen, 1);
    ASSERT_LE(chosen, static_cast<int>(closed.size()));
    for (const ClosingLine& c : closing) {
        EXPECT_GE(c.r2, closing[static_cast<std::size_t>(chosen - 1)].r2)
            << "TV=" << c.tv << " closed with a lower R2 than the chosen set " << chosen;
    }
    EXPECT_TRUE(test::file_exists("atres")) << "the best set's model is kept";
    EXPECT_FALSE(test::file_exists("atpat")) << "the candidate file is taken away at the end";
    // each closed model: its placement on the published sites or off them as noted, and a model
    // from a placement on them held to its floor
    ASSERT_EQ(closed.size(), s.closed.size()) << "the placements the chain closes\n" << joined(console);
    bool closed_a_right_one = false;
    for (std::size_t k = 0; k < closed.size(); ++k) {
        const ClosedFloor& floor = s.closed[k];
        const bool right = (*ranked_placings)[k].right();
        closed_a_right_one = closed_a_right_one || right;
        if (floor.off_sites()) {
            EXPECT_FALSE(right) << "TV=" << k + 1 << " is noted off the published sites, and lies on them";
            continue;
        }
        EXPECT_TRUE(right) << "TV=" << k + 1 << " is noted on the published sites";
        ClosedSet& c = closed[k];
        const auto cmp = test::compare_with_published(folder, c.file);
        if (!cmp) return;
        c.done = test::Completion{*cmp};
        EXPECT_GE(c.done.found, floor.found - kClosedMargin) << "TV=" << k + 1 << ": sites found\n" << c.done.details;
        EXPECT_LE(c.done.false_atoms, floor.false_atoms + kClosedMargin) << "TV=" << k + 1 << ": false atoms\n"
                                                                         << c.done.details;
    }
    if (closed_a_right_one) {
        const bool noted = std::find(s.chosen_off_sites.begin(), s.chosen_off_sites.end(), chosen) != s.chosen_off_sites.end();
        EXPECT_TRUE(noted || (*ranked_placings)[static_cast<std::size_t>(chosen - 1)].right())
            << "the chain goes on with TV=" << chosen << ", off the published sites, though it closed one on them";
    }

    // the final model: the last set of atoms, its cycles and the conventional R of the end
    const int final_cycles = last_cycles(lis1);
    double final_r = -1.0;
    for (const std::string& l : lis1)
        if (l.find("Conventional R-factor =") != std::string::npos) final_r = number_after(l, "Conventional R-factor =");
    const auto final_cmp = test::compare_with_published(folder, "atoms");
    if (!final_cmp) return;
    const test::Completion done{*final_cmp};

    // the program's own comparison of the final model with the published non-H sites
    const auto reference = test::run_python_reference(test::test_script("patterson/heavy_atom_road.py"),
                                                      {"atlit", folder.string(), s.code, elements});
    if (!reference) return;
    test::write_file("atlit", *reference);
    EXPECT_EQ(test::run_tormex(std::string(s.code) + " ZEBO COMPAT"), 0) << test::file_bytes("console.txt");
    const CompatResult compat = compat_result(test::read_lines("lis1"));
    EXPECT_TRUE(compat.present) << "the line COMPAT RESULT";

    // The peak of the true shift, and the first stage that loses the true fragment, from the files.
    std::string true_peak_text = kNoTruePeak;
    char peak_text[200] = "";
    if (true_peak != nullptr) {
        true_peak_text = "peak " + std::to_string(true_peak->number) + " of the map of OR=" +
                         std::to_string(true_peak->orientation) + ", " +
                         (true_peak->cut ? "cut by the contact check before the R2 test" : "passed to the R2 test");
        std::snprintf(peak_text, sizeof peak_text, "peak %d of %d of the map of OR=%d, height %.0f (highest %.0f), %s",
                      true_peak->number, peaks_of_its_map, true_peak->orientation, true_peak->height, top_of_its_map,
                      true_peak->cut ? "cut by the contact check before the R2 test" : "passed to the R2 test");
    } else if (nearest_peak != nullptr) {
        std::snprintf(peak_text, sizeof peak_text, "%s (the nearest, peak %d of the map of OR=%d, lays %d of %d atoms on sites)",
                      kNoTruePeak, nearest_peak->number, nearest_peak->orientation, nearest_on_sites, f.atoms);
    } else {
        std::snprintf(peak_text, sizeof peak_text, "%s", kNoTruePeak);
    }
    const bool chosen_right = (*ranked_placings)[static_cast<std::size_t>(chosen - 1)].right();
    std::string lost = kNotLost;
    if (usable_orientations == 0) {
        lost = kLostInOrient;
    } else if (right_placements.empty()) {
        lost = kLostInKimbra;
    } else if (true_tv == 0) {
        lost = kLostOutOfAtvec;
    } else if (true_tv > expanded) {
        lost = kLostBeyondChain;
    } else if (!(done.found_enough() && done.few_false())) {
        // a structure completed from another placement has lost nothing
        lost = chosen_right ? kLostInRecycling : kLostInChain;
    }

    // The table.
    char line[600];
    std::string table = "\n " + std::string(s.folder) + ", search model " + s.model + " (" + std::to_string(f.atoms) +
                        " atoms; " + std::to_string(done.sites) + " published non-H sites)\n";
    table += "  ORIENT: " + std::to_string(orientations.size()) + " orientations in atori, error to the truth (deg):";
    for (std::size_t k = 0; k < orientations.size(); ++k) {
        std::snprintf(line, sizeof line, " OR=%d %.2f", static_cast<int>(number_after(orientations[k].header, "OR=")),
                      orientation_errors[k]);
        table += line;
    }
    std::snprintf(line, sizeof line, " (%d within %.0f deg, %d near enough to place every atom within %.1f A)\n",
                  right_orientations, kRightOrientation, usable_orientations, kSiteDistance);
    table += line;
    table += "  ORIENT: Euler angles A, B, C:";
    for (const auto& [n, abc] : angles) {
        std::snprintf(line, sizeof line, " OR=%d %.1f %.1f %.1f;", n, abc[0], abc[1], abc[2]);
        table += line;
    }
    table += " near the pole B = 180 (within 23 deg):" + (near_pole.empty() ? std::string(" none") : near_pole) +
             "; one orientation given twice:" + (twice.empty() ? std::string(" none") : twice) + "\n";
    std::snprintf(line, sizeof line, "  ORIENT: the remarks' angles and the sets' atoms differ by %.2f deg at most\n", convention_gap);
    table += line;
    table += "  ORIENT: final list of " + std::to_string(final_list.size()) + " points, near the pole B = 180:" +
             (pole_rows.empty() ? std::string(" none") : pole_rows) +
             "; one rotation twice among them:" + (pole_twice.empty() ? std::string(" none") : pole_twice) + "\n";
    std::snprintf(line, sizeof line, "  KIMBRA: %zu map peaks listed; the true shift is %s\n", peaks.size(), peak_text);
    table += line;
    std::snprintf(line, sizeof line, "  KIMBRA: %zu placements, %zu on the published sites", placed.size(), right_placements.size());
    table += line;
    if (right_row != nullptr) {
        std::snprintf(line, sizeof line, "; best of them OR=%d TR=%d R2 %.3f (rank %d by R2, lowest %.3f), FOMQ %d (rank %d)",
                      right_row->orientation, right_row->translation, right_row->r2, right_r2_rank,
                      std::min_element(kimbra.begin(), kimbra.end(), [](const KimbraRow& a, const KimbraRow& b) { return a.r2 < b.r2; })->r2,
                      right_row->fomq, right_fomq_rank);
        table += line;
    }
    std::snprintf(line, sizeof line, "\n  DUNSEL: %zu ranked in atvec, %d handed to the chain; the true placement TV=%d\n",
                  ranked.size(), expanded, true_tv);
    table += line;
    table += "   TV  MOD  OR  TR   CFOM  KIMBRA  DUNSEL  X  on sites |  run  cycles  R2 closed  sites found  false atoms\n";
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const PlacementHeader& h = ranked_headers[k];
        const DunselRow& d = dunsel[k];
        const Placing& p = (*ranked_placings)[k];
        int n = std::snprintf(line, sizeof line, "  %3d  %3d %3d %3d  %5.3f  %6.3f  %6.3f %2d  %3d of %-2d%s|", h.tv, h.mod,
                              h.orientation, h.translation, d.cfom, d.kimbra, d.dunsel, h.collisions, p.atoms - p.off_sites, p.atoms,
                              p.right() ? " *" : "  ");
        if (k < closed.size()) {
            const ClosedSet& c = closed[k];
            char figures[40] = "  (not compared)";
            if (!s.closed[k].off_sites()) {
                std::snprintf(figures, sizeof figures, "  %4d of %-3d  %4d of %-3d", c.done.found, c.done.sites, c.done.false_atoms,
                              c.done.atoms);
            }
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %4d  %6d  %9.3f%s%s\n", c.run, c.cycles,
                          closing[k].r2, figures, c.order == chosen ? "  <- chosen" : "");
        } else {
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " (not handed to the chain)\n");
        }
        table += line;
    }
    std::snprintf(line, sizeof line,
                  "  (* every atom of the placement on a published site)\n"
                  "  final: status %d, set chosen %d of %zu, cycles %d, R %.3f; sites %d found %d (%.0f %%), atoms %d false %d "
                  "(%.0f %%), wrong element %d; COMPAT ATLIT %d of %d\n"
                  "  first stage that loses the true fragment: %s\n"
                  "  time: road %.1f s (crystal data and the fragment job with its chain)\n",
                  road_status, chosen, closed.size(), final_cycles, final_r, done.sites, done.found,
                  done.sites ? 100.0 * done.found / done.sites : 0.0, done.atoms, done.false_atoms,
                  done.atoms ? 100.0 * done.false_atoms / done.atoms : 0.0, done.wrong, compat.reference_paired,
                  compat.reference, lost.c_str(), road_seconds);
    table += line;
    std::printf("%s%s", table.c_str(), done.details.c_str());
    std::fflush(stdout);

    // the reference set holds every published non-H site, those of a disorder's minor part too
    EXPECT_GE(compat.reference, done.sites) << "the reference set holds the published non-H sites";
    EXPECT_LE(compat.reference, static_cast<int>(f.published.size())) << "the reference set holds the published non-H sites";
    EXPECT_GT(final_r, 0.0) << "the final structure factors give a conventional R";
    EXPECT_EQ(true_peak_text, s.true_peak) << "the peak of the translation maps that lays the fragment on the published sites\n"
                                           << table;
    if (s.completed.stage == nullptr) {
        EXPECT_EQ(lost, kNotLost) << "the first stage that loses the true fragment\n" << table;
    }
    if (s.library == nullptr) {
        std::string rank = "the true placement is not in atvec";
        if (true_tv > 0) {
            rank = "the true placement OR=" + std::to_string(ranked_headers[static_cast<std::size_t>(true_tv - 1)].orientation) +
                   " TR=" + std::to_string(ranked_headers[static_cast<std::size_t>(true_tv - 1)].translation) + " is TV=" +
                   std::to_string(true_tv);
        }
        judge(true_tv == 1, {rank}, s.ranked_first, "the true placement ranked first in atvec (TV = 1)", table);
    }
    judge(done.found_enough() && done.few_false(), {lost}, s.completed,
          "at least 95 % of the published non-H sites found with at most 5 % false atoms", table + done.details + joined(console));
}

// The reasons below were read from the runs: the listings of KIMBRA (lis2: the peaks of each map
// and the contact check) and DUNSEL (Table 925-1), the placements beside the published sites, and
// the closed models beside the published model. The floors of the closed models are their figures
// in the runs (sites found, false atoms).
const Shortfall kNtdBenzeneCut = {
    "DUNSEL",
    "KIMBRA lays the ring on the published sites (OR=1 TR=4 and its twin TR=5, R2 0.768 against the lowest 0.681, "
    "sixth of its nine placements by R2 and fourth by FOMQ; the true shift is peak 4 of the map, height 275 against "
    "360, the peaks above it lay the ring across its inverse image), DUNSEL ranks it TV=4 (CFOM 1.898 against 3.278 "
    "to 3.336 for three placements with 2 to 4 atoms against their images) and hands three sets to the chain; the "
    "chain expands three wrong placements and goes on with the one of lowest R2",
    {kLostBeyondChain}};
const Shortfall kCcdcBenzeneMissed = {
    "KIMBRA",
    "the benzene, 6 of the 51 atoms, 5.6 deg from the true orientation: the true shift is peak 25 of the 50 of its "
    "translation map (height 125, highest 221) and none of KIMBRA's nine placements lies on the published sites; the "
    "chain expands seven wrong placements and goes on with the one of lowest R2",
    {kLostInKimbra}};
const Shortfall kCcdcNaphthOff = {
    "ORIENT and KIMBRA",
    "the library's regular naphthalene comes out of ORIENT 7.7 deg from the true orientation (the one set of the two "
    "asked; with five asked the two further sets are 16.6 and 20.7 deg off); in the translation map of that "
    "orientation the true shift is peak 37 of 50 (height 137, highest 211) and none of KIMBRA's five placements lies "
    "on the published sites; the chain expands all five and goes on with the lowest R2 (0.537): 6 of 52 sites found",
    {kLostInKimbra}};
const Shortfall kP31cCollidingFirst = {
    "KIMBRA",
    "the true shift is the highest peak of the map of OR=3 (1.0 deg from the truth; height 763), but the placement "
    "of the map's second peak, TR=2, which lays 2 of the 10 atoms on published sites and 9 against symmetry images, "
    "has KIMBRA's lowest R2 (0.647 against 0.689 for the true TR=1) and the higher figure (0.691 against 0.662); "
    "DUNSEL's scores are close (0.362 against 0.360), so CFOM = 10 x KIMBRA x DUNSEL keeps KIMBRA's order: the true "
    "placement is TV=2, which the chain's R2 chooses (0.044 against 0.234 to 0.337)",
    {"the true placement OR=3 TR=1 is TV=2"}};
const char* const kCcdcRingOffText =
    "none of the three orientations lies within 3 deg of a true one (36.1, 36.8 and 13.9 deg off, ISIG 355, 340 and "
    "333); the first right point of the final list of 13 is the ninth (2.3 deg, ISIG 318): the minimum function is "
    "lower at the true orientation than at the three (587 against 675 to 730; 669 against 698 to 766 on the map "
    "without the lowered mirror faces, on which the ring lies flat); no placement lies on the published sites (the "
    "true shift of the map of OR=2, 36.8 deg off, is peak 47 of 50) and the chain goes on with a wrong one: 5 of 52 "
    "sites found";

const std::vector<std::string> kNtdPhenyl = {"C9", "C10", "C11", "C12", "C13", "C14"};
const std::vector<std::string> kCcdcRing = {"C3", "C4", "C5", "C10", "C11", "C12"};
const std::vector<std::string> kCcdcNaphthalene = {"C3", "C4", "C5", "C10", "C11", "C12", "C6", "C7", "C8", "C9"};
// the naphthalene in the library model's order: the outer atoms of one ring, of the other, the two
// bridgeheads (C9 of the model next to its C1 and C8)
const std::vector<std::string> kCcdcNaphthaleneAsNaphth = {"C11", "C12", "C3", "C4", "C6", "C7", "C8", "C9", "C10", "C5"};
// the dimethoxyphenyl ring of ntd51a, the Si left out
const std::vector<std::string> kNtd51aRing = {"C3", "C4", "C5", "C6", "C7", "C8"};
// the phenyl on P2 with P2 and its other three bonds (N2 of the major part, C15, C16)
const std::vector<std::string> kP31cPhenylP2 = {"C17", "C18", "C19", "C20", "C21", "C22", "+P2"};

// The floors of the n placements the chain closes: those on the published sites by their TV, the
// others off them.
std::vector<ClosedFloor> closed_floors(int n, const std::map<int, ClosedFloor>& on_sites = {}) {
    std::vector<ClosedFloor> v(static_cast<std::size_t>(n), kOffSites);
    for (const auto& [tv, floor] : on_sites) v.at(static_cast<std::size_t>(tv - 1)) = floor;
    return v;
}

const RoadCase kNtdPublished{.name = "ntd106c_p_1_published", .folder = "ntd106c-p-1", .code = "NTD106",
                             .model = "ring C9-C14 with C8, C15, O3, O4", .core = kNtdPhenyl, .seed = 106u,
                             .true_peak = "peak 1 of the map of OR=1, passed to the R2 test",
                             .closed = closed_floors(12, {{1, {23, 0}}, {2, {23, 0}}, {3, {17, 3}}, {4, {22, 0}}, {5, {23, 0}}, {6, {20, 0}}})};
const RoadCase kCcdcPublished{.name = "ccdc1979688_p21212_published", .folder = "ccdc1979688-p21212", .code = "CCDC19",
                              .model = "naphthalene C3-C12 with its first shell", .core = kCcdcNaphthalene, .seed = 1979688u,
                              .true_peak = "peak 1 of the map of OR=1, passed to the R2 test",
                              .closed = closed_floors(17, {{1, {51, 0}}}),
                              // TV=4 (OR=2, 14 of its 16 atoms on the published sites) closes with R2 0.031 against 0.033
                              // for the true placement, and the recycling completes the structure from it
                              .chosen_off_sites = {4}};
const RoadCase kNtdBenzen{.name = "ntd106c_p_1_benzen", .folder = "ntd106c-p-1", .code = "NTD106", .model = "library BENZEN",
                          .core = kNtdPhenyl, .library = "BENZEN", .true_peak = "peak 4 of the map of OR=1, passed to the R2 test",
                          .closed = closed_floors(3), .status = 1, .completed = kNtdBenzeneCut};
const RoadCase kCcdcBenzen{.name = "ccdc1979688_p21212_benzen", .folder = "ccdc1979688-p21212", .code = "CCDC19",
                           .model = "library BENZEN", .core = kCcdcRing, .library = "BENZEN",
                           .true_peak = "peak 25 of the map of OR=1, passed to the R2 test", .closed = closed_floors(7), .status = 1,
                           .completed = kCcdcBenzeneMissed};
// the model a user would pick for the naphthalene; two orientation sets asked keep the chain short
const RoadCase kCcdcNaphth{.name = "ccdc1979688_p21212_naphth", .folder = "ccdc1979688-p21212", .code = "CCDC19",
                           .model = "library NAPHTH", .core = kCcdcNaphthaleneAsNaphth, .library = "NAPHTH", .sets = 2,
                           .true_peak = "peak 37 of the map of OR=1, passed to the R2 test", .closed = closed_floors(5), .status = 1,
                           .completed = kCcdcNaphthOff};
// polar along c: KIMBRA's plane sums, every placement and model compared at a free shift along c;
// trigonal (Laue class -3m1), so B runs to 180: the seed turns the model so that its true
// orientation lies at the pole B = 180, where it must come out once
const RoadCase kP31cPublished{.name = "p31c_published", .folder = "p31c", .code = "P31C",
                              .model = "ring C17-C22 with P2, N2, C15, C16 (polar along c)", .core = kP31cPhenylP2, .seed = 2601u,
                              .true_peak = "peak 1 of the map of OR=3, passed to the R2 test",
                              .closed = closed_floors(6, {{2, {28, 1}}}), .ranked_first = kP31cCollidingFirst};
// one Si among 31 sites, which the heavy-atom road solves from; here from a ring of light atoms only
const RoadCase kNtd51aPublished{.name = "ntd51a_p21c_published", .folder = "ntd51a-p21c", .code = "NTD51A",
                                .model = "ring C3-C8 with C2, C9, O2, O3 (the Si left out)", .core = kNtd51aRing, .seed = 51u,
                                .true_peak = "peak 1 of the map of OR=1, passed to the R2 test",
                                .closed = closed_floors(12, {{1, {31, 0}}, {2, {31, 0}}, {3, {31, 0}}, {4, {31, 0}}, {5, {31, 0}}})};
// the ring of the naphthalene with its first shell, 12 atoms
const RoadCase kCcdcRingPublished{.name = "ccdc1979688_p21212_ring", .folder = "ccdc1979688-p21212", .code = "CCDC19",
                                  .model = "ring C3-C5, C10-C12 with its first shell", .core = kCcdcRing, .seed = 1979688u,
                                  .true_peak = "peak 47 of the map of OR=2, passed to the R2 test", .closed = closed_floors(20),
                                  .status = 1, .ranked_first = {"ORIENT", kCcdcRingOffText, {"the true placement is not in atvec"}},
                                  .completed = {"ORIENT", kCcdcRingOffText, {kLostInOrient}}};

std::string road_case_name(const ::testing::TestParamInfo<RoadCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Structures, FragmentRoadEndToEnd, ::testing::Values(kCcdcNaphth, kP31cPublished, kNtd51aPublished),
                         road_case_name);
// The roads the translation search's tests judge as well (kimbra_real_data_test.cpp): one run each.
INSTANTIATE_TEST_SUITE_P(SharedRun_ntd106c_phenyl, FragmentRoadEndToEnd, ::testing::Values(kNtdPublished), road_case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ntd106c_benzen, FragmentRoadEndToEnd, ::testing::Values(kNtdBenzen), road_case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_naphthalene, FragmentRoadEndToEnd, ::testing::Values(kCcdcPublished),
                         road_case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_ring, FragmentRoadEndToEnd, ::testing::Values(kCcdcRingPublished),
                         road_case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_benzen, FragmentRoadEndToEnd, ::testing::Values(kCcdcBenzen),
                         road_case_name);

}  // namespace
}  // namespace tormex::fragment_road_test

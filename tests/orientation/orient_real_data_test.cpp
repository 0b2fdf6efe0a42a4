// The orientation search on measured data, judged against the published models.
//
// The working files of a shared structure are its crystal input and its measured reflections;
// the search model is a rigid fragment cut from the published model (a ring with its first shell
// of substituent atoms) and turned away by a seeded random rotation Q, or a model of the system's
// library as it stands (tests/orientation/fragment_models.py writes it and reports the truth). The
// job `CODE ORIENT 5` runs from the program entry: the sharpened Patterson coefficients, the map,
// then the orientation program; the translation search that the queue names next is replaced by
// a stop, since what is judged here is what the orientation program leaves (its part of lis1 and
// the keep file atori), and the later programs of the road have tests of their own.
//
// Every set of atori is turned back into a rotation twice: from the Euler angles of its remark and
// from its atoms fitted to the search model; both must agree. Its error is the angle to the
// nearest true orientation: the truth after the Patterson's Laue rotations, the fragment's own
// symmetry and the other copies of the fragment in the published structure. The same error is
// given for every point of the final list of Eulerian angles in lis1, which shows how far the
// first right point stands above the first wrong one (ISIG). Last, the map itself is read at the
// true orientation and at every set, with the vectors, M values and read-out of the job's last
// scan cycle: on the store as the job loaded it and, where the Patterson has mirror faces, on the
// same map without their reduction, so that a set that outranks the truth is seen to do so in
// the map and not by the selection. The table of every case goes to the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "fragment_models.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/program_entry.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/scan_cycles.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "rotation_truth.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::orient_real_data_test {
namespace {

using namespace test::rotation_truth;
using test::fragment_models::FragmentModel;

// A set within this angle of a true orientation is right: the last refinement steps by 0.32
// degrees, and the measured map and the rigid model leave a degree or two.
constexpr double kRightWithin = 3.0;
// A set farther than this from every true orientation is wrong: a distinct orientation, not the
// right one refined less well.
constexpr double kWrongBeyond = 10.0;
// The leading sets of atori; the table marks those beyond them.
constexpr int kJudgedSets = 3;
// Sets asked of the job (its number: the orientation candidates per model).
constexpr int kJobSets = 5;

// ---- The job --------------------------------------------------------------------------------------

struct JobRun {
    int status = -1;
    bool orient_passed = false;  // the queue went on past the orientation program
    // the words the orientation program handed on, as the next program finds them
    int32_t IFLEX = -1, MFLEX = -1, KLAUE = -1, KLAUE_of_crystal = -2;
    double orient_seconds = 0, job_seconds = 0;
    std::string console;
    // the orientation run as its last scan cycle left it: its vectors, M values, read-out and
    // store, for the scores after the job
    std::unique_ptr<OrientRun> last_cycle;
};
JobRun* job_run = nullptr;

// A scan cycle of the job's orientation run, kept.
void kept_cycle(const ScanInputs& in, ModelSearch& work) {
    MORV(in, work);
    if (!job_run->last_cycle) job_run->last_cycle = std::make_unique<OrientRun>();
    OrientRun& kept = *job_run->last_cycle;
    static_cast<ModelSearch&>(kept) = work;
    kept.settings = in.settings;
    kept.crystal.cell = in.cell;
    kept.store = in.store;
}

// The orientation program of the job, its scan cycles kept.
void timed_orient() {
    const auto t0 = std::chrono::steady_clock::now();
    run_orientation_search(&kept_cycle);
    job_run->orient_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// In place of the translation search: the orientation program has handed its sets on.
void stop_after_orient() {
    job_run->orient_passed = true;
    job_run->IFLEX = SYSTA.kstat(StatusWord::IFLEX);
    job_run->MFLEX = SYSTA.kstat(StatusWord::MFLEX);
    job_run->KLAUE = SYSTA.key(KeyWord::KLAUE);
    job_run->KLAUE_of_crystal = orientation_symmetry_code(CRYSA.ILAUE, CRYSA.IUNIQ);
    QMEXIT();
}

JobRun run_orient_job(const std::string& code) {
    JobRun run;
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    const MainProgram installed_kimbra = find_main_program("KIMBRA")->run;
    const MainProgram installed_orient = find_main_program("ORIENT")->run;
    job_run = &run;
    install_main_program("ORIENT", &timed_orient);
    install_main_program("KIMBRA", &stop_after_orient);
    test::write_file("qmjob", code + " ORIENT " + std::to_string(kJobSets) + "\n");
    test::ScriptedConsole scripted("");
    const auto t0 = std::chrono::steady_clock::now();
    run.status = run_program(&TORMEX);
    run.job_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.console = scripted.output();
    install_main_program("ORIENT", installed_orient);
    install_main_program("KIMBRA", installed_kimbra);
    job_run = nullptr;
    return run;
}

// ---- What the orientation program left -----------------------------------------------------------

struct OrientationSet {
    int number = 0;   // OR= of the header
    int isig = 0;     // of the remark
    float A = 0, B = 0, C = 0;
    std::vector<Vec3> atoms;  // fractional, about the origin
    std::vector<std::string> names;
};

// The sets of atori: header, remark "REMARK MOD=  m OR=  k : ABC = A B C ISIG = n", ATOM records,
// END; FINISH after the last. `finished` tells whether FINISH closed the file.
std::vector<OrientationSet> read_atori(const std::string& text, bool& finished) {
    std::vector<OrientationSet> sets;
    finished = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "ATOMS") {
            sets.emplace_back();
            const std::size_t at = line.find("OR=");
            if (at != std::string::npos) sets.back().number = std::atoi(line.c_str() + at + 3);
        } else if (first == "REMARK" && !sets.empty()) {
            const std::size_t abc = line.find("ABC =");
            const std::size_t isig = line.find("ISIG =");
            if (abc != std::string::npos) {
                std::istringstream v(line.substr(abc + 5));
                v >> sets.back().A >> sets.back().B >> sets.back().C;
            }
            if (isig != std::string::npos) sets.back().isig = std::atoi(line.c_str() + isig + 6);
        } else if (first == "ATOM" && !sets.empty()) {
            std::string name;
            Vec3 x{};
            words >> name >> x[0] >> x[1] >> x[2];
            sets.back().names.push_back(name);
            sets.back().atoms.push_back(x);
        } else if (first == "FINISH") {
            finished = true;
        }
    }
    return sets;
}

struct FinalPoint {
    int number = 0, isig = 0;
    float A = 0, B = 0, C = 0;
};

// The points of the first " Final list of Eulerian angles" in the listing (one model per job).
std::vector<FinalPoint> read_final_list(const std::string& lis1) {
    std::vector<FinalPoint> points;
    const std::size_t at = lis1.find(" Final list of Eulerian angles");
    if (at == std::string::npos) return points;
    std::istringstream in(lis1.substr(at));
    std::string line;
    std::getline(in, line);  // the title
    std::getline(in, line);  // the column heads
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            if (points.empty()) continue;
            break;
        }
        std::istringstream words(line);
        FinalPoint p;
        std::string rest;
        if (!(words >> p.number >> p.A >> p.B >> p.C >> p.isig) || (words >> rest)) break;
        points.push_back(p);
    }
    return points;
}

// The search model file's ATOM records in order: names and Cartesian coordinates.
struct SearchModel {
    std::vector<std::string> names;
    std::vector<Vec3> atoms;
};

SearchModel read_model(const std::string& atmod) {
    SearchModel model;
    std::istringstream in(test::file_bytes(atmod));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, name;
        Vec3 x{};
        if ((words >> first) && first == "ATOM" && (words >> name >> x[0] >> x[1] >> x[2])) {
            model.names.push_back(name);
            model.atoms.push_back(x);
        }
    }
    return model;
}

Mat3 euler_matrix(float A, float B, float C) {
    FArray<float, 3, 3> R;
    MATABC(A, B, C, R);
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = R(i + 1, j + 1);
    return r;
}

// The rotation that lays the model onto the set's atoms in Cartesian coordinates (both about
// their centroids).
Mat3 set_rotation(const OrientationSet& set, const std::vector<Vec3>& model, const Mat3& frac2c) {
    std::vector<Vec3> placed;
    for (const Vec3& f : set.atoms) placed.push_back(mul(frac2c, f));
    return best_rotation(model, placed);
}

// ---- The map's figures at chosen orientations ------------------------------------------------------

// What the store gives at an orientation with the vectors, M values and read-out of the job's
// last scan cycle: the first minimum function and its significance on that cycle's reference
// level and spread (the scale of the final list's ISIG).
struct Score {
    int32_t value = 0, isig = 0;
};

// Scores the orientations one single-point scan set each, on the store as it stands; the cycle's
// sums of the significance are left as they were.
std::vector<Score> score_orientations(OrientRun& run, const std::vector<std::array<float, 3>>& at) {
    ScandaRecord& s = run.SCANDA;
    const float AAA = s.AAA(1), SSS = s.SSS(1);
    const int32_t NPOINT = s.NPOINT;
    std::vector<Score> scores;
    for (const auto& e : at) {
        for (int32_t J = 1; J <= 3; ++J) {
            s.PAR1(J, 1) = e[static_cast<std::size_t>(J - 1)];
            s.PAR2(J, 1) = 0.0f;
            s.NPAR(J, 1) = 1;
        }
        s.MPAR = 1;
        ORV(run.scan_inputs(), run, 1);
        Score sc;
        sc.value = s.LMINC(1, 1);
        sc.isig = std::max(0, static_cast<int32_t>(100.1f * (static_cast<float>(sc.value) - AAA) / SSS));
        scores.push_back(sc);
    }
    s.AAA(1) = AAA, s.SSS(1) = SSS, s.NPOINT = NPOINT, s.MPAR = 0;
    return scores;
}

// ---- The cases -------------------------------------------------------------------------------------

enum class Expect {
    Goal,         // the first set within the case's allowance
    Near,         // every set within 10 degrees: the right orientation, refined less well
    InFinalList,  // a point of the final list within 3 degrees, though wrong sets outrank it
    NoneRight     // no set of atori within 3 degrees
};

struct OrientCase {
    const char* folder;
    const char* code;
    const char* model;              // what the table calls the search model
    std::vector<std::string> core;  // the published ring (system) the model stands for
    uint32_t seed;                  // of Q; 0 for a library model
    const char* library;            // the library model, or null for the published fragment
    bool other_copies;              // whether copies of the core in other places count as true
    Expect expect;
    // The allowance of the first set, for the goal: what the search reaches with the fragment, with
    // a margin that a fault of one scan step exceeds.
    double within = kRightWithin;
};

std::string angles(float A, float B, float C) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%7.2f %7.2f %7.2f", A, B, C);
    return buf;
}

// The position (from 1) of the first error above `least` and at most `most`; 0 when there is none.
int first_of(const std::vector<double>& errors, double least, double most) {
    for (std::size_t k = 0; k < errors.size(); ++k)
        if (errors[k] > least && errors[k] <= most) return static_cast<int>(k) + 1;
    return 0;
}

void search_and_judge(const OrientCase& c) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / c.folder, c.code)) return;
    fs::remove("atoms");  // the search sees the measured data and the search model only

    const auto fragment = c.library == nullptr
                              ? test::fragment_models::published_fragment(data / c.folder, c.core, c.seed)
                              : test::fragment_models::library_fragment(data / c.folder, c.core, c.library);
    if (!fragment) return;
    const FragmentModel& f = *fragment;
    const SearchModel search_model = read_model("atmod");
    const std::vector<Vec3>& model = search_model.atoms;
    ASSERT_EQ(static_cast<int>(model.size()), f.atoms);
    const std::vector<Mat3> laue = test::fragment_models::laue_rotations(f);
    const std::vector<Mat3> truths = test::fragment_models::true_orientations(f, c.other_copies);
    ASSERT_FALSE(truths.empty()) << "the published atoms are a copy of themselves";
    EXPECT_LT(orientation_error(f.R_true, {identity3()}, truths), 0.5) << "the fragment itself is among its copies";
    if (c.library == nullptr) {
        // The search model is the published fragment turned by Q: R_true m + c gives it back.
        for (std::size_t i = 0; i < model.size(); ++i) {
            const Vec3 back = mul(f.R_true, model[i]);
            const Vec3 want = sub(f.sites[i].cartesian, f.cartesian_centroid);
            EXPECT_LT(norm(sub(back, want)), 1e-3) << f.sites[i].label;
        }
    }

    const JobRun run = run_orient_job(c.code);
    const std::string lis1 = test::file_bytes("lis1");
    ASSERT_TRUE(run.orient_passed) << "the run ended before the orientation program handed its sets on (status "
                                   << run.status << ")\n"
                                   << run.console;
    // One search model, searched: its number, the count of models and the crystal's Patterson
    // symmetry handed on.
    EXPECT_EQ(run.IFLEX, 1);
    EXPECT_EQ(run.MFLEX, 1);
    EXPECT_EQ(run.KLAUE, run.KLAUE_of_crystal);
    bool finished = false;
    const std::vector<OrientationSet> sets = read_atori(test::file_bytes("atori"), finished);
    ASSERT_FALSE(sets.empty()) << "atori holds no set";
    EXPECT_TRUE(finished) << "atori ends with FINISH";
    const std::vector<FinalPoint> final_list = read_final_list(lis1);
    ASSERT_FALSE(final_list.empty()) << "no final list of Eulerian angles in lis1";

    // Every set: its remark's angles and its atoms give the same rotation; its error.
    std::vector<double> set_errors, point_errors;
    std::vector<double> remark_vs_atoms;
    for (const OrientationSet& s : sets) {
        ASSERT_EQ(s.names, search_model.names) << "set OR=" << s.number << ": the model's atoms in its order";
        const Mat3 from_remark = euler_matrix(s.A, s.B, s.C);
        remark_vs_atoms.push_back(rotation_angle(from_remark, set_rotation(s, model, f.frac2c)));
        EXPECT_LT(remark_vs_atoms.back(), 0.05) << "set OR=" << s.number << ": the atoms lie as the remark's angles say";
        set_errors.push_back(orientation_error(from_remark, laue, truths));
    }
    for (const FinalPoint& p : final_list) point_errors.push_back(orientation_error(euler_matrix(p.A, p.B, p.C), laue, truths));
    const int right = first_of(set_errors, -1, kRightWithin), wrong = first_of(set_errors, kWrongBeyond, 180);
    const int right_point = first_of(point_errors, -1, kRightWithin);
    const int wrong_point = first_of(point_errors, kWrongBeyond, 180);

    // The map at the truth and at the sets, with the last cycle's vectors: on the store as the job
    // loaded it and, where the Patterson has mirror faces, on the same map without their reduction.
    std::vector<std::array<float, 3>> at = {euler_angles(f.R_true)};
    ASSERT_LT(rotation_angle(euler_matrix(at[0][0], at[0][1], at[0][2]), f.R_true), 0.05) << "the truth's angles";
    for (const OrientationSet& s : sets) at.push_back({s.A, s.B, s.C});
    ASSERT_TRUE(run.last_cycle) << "the job ran no scan cycle";
    OrientRun& kept = *run.last_cycle;
    const std::vector<Score> loaded = score_orientations(kept, at);
    std::vector<Score> unreduced;
    const bool faces = kept.settings.KLAUE != 1;
    if (faces) {
        // the load lists what it read: the listings of the finished run are closed
        for (const int32_t listing : {unit::kLis1, unit::kLis2, unit::kScreenSpool, unit::kListingSpool})
            if (!Units::instance().connected(listing)) Units::instance().open_scratch(listing, Form::Formatted);
        StoreLoadInputs in;
        in.map_unit = kept.settings.units.map;
        in.IMAP = kept.settings.IMAP;
        in.KLAUE = kept.settings.KLAUE;
        in.ORIGIN = INT(SINGP.ORIGIN);
        in.VOLUM = CRYSA.VOLUM;
        in.RCELL = CRYSA.RCELL;
        in.ILAUE = CRYSA.ILAUE;
        in.IUNIQ = CRYSA.IUNIQ;
        load_patterson_store(in, kept.store);
        unreduced = score_orientations(kept, at);
    }

    // The table.
    std::printf("\n%s, search model %s: %d atoms, %zu true orientations, %zu Laue rotations; ORIENT %.1f s (job %.1f s); "
                "last cycle %d vectors, M(1) %d\n",
                c.folder, c.model, f.atoms, truths.size(), laue.size(), run.orient_seconds, run.job_seconds,
                kept.VECDAT.NVECB, kept.SCANDA.MM(1));
    std::printf("  %-6s %-23s %5s %8s %7s   map at it: value/ISIG%s\n", "set", "A B C", "ISIG", "error", "check",
                faces ? " (unreduced faces)" : "");
    const auto map_text = [&](std::size_t i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%6d/%4d", loaded[i].value, loaded[i].isig);
        std::string t = buf;
        if (faces) {
            std::snprintf(buf, sizeof buf, "  (%6d/%4d)", unreduced[i].value, unreduced[i].isig);
            t += buf;
        }
        return t;
    };
    const std::array<float, 3>& t = at[0];
    std::printf("  %-6s %-23s %5s %8s %7s   %s\n", "truth", angles(t[0], t[1], t[2]).c_str(), "", "0.00", "",
                map_text(0).c_str());
    for (std::size_t k = 0; k < sets.size(); ++k)
        std::printf("  OR=%-3d %-23s %5d %8.2f %7.3f   %s%s\n", sets[k].number, angles(sets[k].A, sets[k].B, sets[k].C).c_str(),
                    sets[k].isig, set_errors[k], remark_vs_atoms[k], map_text(k + 1).c_str(),
                    static_cast<int>(k) < kJudgedSets ? "" : "   (beyond the first three)");
    std::printf("  right set (within %.0f deg): ", kRightWithin);
    if (right == 0) std::printf("none");
    else std::printf("OR=%d, error %.2f deg, ISIG %d", sets[right - 1].number, set_errors[right - 1], sets[right - 1].isig);
    if (wrong > 0) std::printf("; first wrong set (beyond %.0f deg) OR=%d, ISIG %d", kWrongBeyond, sets[wrong - 1].number, sets[wrong - 1].isig);
    else std::printf("; no set beyond %.0f deg", kWrongBeyond);
    if (right > 0 && wrong > 0) std::printf(", gap %d", sets[right - 1].isig - sets[wrong - 1].isig);
    std::printf("\n  final list of %zu points, ISIG(1) %d: ", final_list.size(), final_list[0].isig);
    if (right_point == 0) std::printf("no point within %.0f deg", kRightWithin);
    else std::printf("first right point %d (error %.2f deg, ISIG %d)", right_point, point_errors[right_point - 1], final_list[right_point - 1].isig);
    if (wrong_point > 0)
        std::printf(", first wrong point %d (error %.1f deg, ISIG %d)", wrong_point, point_errors[wrong_point - 1],
                    final_list[wrong_point - 1].isig);
    std::printf(", nearest point %.2f deg\n", *std::min_element(point_errors.begin(), point_errors.end()));
    std::fflush(stdout);

    switch (c.expect) {
        case Expect::Goal:
            EXPECT_LE(set_errors[0], c.within) << c.model << ": the first set, OR=" << sets[0].number;
            break;
        case Expect::Near:
            for (std::size_t k = 0; k < sets.size(); ++k)
                EXPECT_LE(set_errors[k], kWrongBeyond) << c.model << ": set OR=" << sets[k].number;
            break;
        case Expect::InFinalList:
            EXPECT_GT(right_point, 0) << c.model << ": no point of the final list within " << kRightWithin << " degrees";
            break;
        case Expect::NoneRight:
            EXPECT_EQ(right, 0) << c.model << ": set " << right << " lies within " << kRightWithin
                                << " degrees of the ring's orientation";
            break;
    }
}

const std::vector<std::string> kNtdPhenyl = {"C9", "C10", "C11", "C12", "C13", "C14"};
const std::vector<std::string> kCcdcRing = {"C3", "C4", "C5", "C10", "C11", "C12"};
const std::vector<std::string> kCcdcNaphthalene = {"C3", "C4", "C5", "C10", "C11", "C12", "C6", "C7", "C8", "C9"};

class OrientRealDataEndToEnd : public ::testing::Test {};

// The first set comes out 1.35 degrees off; a scan step out by one (in A, B or C) puts it 2.6 to 3.7
// degrees off.
TEST_F(OrientRealDataEndToEnd, Ntd106cPhenylWithFirstShell) {
    search_and_judge({"ntd106c-p-1", "NTD106", "ring C9-C14 with C8, C15, O3, O4", kNtdPhenyl, 106u, nullptr, true,
                      Expect::Goal, 2.0});
}

// The library's benzene is no exact copy of the ring: its one set lies 3.4 degrees off.
TEST_F(OrientRealDataEndToEnd, Ntd106cLibraryBenzene) {
    search_and_judge({"ntd106c-p-1", "NTD106", "library BENZEN", kNtdPhenyl, 0u, "BENZEN", true, Expect::Near});
}

// The chair is judged against the phenyl ring alone: another ring of the structure that a chair
// might fit is no orientation of the ring.
TEST_F(OrientRealDataEndToEnd, Ntd106cLibraryChairFindsNoRing) {
    search_and_judge({"ntd106c-p-1", "NTD106", "library CYHEXC", kNtdPhenyl, 0u, "CYHEXC", false, Expect::NoneRight});
}

// One ring with its first shell lies flat on the mirror face w = 0 of the Patterson, where the
// store lowers the values: wrong sets outrank it, and the scan finds the right orientation only
// further down its final list (its ninth point, 2.3 degrees off).
TEST_F(OrientRealDataEndToEnd, Ccdc1979688RingWithFirstShell) {
    search_and_judge({"ccdc1979688-p21212", "CCDC19", "ring C3-C5, C10-C12 with its first shell", kCcdcRing, 1979688u,
                      nullptr, true, Expect::InFinalList});
}

// The naphthalene with its first shell is the fragment of the structure held to the goal: its first
// set comes out 2.79 degrees off, and a B step out by one puts it 3.5 degrees off.
TEST_F(OrientRealDataEndToEnd, Ccdc1979688NaphthaleneWithFirstShell) {
    search_and_judge({"ccdc1979688-p21212", "CCDC19", "naphthalene C3-C12 with its first shell", kCcdcNaphthalene,
                      1979688u, nullptr, true, Expect::Goal, 3.0});
}

// The library's benzene lies 5.6 degrees off the ring.
TEST_F(OrientRealDataEndToEnd, Ccdc1979688LibraryBenzene) {
    search_and_judge({"ccdc1979688-p21212", "CCDC19", "library BENZEN", kCcdcRing, 0u, "BENZEN", true, Expect::Near});
}

// Nine vectors of at most 2.8 A: the minimum functions of the benzene vary little over the
// orientations, and in the last refinement cycle every point lies within a tenth of the others
// (significance 280 to 309). The list of the significance step must keep its highest points there
// (a cut raised by a tenth past them all emptied it, and the search ended with no orientation);
// its sets come out near the ring (the first 7.3 degrees off).
TEST_F(OrientRealDataEndToEnd, Ntd51aLibraryBenzene) {
    search_and_judge({"ntd51a-p21c", "NTD51A", "library BENZEN", {"C3", "C4", "C5", "C6", "C7", "C8"}, 0u, "BENZEN", true,
                      Expect::Near});
}

}  // namespace
}  // namespace tormex::orient_real_data_test

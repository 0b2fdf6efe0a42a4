// The rotation scan on calculated data of published structures: the reflections of the published
// model calculated by the utility program (FCALG) and read as the observed file; a rigid fragment
// of the model turned away by a seeded random rotation Q and written as the search model; the job
// word ORIENT runs the real chain (crystal data, sharpened Patterson coefficients, the Patterson
// map) and then, in place of the orientation program, the built steps of its front (control data,
// search model, vector set, Patterson store) and the rotation scan: the whole rotation space at
// 10 degrees with the short vectors and the largest-corner read-out, then 21^3 points at 1 degree
// around the best with every vector the store covers and the trilinear read-out. The fragment's
// true orientation is Q^T; a found orientation is right when it lies within one step of Q^T or of
// an orientation equivalent to it (the Patterson's Laue-group rotations, the fragment's own
// symmetry, other copies of the fragment in the structure), angles taken between rotation
// matrices.
//
// The scans run twice: on the store as the program loads it, and on the same map loaded without
// the reduction of the store's mirror faces. The reduction halves the stored values on a mirror
// face of the Patterson symmetry and takes a quarter off the grid plane next to it, the stored
// offset included; the naphthalene of ccdc1979688 lies flat on the face w = 0 (its vectors all
// within 2.4 grid steps of it), so on the loaded store the maximum moves some degrees off the
// truth. Both stores are held to the coarse step; the unreduced one to the fine step as well.
//
// The same orientations are scored independently by tests/orientation/rotation_reference.py
// (cctbx's sharpened Patterson map of the same reflections, read at the rotated vectors, the same
// minimum functions): the truth, 50 random orientations and the scans' best points; both must rank
// the truth above every random orientation far from it, and their scores must correlate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/scan_cycles.hpp"
#include "orientation/search_model.hpp"
#include "orientation/vector_set.hpp"
#include "rotation_truth.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::rotation_scan_real_structure_test {
namespace {

using namespace test::rotation_truth;

// ---- The scan inside the job ---------------------------------------------------------------------

// The point of a scan with the highest value of the first minimum function (the first such point
// in the order of the rotation map).
struct ScanPoint {
    float A = 0, B = 0, C = 0;
    int32_t value = -1;
};

struct ScanFigures {
    int32_t vectors = 0;          // vectors in use
    float longest = 0;            // the length limit of the selection (A)
    std::vector<int32_t> M;       // the M values
    int32_t itpl = 0;             // the read-out mode
    int32_t points = 0;           // points scanned
    ScanPoint best;
};

// The scans and scores on one state of the Patterson store.
struct StoreRun {
    std::string label;
    ScanFigures coarse, fine;
    std::vector<std::array<float, 4>> scored_vectors;  // x, y, z, weight of the scoring set
    std::vector<std::vector<int32_t>> scores;          // per orientation, each function's value
    std::vector<std::vector<float>> values;            // per orientation, each vector's Patterson value
};

// What the test hands to the orientation step of the job, and what the step leaves: the runs on
// the store as the program loads it (its mirror faces reduced) and on the same map unreduced.
struct OrientWork {
    std::vector<std::array<float, 3>> score_at;  // Euler angles (degrees) of orientations to score
    bool ran = false;
    int32_t model_atoms = 0, model_vectors = 0, KLAUE = 0;
    float VMAXDE = 0, CMAX = 0;
    StoreRun loaded, unreduced;
};
OrientWork* orient_work = nullptr;

// The vectors of the model no longer than vecmax, in the order of the vector set.
void select_vectors(OrientRun& orient, float vecmax) {
    VecdatRecord& v = orient.VECDAT;
    v.NVECB = 0;
    for (int32_t n = 1; n <= v.NVECA; ++n) {
        if (v.VECTA(n).length > vecmax) continue;
        ++v.NVECB;
        v.VECTB(v.NVECB).xyz = v.VECTA(n).xyz;
        v.VECTB(v.NVECB).weight = v.VECTA(n).weight;
    }
}

// The M values of a scan without MIN in the control data, from the number of vectors in use.
void use_default_m_values(OrientRun& orient) {
    ScandaRecord& s = orient.SCANDA;
    const int32_t N = orient.VECDAT.NVECB;
    s.MM = tormex::default_m_values(N);
    int32_t lowered = 0;
    s.MMM = count_m_values(s.MM, N, lowered);
}

void put_set(OrientRun& orient, int32_t IPAR, const std::array<float, 9>& set) {
    ScandaRecord& s = orient.SCANDA;
    for (int32_t J = 1; J <= 3; ++J) {
        s.PAR1(J, IPAR) = set[static_cast<std::size_t>(3 * (J - 1))];
        s.PAR2(J, IPAR) = set[static_cast<std::size_t>(3 * (J - 1) + 1)];
        s.NPAR(J, IPAR) = static_cast<int32_t>(set[static_cast<std::size_t>(3 * (J - 1) + 2)]);
    }
    s.MPAR = std::max(s.MPAR, IPAR);
}

// Scans the sets 1..MPAR of the scan record into a fresh rotation map, then reads the map back and
// gives the point with the highest value of the first function.
ScanPoint scan_and_find_best(OrientRun& orient, ScanFigures& figures) {
    ScandaRecord& s = orient.SCANDA;
    s.NPOINT = 0;
    for (int32_t j = 1; j <= 3; ++j) s.AAA(j) = 0.0f, s.SSS(j) = 0.0f;
    for (int32_t IPAR = 1; IPAR <= s.MPAR; ++IPAR) ORV(orient.scan_inputs(), orient, IPAR);
    figures.points = s.NPOINT;
    ScanPoint best;
    for (const RotationMapSet& set : orient.map.sets) {
        int32_t row = 0;
        for (int32_t n1 = 0; n1 < set.NA; ++n1)
            for (int32_t n2 = 0; n2 < set.NB; ++n2) {
                ++row;
                for (int32_t k = 0; k < set.NC; ++k) {
                    const int32_t value = set.value(row, 1, k + 1);
                    if (value > best.value) best = {set.AI + n1 * set.AD, set.BI + n2 * set.BD, set.CI + k * set.CD, value};
                }
            }
    }
    return best;
}

void scan_figures(OrientRun& orient, ScanFigures& f, float vecmax, int32_t itpl) {
    select_vectors(orient, vecmax);
    use_default_m_values(orient);
    orient.ITPL = itpl;
    f.vectors = orient.VECDAT.NVECB;
    f.longest = vecmax;
    f.itpl = itpl;
    f.M.clear();
    for (int32_t j = 1; j <= orient.SCANDA.MMM; ++j) f.M.push_back(orient.SCANDA.MM(j));
}

// The coarse scan's length limit: the short vectors only, as the first cycle of a default run uses
// them (a 10-degree step moves the tip of a long vector by more than a Patterson peak is wide).
constexpr float kCoarseVectorLimit = 4.6f;

// The two scans on the store as it stands, then the scores of the given orientations and of the
// scans' two best points, one single-point set each, with the fine scan's vectors and read-out.
void scan_store(OrientRun& orient, StoreRun& run, const OrientWork& w) {
    ScandaRecord& S = orient.SCANDA;
    const VecdatRecord& V = orient.VECDAT;
    // The whole rotation space at 10 degrees: A 0..350, B 0..180, C over the model's C range.
    scan_figures(orient, run.coarse, std::min(kCoarseVectorLimit, w.VMAXDE), 2);
    S.MPAR = 0;
    put_set(orient, 1, {0, 10, 36, 0, 10, 19, 0, 10, std::floor(w.CMAX / 10.0f)});
    run.coarse.best = scan_and_find_best(orient, run.coarse);

    // 21^3 points at 1 degree around the best, every vector the store covers.
    scan_figures(orient, run.fine, w.VMAXDE, 8);
    S.MPAR = 0;
    const ScanPoint& c = run.coarse.best;
    put_set(orient, 1, {c.A - 10, 1, 21, c.B - 10, 1, 21, c.C - 10, 1, 21});
    run.fine.best = scan_and_find_best(orient, run.fine);

    std::vector<std::array<float, 3>> at = w.score_at;
    for (const ScanFigures* f : {&run.coarse, &run.fine}) at.push_back({f->best.A, f->best.B, f->best.C});
    for (int32_t i = 1; i <= V.NVECB; ++i) {
        const VectorInUse& b = V.VECTB(i);
        run.scored_vectors.push_back({b.xyz(1), b.xyz(2), b.xyz(3), b.weight});
    }
    S.MPAR = 0;
    for (std::size_t n = 0; n < at.size(); ++n) {
        const int32_t IPAR = static_cast<int32_t>(n) + 1;
        put_set(orient, IPAR, {at[n][0], 0, 1, at[n][1], 0, 1, at[n][2], 0, 1});
        ORV(orient.scan_inputs(), orient, IPAR);
        std::vector<int32_t> values;
        for (int32_t j = 1; j <= S.MMM; ++j) values.push_back(S.LMINC(1, j));
        run.scores.push_back(values);
        std::vector<float> patterson;
        for (int32_t i = 1; i <= V.NVECB; ++i) patterson.push_back(V.VECTB(i).patterson);
        run.values.push_back(patterson);
    }
}

// The orientation program of the job: its front steps as built, then the scans and scores on the
// store as it loads it, and again on the same map loaded without the reduction of its mirror faces.
void orient_for_test() {
    OrientWork& w = *orient_work;
    KEPROG("ORIENT");
    const auto orient = std::make_unique<OrientRun>();
    start_orientation_run(*orient);
    read_next_model(*orient);
    prepare_model_search(orient->settings, orient->crystal, *orient, orient->heights, orient->store);
    w.model_atoms = orient->model.NAT;
    w.model_vectors = orient->VECDAT.NVECA;
    w.KLAUE = orient->settings.KLAUE;
    w.VMAXDE = store_VMAXDE(orient->store);
    w.CMAX = orient->SCANDA.CMAX;
    w.loaded.label = "loaded";
    scan_store(*orient, w.loaded, w);
    load_patterson_store(store_load_inputs(orient->settings, orient->crystal, orient->heights), orient->store);
    w.unreduced.label = "unreduced";
    scan_store(*orient, w.unreduced, w);
    w.ran = true;
    KEPROX();
    WR24();
    throw RunEnd{kExitNormal};
}

// ---- The test side -------------------------------------------------------------------------------

struct Structure {
    const char* folder;
    const char* code;
    const char* fragment;
    std::vector<std::string> atoms;  // the fragment's sites by name
    uint32_t seed;                   // of the rotation Q and of the random orientations
};

// A job of the compound in this process from a fresh process state; its console in `console`.
// With `work`, the orientation step of this test takes the place of the orientation program for
// the job (whatever the program tables hold).
int run_job(const std::string& record, std::string& console, OrientWork* work = nullptr) {
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    const MainProgram installed = find_main_program("ORIENT")->run;
    if (work != nullptr) {
        orient_work = work;
        install_main_program("ORIENT", &orient_for_test);
    }
    test::write_file("qmjob", record + "\n");
    test::ScriptedConsole scripted("");
    const int status = run_program(&TORMEX);
    console = scripted.output();
    install_main_program("ORIENT", installed);
    orient_work = nullptr;
    return status;
}

Mat3 to_mat3(const FArray<float, 3, 3>& m) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m(i + 1, j + 1);
    return r;
}

Mat3 euler_matrix(float A, float B, float C) {
    FArray<float, 3, 3> R;
    MATABC(A, B, C, R);
    return to_mat3(R);
}

double correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// The number of the given scores above the score of the first (its rank among them, from 1).
int rank_of_first(const std::vector<double>& s) {
    int rank = 1;
    for (std::size_t i = 1; i < s.size(); ++i) rank += s[i] > s[0] ? 1 : 0;
    return rank;
}

std::string angles_text(const ScanPoint& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f %.0f %.0f", p.A, p.B, p.C);
    return buf;
}

std::string m_text(const std::vector<int32_t>& M) {
    std::string s;
    for (int32_t m : M) s += (s.empty() ? "" : ",") + std::to_string(m);
    return s;
}

// Random orientations scored beside the truth, and how far from every true orientation a random
// one must be to count as wrong.
constexpr int kRandomOrientations = 50;
constexpr double kFarFromTruth = 20.0;

void find_fragment_back(const Structure& st) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / st.folder, st.code)) return;
    std::string console;

    // Reflections calculated from the published model, read as the observed file.
    ASSERT_EQ(run_job(std::string(st.code) + " ZEBO FCALG", console), 0) << console;
    fs::rename("frefg", "fref");
    std::string lower = st.code;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    fs::remove(lower + ".hkl");

    // The published sites and the crystal's frame, as the crystal data give them (the crystal-data
    // job keeps its file).
    ASSERT_EQ(run_job(std::string(st.code) + " CRYSDA", console), 0) << console;
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = st.code;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    int32_t KINQ = 0;
    FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    ASSERT_EQ(KINQ, 0);
    ATOMIN(2, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    FILCLO(2, Disposition::Keep);
    const Mat3 frac2c = to_mat3(CRYSA.FRAC2C), cart2f = to_mat3(CRYSA.CART2F);
    std::vector<Site> fragment, asym, sites;
    std::map<std::string, Site> named;
    for (int32_t n = 1; n <= XDATX.NAT; ++n) {
        const Vec3 x = {ATOMX.ATXYZ(1, n), ATOMX.ATXYZ(2, n), ATOMX.ATXYZ(3, n)};
        const std::string element = std::to_string(ATOMX.IZAT(n));
        const std::string name = ATNAMA.ATNAME(n).trimmed();
        asym.push_back({element, mul(frac2c, x)});
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c)
                    sites.push_back({element, mul(frac2c, Vec3{x[0] + a, x[1] + b, x[2] + c})});
        named[name] = {element, mul(frac2c, x)};
    }
    for (const std::string& want : st.atoms)
        if (named.count(want) != 0) fragment.push_back(named[want]);
    ASSERT_EQ(fragment.size(), st.atoms.size()) << "the fragment's sites by name";
    // The rotations of the Patterson's Laue group in the crystal's Cartesian frame: each operator's
    // rotation, or its negative when it is improper.
    std::vector<Mat3> laue;
    for (int32_t s = 1; s <= CRYSA.NSYMM; ++s) {
        Mat3 W{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) W[i][j] = CRYSA.IRSYMM(i + 1, j + 1, s);
        if (determinant(W) < 0)
            for (auto& row : W)
                for (double& e : row) e = -e;
        laue.push_back(mul(frac2c, mul(W, cart2f)));
    }
    fs::remove("atoms");  // the search sees the data and the fragment only

    // The fragment about its centroid, turned away by Q: the search model; the truth is Q^T.
    RandomRotations random(st.seed);
    const Mat3 Q = random.next();
    const Mat3 truth = transpose(Q);
    Vec3 centroid{};
    for (const Site& s : fragment)
        for (int k = 0; k < 3; ++k) centroid[k] += s.x[k] / fragment.size();
    {
        std::ofstream model("atmod");
        model << "ATMOD FRAG01   1.000 CART\n";
        for (std::size_t i = 0; i < fragment.size(); ++i) {
            const Vec3 m = mul(Q, sub(fragment[i].x, centroid));
            char line[96];
            std::snprintf(line, sizeof line, "ATOM  %-6s %10.5f %10.5f %10.5f\n", st.atoms[i].c_str(), m[0], m[1], m[2]);
            model << line;
        }
        model << "END\n";
    }
    std::vector<Mat3> truths;
    for (const Mat3& K : fragment_copies(fragment, sites, asym, 0.3)) truths.push_back(mul(K, truth));
    ASSERT_FALSE(truths.empty());
    EXPECT_LT(orientation_error(truth, {identity3()}, truths), 0.5) << "the fragment itself is among its copies";

    // The orientations to score: the truth first, then random ones; their Euler angles must give
    // them back.
    std::vector<Mat3> scored = {truth};
    for (int i = 0; i < kRandomOrientations; ++i) scored.push_back(random.next());
    OrientWork work;
    for (const Mat3& R : scored) {
        const std::array<float, 3> e = euler_angles(R);
        ASSERT_LT(rotation_angle(R, euler_matrix(e[0], e[1], e[2])), 0.05);  // a single-precision matrix
        work.score_at.push_back(e);
    }

    // The job: crystal data, Patterson coefficients, the map, then the orientation step.
    ASSERT_EQ(run_job(std::string(st.code) + " ORIENT", console, &work), 0) << console;
    ASSERT_TRUE(work.ran) << console;
    const std::string lis2 = test::file_bytes("lis2");
    EXPECT_NE(lis2.find(" Input data file: FREF   Header: FREF  " + std::string(st.code)), std::string::npos)
        << "the job read the calculated reflections";
    EXPECT_EQ(work.model_atoms, static_cast<int32_t>(fragment.size()));

    // The orientations the reference scores: the truth and the random ones, then each run's two
    // best points; each run scored the first ones and its own best points in this order.
    const std::size_t random_end = scored.size();
    StoreRun* const runs[2] = {&work.loaded, &work.unreduced};
    std::vector<Mat3> rotations = scored;
    std::vector<std::vector<std::size_t>> ids(2);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(runs[r]->scores.size(), random_end + 2);
        for (std::size_t n = 0; n < random_end; ++n) ids[r].push_back(n);
        for (const ScanFigures* f : {&runs[r]->coarse, &runs[r]->fine}) {
            ids[r].push_back(rotations.size());
            rotations.push_back(euler_matrix(f->best.A, f->best.B, f->best.C));
        }
    }
    // The fine scans of both runs use the same vectors and M values: the store's limit is the same.
    ASSERT_EQ(work.loaded.scored_vectors, work.unreduced.scored_vectors);
    ASSERT_EQ(work.loaded.fine.M, work.unreduced.fine.M);

    // Per run, our side first: the errors of the two scans' best points; the first function at the
    // truth against the random orientations far from every true one, and the truth's rank among
    // them.
    struct Figures {
        double e10 = 180, e1 = 180, corr = 0, far_ours = -1e9, far_ref = -1e9;
        int far = 0, rank_ours = 0, rank_ref = 0;
        std::vector<std::size_t> far_ones;  // positions of the far random orientations
    };
    Figures fig[2];
    for (int r = 0; r < 2; ++r) {
        const StoreRun& run = *runs[r];
        Figures& f = fig[r];
        f.e10 = orientation_error(rotations[ids[r][random_end]], laue, truths);
        f.e1 = orientation_error(rotations[ids[r][random_end + 1]], laue, truths);
        std::vector<double> ranked = {static_cast<double>(run.scores[0][0])};
        for (std::size_t k = 1; k < random_end; ++k) {
            if (orientation_error(rotations[k], laue, truths) < kFarFromTruth) continue;
            f.far_ones.push_back(k);
            ranked.push_back(run.scores[k][0]);
            f.far_ours = std::max(f.far_ours, ranked.back());
        }
        f.far = static_cast<int>(f.far_ones.size());
        f.rank_ours = rank_of_first(ranked);

        const std::string& label = run.label;
        EXPECT_GE(f.far, kRandomOrientations / 2) << label;
        EXPECT_EQ(f.rank_ours, 1) << label << ": the truth above every far random orientation";
        // One step: the grid point nearest to a true orientation lies within half a step of it in
        // each angle, its neighbours within a step and a half; sqrt(3) steps bound both.
        EXPECT_LE(f.e10, 10.0 * std::sqrt(3.0)) << label << ": 10-degree scan";
    }
    EXPECT_LE(fig[1].e1, std::sqrt(3.0)) << "unreduced: 1-degree scan";
    if (work.KLAUE == 1) {
        // The Patterson symmetry code 1 has no mirror face to reduce: both runs are the same.
        EXPECT_EQ(work.loaded.scores, work.unreduced.scores);
        EXPECT_LE(fig[0].e1, std::sqrt(3.0)) << "loaded: 1-degree scan";
    } else {
        // The reduction lowers the values on a mirror face of the Patterson symmetry and on the
        // grid plane next to it, the stored offset included: a fragment whose vectors all lie
        // there is found off its orientation, but within the coarse step.
        EXPECT_LE(fig[0].e1, 10.0) << "loaded: 1-degree scan";
    }

    // The reference: the same orientations on cctbx's map, fitted to each run's values.
    {
        std::ofstream in("orientations.txt");
        in.precision(9);
        in << "CART2F";
        for (const auto& row : cart2f)
            for (double e : row) in << " " << e;
        in << "\nM";
        for (int32_t m : work.loaded.fine.M) in << " " << m;
        in << "\n";
        for (const auto& v : work.loaded.scored_vectors)
            in << "VEC " << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << "\n";
        for (std::size_t n = 0; n < rotations.size(); ++n) {
            in << "ROT " << n;
            for (const auto& row : rotations[n])
                for (double e : row) in << " " << e;
            in << "\n";
        }
        for (int r = 0; r < 2; ++r)
            for (std::size_t k = 0; k < ids[r].size(); ++k) {
                in << "OURS " << runs[r]->label << " " << ids[r][k];
                for (float p : runs[r]->values[k]) in << " " << p;
                in << "\n";
            }
    }
    const auto report = test::run_python_reference(test::test_script("orientation/rotation_reference.py"),
                                                   {(data / st.folder).string(), "fref", "orientations.txt"});
    if (!report) return;
    std::map<std::string, std::map<std::size_t, std::vector<double>>> reference;
    std::map<std::string, double> fit_r;
    double cart2f_difference = 1;
    test::read_tagged_lines(*report, [&](const std::string& tag, std::istringstream& rest, const std::string&) {
        std::string label;
        if (tag == "SCORE") {
            std::size_t id = 0;
            rest >> label >> id;
            for (double v; rest >> v;) reference[label][id].push_back(v);
        } else if (tag == "FIT") {
            double a = 0, b = 0;
            rest >> label >> a >> b >> fit_r[label];
        } else if (tag == "CART2F") {
            rest >> cart2f_difference;
        }
    });

    // The reference's side: the same figures on its scores, and the correlation of the two sides'
    // scores over every orientation scored.
    for (int r = 0; r < 2; ++r) {
        const StoreRun& run = *runs[r];
        Figures& f = fig[r];
        const auto& ref = reference[run.label];
        ASSERT_EQ(ref.size(), ids[r].size()) << *report;
        std::vector<double> ours_all, ref_all, ranked = {ref.at(0)[0]};
        for (std::size_t k = 0; k < ids[r].size(); ++k) {
            ours_all.push_back(run.scores[k][0]);
            ref_all.push_back(ref.at(ids[r][k])[0]);
        }
        for (std::size_t k : f.far_ones) {
            ranked.push_back(ref.at(k)[0]);
            f.far_ref = std::max(f.far_ref, ranked.back());
        }
        f.rank_ref = rank_of_first(ranked);
        f.corr = correlation(ours_all, ref_all);
    }

    // The table: per run the scans' vectors in use and M values, best point, error and the first
    // function there (ours/reference); the truth's value, the best far random value on each side,
    // the truth's rank among the far ones (ours/reference), the correlation of the scores and the
    // correlation of the two maps at the same vectors.
    std::printf("\n%-19s %-15s %-9s %4s %4s | %-9s %-10s %5s %-9s | %-9s %-10s %5s %-9s | %-9s %5s %5s %-5s %5s %5s\n",
                "structure", "fragment", "store", "atms", "vecs", "10:v,M", "best A B C", "err", "val o/r", "1:v,M",
                "best A B C", "err", "val o/r", "truth o/r", "far o", "far r", "rank", "corr", "fit");
    for (int r = 0; r < 2; ++r) {
        const StoreRun& run = *runs[r];
        const Figures& f = fig[r];
        const auto value_pair = [&](std::size_t k) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d/%.0f", run.scores[k][0], reference[run.label][ids[r][k]][0]);
            return std::string(buf);
        };
        const std::string rank = std::to_string(f.rank_ours) + "/" + std::to_string(f.rank_ref);
        std::printf("%-19s %-15s %-9s %4d %4d | %-9s %-10s %5.2f %-9s | %-9s %-10s %5.2f %-9s | %-9s %5.0f %5.0f %-5s %5.3f "
                    "%5.3f\n",
                    st.folder, st.fragment, run.label.c_str(), work.model_atoms, work.model_vectors,
                    (std::to_string(run.coarse.vectors) + "," + m_text(run.coarse.M)).c_str(),
                    angles_text(run.coarse.best).c_str(), f.e10, value_pair(random_end).c_str(),
                    (std::to_string(run.fine.vectors) + "," + m_text(run.fine.M)).c_str(),
                    angles_text(run.fine.best).c_str(), f.e1, value_pair(random_end + 1).c_str(), value_pair(0).c_str(),
                    f.far_ours, f.far_ref, rank.c_str(), f.corr, fit_r[run.label]);
    }
    std::printf("  Patterson symmetry code %d; true orientations (copies and the fragment's own symmetry): %zu; Laue "
                "rotations: %zu; far random orientations: %d of %d; store limit %.2f A; coarse %d points (vectors <= "
                "%.2f A, mode %d), fine %d points (vectors <= %.2f A, mode %d)\n",
                work.KLAUE, truths.size(), laue.size(), fig[0].far, kRandomOrientations, work.VMAXDE,
                work.loaded.coarse.points, work.loaded.coarse.longest, work.loaded.coarse.itpl, work.loaded.fine.points,
                work.loaded.fine.longest, work.loaded.fine.itpl);
    std::fflush(stdout);

    EXPECT_LT(cart2f_difference, 1e-5) << "the same Cartesian frame on both sides";
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(fig[r].rank_ref, 1) << runs[r]->label << ": reference, the truth above every far random orientation";
        EXPECT_GT(fig[r].corr, 0.9) << runs[r]->label << ": the scores of the two sides";
    }
    EXPECT_GT(fit_r["unreduced"], 0.9) << "the two maps at the same vectors";
}

const Structure kDimethoxyphenyl = {"ntd106c-p-1", "NTD106", "dimethoxyphenyl",
                                    {"C9", "C10", "C11", "C12", "C13", "C14", "O3", "O4", "C17", "C18"}, 106u};
const Structure kNaphthalene = {"ccdc1979688-p21212", "CC1979", "naphthalene",
                                {"C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12"}, 1979688u};

TEST(RotationScanRealStructureEndToEnd, DimethoxyphenylInNtd106c) { find_fragment_back(kDimethoxyphenyl); }

TEST(RotationScanRealStructureEndToEnd, NaphthaleneInCcdc1979688) { find_fragment_back(kNaphthalene); }

}  // namespace
}  // namespace tormex::rotation_scan_real_structure_test

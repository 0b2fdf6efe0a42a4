// The translation search on measured data: a rigid fragment cut from the published model of a
// shared structure, turned away by a seeded rotation and written as the search model
// (tests/orientation/fragment_models.py), or the library model BENZEN laid on a published ring;
// then the vector-search road of the real program, `tormex CODE ORIENT 5` with an empty standard
// input: the Patterson coefficients and map, the orientation search and the translation search
// over every orientation set (and the rest of the road, whose run the fragment road's test judges
// as well where it has the same structure, fragment and seed: fragment_road_run.hpp). Every orientation set of atori gets its error in degrees against the
// true orientations (the Patterson's Laue rotations, the fragment's own symmetry and its other
// copies in the structure: tests/orientation/fragment_models.hpp); every placement of attra its
// root-mean-square distance from the published atoms over the space group's operators and the
// permitted changes of origin (tests/translation/kimbra_real_data.py), so that a placement on
// another copy of the fragment counts as right.
//
// What is asked of a published fragment: a placement within 0.5 A rms of the published atoms, its
// R2 the lowest of the run or within 0.005 of it; then the Fourier recycling from that placement
// alone (its atoms as the partial model, `tormex CODE VOZO`) completes the structure: at least
// 95 % of the published sites of occupancy 0.5 or more found within 0.5 A, at most 5 % false
// atoms. The other cases are held to what the road reaches with them: the library benzene of
// ntd106c is placed (though not at the lowest R2) and the recycling completes from there; for the
// single ring of ccdc1979688, whose orientation sets are all wrong, the pass at the true
// orientation finds the true shift among the map's peaks and keeps it for the R2 test (the pass of
// the best right set, should one be right); the library
// benzene of ccdc1979688 is oriented within 10 degrees, and nothing more is reached with it.
//
// Each case also repeats, in this process, the pass of every right orientation set (or of the true
// orientation where no set is within 3 degrees) with every peak of the translation map carried to
// the R2 test: where the true shift stands among the map's peaks, whether the pass kept it for the
// R2 test, which height rule of the contact check cut the list, and the R2 it would have had.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "interpretation/recycling_comparison.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "orientation/fragment_models.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "planted_road.hpp"
#include "test_support.hpp"
#include "translation/coefficients.hpp"
#include "translation/fragment_input.hpp"
#include "translation/model_factors.hpp"
#include "translation/shift_r2.hpp"
#include "translation/shift_screening.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_lines.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"
#include "fragment_road_run.hpp"

namespace fs = std::filesystem;

namespace tormex::kimbra_real_data_test {
namespace {

using test::translation::kimbra_run;
using test::translation::new_kimbra_run;
using namespace test::translation;

using test::translation::holds;
using test::translation::joined;
using test::translation::Lines;

// ---- The cases -----------------------------------------------------------------------------------

// What a case is held to.
enum class Expect {
    kPlaced,          // the pass marks: placed within 0.5 A, R2 near the lowest, the recycling completes
    kPlacedAmong,     // a placement within 0.5 A among the road's, and the recycling completes from it
    kTrueShiftKept,   // the pass at the true orientation keeps the true shift for the R2 test
    kOriented,        // every orientation set within 10 degrees of a true orientation
};

struct KimbraCase {
    std::string name;
    const char* folder;
    const char* code;
    std::vector<std::string> core;  // the published ring (system) the model is cut around
    uint32_t seed;                  // of the rotation of the cut fragment; 0: the library model BENZEN
    Expect expect = Expect::kPlaced;
    // The true shift's rank among the peaks of the translation map in the first pass (of the best
    // right orientation set, or of the true orientation), at most; 0: it is none of the peaks. The
    // normalisation of each copy of the fragment by its own scattering put it there: with the sum
    // over every copy the map's highest peaks lay where the fragment meets its own images.
    int true_shift_rank = 1;
    friend void PrintTo(const KimbraCase& c, std::ostream* os) { *os << c.name; }
};

bool library_model(const KimbraCase& c) { return c.seed == 0; }

// The orientation sets asked of the road.
constexpr int kRoadSets = 5;

// ---- Figures of the road run ---------------------------------------------------------------------

// A set of atori within this angle of a true orientation is right (the last refinement steps by
// 0.32 degrees; the measured map and the rigid model leave a degree or two).
constexpr double kRightWithin = 3.0;
// Farther than this from every true orientation, a set is another orientation, not the right one
// refined less well.
constexpr double kOrientedWithin = 10.0;
// The right placement of a published fragment stands this close to the lowest R2 of the run, or
// is the lowest: 0.001 to 0.002 above it in the three cases, where a shift phase of the wrong
// sign in the R2 test leaves it 0.007 to 0.014 above.
constexpr double kR2Within = 0.005;

struct Orientation {
    int k = 0, isig = 0;
    double error = 180.0;
};

using test::rotation_truth::Vec3;

// The atoms of an atom set (ATOM records: name, then three coordinates), as they stand.
struct AtomSet {
    std::vector<std::string> names;
    std::vector<Vec3> x;
};
AtomSet set_atoms(const std::string& text) {
    AtomSet atoms;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("ATOM ", 0) != 0) continue;
        std::istringstream w(l.substr(5));
        std::string name;
        Vec3 x{};
        w >> name >> x[0] >> x[1] >> x[2];
        atoms.names.push_back(name);
        atoms.x.push_back(x);
    }
    return atoms;
}

// The error of every orientation set: the rotation that lays the search model onto the set's
// atoms, against the true orientations under the Laue rotations.
std::vector<Orientation> orientation_errors(const std::vector<std::string>& sets, const AtomSet& model,
                                            const test::fragment_models::FragmentModel& f) {
    using namespace test::rotation_truth;
    const std::vector<Mat3> laue = test::fragment_models::laue_rotations(f);
    const std::vector<Mat3> truths = test::fragment_models::true_orientations(f);
    std::vector<Orientation> v;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        std::vector<Vec3> x;
        for (const Vec3& a : set_atoms(sets[k]).x) x.push_back(mul(f.frac2c, a));
        Orientation o;
        o.k = static_cast<int>(k) + 1;
        const std::size_t at = sets[k].find("ISIG=");
        if (at != std::string::npos) o.isig = std::atoi(sets[k].c_str() + at + 5);
        if (x.size() == model.x.size()) o.error = orientation_error(best_rotation(model.x, x), laue, truths);
        v.push_back(o);
    }
    return v;
}

// The search model in its true orientation about the origin, as a set of the orientation search.
std::string true_orientation_set(const AtomSet& model, const test::fragment_models::FragmentModel& f,
                                 const std::string& code) {
    using namespace test::rotation_truth;
    Vec3 c{};
    for (const Vec3& m : model.x)
        for (int k = 0; k < 3; ++k) c[k] += m[k] / static_cast<double>(model.x.size());
    char buf[128];
    std::snprintf(buf, sizeof buf, "ATOMS %-6s < ORIENT  RUN   1 MOD=   1 OR=  1 ISIG=    0\n", code.c_str());
    std::string text = std::string(buf) + "REMARK the search model in its true orientation\n";
    for (std::size_t i = 0; i < model.x.size(); ++i) {
        const Vec3 x = mul(f.cart2f, mul(f.R_true, sub(model.x[i], c)));
        std::snprintf(buf, sizeof buf, "ATOM   %-6s %9.5f%9.5f%9.5f\n", model.names[i].c_str(), x[0], x[1], x[2]);
        text += buf;
    }
    return text + "END\n";
}

struct Placement {
    int n = 0, OR = 0, TR = 0, FOM = 0;
    double R2 = 9.0, rms = 99.0, largest = 99.0;
    std::string origin;
};

// A row of Table 801-1.
struct SummaryRow {
    int row = 0, MOD = 0, OR = 0, TR = 0, FOM = 0, FOMQ = 0;
    double R2 = 0.0, Q2 = 0.0;
};

struct RoadRun {
    int status = -1;
    std::string output;
    Lines lis1;
    std::vector<Orientation> orientations;
    std::vector<Placement> placements;
    std::vector<SummaryRow> summary;
    std::vector<std::string> attra_sets;  // the text of each set of attra
    std::vector<std::string> atori_sets;
};

std::vector<std::string> atom_set_texts(const fs::path& file) {
    std::vector<std::string> sets;
    for (const std::string& l : test::read_lines(file)) {
        if (l.rfind("ATOMS", 0) == 0) sets.emplace_back();
        if (!sets.empty() && l.rfind("FINISH", 0) != 0) sets.back() += l + "\n";
    }
    return sets;
}

// The shift of a placement, from the remark of its set in attra.
std::array<float, 3> remark_shift(const std::string& set_text) {
    std::array<float, 3> t{9.0f, 9.0f, 9.0f};
    const std::size_t at = set_text.find("Shift:");
    if (at != std::string::npos) std::sscanf(set_text.c_str() + at + 6, "%f %f %f", &t[0], &t[1], &t[2]);
    return t;
}

// The rows of Table 801-1 in the main listing: the numbered lines after its column heads, up to
// the first other line (what later programs of the run list does not count).
std::vector<SummaryRow> summary_rows(const Lines& lis1) {
    std::vector<SummaryRow> rows;
    auto it = std::find_if(lis1.begin(), lis1.end(), [](const std::string& l) { return l == " Table 801-1"; });
    it = std::find_if(it, lis1.end(), [](const std::string& l) { return l.rfind(" ####  MOD=", 0) == 0; });
    if (it == lis1.end()) return rows;
    for (++it; it != lis1.end(); ++it) {
        if (rows.empty() && test::translation::rtrim(*it).empty()) continue;
        SummaryRow r;
        if (std::sscanf(it->c_str(), "%d %d %d %d %lf %lf %d %d", &r.row, &r.MOD, &r.OR, &r.TR, &r.R2, &r.Q2, &r.FOM,
                        &r.FOMQ) != 8 ||
            r.row != static_cast<int>(rows.size()) + 1)
            break;
        rows.push_back(r);
    }
    return rows;
}

// ---- The pass of one orientation set with every map peak ----------------------------------------

// One entry of the pass's list of shifts, the height rules left out.
struct Entry {
    int rank = 0;        // rank of its peak in the translation map
    float height = 0.0f; // the peak's height
    std::array<float, 3> shift{};
    int contacts = 0;    // atoms with a bad contact
    float R2 = 0.0f;
    double rms = 99.0;   // the placement beside the published atoms
};

// One pass with every map peak carried to the R2 test.
struct EveryPeakPass {
    std::string set;                             // the orientation set, as an atom set
    std::string label;                           // which set it is
    int peaks = 0;                               // peaks of the map
    std::vector<std::array<float, 3>> kept;      // the shifts the pass kept for the R2 test
    std::vector<Entry> entries;                  // every shift, none cut by height
};

struct EveryPeakJob {
    std::vector<EveryPeakPass> passes;  // the sets to place, filled pass by pass
    bool ran = false;
};
EveryPeakJob* every_peak = nullptr;

// One pass on the set in ATOMS as the program runs it up to the screening, whose kept shifts are
// noted; then the screening again on the same peaks given heights that fall by one unit per rank,
// which no height rule cuts, and the R2 test of every shift left. The heights carry each shift's
// rank in the map through the screening.
void pass_with_every_peak(EveryPeakPass& w) {
    WR24();
    entry_FCALIN(kimbra_run(), 0, 0);
    entry_FCALCX(kimbra_run());
    entry_KIMBIN(kimbra_run());
    if (entry_COTRA1(kimbra_run()) > 0) entry_D3FOUR(kimbra_run());
    FILCLO(SYSTA.IFILE(unit::kBinfft), Disposition::Delete);
    const PiekRecord map_peaks = kimbra_run().PIEK;
    w.peaks = map_peaks.NPK;
    entry_COTRA3(kimbra_run());
    for (int32_t i = 1; i <= kimbra_run().PIEK.NPK; ++i) w.kept.push_back({kimbra_run().PIEK.SH(1, i), kimbra_run().PIEK.SH(2, i), kimbra_run().PIEK.SH(3, i)});
    kimbra_run().PIEK = map_peaks;
    constexpr float kTop = 1000.0f;
    for (int32_t i = 1; i <= kimbra_run().PIEK.NPK; ++i) kimbra_run().PIEK.RHO(i) = kTop - static_cast<float>(i);
    entry_COTRA3(kimbra_run());
    Sedel2 SEDEL2;
    entry_R2KIMB(kimbra_run(), SEDEL2);
    for (int32_t i = 1; i <= kimbra_run().PIEK.NPK; ++i) {
        Entry e;
        e.rank = NINT(kTop - kimbra_run().PIEK.RHO(i));
        e.height = map_peaks.RHO(e.rank);
        e.shift = {kimbra_run().PIEK.SH(1, i), kimbra_run().PIEK.SH(2, i), kimbra_run().PIEK.SH(3, i)};
        e.contacts = kimbra_run().PIEK.IBOTS(i);
        const float r2 = SEDEL2(i, ShiftR2Column::r2);
        e.R2 = r2 >= kR2Mark ? r2 - kR2Mark : r2;
        w.entries.push_back(e);
    }
}

// The translation program of the in-process job: each set in turn written to ATOMS and placed.
void kimbra_every_peak() {
    KEPROG("KIMBRA");
    test::plant_orientation_set(0);
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    for (EveryPeakPass& w : every_peak->passes) {
        FILCLO(SYSTA.IFILE(unit::kFragmentAtoms), Disposition::Keep);
        test::write_file("atoms", w.set);
        pass_with_every_peak(w);
    }
    every_peak->ran = true;
    KEPROX();
    WR24();
    throw RunEnd{kExitNormal};
}

// A job of the compound in this process from a fresh process state, standard input empty; with
// `job`, the translation program of the job is the every-peak pass of its sets.
int run_in_process(const std::string& record, EveryPeakJob* job = nullptr) {
    reset_process_state();
    new_kimbra_run();
    Units::instance().reset();
    install_program_tables();
    const MainProgram installed = find_main_program("KIMBRA")->run;
    if (job != nullptr) {
        every_peak = job;
        install_main_program("KIMBRA", &kimbra_every_peak);
    }
    test::write_file("qmjob", record + "\n");
    int status = -1;
    {
        test::ScriptedConsole console("");
        status = run_program(&TORMEX);
    }
    install_main_program("KIMBRA", installed);
    every_peak = nullptr;
    return status;
}

// The rule of the contact check's height cut that ended the list before entry `kept` + 1: half the
// highest peak, or a gap rule among the heights of the kept entries free of bad contacts (the
// entries in order, with the heights and contacts of the screening).
std::string cut_rule(const std::vector<float>& heights, const std::vector<int>& contacts, std::size_t kept) {
    if (kept >= heights.size()) return "none";
    const float cut = heights[kept];
    if (cut <= 0.5f * heights[0]) return "half the highest peak";
    std::vector<float> h;
    for (std::size_t i = 0; i < kept; ++i)
        if (contacts[i] == 0) h.push_back(heights[i]);
    std::string rule = "unknown";
    std::vector<float> ratio(h.size() + 1, 1.0f);
    float first = 1.0f;
    char buf[160];
    for (std::size_t is = 2; is <= h.size(); ++is) {
        const float here = h[is - 1];
        const bool cuts = 0.99f * here > cut;
        ratio[is] = h[is - 2] / here;
        if (ratio[is] > 1.25f && cuts) {
            std::snprintf(buf, sizeof buf, "drop above 1.25 from contact-free entry %zu to %zu (%.0f to %.0f)", is - 1,
                          is, h[is - 2], here);
            rule = buf;
        }
        if (is > 2 && h[is - 3] / here > 1.3f && cuts) {
            std::snprintf(buf, sizeof buf, "drop above 1.3 over two contact-free entries, %zu to %zu (%.0f to %.0f)",
                          is - 2, is, h[is - 3], here);
            rule = buf;
        }
        first = std::max(first, ratio[is]);
        if (is >= 5 && is <= 10 && here < 0.7f * h[0] &&
            4.0f * (ratio[is] + ratio[is - 1] + ratio[is - 2] - 3.0f) < first - 1.0f && cuts) {
            std::snprintf(buf, sizeof buf, "flat run after a steep start, contact-free entry %zu (%.0f)", is, here);
            rule = buf;
        }
    }
    return rule;
}

// ---- The test side -------------------------------------------------------------------------------

std::string script_path(const char* name) { return test::test_script(name).string(); }

// Placement figures of shifts applied to one atom set.
std::map<int, double> shift_placements(const fs::path& folder, const std::string& set_text,
                                       const std::vector<Entry>& entries) {
    test::write_file("shifted_set", set_text);
    std::string list;
    char buf[96];
    for (const Entry& e : entries) {
        std::snprintf(buf, sizeof buf, "%d %.6f %.6f %.6f\n", e.rank, e.shift[0], e.shift[1], e.shift[2]);
        list += buf;
    }
    test::write_file("shift_list", list);
    std::map<int, double> rms;
    const std::optional<std::string> out = test::run_python_reference(
        script_path("translation/kimbra_real_data.py"),
        {"shifts", folder.string(), "shifted_set", "shift_list"});
    if (!out) return rms;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& in, const std::string&) {
        int rank = 0;
        double r = 0.0;
        if (tag == "SHIFT" && in >> rank >> r) rms[rank] = r;
    });
    return rms;
}

// The Fourier recycling from an atom set alone, in a folder of its own: the crystal data, then
// `tormex CODE VOZO`, and the comparison of its last model with the published one.
std::optional<test::JobFigures> recycle(const fs::path& program, const fs::path& folder, const std::string& code,
                                        const std::string& atoms) {
    test::TempWorkDir dir;
    if (!test::write_model_files(folder, code)) return std::nullopt;
    test::write_file("atoms", atoms);
    test::JobFigures fig;
    if (!test::run_job_from_start(program, folder, code, "VOZO", fig)) return std::nullopt;
    return fig;
}

void print_recycling(const char* start, const test::JobFigures& fig) {
    const test::Comparison& c = fig.cmp;
    std::printf("  recycling from %s: status %d, %zu cycles, final R %s, sites %d found of %d, %d atoms, %d false, "
                "origin %s, %.1f s\n",
                start, fig.status, fig.r2.size(), fig.final_r.c_str(), c.found, c.sites, c.atoms, c.false_atoms,
                c.origin.c_str(), fig.seconds);
    if (!c.details.empty()) std::printf("%s", c.details.c_str());
}

void expect_completed(const test::JobFigures& fig) {
    const test::Completion done{fig.cmp};
    EXPECT_EQ(fig.status, 0) << fig.output;
    EXPECT_TRUE(done.found_enough()) << "at least 95 % of the sites within 0.5 A\n" << fig.cmp.details;
    EXPECT_TRUE(done.few_false()) << "at most 5 % false atoms\n" << fig.cmp.details;
}

class KimbraRealDataEndToEnd : public ::testing::TestWithParam<KimbraCase> {};

TEST_P(KimbraRealDataEndToEnd, PlacesTheFragmentAndTheRecyclingCompletesIt) {
    const KimbraCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    const fs::path folder = data / c.folder;
    test::TempWorkDir dir;

    // The road: the working files of the structure without its model, the search model, crystal
    // data, then the orientation and translation searches and the rest of the road (made once for
    // the tests of this road: fragment_road_run.hpp).
    const test::translation::FragmentRoadRun& run = test::translation::fragment_road_run(
        folder, c.code, c.core, c.seed, library_model(c) ? "BENZEN" : nullptr, kRoadSets);
    if (run.skipped) return;
    TORMEX_TAKE_SHARED_RUN(run);
    ASSERT_EQ(run.crysda_status, 0) << run.crysda_console;
    const test::fragment_models::FragmentModel& f = *run.fragment;
    const AtomSet model = set_atoms(test::file_bytes("atmod"));
    ASSERT_EQ(static_cast<int>(model.x.size()), f.atoms);
    RoadRun road;
    road.status = run.status;
    road.output = run.console;
    road.lis1 = test::read_lines("lis1");
    ASSERT_TRUE(holds(road.lis1, " Table 801-1")) << "the translation search ran to its summary\n" << road.output;
    road.summary = summary_rows(road.lis1);
    road.atori_sets = atom_set_texts("atori");
    road.attra_sets = atom_set_texts("attra");
    ASSERT_FALSE(road.atori_sets.empty());
    road.orientations = orientation_errors(road.atori_sets, model, f);
    const std::optional<std::string> judged = test::run_python_reference(
        script_path("translation/kimbra_real_data.py"), {"placements", folder.string(), "attra"});
    if (!judged) return;
    test::read_tagged_lines(*judged, [&](const std::string& tag, std::istringstream& in, const std::string&) {
        if (tag != "PLACEMENT") return;
        Placement p;
        in >> p.n >> p.OR >> p.TR >> p.R2 >> p.FOM >> p.rms >> p.largest >> p.origin;
        road.placements.push_back(p);
    });
    ASSERT_EQ(road.placements.size(), road.attra_sets.size()) << *judged;
    ASSERT_EQ(road.summary.size(), road.placements.size()) << "Table 801-1 lists every placement of attra\n"
                                                          << joined(road.lis1);
    for (std::size_t i = 0; i < road.summary.size(); ++i) {
        EXPECT_EQ(road.summary[i].OR, road.placements[i].OR) << "row " << i + 1;
        EXPECT_EQ(road.summary[i].TR, road.placements[i].TR) << "row " << i + 1;
    }

    // The table of the run.
    std::string core;
    for (const std::string& a : c.core) core += (core.empty() ? "" : ",") + a;
    if (library_model(c)) {
        std::printf("\n%s: %s, library BENZEN on %s (fit %.3f A), status %d\n", c.name.c_str(), c.folder, core.c_str(),
                    f.fit_rms, road.status);
    } else {
        std::printf("\n%s: %s, ring %s with its first shell, %d atoms, seed %u, status %d\n", c.name.c_str(), c.folder,
                    core.c_str(), f.atoms, c.seed, road.status);
    }
    std::printf("  orientation sets:   k  ISIG  error (deg)\n");
    for (const Orientation& o : road.orientations) std::printf("                    %2d %5d %8.2f\n", o.k, o.isig, o.error);
    std::printf("  placements:  row  OR  TR    R2    Q2   FOM  FOMQ   rms A  largest  change of origin\n");
    for (std::size_t i = 0; i < road.placements.size(); ++i) {
        const Placement& p = road.placements[i];
        const SummaryRow& s = road.summary[i];
        std::printf("             %5d %3d %3d %5.3f %5.3f %5d %5d %7.3f %7.3f  %s\n", s.row, p.OR, p.TR, s.R2, s.Q2, s.FOM,
                    s.FOMQ, p.rms, p.largest, p.origin.c_str());
    }

    // The right placement, and where it stands in the summary.
    double lowest_R2 = 9.0;
    for (const SummaryRow& s : road.summary) lowest_R2 = std::min(lowest_R2, s.R2);
    const Placement* right = nullptr;
    for (const Placement& p : road.placements)
        if (p.rms <= 0.5 && (right == nullptr || p.rms < right->rms)) right = &p;
    if (right != nullptr) {
        const SummaryRow& s = road.summary[static_cast<std::size_t>(right->n - 1)];
        int by_r2 = 1, by_fomq = 1;
        for (const SummaryRow& o : road.summary) {
            by_r2 += o.R2 < s.R2 ? 1 : 0;
            by_fomq += o.FOMQ > s.FOMQ ? 1 : 0;
        }
        std::printf("  right placement: row %d of Table 801-1 (OR %d TR %d), rms %.3f A, R2 %.3f against the lowest "
                    "%.3f, rank %d by R2 and %d by FOMQ of %zu\n",
                    s.row, s.OR, s.TR, right->rms, s.R2, lowest_R2, by_r2, by_fomq, road.summary.size());
    } else {
        std::printf("  no placement within 0.5 A\n");
    }

    // The passes of every right orientation set, best first (or of the true orientation when no
    // set is right), with every map peak carried to the R2 test.
    std::vector<Orientation> by_error = road.orientations;
    std::stable_sort(by_error.begin(), by_error.end(), [](const Orientation& a, const Orientation& b) { return a.error < b.error; });
    EveryPeakJob job;
    std::vector<int> pass_sets;  // the orientation set of each pass, 0 for the true orientation
    const auto add_pass = [&](const std::string& set, const std::string& label, int k) {
        job.passes.emplace_back();
        job.passes.back().set = set;
        job.passes.back().label = label;
        pass_sets.push_back(k);
    };
    for (const Orientation& o : by_error) {
        if (o.error > kRightWithin) break;
        add_pass(road.atori_sets[static_cast<std::size_t>(o.k - 1)], "orientation set " + std::to_string(o.k), o.k);
    }
    const bool right_orientation = !job.passes.empty();
    if (!right_orientation) add_pass(true_orientation_set(model, f, c.code), "the true orientation", 0);
    {
        const fs::path here = fs::current_path();
        fs::create_directory("every_peak");
        fs::current_path("every_peak");
        ASSERT_TRUE(test::write_model_files(folder, c.code));
        EXPECT_EQ(run_in_process(std::string(c.code) + " CRYSDA"), 0);
        const int job_status = run_in_process(std::string(c.code) + " KIMBRA", &job);
        fs::current_path(here);
        ASSERT_TRUE(job.ran) << "the every-peak passes ended with status " << job_status;
    }
    struct Finding {
        const Entry* truth = nullptr;  // the entry that places the fragment, nearest first
        bool kept = false;
        std::string rule;
    };
    std::vector<Finding> findings;
    for (std::size_t n = 0; n < job.passes.size(); ++n) {
        EveryPeakPass& w = job.passes[n];
        const std::map<int, double> rms = shift_placements(folder, w.set, w.entries);
        ASSERT_EQ(rms.size(), w.entries.size());
        std::vector<float> heights;
        std::vector<int> contacts;
        for (Entry& e : w.entries) {
            e.rms = rms.at(e.rank);
            heights.push_back(e.height);
            contacts.push_back(e.contacts);
        }
        Finding fd;
        for (const Entry& e : w.entries)
            if (e.rms <= 0.5 && (fd.truth == nullptr || e.rms < fd.truth->rms)) fd.truth = &e;
        fd.kept = fd.truth != nullptr && static_cast<std::size_t>(fd.truth - w.entries.data()) < w.kept.size();
        fd.rule = cut_rule(heights, contacts, w.kept.size());
        findings.push_back(fd);
        float lowest = 9.0f;
        for (const Entry& e : w.entries) lowest = std::min(lowest, e.R2);
        std::printf("  the pass of %s with every one of its %d map peaks (%zu kept for the R2 test; the cut: %s):\n",
                    w.label.c_str(), w.peaks, w.kept.size(), fd.rule.c_str());
        std::printf("    entry  map rank  height  contacts    R2    rms A\n");
        for (std::size_t i = 0; i < w.entries.size(); ++i) {
            const Entry& e = w.entries[i];
            if (i >= 10 && &e != fd.truth) continue;
            std::printf("    %5zu %9d %7.0f %9d %6.3f %8.3f%s%s\n", i + 1, e.rank, e.height, e.contacts, e.R2, e.rms,
                        i < w.kept.size() ? "  kept" : "", &e == fd.truth ? "  <- true shift" : "");
        }
        if (fd.truth != nullptr) {
            int by_r2 = 1;
            for (const Entry& e : w.entries) by_r2 += e.R2 < fd.truth->R2 ? 1 : 0;
            std::printf("    true shift: map peak %d, height %.0f of %.0f, R2 %.3f, rank %d by R2 of %zu (lowest %.3f)%s\n",
                        fd.truth->rank, fd.truth->height, w.entries.front().height, fd.truth->R2, by_r2,
                        w.entries.size(), lowest, fd.kept ? "" : ", cut before the R2 test");
        } else {
            std::printf("    the true shift is none of the map's peaks\n");
        }
        // The pass repeats the road's: every shift the road placed under that set is one it kept.
        if (pass_sets[n] == 0) continue;
        int placed = 0;
        for (std::size_t i = 0; i < road.placements.size(); ++i) {
            if (road.placements[i].OR != pass_sets[n]) continue;
            ++placed;
            const std::array<float, 3> t = remark_shift(road.attra_sets[i]);
            const bool among = std::any_of(w.kept.begin(), w.kept.end(), [&](const std::array<float, 3>& k) {
                for (std::size_t a = 0; a < 3; ++a) {
                    const float d = t[a] - k[a];
                    if (std::fabs(d - std::round(d)) > 2e-4f) return false;
                }
                return true;
            });
            EXPECT_TRUE(among) << "placement " << i + 1 << " is no shift the repeated pass kept";
        }
        EXPECT_GE(placed, 1);
        EXPECT_LE(static_cast<std::size_t>(placed), w.kept.size());
    }
    std::fflush(stdout);

    // where the true shift stands among the map's peaks
    if (c.true_shift_rank == 0) {
        EXPECT_EQ(findings[0].truth, nullptr) << "the true shift is none of the map's peaks in " << job.passes[0].label;
    } else {
        ASSERT_NE(findings[0].truth, nullptr) << "the true shift is one of the map's peaks in " << job.passes[0].label;
        EXPECT_LE(findings[0].truth->rank, c.true_shift_rank) << "the true shift's rank among the map's peaks in "
                                                              << job.passes[0].label;
    }

    switch (c.expect) {
        case Expect::kPlaced:
        case Expect::kPlacedAmong:
            break;
        case Expect::kTrueShiftKept:
            // the first pass: of the best right orientation set, or of the true orientation
            ASSERT_NE(findings[0].truth, nullptr) << "the true shift is one of the map's peaks in " << job.passes[0].label;
            EXPECT_TRUE(findings[0].kept) << "the pass keeps the true shift for the R2 test";
            return;
        case Expect::kOriented:
            for (const Orientation& o : road.orientations)
                EXPECT_LE(o.error, kOrientedWithin) << "orientation set " << o.k;
            return;
    }

    ASSERT_NE(right, nullptr) << "a placement within 0.5 A rms of the published atoms";
    if (c.expect == Expect::kPlaced) {
        EXPECT_LE(road.summary[static_cast<std::size_t>(right->n - 1)].R2, lowest_R2 + kR2Within);
    }
    const std::optional<test::JobFigures> fig =
        recycle(program, folder, c.code, road.attra_sets[static_cast<std::size_t>(right->n - 1)]);
    ASSERT_TRUE(fig);
    print_recycling("the right placement", *fig);
    expect_completed(*fig);
}

std::string case_name(const ::testing::TestParamInfo<KimbraCase>& info) { return info.param.name; }

// The fragments and seeds of the orientation tests on the same data (a phenyl ring of ntd106c, one
// ring and the naphthalene of ccdc1979688, each with its first shell; the library benzene on a ring
// of each), and the phenyl turned by another seed, whose true shift stands behind shifts that
// collide with their own images. The fragments the orientation tests hold to their goal are held
// to the pass marks here.
const std::vector<std::string> kNtdPhenyl = {"C9", "C10", "C11", "C12", "C13", "C14"};
const std::vector<std::string> kCcdcRing = {"C3", "C4", "C5", "C10", "C11", "C12"};
const std::vector<std::string> kCcdcNaphthalene = {"C3", "C4", "C5", "C10", "C11", "C12", "C6", "C7", "C8", "C9"};

// The phenyl turned by another seed: two orientation sets are right; the true shift is the highest
// peak of the better one's map, the third of the other's.
INSTANTIATE_TEST_SUITE_P(SharedStructures, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ntd106c_p_1_phenyl_seed1", "ntd106c-p-1", "NTD106", kNtdPhenyl, 1u}),
                         case_name);
// The roads of the fragment road's test on the same structures, fragments and seeds
// (fragment_road_test.cpp): one run each, judged by both.
INSTANTIATE_TEST_SUITE_P(SharedRun_ntd106c_phenyl, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ntd106c_p_1_phenyl", "ntd106c-p-1", "NTD106", kNtdPhenyl, 106u}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ntd106c_benzen, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ntd106c_p_1_benzen", "ntd106c-p-1", "NTD106", kNtdPhenyl, 0u,
                                                      Expect::kPlacedAmong, 4}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_ring, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ccdc1979688_p21212_ring", "ccdc1979688-p21212", "CCDC19", kCcdcRing,
                                                      1979688u, Expect::kTrueShiftKept}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_naphthalene, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ccdc1979688_p21212_naphthalene", "ccdc1979688-p21212", "CCDC19",
                                                      kCcdcNaphthalene, 1979688u}),
                         case_name);
// the true shift is none of the translation map's peaks, even at the true orientation
INSTANTIATE_TEST_SUITE_P(SharedRun_ccdc1979688_benzen, KimbraRealDataEndToEnd,
                         ::testing::Values(KimbraCase{"ccdc1979688_p21212_benzen", "ccdc1979688-p21212", "CCDC19", kCcdcRing,
                                                      0u, Expect::kOriented, 0}),
                         case_name);

}  // namespace
}  // namespace tormex::kimbra_real_data_test

// The automatic R2 mode on real structures: a published model damaged by five false atoms (the
// per-atom R2 figures beside full passes without each atom, the deletion from the real entry, the
// end of the recycling late in a cycle), and the R2 of four candidate heavy-atom sets with their
// ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/automatic_r2.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/structure_factor.hpp"
#include "fourier/map_test_support.hpp"
#include "job_records.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_statistics.hpp"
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
#include "supervisor/road_state.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::autofr_run_test {
namespace {

const fs::path kDamage = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/damaged_model.py";
const fs::path kCandidates = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/candidate_sets.py";

constexpr const char* kFolder = "ntd51a-p21c";
constexpr const char* kCode = "NTD51A";
constexpr int kFalseAtoms = 5;
constexpr int kSeed = 23;

std::vector<std::string> atom_names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM ", 0) != 0) continue;
        std::istringstream w(line.substr(4));
        std::string name;
        w >> name;
        // the writers keep names in upper case
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> list_names() {
    std::vector<std::string> v;
    for (int i = 1; i <= XDATX.NAT; ++i) v.push_back(std::string(ATNAMA.ATNAME(i).trimmed()));
    return v;
}

// The published model of ntd51a and the damaged one (published names, then C91..C95); false
// after a reference was reported missing.
bool damaged_model(const fs::path& data, std::vector<std::string>& published) {
    if (!test::write_model_files(data / kFolder, kCode)) return false;
    published = atom_names(test::file_bytes("atoms"));
    const std::optional<std::string> out = test::run_python_reference(
        kDamage, {(data / kFolder).string(), "atoms", std::to_string(kFalseAtoms), std::to_string(kSeed)});
    if (!out) return false;
    std::printf("%s", out->c_str());
    return true;
}

// ---- From the real entry ---------------------------------------------------------------------

// The QMMAIN job, option 3 (a Fourier cycle): the automatic mode finds the five false atoms in
// the first cycle, deletes them and no published atom, and the reduced model goes back to ATOMS.
TEST(AutofrRunEndToEnd, QmmainJobDeletesTheFalseAtoms) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    std::vector<std::string> published;
    if (!damaged_model(data, published)) return;
    ASSERT_EQ(atom_names(test::file_bytes("atoms")).size(), published.size() + kFalseAtoms);
    // default parameters, option 3, the weighted Fourier, the atom file as it is, no expansion
    int status = 0;
    const std::string out = test::command_output(
        "printf 'Y\\n3\\nWFOUR\\nY\\nN\\n' | '" + program.string() + "' " + kCode + " QMMAIN 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    std::printf("%s", out.c_str());
    EXPECT_EQ(atom_names(test::file_bytes("atoms")), published);
    const std::string lis2 = test::file_bytes("lis2");
    std::istringstream in(lis2);
    std::string line;
    std::vector<std::string> deleted;
    std::printf("the atom check of the cycle:\n");
    while (std::getline(in, line)) {
        if (line.find(" is deleted! (Rel. contribution to R2 =") != std::string::npos) {
            std::istringstream w(line.substr(line.find('=') + 1));
            std::string name;
            w >> name;
            deleted.push_back(name);
        }
        if (line.find("Relative contribution to R2 =") != std::string::npos ||
            line.find("Acceptance criterion") != std::string::npos || line.find("Averaged relative") != std::string::npos ||
            line.find("$TE NDELM") != std::string::npos || line.find("Statistics:") != std::string::npos) {
            std::printf("%s\n", line.c_str());
        }
    }
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"C91", "C92", "C93", "C94", "C95"}));
    EXPECT_NE(lis2.find(" Nr of atoms deleted because of R2:    5"), std::string::npos);
    EXPECT_NE(lis2.find(" Of the  36 original input atoms,  5 are deleted"), std::string::npos);
    EXPECT_NE(lis2.find(" -------------------- autofour bench mark 13"), std::string::npos);
    // no closing line after a deletion; the recycling goes on (early stage)
    EXPECT_EQ(lis2.find("autofr finished!"), std::string::npos);
    EXPECT_NE(out.find(" cycle  1              -  5"), std::string::npos) << out;
    EXPECT_NE(test::file_bytes("qmlog").find("RUN   1 NEW   NAT=   31 KPROG"), std::string::npos);
    EXPECT_TRUE(test::file_exists("binfft"));
}

// The R2 job: the automatic mode over four candidate sets of the heavy atoms of p31c, the true one
// third; it names the true set as the one with the lowest R2. The job word is not the heavy-atom
// road's, so nothing is ranked and ATOMS stays as it was.
TEST(AutofrRunEndToEnd, R2JobOverFourCandidateSets) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / "p31c", "P31C")) return;
    if (!test::run_python_reference(kCandidates, {"atoms", "P31C", "candidates", "3", "4", "7"})) return;
    fs::rename("candidates", "atoms");
    const std::string before = test::file_bytes("atoms");
    int status = 0;
    const std::string out =
        test::command_output("printf 'Y\\n' | '" + program.string() + "' P31C R2 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    std::printf("%s", out.c_str());
    EXPECT_NE(out.find(" Note: Lowest value of R2 ="), std::string::npos);
    EXPECT_NE(out.find(" for set nr.  3"), std::string::npos) << out;
    EXPECT_EQ(test::file_bytes("atoms"), before);
    EXPECT_FALSE(test::file_exists("atpat"));
    const std::string lis1 = test::file_bytes("lis1");
    for (int n = 1; n <= 4; ++n) {
        char head[64];
        std::snprintf(head, sizeof head, " AUTOFR: test HOLVA Atom Set Nr.%3d", n);
        EXPECT_NE(lis1.find(head), std::string::npos) << head;
    }
    EXPECT_NE(lis1.find(" AUTOFR tests finished for all atom sets"), std::string::npos);
    // the statistics once, for the first set
    const std::size_t first = lis1.find(" Statistics:  <E2> =");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(lis1.find(" Statistics:  <E2> =", first + 1), std::string::npos);
}

// The heavy-atom road: the same four sets after the heavy-atom interpretation (job word HOLVA;
// the test gives the calculation chain the job state that program leaves). The ranking puts the
// true set first in ATOMS and ATPAT. With the number of sets left to the ranking the chain over the
// sets follows: the test ends the run that the chain restarts for the first set, with that set in
// ATOMS and the ranked sets in ATPAT; with one set asked for ("HOLVA 1") the run goes on with the
// best set.
struct RoadResult {
    int status = 0;
    std::string console;
    std::string restarted_for;  // the job word of the run the chain restarted, if any
};
int32_t wanted_sets = 0;
std::string restarted_for;
RoadResult heavy_atom_road(int32_t mpat) {
    wanted_sets = mpat;
    restarted_for.clear();
    reset_process_state();
    Units::instance().reset();
    find_main_program("QMMAIN")->run = [] {
        if (entry_state.NCALL > 1) {
            restarted_for = QMJOBX.LITJ(2).trimmed();
            throw RunEnd{kExitNormal};
        }
        QMJOBX.LITJ(2) = "HOLVA";
        road_state.start_road(RoadKind::heavy_atom, wanted_sets);
        QMMAIN();
    };
    test::ScriptedConsole console("Y\n");
    test::write_file("qmjob", "P31C R2\n");
    RoadResult r;
    r.status = run_program(&TORMEX);
    r.console = console.output();
    r.restarted_for = restarted_for;
    return r;
}

TEST(AutofrRunEndToEnd, HeavyAtomRankingPutsTheTrueSetFirst) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    for (int32_t mpat : {55, 1}) {
        SCOPED_TRACE(mpat);
        test::TempWorkDir dir;
        if (!test::write_model_files(data / "p31c", "P31C")) return;
        const std::string published = test::file_bytes("atoms");
        if (!test::run_python_reference(kCandidates, {"atoms", "P31C", "candidates", "3", "4", "7"})) return;
        fs::rename("candidates", "atoms");
        const RoadResult r = heavy_atom_road(mpat);
        std::printf("%s", r.console.c_str());
        const std::string atoms = test::file_bytes("atpat");
        if (mpat == 1) {
            EXPECT_EQ(test::file_bytes("atoms"), atoms);
        }
        std::istringstream in(atoms);
        std::string header, bpbr, atom1;
        std::getline(in, header);
        std::getline(in, bpbr);
        std::getline(in, atom1);
        EXPECT_EQ(header.substr(0, 36), "ATOMS P31C   < PAT.R2 0 RUN   1 PAT=");
        EXPECT_EQ(header.substr(36, 3), "  1");
        EXPECT_EQ(header.substr(49), " FOM= 1.000");
        EXPECT_EQ(bpbr.substr(0, 13), "REMARK BpBr= ");
        // the true Cl1 of the published model first
        EXPECT_EQ(atom1.substr(0, 13), "ATOM   CL1   ");
        EXPECT_NE(published.find("0.629300   0.639920   0.624940"), std::string::npos);
        EXPECT_EQ(atom1.substr(13, 27), "  0.62930  0.63992  0.62494");
        EXPECT_EQ(std::count(atoms.begin(), atoms.end(), '\n'), 4 * (2 + 4 + 2) + 1);
        EXPECT_EQ(atoms.substr(atoms.size() - 7), "FINISH\n");
        const std::string lis1 = test::file_bytes("lis1");
        EXPECT_NE(lis1.find(" final R2 TEST results"), std::string::npos);
        EXPECT_EQ(lis1.find(" NOTE: the sequence of input sets"), std::string::npos);
        std::printf("%s\n", lis1.substr(lis1.find(" final R2 TEST results"), 700).c_str());
        if (mpat == 55) {
            // the chain over the sets restarts the run for the first set, the best
            EXPECT_EQ(r.status, kExitNormal) << r.console;
            EXPECT_EQ(r.restarted_for, "GELMOR");
            EXPECT_EQ(test::error_lines(r.console), "") << r.console;
            EXPECT_TRUE(road().in_chain());
            EXPECT_EQ(road().set_under_expansion(), 1);
            const std::string first_set = atoms.substr(0, atoms.find("END\n") + 4);
            EXPECT_EQ(test::file_bytes("atoms"), first_set);
        } else {
            EXPECT_EQ(r.status, kExitNormal) << r.console;
            EXPECT_EQ(test::error_lines(r.console), "") << r.console;
            EXPECT_EQ(road().stage(), RoadStage::single_set);
            EXPECT_EQ(XDATX.PATBP, XDATX.BP);
            EXPECT_EQ(XDATX.PATBR, XDATX.BR);
        }
    }
}

// More sets than the tables hold: the first 51 are ranked, the rest follow them in ATOMS as they
// stood, with one warning line.
TEST(AutofrRunEndToEnd, SetsBeyondTheTablesFollowTheRankedOnes) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / "p31c", "P31C")) return;
    if (!test::run_python_reference(kCandidates, {"atoms", "P31C", "candidates", "3", "53", "7"})) return;
    fs::rename("candidates", "atoms");
    const RoadResult r = heavy_atom_road(1);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> lines = test::read_lines("atoms");
    std::vector<std::string> headers;
    for (const std::string& l : lines) {
        if (l.rfind("ATOMS ", 0) == 0) headers.push_back(l);
    }
    ASSERT_EQ(headers.size(), 53u);
    for (std::size_t i = 0; i < 51; ++i) EXPECT_NE(headers[i].find("< PAT.R2 0 RUN"), std::string::npos) << i;
    EXPECT_EQ(headers[0].substr(36, 3), "  1");
    EXPECT_EQ(headers[51], "ATOMS P31C   HOLVA");
    EXPECT_EQ(headers[52], "ATOMS P31C   HOLVA");
    EXPECT_NE(test::file_bytes("atoms").find("REMARK Model PAT  53 FOM="), std::string::npos);
    EXPECT_EQ(lines.back(), "FINISH");
    EXPECT_EQ(test::file_bytes("atpat"), test::file_bytes("atoms"));
    const std::string lis1 = test::file_bytes("lis1");
    const std::size_t w = lis1.find("do not fit the tables");
    EXPECT_NE(w, std::string::npos);
    EXPECT_EQ(lis1.find("do not fit the tables", w + 1), std::string::npos);
    // the true set (input set 3) ranks first
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("ATOM ", 0) == 0) {
            at = i;
            break;
        }
    }
    EXPECT_EQ(lines[at].substr(13, 27), "  0.62930  0.63992  0.62494");
}

// ---- In this process, on the records of a real job --------------------------------------------

// The auxiliary listing so far (the spools flushed into it).
std::string auxiliary_listing() {
    WR24();
    Units& u = Units::instance();
    u.rewind(unit::kLis2);
    std::string text, r;
    while (u.read_record(unit::kLis2, r)) text += r + "\n";
    return text;
}

// Runs the FCALC job on the damaged model in this process and keeps its records (crystal data,
// reflection store, model and tables) for a fresh process state.
bool run_fcalc_job(test::JobRecords& rec) {
    test::ScriptedConsole console("Y\nY\nN\n");
    test::write_file("qmjob", std::string(kCode) + " FCALC\n");
    const int status = run_program(&TORMEX);
    EXPECT_EQ(status, 0) << console.output();
    if (status != 0) return false;
    rec.keep();
    return true;
}

// The FCALC job on the damaged model of the shared structure in the current folder, its records
// kept; false when the shared data are missing (reported) or the job failed.
bool job_on_damaged_model(test::JobRecords& rec, std::vector<std::string>& published) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return false;
    return damaged_model(data, published) && run_fcalc_job(rec);
}

// The per-atom R2 of the pass (the model without one atom, from the single sweep) beside R2
// recomputed by a full pass over the store without that atom, at the same normalisation.
TEST(AutofrRunEndToEnd, PerAtomR2EqualsAFullPassWithoutTheAtom) {
    test::TempWorkDir dir;
    std::vector<std::string> published;
    test::JobRecords rec;
    if (!job_on_damaged_model(rec, published)) return;
    rec.restore();
    const int32_t nat = XDATX.NAT;
    ASSERT_EQ(nat, static_cast<int32_t>(published.size()) + kFalseAtoms);
    const TestedRange t = tested_range(nat, nat, 1, 1);
    ASSERT_EQ(t.ISTORM, 1);
    const int32_t ismax = std::min(INT(400.0f * XDATX.STLMAX + 0.04f) + 2, kTableSteps);
    const auto load = [](int n) { stored_reflection(n).load(FCALCA); };
    // the single sweep
    HArray<AutofrSums, 1> store(1);
    AutofrSums& S = store(1);
    std::vector<int> used;
    std::vector<float> eta_of, eo2_of;
    // An isotropic atom that carries a B13 (an ATOM record of ten numbers gives one): P2_1/c is
    // centrosymmetric, so the atom's share has no imaginary part, whatever the list holds there.
    const AtomSites sites(ATOMX.ATXYZ);
    ASSERT_FALSE(sites.anisotropic(2));
    sites.bij(Bij::b13, 2) = 5.0f;
    AtomContributions parts;
    parts.start_pass();
    for (const StoredReflection& r : stored_reflections()) {
        const int n = r.n;
        r.load(FCALCA);
        if (!r.inside_tables(ismax)) continue;
        float eta = 0.0f;
        FCALC7(ATOMX.ATXYZ, ATOMX.ITAT, nat, eta, parts);
        ASSERT_GT(eta, 0.0f);
        const float fosc = XDATX.SCALE * FCALCA.FOBS;
        add_normalised_sums(parts, FCALCA.FAP, FCALCA.FBP, FCALCA.FP, CRYSA.ASYMCL, eta,
                            fosc, t.ISTORM, t.ISTORE, nat, S);
        used.push_back(n);
        eta_of.push_back(eta);
        eo2_of.push_back(fosc * fosc / eta);
    }
    ASSERT_GT(used.size(), 4000u);
    // full passes, each without one atom
    HArray<float, 2> atx(10, kMaxAtoms);
    HArray<int32_t, 1> itat(kMaxAtoms);
    double worst = 0.0;
    std::printf("%4s %-6s %12s %12s %10s\n", "atom", "name", "R2 sweep", "R2 full", "rel diff");
    for (int32_t j = 1; j <= nat; ++j) {
        int32_t k = 0;
        for (int32_t i = 1; i <= nat; ++i) {
            if (i == j) continue;
            ++k;
            for (int p = 1; p <= 10; ++p) atx(p, k) = ATOMX.ATXYZ(p, i);
            itat(k) = ATOMX.ITAT(i);
        }
        XDATX.NAT = nat - 1;
        double num = 0.0, den = 0.0;
        for (std::size_t r = 0; r < used.size(); ++r) {
            load(used[r]);
            float eta_without = 0.0f;
            FCALC7(atx, itat, nat - 1, eta_without, parts);
            float fps2 = FCALCA.FP * FCALCA.FP / eta_of[r];
            if (fps2 < 1.0e-6f) fps2 = 1.0e-6f;
            const double d = static_cast<double>(eo2_of[r]) - fps2;
            num += d * d;
            den += static_cast<double>(eo2_of[r]) * eo2_of[r];
        }
        XDATX.NAT = nat;
        const double full = num / den;
        const double sweep = pass_r2_without(S, j);
        const double rel = std::fabs(sweep - full) / full;
        worst = std::max(worst, rel);
        std::printf("%4d %-6s %12.7f %12.7f %10.2e\n", j, std::string(ATNAMA.ATNAME(j).trimmed()).c_str(), sweep, full,
                    rel);
        EXPECT_LT(rel, 1e-5) << ATNAMA.ATNAME(j).view();
    }
    std::printf("R2 of the model %.6f; largest relative difference %.2e\n", pass_r2(S), worst);
}

// Late in the recycling (stage 9) a cycle that deletes atoms ends the recycling: the option turns
// to 3, CONDA and QMSYST hold the closing steps, and the work copy ATQXR is started, then
// appended to by the next such cycle.
TEST(AutofrRunEndToEnd, LateCycleEndsTheRecycling) {
    test::TempWorkDir dir;
    std::vector<std::string> published;
    test::JobRecords rec;
    if (!job_on_damaged_model(rec, published)) return;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        rec.restore();
        SYSTA.kstat(StatusWord::KEYD) = 1;  // a phase-expansion cycle
        RECYXX.NRECYR = 5;
        RECYXX.NRECYS = 9;
        XDATX.NATS = XDATX.NAT;
        XDATX.NATL = 30;  // fewer than the input atoms: raised to them after the count report
        // B33, B23, B13 and B12 of each isotropic atom set to values of its own: the mode keeps its
        // values in its own table, so the list keeps these through the passes and the deletions.
        const AtomSites sites(ATOMX.ATXYZ);
        std::map<std::string, std::vector<float>> kept_values;
        for (int32_t i = 1; i <= XDATX.NAT; ++i) {
            ASSERT_FALSE(sites.anisotropic(i));
            std::vector<float>& v = kept_values[std::string(ATNAMA.ATNAME(i).trimmed())];
            for (const Bij k : {Bij::b33, Bij::b23, Bij::b13, Bij::b12}) {
                sites.bij(k, i) = 0.5f + 0.01f * static_cast<float>(i) + static_cast<float>(static_cast<int32_t>(k));
                v.push_back(sites.bij(k, i));
            }
        }
        test::ScriptedConsole console;
        std::string listed;
        QmmainRun run;
        const int status = run_program([&] {
            BUFBUF.NITFC = 2;
            WILSIN(999);
            FCALII();
            int32_t nset = 1;
            AUTOFR(run, nset);
            listed = auxiliary_listing();
        });
        EXPECT_EQ(status, 0) << console.output();
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYD), 3);
        // the reduced model's pass left its values in the run for the Fourier pass that follows
        EXPECT_EQ(run.fc_column.count(), stored_reflection_count());
        // the counts of a later cycle, the end of the recycling
        for (const char* line : {" Number of original input atoms (minus removed ones) = 36",
                                 " Number of atoms fed into the last Fourier synthesis = 30",
                                 " Number of atoms (peaks) taken from last Fourier map = 36",
                                 " Number of atoms  expected in the complete structure = 31", " EXIT via AUTOFR ? 13579",
                                 " -------------------- autofour bench mark 14"}) {
            EXPECT_NE(listed.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(listed.find("autofr finished!"), std::string::npos);
        EXPECT_EQ(XDATX.NATL, 36);
        for (int32_t i = 1; i <= XDATX.NAT; ++i) {
            const std::string name(ATNAMA.ATNAME(i).trimmed());
            const std::vector<float> now = {sites.bij(Bij::b33, i), sites.bij(Bij::b23, i), sites.bij(Bij::b13, i),
                                            sites.bij(Bij::b12, i)};
            EXPECT_EQ(now, kept_values[name]) << name;
        }
        // the limit of a late cycle is lower: some of the false atoms go, and only they
        EXPECT_LT(XDATX.NAT, static_cast<int32_t>(published.size()) + kFalseAtoms);
        std::vector<std::string> left = list_names();
        std::printf("late cycle: %d atoms left\n", XDATX.NAT);
        left.resize(published.size());
        EXPECT_EQ(left, published);
        EXPECT_EQ(test::read_lines("conda"),
                  (std::vector<std::string>{"CONDA  NTD51A generated by AUTOFR", "PROGRAM  VOZO", "PROGRAM QMMAIN ",
                                            "OPTION 0 FCALC", "PROGRAM  ZEBO AT2X", "FINISH"}));
        EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"VOZO", "QMMAIN", "ZEBO", "STOP"}));
    }
    const std::vector<std::string> atqxr = test::read_lines("atqxr");
    for (const std::string& l : atqxr) std::printf("atqxr| %s\n", l.c_str());
    ASSERT_GE(atqxr.size(), 16u);
    EXPECT_EQ(atqxr[0].substr(0, 33), " ATQXR NTD51A file created at RUN");
    EXPECT_EQ(atqxr[2], "CONDA  NTD51A generated by AUTOFR");
    // the second copy: the first one's FINISH became END, then the append header
    EXPECT_EQ(atqxr[7], "END");
    EXPECT_EQ(atqxr[8], "");
    EXPECT_EQ(atqxr[9], "Next file appended by program QMMAIN   RUN   1");
    EXPECT_EQ(atqxr[11], "CONDA  NTD51A generated by AUTOFR");
    EXPECT_EQ(atqxr.back(), "FINISH");

    // An empty reflection store: no statistics, no R values, nothing assessed or deleted, and the
    // call ends normally without a NaN in the records.
    rec.restore();
    close_reflection_store(0);
    SYSTA.kstat(StatusWord::KEYD) = 3;
    RECYXX.NRECYR = 1;
    RECYXX.NRECYS = 1;
    XDATX.NATS = XDATX.NAT;
    const int32_t nat = XDATX.NAT;
    test::ScriptedConsole console;
    std::string listed;
    QmmainRun run;
    const int status = run_program([&] {
        BUFBUF.NITFC = 2;
        WILSIN(999);
        int32_t nset = 1;
        AUTOFR(run, nset);
        listed = auxiliary_listing();
    });
    EXPECT_EQ(status, 0) << console.output();
    EXPECT_EQ(XDATX.NAT, nat);
    EXPECT_FALSE(std::isnan(XDATX.R2X));
    EXPECT_FALSE(std::isnan(XDATX.SCALE));
    EXPECT_NE(listed.find(" No normalised reflection: no intensity statistics"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" Atom check skipped: no normalised intensity"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("is deleted!"), std::string::npos);
}

}  // namespace
}  // namespace tormex::autofr_run_test

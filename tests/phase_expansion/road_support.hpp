// What the end-to-end tests of the phase-expansion road share: the start cut from a published
// model, the job `CODE GELMOR` run in this process up to the end of its first phase expansion
// (so that its hand-over BINDUA and its expanded phases BINDIF stay for the comparison), the
// phase errors that gelmor_phase_error.py measures against the missing part of the model (and
// against its other hand when the start cannot tell it), and the table rows of both.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "interpretation/recycling_comparison.hpp"
#include "kernel/program_entry.hpp"
#include "phase_expansion/gelmor.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "run_fixture.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/program_queue.hpp"
#include "test_support.hpp"

namespace tormex::test::road {

inline const char* const kPhaseScript = "phase_expansion/gelmor_phase_error.py";

inline bool references_present() {
    return python_imports("gemmi, numpy, cctbx.dmtbx, cctbx.sgtbx");
}

// A figure a case does not reach and why; none: the figure is reached.
struct Shortfall {
    const char* reason = nullptr;
};

// A figure that must be reached, or, for a case with a noted shortfall, must still fall short
// (so that a mend shows up as a case to tighten).
inline void judge(bool met, const Shortfall& s, const std::string& what, const std::string& detail) {
    if (s.reason == nullptr) {
        EXPECT_TRUE(met) << what << "\n" << detail;
    } else {
        std::printf("  short of \"%s\": %s\n", what.c_str(), s.reason);
        EXPECT_FALSE(met) << "now meets \"" << what << "\": the shortfall noted for this case is gone\n" << detail;
    }
}

// In the working folder: the model files of the structure folder (published or synthetic) with
// the atom file cut to the start, its atoms in the order gelmor_phase_error.py names them.
inline bool write_start(const std::filesystem::path& folder, const std::string& code, const std::string& start) {
    if (!write_model_files(folder, code)) return false;
    const std::optional<std::string> out = run_python_reference(test_script(kPhaseScript), {"start", folder.string(), start});
    if (!out) return false;
    std::vector<int> keep;
    read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string&) {
        int i = 0;
        if (tag == "KEEP") {
            while (w >> i) keep.push_back(i);
        }
    });
    std::vector<std::string> head, atoms, tail;
    for (const std::string& l : read_lines("atoms")) (l.rfind("ATOM ", 0) == 0 ? atoms : atoms.empty() ? head : tail).push_back(l);
    std::ofstream f("atoms");
    for (const std::string& l : head) f << l << '\n';
    int kept = 0;
    for (int i : keep) {
        if (i < 0 || static_cast<std::size_t>(i) >= atoms.size()) continue;
        f << atoms[static_cast<std::size_t>(i)] << '\n';
        ++kept;
    }
    for (const std::string& l : tail) f << l << '\n';
    EXPECT_GT(kept, 0) << *out;
    EXPECT_EQ(kept, static_cast<int>(keep.size())) << *out;
    return kept > 0 && kept == static_cast<int>(keep.size());
}

// ---- The first phase expansion, in this process ---------------------------------------------

struct InProcessRun {
    MainProgram installed_gelmor = nullptr;
    MainProgram installed_vozo = nullptr;
    int gelmor_runs = 0;
    int fourier_runs = 0;  // the Fourier programs the job reached (where it then ended)
    std::string control_record;  // a record put into GELMOR's control block before it reads it
    // When not empty: GELMOR runs once per entry, one after another in the same process on the
    // same hand-over, each with its record (none when empty) in the control block instead of
    // control_record; run n leaves its expanded phases in "bindif.n" as well.
    std::vector<std::string> repeated;
};
inline InProcessRun in_process;

// Puts `record` behind the heading of GELMOR's block in the control data, as a user edits it.
inline void add_to_gelmor_block(const std::string& record) {
    const std::vector<std::string> lines = read_lines("conda");
    std::ofstream f("conda");
    bool added = false;
    for (const std::string& l : lines) {
        f << l << '\n';
        if (!added && l.rfind("PROGRAM GELMOR", 0) == 0) {
            f << record << '\n';
            added = true;
        }
    }
    EXPECT_TRUE(added) << "no GELMOR block in the control data";
}

// The run being made by gelmor_keeping_figures: its input stage notes it, so that the tangent
// refinement (which is handed only its own parts) can copy the figures of that run.
inline GelmorRun*& run_keeping_figures() {
    static GelmorRun* run = nullptr;
    return run;
}

inline void input_noting_the_run(GelmorRun& run) {
    run_keeping_figures() = &run;
    read_gelmor_input(run);
}

// The tangent refinement of a GELMOR run, with the run's figure-of-merit table and values copied
// into the test's run first, and its working record as the refinement leaves it: a run holds them
// only while it lasts, and the tests read them after.
inline void qmtan_keeping_figures(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps,
                                  CrysaRecord& crystal, SavedTranslations& saved, const GelmorInputCounts& input) {
    GelmorRun& kept = gelmor_run();
    const GelmorRun& run = *run_keeping_figures();
    kept.DAFOPC = run.DAFOPC;
    kept.DAFOMS_STATE = run.DAFOMS_STATE;
    QMTAN(settings, DIFTA, clamps, crystal, saved, input);
    kept.DIFTA = DIFTA;
}

// GELMOR through its own stages, keeping each run's figures of merit for the test.
inline void gelmor_keeping_figures() {
    GelmorStages stages = gelmor_stages();
    stages.DIFTIN = &input_noting_the_run;
    stages.QMTAN = &qmtan_keeping_figures;
    gelmor_steps(stages);
}

// The installed GELMOR (once, or once per entry of `repeated`), then a queue that ends the run.
inline void gelmor_then_stop() {
    if (in_process.repeated.empty()) {
        ++in_process.gelmor_runs;
        if (!in_process.control_record.empty()) add_to_gelmor_block(in_process.control_record);
        gelmor_keeping_figures();
    } else {
        const std::string conda = file_bytes("conda");
        for (std::size_t n = 1; n <= in_process.repeated.size(); ++n) {
            ++in_process.gelmor_runs;
            write_file("conda", conda);
            if (!in_process.repeated[n - 1].empty()) add_to_gelmor_block(in_process.repeated[n - 1]);
            // each run takes its own name off the head of the queue
            if (n > 1) write_program_queue(SYSTA.IFILE(unit::kQueue), {"GELMOR"});
            gelmor_keeping_figures();
            std::filesystem::copy_file("bindif", "bindif." + std::to_string(n),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    write_program_queue(SYSTA.IFILE(unit::kQueue), {});
}

// The Fourier program of a job whose chain refused the phase expansion and queued the Fourier
// recycling in its place: the job ends there (the recycling itself is the program's, judged by the
// completion tests).
inline void fourier_recycling_ends_the_job() {
    ++in_process.fourier_runs;
    WR24();
    throw RunEnd{kExitNormal};
}

// The job in this process; a GELMOR it reaches ends the run after its phase expansion (after the
// runs of `repeated`, when given), a Fourier program it reaches ends it at once.
inline int run_in_process(const std::string& job, const std::string& control_record = "",
                          const std::vector<std::string>& repeated = {}) {
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    in_process.installed_gelmor = find_main_program("GELMOR")->run;
    in_process.control_record = control_record;
    in_process.repeated = repeated;
    if (in_process.installed_gelmor != nullptr) find_main_program("GELMOR")->run = &gelmor_then_stop;
    in_process.installed_vozo = find_main_program("VOZO")->run;
    if (in_process.installed_vozo != nullptr) find_main_program("VOZO")->run = &fourier_recycling_ends_the_job;
    int status = 0;
    {
        ScriptedConsole console("");
        write_file("qmjob", job + "\n");
        status = run_program(&TORMEX);
    }
    Units::instance().reset();
    return status;
}

// ---- The phase errors -------------------------------------------------------------------------

// One line of the comparison: reflections, weighted mean error (all, E >= 1.2), unweighted mean
// error, fraction of wrong signs (weighted, not).
struct PhaseFigures {
    int reflections = 0;
    double weighted = 0.0, weighted_strong = 0.0, mean = 0.0, wrong_weighted = 0.0, wrong = 0.0;
};

// The figures against the missing part of the model, and, when the start is centrosymmetric in a
// group without a centre, against its other hand (the *2 lines) with the centre.
struct PhaseTable {
    bool centric = false;
    int starting_set = 0;
    std::optional<PhaseFigures> input, gelmor, peer;
    std::optional<PhaseFigures> input2, gelmor2, peer2;
    std::string centre;
    std::string origin;  // the change of origin of the reference, and how many the start permits
};

// The comparison of BINDUA (and of the expanded phases in `expanded`, when named) with the reference.
inline std::optional<PhaseTable> phase_errors(const std::filesystem::path& folder, const std::string& start,
                                              const std::string& expanded) {
    const bool with_bindif = !expanded.empty();
    std::vector<std::string> args = {"errors", folder.string(), start, "bindua"};
    if (with_bindif) args.push_back(expanded);
    const std::optional<std::string> out = run_python_reference(test_script(kPhaseScript), args);
    if (!out) return std::nullopt;
    PhaseTable t;
    read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& w, const std::string& line) {
        if (tag == "CENTRIC") {
            int centric = 0;
            w >> centric;
            t.centric = centric == 1;
        } else if (tag == "SET") {
            int n = 0, items = 0, matched = 0;
            w >> n >> items >> matched >> t.starting_set;
            EXPECT_EQ(matched, n) << *out;
        } else if (tag == "CENTRE") {
            t.centre = line.substr(7);
        } else if (tag == "ORIGIN") {
            t.origin = line.substr(7);
        } else {
            std::optional<PhaseFigures>* slot = tag == "INPUT"     ? &t.input
                                                : tag == "GELMOR"  ? &t.gelmor
                                                : tag == "PEER"    ? &t.peer
                                                : tag == "INPUT2"  ? &t.input2
                                                : tag == "GELMOR2" ? &t.gelmor2
                                                : tag == "PEER2"   ? &t.peer2
                                                                   : nullptr;
            if (slot == nullptr) return;
            PhaseFigures f;
            w >> f.reflections >> f.weighted >> f.weighted_strong >> f.mean >> f.wrong_weighted >> f.wrong;
            *slot = f;
        }
    });
    EXPECT_TRUE(t.input && t.peer && (t.gelmor || !with_bindif)) << *out;
    return t;
}

inline void print_phase_head(int starting_set) {
    std::printf("%-22s %-9s %6s %9s %11s %9s %8s %8s   (starting set of the peer %d)\n", "structure", "phases", "refl",
                "w.err", "w.err E>1.2", "err", "w.wrong", "wrong", starting_set);
}

inline void print_phase_row(const std::string& name, const std::string& what, const PhaseFigures& f) {
    std::printf("%-22s %-9s %6d %9.1f %11.1f %9.1f %8.3f %8.3f\n", name.c_str(), what.c_str(), f.reflections, f.weighted,
                f.weighted_strong, f.mean, f.wrong_weighted, f.wrong);
}

// ---- The completion by the program ----------------------------------------------------------

inline void print_road_head() {
    std::printf("%-22s %-7s %6s %6s %-7s %5s %5s %6s %5s %5s %6s %7s\n", "structure", "road", "status", "cycles",
                "final R", "sites", "found", "found%", "atoms", "false", "false%", "time s");
}

inline void print_road(const std::string& name, const char* road, const JobFigures& f) {
    const Comparison& c = f.cmp;
    std::printf("%-22s %-7s %6d %6zu %-7s %5d %5d %6.1f %5d %5d %6.1f %7.1f\n", name.c_str(), road, f.status, f.r2.size(),
                f.final_r.c_str(), c.sites, c.found, c.sites > 0 ? 100.0 * c.found / c.sites : 0.0, c.atoms,
                c.false_atoms, c.atoms > 0 ? 100.0 * c.false_atoms / c.atoms : 0.0, f.seconds);
}

// The Fourier recycling alone from the same start, `tormex CODE VOZO`, beside the phase-expansion
// road: held to the same bar against the published model (at least 95 % of the sites within
// 0.5 A, at most 5 % false atoms), or to the shortfall noted for it.
inline void judge_fourier_recycling(const JobFigures& f, const Shortfall& sites, const Shortfall& false_atoms) {
    const Completion done{f.cmp};
    EXPECT_EQ(f.status, 0) << f.output;
    judge(done.found_enough(), sites, "the Fourier recycling alone: at least 95 % of the sites found within 0.5 A",
          done.details);
    judge(done.few_false(), false_atoms, "the Fourier recycling alone: false atoms at most 5 % of the atoms", done.details);
}

}  // namespace tormex::test::road

#include "supervisor/run_preparation.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/program_queue.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/road_verdict.hpp"
#include "supervisor/search_model_selection.hpp"
#include "supervisor/set_expansion.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor/user_defaults.hpp"

namespace tormex {

FlexibleModelProgram installed_flexible_model_program = nullptr;

namespace {

// A routine of a later part of the system that this job needs.
[[noreturn]] void not_built(const std::string& what) {
    SYSTB.CHOUT = " The job needs a part of the system that is not built yet.";
    KERROR(what + " is not part of this version", 0, "QMSTIN");
}

void write_listing_heads() {
    const std::string code = SYSTB.CCODE.str();
    put_line(unit::kLis1, " ");
    put_line(unit::kLis1, std::string(25, ' ') + "File  " + code + "  lis1");
    aux(" ");
    aux(std::string(17, ' ') + "File  " + code + "  lis2:  Auxiliary listing");
    aux(std::string(11, ' ') + "!! Extra information for troublesome structures !!");
    aux("");

    const std::string rule = " " + std::string(71, '=');
    const std::string frame = " ****" + std::string(62, ' ') + " ****";
    for (int i = 0; i < 3; ++i) listing(" ");
    listing(rule);
    listing(frame);
    listing(" **** The TORMEX program system," + SYSTB.DATUM.str() + "****");
    listing(frame);
    listing(rule);

    listing(" ");
    listing(" TORMEX Calling control parameters:" + five_job_words());
    listing(" ");
    listing(" ");
}

// The listings are started once per process: the previous run's listings become lis1x and
// lis2x, and lis1 and lis2 begin afresh. A later supervisor run of the same process appends its
// heads, so neither this run's nor the previous run's listings are ever lost.
// A listing that cannot take this run's lines is refused while the spooler's own listings still
// take the report of the error stop.
void require_listing_place(const char* type_word) {
    const std::string fault = output_fault(type_word);
    if (fault.empty()) return;
    FStr<64> name = type_word;
    FILINX(name);
    SYSTB.CHOUT = " File " + disk_path(name) + " refused: " + fault;
    KERROR(SYSTB.CHOUT.view(), 0, "QMSTIN");
}

// The previous run's listing becomes its copy (lis1x, lis2x). One that cannot be read as text (a
// run killed in the middle of a full disk may leave one) is moved there as it is, so that it
// never blocks a later run and is still there to look at.
// A link under the name was never a listing of this folder: it goes, and what it points to is
// neither copied nor touched.
void keep_previous_listing(int32_t unit, const char* type_word, const char* copy_word) {
    if (drop_link(type_word)) return;
    FStr<64> name = type_word;
    FILINX(name);
    std::error_code ec;
    const std::string fault = text_fault(type_word);
    if (fault.empty()) {
        COPY80(unit, type_word, unit::kCopy, copy_word);
        return;
    }
    FStr<64> copy = copy_word;
    FILINX(copy);
    std::filesystem::rename(disk_path(name), disk_path(copy), ec);
    if (ec) std::filesystem::remove(disk_path(name), ec);
    screen(" File " + disk_path(name) + " was damaged (" + fault + "): kept as " + disk_path(copy));
}

void start_listings() {
    RunPreparationState& s = run_preparation_state;
    if (!s.listings_started) {
        for (const char* word : {"LIS1", "LIS2", "LIS1X", "LIS2X"}) require_listing_place(word);
        FILCLO(unit::kLis1, Disposition::Delete);
        FILCLO(unit::kLis2, Disposition::Delete);
        KERASE("LIS1X");
        KERASE("LIS2X");
        keep_previous_listing(unit::kLis1, "LIS1", "LIS1X");
        keep_previous_listing(unit::kLis2, "LIS2", "LIS2X");
        int32_t KINQ = 0;
        FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
        s.listings_started = true;
        write_listing_heads();
        Units::instance().rewind(unit::kLis3);
    } else {
        write_listing_heads();
    }
    put_line(unit::kLis3, "LIS3 " + SYSTB.CCODE.str() + " = test results");
}

void announce_max_solutions() {
    const auto line = [](const char* program, int32_t n) {
        listing("");
        listing(" " + std::string(program) + ", max nr of solutions:" + edit_I(n, 3));
        listing("");
    };
    const int32_t holva = road().solutions(), orient = road().fragment().sets;
    if (holva > 0 && holva < kMaxSolutions && job_word(2) == "HOLVA") line("HOLVA", holva);
    if (orient > 0 && orient < kMaxSolutions && job_word(2) == "ORIENT") line("ORIENT", orient);
}

void set_right_adjusted_code() {
    const FStr<6>& code = SYSTB.CCODE;
    int p = 0;
    for (int i = 2; i <= 6; ++i) {
        if (code(i) == ' ') {
            p = i;
            break;
        }
    }
    if (p == 0) {
        SYSTB.CCODER = code;
        return;
    }
    SYSTB.CCODER.blank();
    SYSTB.CCODER.set_sub(6 - (p - 1) + 1, 6, code.sub(1, p - 1));
}

std::vector<FStr<80>> read_all(int32_t unit) {
    std::vector<FStr<80>> records;
    std::string r;
    Units::instance().rewind(unit);
    while (Units::instance().read_record(unit, r)) records.emplace_back(r);
    return records;
}

// The run number in the head of atold ("First set appended by program QMSTART  RUN   2"), or
// blank when the head does not hold one.
std::string run_of_first_old_set() {
    constexpr std::string_view head = "First set appended by program ";
    for (const FStr<80>& r : read_all(unit::kAtold)) {
        const std::string_view line = rtrim_view(r.view());
        if (line.substr(0, head.size()) != head) continue;
        const std::size_t at = line.find(" RUN", head.size());
        return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
    }
    return std::string();
}

// A run whose recycling was killed has already put the start model into atold and written
// models of its own into atoms; moving atold on at every restart would push the user's start
// model out after two interruptions. So after a run that did not end (it left its control data
// conda, which every orderly end removes), atold stays, later sets are appended to it, and the
// listing says where the start model is.
bool keep_old_atom_sets_of_unfinished_run() {
    if (run_preparation_state.runs_prepared > 0) return false;  // conda is this process's own
    int32_t KINQ = 0;
    FILTES("CONDA", KINQ);
    if (KINQ == -1) return false;
    const std::string run = run_of_first_old_set();
    listing("");
    listing(" The last run did not end: atold is kept as it was and added to.");
    listing(" The start model of " + (run.empty() ? std::string("that run") : run) + " is the first set in atold.");
    listing("");
    return true;
}

// The last group of HOLVA sets in atoldx, when atold holds none: the back-up that replaces atoldx
// would otherwise lose the group that ATSETS and NEXT expand from (a job after the heavy-atom job
// moves it to atoldx, the next one would drop it).
std::vector<std::string> holva_group_to_carry() {
    if (!last_group_of_holva_sets(unit::kAtold).empty()) return {};
    int32_t KINQ = 0;
    FILINQ(unit::kAtoldx, "ATOLDX", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return {};
    std::vector<std::string> group = last_group_of_holva_sets(unit::kAtoldx);
    FILCLO(unit::kAtoldx, Disposition::Keep);
    return group;
}

// The new atoldx begins with the carried group; the copy of atold follows it. No Patterson set
// header follows in that copy, so the group stays the last one of the file.
void start_atoldx_with_group(const std::vector<std::string>& group) {
    int32_t KINQ = 0;
    FILINQ(unit::kAtoldx, "ATOLDX", Form::Formatted, Access::Output, KINQ);
    put_line(unit::kAtoldx, "ATOLDX " + SYSTB.CCODE.str() + " file created at RUN" +
                                edit_I(SYSTA.kstat(StatusWord::IRUN), 4));
    put_line(unit::kAtoldx, " ");
    put_line(unit::kAtoldx, "The last group of HOLVA sets, kept for ATSETS and NEXT");
    put_line(unit::kAtoldx, " ");
    for (const std::string& r : group) put_line(unit::kAtoldx, r);
    if (!(FStr<6>(group.back()) == "END")) put_line(unit::kAtoldx, "END");
    FILCLO(unit::kAtoldx, Disposition::Keep);
    listing(" The last group of HOLVA sets is kept in atoldx, ahead of atold.");
}

// atold moves to atoldx. The copy is read back and compared before atold is deleted, so a copy
// that failed never costs the only back-up of the old atom sets.
void move_old_atom_sets() {
    int32_t KINQ = 0;
    FILINQ(unit::kAtold, "ATOLD", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return;
    if (keep_old_atom_sets_of_unfinished_run()) {
        FILCLO(unit::kAtold, Disposition::Keep);
        return;
    }
    const std::vector<std::string> group = holva_group_to_carry();
    Units::instance().rewind(unit::kAtold);
    KERASE("ATOLDX");
    if (!group.empty()) start_atoldx_with_group(group);
    COPY80(unit::kAtold, "ATOLD", unit::kAtoldx, "ATOLDX");

    std::vector<FStr<80>> expected;
    for (const FStr<80>& r : read_all(unit::kAtold)) {
        expected.push_back(r);
        if (r.sub(1, 6) == "FINISH") break;
    }
    if (expected.empty() || !(expected.back().sub(1, 6) == "FINISH")) expected.emplace_back("FINISH");
    FILINQ(unit::kAtoldx, "ATOLDX", Form::Formatted, Access::Input, KINQ);
    const std::vector<FStr<80>> copy = KINQ == 0 ? read_all(unit::kAtoldx) : std::vector<FStr<80>>{};
    FILCLO(unit::kAtoldx, Disposition::Keep);
    const bool same = copy.size() >= expected.size() &&
                      std::equal(expected.rbegin(), expected.rend(), copy.rbegin());  // the copy ends with them
    if (!same) KERROR("Copy of atold to atoldx failed; atold is kept", -2, "QMSTIN");
    FILCLO(unit::kAtold, Disposition::Delete);
}

// A run restarted by the chain over candidate sets for one of its sets, or for the final expansion
// of the best one. Its atold holds the models the chain has closed so far (and the back-up the
// first run of the process started): moving it on would lose them.
bool inside_candidate_chain() { return entry_state.NCALL > 1 && road().expands_candidate_set(); }

void announce_run(int32_t KPROG) {
    RunPreparationState& s = run_preparation_state;
    const std::string tail = "  " + job_word(2).str() + " for compound " + SYSTB.CCODE.str() + " RUN=" +
                             edit_I(SYSTA.kstat(StatusWord::IRUN), 3);
    switch (KPROG) {
        case 1: case 2: case 3: case 7: case 9: case 10: case kOptionFlip:
            put_line(s.L192, std::string(10, ' ') + " Automatic run of program " + tail);
            put_line(s.L192, " ");
            SYSTC.set(RunSwitch::FULAUT, true);
            s.L192 = unit::kListingSpool;
            break;
        case 4: case 5: case 6: case 8:
            listing(" Interactive run of pgm/opt " + tail);
            listing(" ");
            break;
        default:
            break;
    }
}

// The run number follows the last run entry of the run log, unless this process has one already.
void take_run_number() {
    const int32_t log = SYSTA.IFILE(unit::kRunLog);
    int32_t KLOG = 0;
    LOGRD(log, FStr<6>("RUN"), KLOG);
    if (SYSTA.kstat(StatusWord::IRUN) == 0 && KLOG > 0) SYSTA.kstat(StatusWord::IRUN) = NINT(SYSTA.FNUM(2)) + 1;
    FILCLO(log, Disposition::Keep);
    if (SYSTB.CCODE.is_blank()) stop_code(111);
}

// The job words that hand the run to a routine of its own, the back-up of the old atom sets, and
// the search models that ORIENT needs.
void handle_option_words() {
    // The old atom sets are the program's own files: a link under their names that leads to no
    // file (a folder) goes, as one under any name the run writes, before the set expansion or
    // the back-up reads them.
    for (const char* word : {"ATOLD", "ATOLDX"}) drop_link_to_no_file(word);
    if (job_word(2) == "NEXT") job_word(2) = "ATSETS";
    if (job_word(2) == "ATSETS") {
        road_state.begin_job();
        ATSETS();
    }
    // The run that ATSETS restarted for its set keeps atold, and with it the group of sets that
    // the next ATSETS or NEXT job expands from.
    const bool set_expansion_restart = set_expansion_state.restarted;
    set_expansion_state.restarted = false;
    if (!inside_candidate_chain() && !set_expansion_restart) move_old_atom_sets();

    if (job_word(2) == "ORFLEX") {
        if (installed_flexible_model_program == nullptr) not_built("ORFLEX (flexible search models)");
        installed_flexible_model_program();
        throw InternalError("the flexible-model program came back to the start dialog");
    }
    if (job_word(2) == "ORIENT") {
        const int32_t atmod = SYSTA.IFILE(unit::kAtoms);
        int32_t KINQ = 0;
        FILINQ(atmod, "ATMOD", Form::Formatted, Access::Input, KINQ);
        if (KINQ == -1) {
            screen(" For ORIENT, an atmod file must be present.");
            RESTRT("ORBASE");
            // Declined (this process made its model-preparation restarts already): without a model
            // file the orientation search cannot run.
            KERROR("File ATMOD not found", 180, "QMSTIN");
        }
        count_search_models();
        FILCLO(atmod, Disposition::Keep);
    }
}

// The queue holds STOP alone; the option index from the job or the console, its switches and its
// announcement.
void choose_option(int32_t& KPROG) {
    const StartDialogState& d = start_dialog_state;
    write_program_queue(SYSTA.IFILE(unit::kQueue), {});
    KPROG = d.KQMJOB;
    if (SYSTA.key(KeyWord::KP2) > 0) KPROG = SYSTA.key(KeyWord::KP2);
    if (KPROG == kOptionAtmod) {
        screen(" prepare ATMOD ( using the ORBASE data base ? ) ");
        ORBAX(KPROG);
    }
    if ((KPROG >= 1 && KPROG <= 10) || KPROG == kOptionFlip) SYSTC.set(RunSwitch::SEMAUT, true);
    announce_run(KPROG);
    // A crystal-data job from the job record runs unattended, as the automatic jobs do: the
    // crystal-data program takes what the crystal input, SHELX or CIF file gives without asking
    // to confirm it. Chosen at the console, the job stays interactive.
    if (KPROG == kOptionCrysda && d.KQMJOB == kOptionCrysda) SYSTC.set(RunSwitch::FULAUT, true);
    SYSTA.key(KeyWord::KP2) = KPROG;
    if (job_word(3) == "NORECY") SYSTC.set(RunSwitch::NORECY, true);
}

void write_run_entry() {
    const int32_t log = SYSTA.IFILE(unit::kRunLog);
    if (SYSTA.kstat(StatusWord::IRUN) == 0) SYSTA.kstat(StatusWord::IRUN) = 1;
    SYSTB.CHOUT = "RUN " + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " Call TORMEX " + five_job_words();
    LOGWR(log);
    FILCLO(log, Disposition::Keep);
}

// The crystal-data job ends the run here: its work is done once the crystal-data file is written
// and read back. Otherwise the crystal data are built and loaded once per process (and again only
// if a run that restarted before this point left them unloaded).
void load_crystal_data() {
    RunPreparationState& s = run_preparation_state;
    if (SYSTA.key(KeyWord::KP2) == kOptionCrysda) {
        CRYSDA();
        job_done();
        SYSTA.key(KeyWord::IDOKA) = -17;
        KEPROX();
    }
    if (!s.crystal_data_loaded) {
        const bool pending = job_pending();
        if (pending) job_missing("no crystal-data file written");
        CRYSDA();
        RDCRYS(SYSTA.IFILE(unit::kCrystalData));
        if (pending) job_missing("no program or option was run");
        s.crystal_data_loaded = true;
    }
}

}  // namespace

void count_search_models() {
    RunPreparationState& s = run_preparation_state;
    const int32_t unit = SYSTA.IFILE(unit::kAtoms);
    Units& u = Units::instance();
    SYSTA.kstat(StatusWord::MFLEX) = 0;
    s.MFLAT = 0;
    std::string r;
    // The record that makes the file incorrect, with its line number and what was expected there.
    auto not_correct = [&](const FStr<72>& record, const char* expected, int32_t key) {
        screen(" File atmod, line" + edit_I(u.position(unit), 5) + ":");
        screen(" " + std::string(rtrim_view(record.sub(1, 71))));
        KERROR(std::string("File atmod not correct: ") + expected, key, "QMSTIN");
    };
    while (u.read_record(unit, r)) {
        const FStr<72> rec = r;
        const bool header = rec.sub(1, 5) == "ATMOD";
        if (!header && SYSTA.kstat(StatusWord::MFLEX) == 0) not_correct(rec, "no ATMOD header", 180);
        if (rec.sub(1, 4) == "END " || rec.sub(1, 6) == "FINISH") break;
        if (!header) continue;
        ++SYSTA.kstat(StatusWord::MFLEX);
        s.MFLAT = 0;
        for (;;) {
            if (!u.read_record(unit, r)) KERROR("File atmod, unexpected end of atoms ", 183, "QMSTIN");
            const FStr<72> atom = r;
            if (atom.sub(1, 4) == "END ") break;
            if (atom.sub(1, 6) == "REMARK" || atom.is_blank()) continue;
            if (atom.sub(1, 5) == "ATOM ") {
                ++s.MFLAT;
                continue;
            }
            not_correct(atom, "ATOM, REMARK or END expected", 182);
        }
        if (s.MFLAT < 3) KERROR("File atmod, set with only 1 or 2 atoms ", 184, "QMSTIN");
    }
    if (SYSTA.kstat(StatusWord::MFLEX) == 0) KERROR("File atmod is empty ", 186, "QMSTIN");
    screen(" ");
    screen(" The atmod file contains" + edit_I(SYSTA.kstat(StatusWord::MFLEX), 4) + " model(s) for ORIENT");
    screen(" ");
    const int32_t orientations = road().fragment().sets;
    if (orientations < kMaxSolutions) {
        const char* lead = SYSTA.kstat(StatusWord::MFLEX) == 1 ? " At most" : " For each model, at most";
        screen(std::string(lead) + edit_I(orientations, 4) + "  orientations will be analysed");
        screen("");
    }
}

void prepare_run(FSpan<const FStr<6>> /*LITA*/, int32_t /*LITAM*/, int32_t& KPROG) {
    take_run_number();
    if (!road().expands_candidate_set()) start_listings();
    announce_max_solutions();
    WR24();
    set_right_adjusted_code();
    CONDAT();
    handle_option_words();
    WR24();
    choose_option(KPROG);
    WR24();
    write_run_entry();
    load_crystal_data();
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kControlData), "CONDA", Form::Formatted, Access::Output, KINQ);
    put_line(SYSTA.IFILE(unit::kControlData), "CONDA " + SYSTB.CCODE.str());
    ++run_preparation_state.runs_prepared;
}

}  // namespace tormex

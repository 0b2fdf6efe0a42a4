#include "kernel/keyword_parser.hpp"
#include "supervisor/set_expansion.hpp"

#include <string>
#include <string_view>

#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/farray.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

SetExpansionServices installed_set_expansion_services;

namespace {

const FArray<FStr<6>, 5> kSetWords = {FStr<6>("#1"), FStr<6>("#2"), FStr<6>("#3"), FStr<6>("#4"), FStr<6>("#5")};

constexpr int32_t kEndRecord = 4;  // KERINA: END as the first word
constexpr int32_t kEndFinish = 5;  // KERINA: FINISH as the first word
constexpr int32_t kEndOfData = -1;

const SetExpansionServices& set_expansion_services() {
    const SetExpansionServices& s = installed_set_expansion_services;
    if (s.QFOMR2 == nullptr || s.ATIN7 == nullptr || s.WILSIN == nullptr || s.first_candidate_set == nullptr) {
        throw InternalError("ATSETS: the services of the calculation chain are not installed");
    }
    return s;
}

// The record in the parser registers is a set header of the ranked heavy-atom sets.
bool is_patterson_header() { return SYSTB.LIT(4) == "PAT.R2" && SYSTB.LIT(3) == "<"; }

bool is_atoms_header() { return SYSTB.LIT(1) == "ATOMS"; }

// The end of a set chain that cannot go on: the files stay as they were, and the run fails.
[[noreturn]] void chain_cannot_go_on(std::string_view message) {
    FILCLO(SYSTA.IFILE(unit::kAtomSets), Disposition::Keep);
    SYSTB.CHOUT = " The atom files are left as they were.";
    KERROR(message, 0, "ATSETS");
}

// The file the group was found in, by its name on disk.
std::string group_file() { return Units::instance().shown_name_of(SYSTA.IFILE(unit::kAtomSets)); }

[[noreturn]] void end_of_story(int32_t sets) {
    listing(" end of story ");
    chain_cannot_go_on("ATSETS: the last group in " + group_file() + " has" + edit_I(sets, 2) + " HOLVA sets, no set" +
                       edit_I(set_expansion_state.MSET, 2));
}

// The set word: #1 to #5, or none (the set after the one the process took last). Anything else
// ("#9", "foo", the number 3) would expand a set the user did not ask for: it is refused before
// any file is touched.
void check_set_word() {
    const std::string given = start_dialog_state.third_item_given.trimmed();
    const FStr<6>& word = job_word(3);
    bool known = given.empty() && word.is_blank();
    for (int32_t k = 1; k <= 5; ++k) known = known || word == kSetWords(k);
    if (known) return;
    const std::string shown = given.empty() ? word.trimmed() : given;
    screen(" ATSETS expands set #1 to #5 of the last HOLVA group in atold/atoldx");
    chain_cannot_go_on("ATSETS: " + (shown.size() > 20 ? shown.substr(0, 20) + "..." : shown) +
                       " is no set word; the set words are #1 to #5");
}

std::string set_header(std::string_view lead, int32_t run, const CandidateSetEntry& e) {
    return std::string(lead) + SYSTB.CCODE.str() + " < PAT.R2 0 RUN" + edit_I(run, 4) + " PAT=" + edit_I(e.NPAT, 3) +
           " R2=" + edit_F(e.R2, 6, 3) + " FOM=" + edit_F(e.FOM, 6, 3);
}

// The run number of the Patterson set header in the parser registers: it stands after the
// leading 0 that the ranking writes; 0 when it is not one of 1 to 999.
int32_t run_of_patterson_header() {
    // the header's numbers: the leading 0, then the run (a header without the 0 has the run first)
    constexpr int32_t kLeadingZero = 1;
    constexpr int32_t kRunAfterZero = 2;
    const ParsedRecord h = parsed_registers();
    const float first = h.FNUM(kLeadingZero);
    const int32_t run = NINT(first > 0.9f ? first : h.FNUM(kRunAfterZero));
    return run > 999 || run < 1 ? 0 : run;
}

// The scan of an atom-set file: the record number of the first header of the last group of
// Patterson set headers (0 when there is none), the run number that header names, and the record
// number of the group's last record: the END of its last set, else the record before the header
// or the FINISH that follows the group.
struct LastGroup {
    int32_t first_header = 0;
    int32_t run = 0;
    int32_t sets = 0;  // its Patterson set headers
    int32_t last_record = 0;
};

LastGroup find_last_group(int32_t unit) {
    LastGroup g;
    int32_t records = 0;
    bool in_group = false;
    bool set_ended = false;  // the END of the group's latest set has been read
    for (;;) {
        int32_t lend = 0;
        KERINA(unit, kNoKeywords, 1, lend);
        ++records;
        if (lend == kEndFinish || lend == kEndOfData) break;
        if (is_atoms_header()) {
            if (!is_patterson_header()) {
                in_group = false;
                continue;
            }
            set_ended = false;
            g.last_record = records;
            if (in_group) {
                ++g.sets;
                continue;
            }
            in_group = true;
            g.first_header = records;
            g.sets = 1;
            g.run = run_of_patterson_header();
            continue;
        }
        if (in_group && !set_ended) g.last_record = records;
        if (lend == kEndRecord) set_ended = true;
    }
    return g;
}

// Whether the file open on `unit` holds nothing but sets of the group of Patterson sets of run
// `run`: what ATSETS itself wrote for its set, or the chain for the set it expanded.
bool only_sets_of_group(int32_t unit, int32_t run) {
    int32_t headers = 0;
    for (;;) {
        int32_t lend = 0;
        KERINA(unit, kNoKeywords, 1, lend);
        if (lend == kEndFinish || lend == kEndOfData) break;
        if (!is_atoms_header()) continue;
        if (!is_patterson_header() || run_of_patterson_header() != run) return false;
        ++headers;
    }
    return headers > 0;
}

// The model ATOMS holds joins ATOLD, after the group (whose headers then stay the last Patterson
// set headers of the file), before the chosen set replaces it. A run that solved the structure
// left its model there and nowhere else.
void keep_model_of_atoms(int32_t unit, int32_t run) {
    int32_t KINQ = 0;
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return;
    const bool group_only = only_sets_of_group(unit, run);
    FILCLO(unit, Disposition::Keep);
    if (group_only) {
        listing(" atoms holds only sets of that group: not kept again in atold.");
        return;
    }
    COPY80(unit, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
    FILCLO(unit, Disposition::Keep);
    screen(" The model in atoms is kept at the end of atold.");
}

// Moves from the group's first header to the MSET-th ATOMS header counted from it, which must be
// a Patterson set header too.
void move_to_chosen_header(int32_t unit, int32_t MSET, int32_t sets) {
    for (int32_t n = 2; n <= MSET; ++n) {
        for (;;) {
            int32_t lend = 0;
            KERINA(unit, kNoKeywords, 1, lend);
            if (lend == kEndFinish || lend == kEndOfData) end_of_story(sets);
            if (is_atoms_header()) break;
        }
    }
    const FStr<80> header = SYSTB.CHIN;
    screen(" --- set " + edit_I(MSET, 3) + " " + header.str());
    listing("");
    listing(" ATSETS: ATOMS... " + std::string(header.sub(1, 50)));
    std::string words;
    for (int32_t i = 1; i <= 6; ++i) words += " " + SYSTB.LIT(i).str();
    listing(words);
    listing("");
    if (!is_patterson_header()) end_of_story(sets);
    screen(header.view());
}

void write_atoms_file(int32_t unit, const std::string& header, const CandidateSetEntry& e) {
    int32_t KINQ = 0;
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Output, KINQ);
    Units& u = Units::instance();
    u.write_record(unit, header);
    XDATX.NAT = static_cast<int32_t>(e.atoms.size());
    for (const CandidateSetAtom& a : e.atoms) {
        u.write_record(unit, "ATOM   " + edit_A(a.name.view(), 6) + edit_F(a.position(1), 9, 5) +
                                 edit_F(a.position(2), 9, 5) + edit_F(a.position(3), 9, 5) + edit_F(a.occupancy, 9, 4) +
                                 edit_F(a.b, 9, 4));
    }
    u.write_record(unit, "END");
    u.write_record(unit, "");
    FILCLO(unit, Disposition::Keep);
}

}  // namespace

void ATSETS() {
    const SetExpansionServices& svc = set_expansion_services();
    SetExpansionState& s = set_expansion_state;

    listing(" QMJOB: " + edit_A(job_word(1).view(), 7) + edit_A(job_word(2).view(), 7) + edit_A(job_word(3).view(), 7));
    if (job_word(2) == "ATSETS") check_set_word();
    for (int32_t k = 1; k <= 5; ++k) {
        if (job_word(3) == kSetWords(k)) s.MSET = k - 1;
    }
    // The candidate-set table records sets only for a heavy-atom job's structure-factor pass.
    SYSTA.kstat(StatusWord::KEYD) = 7;
    job_word(2) = "HOLVA";
    ++s.MSET;
    screen(" Run GELMOR for HOLVA output ATOMS sets");
    screen(" Presently GELMOR is started for HOLVA set nr" + edit_I(s.MSET, 3));

    // The group is in ATOLD after the heavy-atom job; the next job's back-up moves ATOLD to
    // ATOLDX, and every later one keeps the group there (see the back-up of the old atom sets).
    const int32_t unit = SYSTA.IFILE(unit::kAtomSets);
    FILCLO(unit, Disposition::Keep);
    bool any_file = false;
    LastGroup group;
    for (const char* file : {"ATOLD", "ATOLDX"}) {
        int32_t KINQ = 0;
        FILINQ(unit, file, Form::Formatted, Access::Input, KINQ);
        if (KINQ == -1) continue;
        any_file = true;
        group = find_last_group(unit);
        if (group.first_header >= 2) break;
        FILCLO(unit, Disposition::Keep);
    }
    if (!any_file) {
        screen(" file ATOLD not found ");
        chain_cannot_go_on("ATSETS: no file atold or atoldx with the HOLVA sets");
    }
    if (group.first_header < 2) {
        screen(" HOLVA sets not found on file");
        chain_cannot_go_on("ATSETS: no group of HOLVA sets in atold or atoldx");
    }
    listing(" ATSETS: the group of HOLVA sets of RUN" + edit_I(group.run, 4) + " in " + group_file());

    Units& u = Units::instance();
    u.rewind(unit);
    for (int32_t n = 1; n <= group.first_header; ++n) {
        std::string record;
        if (!u.read_record(unit, record)) KERNER(199, "ATSETS");  // the file changed under the scan
        SYSTB.CHIN = record;
    }
    screen(" --- OK --");
    screen(SYSTB.CHIN.view());
    if (s.MSET > 1) move_to_chosen_header(unit, s.MSET, group.sets);

    // Back to the chosen header: the set reader takes it and its atoms as entry 1 of a new table.
    u.backspace(unit);
    svc.QFOMR2(0, 0, 0.0f, 0.0f, FStr<80>());
    int32_t NSET = 0;
    svc.ATIN7(NSET);
    if (NSET != 1) KERROR("ATSETS: the chosen HOLVA set cannot be read", 0, "ATSETS");
    const CandidateSetEntry entry = svc.first_candidate_set();
    // A set the table could not take is not expanded from what an earlier set left there.
    if (entry.atoms.empty() || static_cast<int32_t>(entry.atoms.size()) != XDATX.NAT) {
        chain_cannot_go_on("ATSETS: the chosen set does not fit the candidate table");
    }

    screen(set_header("AXXMS ", group.run, entry));
    FILCLO(unit, Disposition::Keep);
    keep_model_of_atoms(unit, group.run);
    write_atoms_file(unit, set_header("ATOMS ", group.run, entry), entry);

    svc.WILSIN(999);
    // The expansion runs as an ordinary single-structure run: its supervisor run clears the
    // status words. It leaves atold where it is, so that the next ATSETS or NEXT job, or this
    // one run again, finds the group there.
    road_state.take_chosen_set();
    s.restarted = true;
    RESTRT("GELMOR");
    throw InternalError("ATSETS: the restart for GELMOR returned");
}

std::vector<std::string> last_group_of_holva_sets(int32_t unit) {
    Units::instance().rewind(unit);
    const LastGroup group = find_last_group(unit);
    std::vector<std::string> records;
    if (group.first_header < 1) return records;
    Units& u = Units::instance();
    u.rewind(unit);
    std::string record;
    for (int32_t n = 1; n <= group.last_record && u.read_record(unit, record); ++n) {
        if (n >= group.first_header) records.push_back(record);
    }
    return records;
}

}  // namespace tormex

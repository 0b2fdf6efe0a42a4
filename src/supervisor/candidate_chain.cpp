#include "supervisor/candidate_chain.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

CandidateChainServices installed_candidate_chain_services;

namespace {

// The chain's own units: ATOMS, the candidate file (and the output of every copy), and the unit
// closed before a set is closed.
constexpr int32_t IATOMS = unit::kAtomSets;
constexpr int32_t IATPAT = unit::kSlot10;
constexpr int32_t IATRES = unit::kSlot1;

constexpr const char* kAtpatsName = "ATPATS";

// A chain that cannot go on stops here, with what it has left in place; files are not touched.
[[noreturn]] void cannot_go_on(const std::string& message, const std::string& detail) {
    SYSTB.CHOUT = detail;
    KERROR(message, 0, kAtpatsName);
}

bool exists(std::string_view word) {
    int32_t KINQ = 0;
    FILTES(word, KINQ);
    return KINQ != -1;
}

// Whatever unit holds the file of a type word lets it go (keeping it), so that the chain can open
// it on its own unit.
void release(std::string_view word) {
    int32_t KINQ = 0;
    FILTES(word, KINQ);
    if (KINQ > 0) FILCLO(KINQ, Disposition::Keep);
}

// The chain's block in lis2 at each start and close: the road's words and the R2 at hand.
void banner(float R2) {
    const RoadWords w = road().words();
    aux("");
    aux(" ***** ATPATS *****");
    aux(edit_X(20) + "MPAT=" + edit_I(w.MPAT, 3) + "   MORIE=" + edit_I(w.MORIE, 3) + edit_X(3) + "R2 =" + edit_F(R2, 6, 3));
    aux(edit_X(20) + "IPAT=" + edit_I(w.IPAT, 3));
}

// What the screen says when the run that is now restarted ends in an error stop or without
// handing its model on: the set, and where the chain's files stand.
void note_link() {
    const RoadState& road = tormex::road();
    const ChainResult& s = road.chain();
    std::vector<std::string> lines;
    const std::string run = " in RUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4);
    if (road.at_final_expansion()) {
        lines.push_back(" Chain over candidate sets stopped in the final expansion of");
        lines.push_back(" the best atoms set AtSET=" + edit_I(s.best_set, 3) + run + "; its model is in atres.");
    } else {
        lines.push_back(" Chain over candidate sets stopped at AtSET=" + edit_I(road.set_under_expansion(), 3) + " of" +
                        edit_I(s.sets, 3) + run + ".");
        if (s.best_set > 0) {
            lines.push_back(" The models of the sets closed so far are in atpatx and atold,");
            lines.push_back(" the best of them (AtSET=" + edit_I(s.best_set, 3) + ") in atres.");
        } else {
            lines.push_back(" No set of the chain was closed; the candidate sets are in atpat.");
        }
    }
    lines.push_back(" ");
    chain_link(std::move(lines), road.in_chain());
}

// The run starts over for the phase expansion of what ATOMS now holds.
[[noreturn]] void restart_for_expansion() {
    note_link();
    // The interrupted programs never resume: their files are let go, so that the restarted run can
    // open each of them on the unit it uses.
    for (int32_t u : {unit::kSlot1, unit::kSlot2, unit::kSlot3, unit::kSlot4, unit::kSlot10, unit::kSlot11,
                      unit::kSlot12, unit::kSlot13, unit::kSlot14, unit::kSlot15, unit::kSlot16, unit::kSlot17,
                      unit::kSlot18}) {
        FILCLO(u, Disposition::Keep);
    }
    RESTRT("GELMOR");
    QMEXIT();
}

// ---- The orientation road's start --------------------------------------------------------------

// ATVEC must hold at least one set before anything is deleted.
void check_vector_search_sets() {
    int32_t KINQ = 0;
    release("ATVEC");
    FILINQ(IATOMS, "ATVEC", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        cannot_go_on("No atvec file: the verified models are missing",
                     " The chain over the verified models of the vector search cannot start.");
    }
    Units& u = Units::instance();
    std::string rec;
    bool found = false;
    while (!found && u.read_record(IATOMS, rec)) {
        const FStr<80> line = rec;
        if (line.sub(1, 6) == "FINISH") break;
        found = line.sub(1, 6) == "ATOMS ";
    }
    FILCLO(IATOMS, Disposition::Keep);
    if (!found) {
        cannot_go_on("The atvec file holds no atoms set",
                     " The chain over the verified models of the vector search cannot start.");
    }
}

[[noreturn]] void start_orientation_road() {
    check_vector_search_sets();
    road_state.start_chain(road().fragment().sets);
    road_state.next_set();
    KERASE("ATRES");
    FILCLO(IATOMS, Disposition::Keep);
    release("ATOMS");
    release("ATPAT");
    KERASE("ATOMS");
    KERASE("ATPAT");
    COPY80(IATOMS, "ATVEC", IATPAT, "ATPAT");
    FILCLO(IATOMS, Disposition::Keep);
    COPY80(IATPAT, "ATPAT", IATOMS, "ATOMS");
    FILCLO(IATPAT, Disposition::Keep);
    ORFLES.LASTV = 0;
    ORFLES.NORFLX.fill(0);
    // the run number stays: the first set is expanded under the run of the road
    restart_for_expansion();
}

// ---- Closing a set ---------------------------------------------------------------------------------

// ATOMS must begin with its header: anything else is no model of the set.
void check_closed_model() {
    release("ATOMS");
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR(" ATOMS ??", 111, kAtpatsName);
    const FArray<FStr<6>, 1> none = {FStr<6>("")};
    int32_t LEND = 0;
    KERINA(IATOMS, none, 1, LEND);
    FILCLO(IATOMS, Disposition::Keep);
    if (LEND != 0) KERROR(" ATOMS ??", 111, kAtpatsName);
    if (!(SYSTB.LIT(1) == "ATOMS")) KERROR(" no ATOMS", 111, kAtpatsName);
}

void close_current_set(const ClosedSet& set) {
    if (installed_candidate_chain_services.COMPAT == nullptr) {
        throw InternalError("the chain over candidate sets has no comparison service (COMPAT) installed");
    }
    FILCLO(IATRES, Disposition::Keep);
    // The model and its R2 are checked before they join the chain's files, so that a damaged one
    // is in none.
    check_closed_model();
    if (!std::isfinite(set.r2)) {
        cannot_go_on("The closed atoms set has no R2 (not a number)",
                     " Atoms set AtSET=" + edit_I(road().set_under_expansion(), 3) + " of the chain over candidate sets.");
    }
    release("ATPATX");
    COPY80(IATOMS, "ATOMS", IATPAT, "ATPATX");
    FILCLO(IATOMS, Disposition::Keep);
    installed_candidate_chain_services.COMPAT();
    FILCLO(unit::kReferenceAtoms, Disposition::Keep);
    FILCLO(IATOMS, Disposition::Keep);

    OrflesRecord& o = ORFLES;
    if (o.LASTV >= 1) {
        o.NORFLX(6, o.LASTV) = NINT(1000.0f * set.r2);
        listing(edit_X(12) + " atoms set MOD= OR= TR= TV= FOM= " + edit_I(o.NORFLX(1, o.LASTV), 3) +
                edit_I(o.NORFLX(2, o.LASTV), 3) + edit_I(o.NORFLX(3, o.LASTV), 3) + edit_I(o.NORFLX(4, o.LASTV), 3) +
                edit_I(o.NORFLX(5, o.LASTV), 5) + " R2=" + edit_F(set.r2, 6, 3));
    }
    WR24();
    if (road_state.close_set(set)) {
        const ChainResult& s = road().chain();
        aux(" $TE IBEST  R2OLD" + edit_I(s.best_set, 3) + edit_F(s.best_r2, 6, 3));
        release("ATRES");
        KERASE("ATRES");
        COPY80(IATOMS, "ATOMS", IATPAT, "ATRES");
    }
    release("ATOLD");
    COPY80(IATOMS, "ATOMS", IATPAT, "ATOLD");
    FILCLO(IATOMS, Disposition::Keep);
}

// ---- The next set ----------------------------------------------------------------------------------

// A set of ATPAT as the chain copies it to ATOMS, and the Bp and Br its REMARK gives.
struct CandidateSet {
    std::vector<std::string> records;
    std::optional<std::pair<float, float>> bp_br;
};

// The records of set number IPAT of ATPAT: from its header to its END, or to the record before
// the next header when it has no END. None when the file ends, or reaches FINISH, first.
std::optional<CandidateSet> read_candidate_set(int32_t IPAT) {
    if (!exists("ATPAT")) {
        cannot_go_on("No atpat file: the candidate sets are missing",
                     " The chain over candidate sets cannot go on without it.");
    }
    release("ATPAT");
    int32_t KINQ = 0;
    FILINQ(IATPAT, "ATPAT", Form::Formatted, Access::Input, KINQ);
    Units& u = Units::instance();
    std::string rec;
    auto next = [&](FStr<80>& line) {
        if (!u.read_record(IATPAT, rec)) return false;
        line = rec;
        return true;
    };

    FStr<80> line;
    int32_t headers = 0;
    while (headers < IPAT) {
        if (!next(line) || line.sub(1, 6) == "FINISH") return std::nullopt;
        if (line.sub(1, 6) == "ATOMS ") ++headers;
    }
    CandidateSet set;
    for (;;) {
        set.records.push_back(line.str());
        if (line.sub(1, 3) == "END") break;
        if (!next(line)) return std::nullopt;
        if (line.sub(8, 13) == "BpBr= ") {
            float bp = 0.0f, br = 0.0f;
            if (!read_F(line.sub(14, 22), 4, bp) || !read_F(line.sub(23, 31), 4, br)) {
                cannot_go_on("A REMARK BpBr= record of atpat holds no Bp and Br",
                             " Atoms set" + edit_I(IPAT, 3) + " of atpat: " + std::string(line.sub(1, 40)));
            }
            set.bp_br = std::make_pair(bp, br);
        }
        if (line.sub(1, 6) == "FINISH") return std::nullopt;
        if (line.sub(1, 6) == "ATOMS ") break;  // the next set: this one has no END
    }
    return set;
}

// Puts the set into ATOMS and restarts the run for it.
[[noreturn]] void expand_set(const CandidateSet& set) {
    if (set.bp_br) {
        XDATX.BP = set.bp_br->first;
        XDATX.BR = set.bp_br->second;
        XDATX.PATBP = XDATX.BP;
        XDATX.PATBR = XDATX.BR;
        listing("");
        listing(" REMARK Bp Br = " + edit_F(XDATX.BP, 9, 4) + edit_F(XDATX.BR, 9, 4));
        listing("");
    }
    release("ATOMS");
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
    for (const std::string& r : set.records) put_line(IATOMS, r);
    FILCLO(IATOMS, Disposition::Keep);
    FILCLO(IATPAT, Disposition::Keep);
    ++SYSTA.kstat(StatusWord::IRUN);
    restart_for_expansion();
}

// ---- The end step --------------------------------------------------------------------------------

void summary() {
    const OrflesRecord& o = ORFLES;
    const std::string rule = " " + std::string(39, '-');
    for (const std::string& line : {std::string(), std::string(), rule, std::string(),
                                    std::string(" Summary of expansions of all atoms sets"), std::string(), rule,
                                    std::string(), std::string(" AtSET MOD= OR= TR= TV= FOM=   R2[=test]"), std::string()}) {
        listing(line);
    }
    for (int32_t J = 1; J <= o.LASTV; ++J) {
        listing(edit_I(J, 6) + edit_I(o.NORFLX(1, J), 5) + edit_I(o.NORFLX(2, J), 4) + edit_I(o.NORFLX(3, J), 4) +
                edit_I(o.NORFLX(4, J), 4) + edit_I(o.NORFLX(5, J), 5) +
                edit_F(static_cast<float>(o.NORFLX(6, J)) / 1000.0f, 10, 3));
    }
}

[[noreturn]] void end_step() {
    const ChainResult& s = road().chain();
    // Nothing is deleted unless the best model is there to go on with.
    if (s.best_set == 0 && road().set_under_expansion() <= 1) {
        const RoadWords w = road().words();
        cannot_go_on("The chain over candidate sets has no set to expand",
                     " MPAT=" + edit_I(w.MPAT, 4) + "   MORIE=" + edit_I(w.MORIE, 4));
    }
    if (s.best_set == 0) {
        // Every set failed: none was closed with an R2. The road ends here, its files in place.
        listing(" No atoms set of the chain was closed with an R2: no best set.");
        road_not_solved("no set of the chain came to a model");
    }
    if (!exists("ATRES")) {
        cannot_go_on("No atres file: the model of the best atoms set is missing",
                     " The best set was AtSET=" + edit_I(s.best_set, 3) + "; its model is also in atpatx and atold.");
    }
    if (ORFLES.LASTV >= 1) summary();
    WR24();
    const std::string rule = " " + std::string(40, '=');
    screen(" ");
    screen(" ");
    screen(rule);
    screen(" continue with best atoms set = AtSET=" + edit_I(s.best_set, 3));
    // The recycling's lines compare the smoothed R2 of the cycles ("R2av"); the chain chooses by
    // the R2 of each model as it was closed. The lines say which figure chose, and why the set may
    // not be the one the R2av lines last named.
    screen(" (the lowest R2 of the closed models:" + edit_F(s.best_r2, 6, 3) + ")");
    for (const char* line : {" Chosen by the R2 each set's model was closed with; the R2av lines",
                             " above, smoothed over the last cycles, only stop sets early and may",
                             " name another set."}) {
        screen(line);
    }
    screen(rule);
    screen(" ");
    WR24();

    FILCLO(IATOMS, Disposition::Keep);
    for (const char* word : {"ATOMS", "ATTEM", "ATPAT", "ATRES"}) release(word);
    KERASE("ATOMS");
    KERASE("ATTEM");
    KERASE("ATPAT");
    COPY80(IATPAT, "ATRES", IATOMS, "ATOMS");
    FILCLO(IATOMS, Disposition::Keep);
    FILCLO(IATPAT, Disposition::Keep);

    road_state.start_final_expansion();
    ++SYSTA.kstat(StatusWord::IRUN);
    restart_for_expansion();
}

[[noreturn]] void set_not_found() {
    listing(" ");
    listing(" (some) HOLVA sets not found on file");
    listing("");
    if (road().set_under_expansion() == 1) {
        cannot_go_on("The atpat file holds no complete atoms set",
                     " The chain over candidate sets has no set to expand.");
    }
    road_state.cut_chain_short();
    end_step();
}

// The set after the one closed (or the first): ATOMS gets it and the run restarts for it; past the
// last set, the final expansion of the best one.
[[noreturn]] void go_on_with_next_set() {
    road_state.next_set();
    if (road().set_under_expansion() > road().chain().sets) end_step();
    KERASE("ATTEM");
    const std::optional<CandidateSet> set = read_candidate_set(road().set_under_expansion());
    if (!set) set_not_found();
    expand_set(*set);
}

// Once the best set is in its final expansion, only a program that gives that expansion up
// reports again (it failed, or its R2 stayed too high): the road ends without a solution.
void refuse_after_final_expansion() {
    if (road().at_final_expansion()) road_not_solved("the final expansion of the best set failed");
}

}  // namespace

void begin_chain(const SetsReady& sets) {
    refuse_after_final_expansion();
    if (road().verified_models_waiting()) road_state.take_verified_models();
    // The fragment road's verified models: the road counts them, the chain copies them from ATVEC.
    if (road().fragment().sets != 0) {
        XDATX.R2X = 999.0f;
        banner(XDATX.R2X);
        start_orientation_road();
    }
    road_state.start_chain(sets.sets);
    banner(XDATX.R2X);
    ORFLES.LASTV = 0;
    for (const char* word : {"ATRES", "ATPATX"}) {
        release(word);
        KERASE(word);
    }
    // The ranked sets join the back-up file as one group, so that a later job can expand any of
    // them on its own (ATSETS #n) after the chain has replaced ATOMS.
    if (exists("ATPAT")) {
        release("ATPAT");
        release("ATOLD");
        COPY80(IATPAT, "ATPAT", IATOMS, "ATOLD");
        FILCLO(IATPAT, Disposition::Keep);
        FILCLO(IATOMS, Disposition::Keep);
    }
    go_on_with_next_set();
}

void run_on_the_road(const std::function<void()>& program) {
    try {
        program();
    } catch (const ClosedSet& set) {
        take_closed_set(set);
    } catch (const SetsReady& sets) {
        begin_chain(sets);
    } catch (const RoadGivenUp& given_up) {
        road_not_solved(given_up.reason);
    }
}

void take_closed_set(const ClosedSet& set) {
    refuse_after_final_expansion();
    banner(set.r2);
    if (road().fragment().sets == 0) ORFLES.LASTV = 0;
    close_current_set(set);
    go_on_with_next_set();
}

}  // namespace tormex

#include "supervisor/restart.hpp"

#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

bool always_restarts(const FStr<6>& word) { return word == "GELMOR" || word == "KIMBRA"; }

// The line of the listing that makes every restart visible to a user who follows lis1: the
// word, the compound, and within a chain over candidate sets the run number and the set (the
// best one for the final expansion). It fits the 72 characters of a spooled line with any code,
// run number and set.
std::string restart_line(const FStr<6>& word) {
    std::string line = " Restart of the run for " + word.trimmed() + " with compound " + SYSTB.CCODE.trimmed();
    const int32_t run = SYSTA.kstat(StatusWord::IRUN);
    const RoadState& r = road();
    const int32_t set = r.set_under_expansion();
    if (r.stage() != RoadStage::none && run > 0) line += ", RUN " + edit_I(run, 3);
    if ((r.stage() == RoadStage::single_set || r.in_chain()) && set > 0) line += ", set " + std::to_string(set);
    if (r.at_final_expansion()) line += ", best set";
    return line;
}

}  // namespace

bool restart_takes_place(std::string_view PARM) {
    const FStr<6> word(PARM);
    if (always_restarts(word)) return true;
    const RestartState& s = restart_state;
    // the state as it will be once this call has counted itself
    const FStr<6> first = s.FIRST.is_blank() ? word : s.FIRST;
    return first == "ORBASE" && s.K + 1 <= 2;
}

void RESTRT(std::string_view PARM) {
    const FStr<6> word(PARM);
    if (!always_restarts(word)) {
        RestartState& s = restart_state;
        ++s.K;
        if (s.FIRST.is_blank()) s.FIRST = word;
        if (!(s.FIRST == "ORBASE")) return;
        if (s.K > 2) return;
    }

    const int32_t unit = SYSTA.IFILE(unit::kJobRecord);
    FILCLO(unit, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(unit, "QMJOB", Form::Formatted, Access::Output, KINQ);
    Units::instance().write_record(unit, SYSTB.CCODE.str() + " " + word.str());
    FILCLO(unit, Disposition::Keep);

    listing("");
    listing(restart_line(word));
    WR24();
    throw Restart{};
}

}  // namespace tormex

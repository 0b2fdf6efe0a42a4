#include "supervisor/orientation_sets.hpp"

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

std::string head6(const std::string& record) {
    std::string h = record.substr(0, 6);
    h.resize(6, ' ');
    return h;
}

bool is_blank(const std::string& record) { return head6(record) == "      "; }

// The count for the stages after the translation search, from the shift vectors of the last set.
int32_t count_for_verification(int32_t M) {
    switch (M) {
        case 1: return 3;
        case 2: return 5;
        case 3: return 6;
        case 4: return 8;
        default: return (M >= 5 && M <= 9) ? 10 : M;
    }
}

void no_set_left(int32_t& KMARK) {
    screen(" ---------------------------");
    screen(" ----- call for DUNSEL -----");
    screen(" ");
    road_state.to_verification(count_for_verification(road().fragment().sets));
    KMARK = -1;
}

}  // namespace

void ORSETS(int32_t& KMARK) {
    OrientationSetsState& s = orientation_sets_state;
    const FragmentCounts pass = road().fragment();
    // The translation search begins a new chain in this process: the count starts again, so that
    // a second vector search in one process is not stopped by the first one's count.
    if (pass.orientation_set == 1) s.NCALL = 1;
    if (s.NCALL == 1) screen(" ");
    screen(" KIMBRA completed for OR=" + edit_I(s.NCALL, 3) + "   Number of shift vectors:" +
           edit_I(pass.sets, 3));
    if (s.NCALL != pass.orientation_set) stop_code(931);
    ++s.NCALL;

    const int32_t IATOMS = SYSTA.IFILE(unit::kOrientationSetAtoms);
    const int32_t IATORI = SYSTA.IFILE(unit::kOrientationKeep);
    FILCLO(IATOMS, Disposition::Keep);
    FILCLO(IATORI, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IATORI, "ATORI", Form::Formatted, Access::Input, KINQ);
    // A missing ATORI leaves no set to take.
    if (KINQ != 0) return no_set_left(KMARK);

    Units& u = Units::instance();
    std::string record;
    // pass over the sets already taken, each ended by its END record
    for (int32_t n = 1; n <= pass.orientation_set; ++n) {
        for (;;) {
            if (!u.read_record(IATORI, record) || head6(record) == "FINISH") return no_set_left(KMARK);
            if (head6(record) == "END   ") break;
        }
    }
    // the next header
    for (;;) {
        if (!u.read_record(IATORI, record) || head6(record) == "FINISH") return no_set_left(KMARK);
        if (is_blank(record) || head6(record) == "END   " || head6(record) == "REMARK") continue;
        if (head6(record) != "ATOMS ") return no_set_left(KMARK);
        break;
    }
    KERASE("ATOMS");
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
    u.write_record(IATOMS, record);
    for (;;) {
        if (!u.read_record(IATORI, record)) return no_set_left(KMARK);
        u.write_record(IATOMS, record);
        if (head6(record) == "FINISH" || head6(record) == "END   ") break;
    }
    FILCLO(IATOMS, Disposition::Keep);
    FILCLO(IATORI, Disposition::Keep);
    listing("");
    listing(" Next run KIMBRA  for OR=" + edit_I(s.NCALL, 3));
    listing(" ---------------------------");
    listing(" ");
    KMARK = s.NCALL;
}

}  // namespace tormex

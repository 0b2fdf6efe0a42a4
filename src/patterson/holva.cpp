#include "patterson/holva.hpp"

#include <memory>
#include <string>

#include "calculation/calculation_records.hpp"
#include "kernel/program_frame.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/origin_removal.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_search.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float kStoredMapOffset = 25.0f;  // PATAD: a map value of 0 is stored as 25

// The expected height of a vector between two atoms of heavy type t, on the stored scale.
void pair_height_line(const HolvaWork& work, int32_t t) {
    const ElembRecord& ELEMB = work.ELEMB;
    const PatdatRecord& PATDAT = work.PATDAT;
    const ElemaRecord& ELEMA = work.ELEMA;
    const std::string symbol = edit_A(ELEMB.ACELTY(t).view(), 2);
    const int32_t Z2 = ELEMA.NCELLZ(t) * ELEMA.NCELLZ(t);
    listing(" Patterson height for a " + symbol + "-" + symbol + " vector:" +
            edit_F(PATDAT.PATAD + PATDAT.SCPAT * static_cast<float>(Z2), 10, 1));
}

}  // namespace

bool holva_preparation(HolvaWork& run) {
    HolvaTables& T = run.tables;
    PatpksRecord& PATPKS = run.PATPKS;
    PatdatRecord& PATDAT = run.PATDAT;
    ElemaRecord& ELEMA = run.ELEMA;
    PREPRO();
    ELEMS(run.ELEMB, ELEMA);
    PATHVY(T.PFMAPX, T.PORIGI, PATDAT.SCPAT, PATDAT.PLIM, PATPKS.VP, PATPKS.NVPS, T.XZ, T.NSTSXZ, ELEMA);
    if (ELEMA.NCONS <= 2 && T.NSTSXZ >= 1) return true;
    PATDAT.PATAD = kStoredMapOffset;
    PREDEK(T.PFMAPX, T.PORIGI, PATDAT.SCPAT, PATDAT.PLIM, PATDAT.SCADEK, PATDAT.PATAD, PATDAT.PATP);
    PATPKS.SC2DEK = PATDAT.SCADEK;
    PATPKS.PATADD = PATDAT.PATAD;
    // HOLVA reads no control data, so nothing asks for the stored map on the listing.
    PATTIN(PattersonMapInput{SYSTA.key(KeyWord::KLAUE), PATDAT.SCADEK, PATDAT.PATAD, 0, true});
    listing(" Patterson origin height:" + edit_X(12) + edit_F(T.PORIGI, 10, 1));
    pair_height_line(run, 1);
    if (ELEMA.LTHEAV > 1) pair_height_line(run, ELEMA.LTHEAV);
    REMORI(ELEMA.DH1H2);
    GETOVC(run.ORIGNS);
    return false;
}

void HOLVA() {
    KEPROG("HOLVA");
    const auto run = std::make_unique<HolvaWork>();
    holva_steps(*run, nullptr);
    KEPROX();
}

void holva_steps(HolvaWork& run, SearchTrace* trace) {
    HolvaTables& T = run.tables;
    if (!holva_preparation(run)) {
        T.XP.fill(0.0f);
        SYMMPK(T.XP, T.NOP, run.ORIGNS, run.PATPKS, run.symmetry_map, run.PATDAT);
        if (T.NOP == 0) KERROR("No peaks found in the symmetry map", 0, "HOLVA");
        PROSPK(run, T.XP, T.NOP, T.XZ, T.NSTSXZ, trace);
        if (T.NSTSXZ == 0) {
            screen(" ");
            screen(" The results from the symmetry map are not acceptable:");
            screen(" Scaling errors? B too low? Wrong H.A. in CELL contents?");
            screen(" ");
            KERROR("No solution acceptable !", 106, "HOLVA");
        }
    }
    HCOOUT(T.XZ, T.NSTSXZ, 1, run.ELEMB, run.ELEMA);
}

}  // namespace tormex

#include "patterson/holva.hpp"

#include <memory>
#include <string>

#include "calculation/calculation_records.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/program_frame.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/origin_removal.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_search.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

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

// What the stages read of the process before the heavy-atom table is made: the units of their
// files and the Patterson-symmetry code that the crystal data set (PREPRO).
HolvaSettings read_holva_settings() {
    HolvaSettings s;
    s.units.crystal_data = SYSTA.IFILE(unit::kCrystalData);
    s.units.map = SYSTA.IFILE(unit::kMap);
    s.units.atoms = SYSTA.IFILE(unit::kAtoms);
    s.CCODE = SYSTB.CCODE;
    s.KLAUE = SYSTA.key(KeyWord::KLAUE);
    return s;
}

// The P1 method, as the heavy-atom table has decided it (ELEMS), and with it the read-out mode of
// the set search.
void settle_p1_method(HolvaSettings& s) {
    s.P1METH = SYSTC.on(RunSwitch::P1METH);
    s.search_readout = set_search_readout(CRYSA.IPOLA, s.P1METH);
}

// The stored map as the stages of a run read it, in the mode given: the layout that PATTIN left and
// the stored values, folded by the run's Patterson symmetry.
StoredMapReadout stored_map_of(const HolvaSettings& s, int32_t mode) {
    return StoredMapReadout{DEKDAT, stored_map_table(), s.KLAUE, mode};
}

}  // namespace

bool holva_preparation(HolvaWork& run) {
    HolvaTables& T = run.tables;
    PatpksRecord& PATPKS = run.PATPKS;
    PatdatRecord& PATDAT = run.PATDAT;
    ElemaRecord& ELEMA = run.ELEMA;
    PREPRO();
    run.settings = read_holva_settings();
    ELEMS(run.ELEMB, ELEMA);
    settle_p1_method(run.settings);
    PATHVY(run.settings.units.map, run.settings.units.atoms, PATDAT, PATPKS, T.XZ, T.NSTSXZ, ELEMA);
    if (ELEMA.NCONS <= 2 && T.NSTSXZ >= 1) return true;
    PATDAT.PATAD = kStoredMapOffset;
    PREDEK(PATDAT);
    // The stored map's scale and the Patterson constants, as the later stages of the process find
    // them in the key words.
    SYSTA.key(KeyWord::SINGPK) = INT(SINGP.SINGPK);
    SYSTA.key(KeyWord::ORIGIN) = INT(SINGP.ORIGIN);
    SYSTA.set_key_real(KeyWord::stored_map_scale, PATDAT.SCADEK);
    PATPKS.SC2DEK = PATDAT.SCADEK;
    PATPKS.PATADD = PATDAT.PATAD;
    // The map type and extended print as they stand when the map is stored (the vector list just
    // read may hold a PRINT record).
    run.settings.IMAP = SYSTA.kstat(StatusWord::IMAP);
    run.settings.extended_print = SYSTC.on(RunSwitch::SWPRI);
    // HOLVA reads no control data, so nothing asks for the stored map on the listing.
    PattersonMapInput map;
    map.KLAUE = run.settings.KLAUE;
    map.SCADEK = PATDAT.SCADEK;
    map.PATAD = PATDAT.PATAD;
    map.IPRPAT = 0;
    map.for_holva = true;
    map.map_unit = run.settings.units.map;
    map.IMAP = run.settings.IMAP;
    map.extended_print = run.settings.extended_print;
    PATTIN(map);
    listing(" Patterson origin height:" + edit_X(12) + edit_F(PATDAT.PORIGI, 10, 1));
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
        const StoredMapReadout symmetry_readout = stored_map_of(run.settings, kSymmetryMapReadout);
        SYMMPK(T.XP, T.NOP, run.symmetry_map,
               SymmetryMapInputs{run.settings.P1METH, symmetry_readout, run.ORIGNS, run.PATPKS, run.PATDAT});
        if (T.NOP == 0) KERROR("No peaks found in the symmetry map", 0, "HOLVA");
        const StoredMapReadout search_readout = stored_map_of(run.settings, run.settings.search_readout);
        const SetSearchInputs search{run.settings, search_readout, run.ORIGNS, run.ELEMB, run.symmetry_map, run.PATPKS};
        PROSPK(search, run.search, T, run.PATDAT, run.ELEMA, trace);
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

#include "patterson/holva.hpp"

#include <memory>
#include <string>

#include "calculation/calculation_records.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/origin_removal.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_search.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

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

// The P1 method as the heavy-atom table has decided it, and with it the read-out mode of the set
// search.
void settle_p1_method(HolvaSettings& s, const HolvaCrystal& crystal, bool P1METH) {
    s.P1METH = P1METH;
    s.search_readout = set_search_readout(crystal.IPOLA, s.P1METH);
}

// The hand-over of the kept sets: the units of the atom file, the control data and the run log,
// the run number and the compound code, and the number of solutions the job asked for.
HolvaHandOver hand_over_of(const HolvaSettings& s) {
    return HolvaHandOver{s.units.atoms, s.units.control, s.units.run_log, SYSTA.kstat(StatusWord::IRUN), s.CCODE,
                         road().solutions()};
}

// The stored map as the stages of a run read it, in the mode given: the layout that PATTIN left and
// the stored values, folded by the run's Patterson symmetry.
StoredMapReadout stored_map_of(const HolvaWork& run, int32_t mode) {
    return StoredMapReadout{run.stored_map.layout, run.stored_map.values(), run.settings.KLAUE, mode};
}

}  // namespace

// What the stages read of the process: the units of their files and the compound code.
HolvaSettings read_holva_settings() {
    HolvaSettings s;
    s.units.crystal_data = SYSTA.IFILE(unit::kCrystalData);
    s.units.map = SYSTA.IFILE(unit::kMap);
    s.units.atoms = SYSTA.IFILE(unit::kAtoms);
    s.units.control = SYSTA.IFILE(unit::kSlot1);
    s.units.run_log = SYSTA.IFILE(unit::kRunLog);
    s.CCODE = SYSTB.CCODE;
    s.patterson_constants = SINGP;
    return s;
}

HolvaCrystal PREPRO(int32_t crystal_unit) {
    reset_symmetry_enumeration();
    RDCRYS(crystal_unit);
    return holva_crystal_of(CRYSA);
}

void start_from_crystal_data(HolvaSettings& s, HolvaCrystal& crystal) {
    crystal = PREPRO(s.units.crystal_data);
    const PatternSymmetry symmetry = pattern_symmetry(crystal);
    s.P1METH = symmetry.P1METH;
    s.KLAUE = symmetry.KLAUE;
}

bool holva_preparation(HolvaWork& run) {
    HolvaTables& T = run.tables;
    PatpksRecord& PATPKS = run.PATPKS;
    PatdatRecord& PATDAT = run.PATDAT;
    ElemaRecord& ELEMA = run.ELEMA;
    run.settings = read_holva_settings();
    start_from_crystal_data(run.settings, run.crystal);
    bool P1METH = run.settings.P1METH;
    // The multiplicity in use, handed over with the crystal data to the programs that follow.
    CRYSA.AMULT = ELEMS(run.crystal, run.ELEMB, ELEMA, P1METH,
                        CrystalDataFile{run.settings.units.crystal_data, run.settings.CCODE});
    settle_p1_method(run.settings, run.crystal, P1METH);
    PATHVY(run.crystal, run.settings.units, PATDAT, PATPKS, T.XZ, T.NSTSXZ, ELEMA);
    if (ELEMA.NCONS <= 2 && T.NSTSXZ >= 1) return true;
    PATDAT.PATAD = kStoredMapOffset;
    const SingpRecord& constants = run.settings.patterson_constants;
    PREDEK(PATDAT, constants.PATP);
    run.stored_map.profile = PPROFI(constants.PATP);
    // The stored map's scale and the Patterson constants, as the later programs of the process
    // find them in the key words (the hand-over).
    run.stored_map_words = HolvaStoredMapWords{true, INT(constants.SINGPK), INT(constants.ORIGIN), PATDAT.SCADEK};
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
    map.ORIGIN = constants.ORIGIN;
    map.map_unit = run.settings.units.map;
    map.IMAP = run.settings.IMAP;
    map.extended_print = run.settings.extended_print;
    map.VOLUM = run.crystal.VOLUM;
    map.ICENT = run.crystal.ICENT;
    map.ILAUE = run.crystal.ILAUE;
    PATTIN(map, run.stored_map);
    listing(" Patterson origin height:" + edit_X(12) + edit_F(PATDAT.PORIGI, 10, 1));
    pair_height_line(run, 1);
    if (ELEMA.LTHEAV > 1) pair_height_line(run, ELEMA.LTHEAV);
    REMORI(run.crystal, ELEMA.DH1H2, run.stored_map);
    GETOVC(run.crystal, run.ORIGNS, run.settings.units.crystal_data);
    return false;
}

void write_hand_over(const HolvaWork& run) {
    const HolvaSettings& s = run.settings;
    SYSTC.set(RunSwitch::P1METH, s.P1METH);
    SYSTA.key(KeyWord::KLAUE) = s.KLAUE;
    SYSTA.key(KeyWord::ITPL) = kSymmetryMapReadout;
    SYSTA.set_key_real(KeyWord::FRACIN, 0.0f);
    const HolvaStoredMapWords& m = run.stored_map_words;
    if (m.stored) {
        SYSTA.key(KeyWord::SINGPK) = m.SINGPK;
        SYSTA.key(KeyWord::ORIGIN) = m.ORIGIN;
        SYSTA.set_key_real(KeyWord::stored_map_scale, m.SCADEK);
        // The single-peak height of the Patterson constants, on the scale of the map as stored.
        SINGP.SINGPK = run.stored_map.SINGPK;
    }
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
        const StoredMapReadout symmetry_readout = stored_map_of(run, kSymmetryMapReadout);
        SYMMPK(
            T.XP, T.NOP, run.symmetry_map,
            SymmetryMapInputs{run.crystal, run.settings.P1METH, symmetry_readout, run.ORIGNS, run.PATPKS, run.PATDAT},
            run.stored_map);
        if (T.NOP == 0) KERROR("No peaks found in the symmetry map", 0, "HOLVA");
        const StoredMapReadout search_readout = stored_map_of(run, run.settings.search_readout);
        const SetSearchInputs search{run.crystal, run.settings,     search_readout, run.stored_map.profile,
                                     run.ORIGNS,  run.ELEMB, run.symmetry_map, run.PATPKS};
        PROSPK(search, run.search, T, run.PATDAT, run.ELEMA, trace);
        if (T.NSTSXZ == 0) {
            screen(" ");
            screen(" The results from the symmetry map are not acceptable:");
            screen(" Scaling errors? B too low? Wrong H.A. in CELL contents?");
            screen(" ");
            KERROR("No solution acceptable !", 106, "HOLVA");
        }
    }
    write_hand_over(run);
    HCOOUT(T.XZ, T.NSTSXZ, 1, run.ELEMB, run.ELEMA, hand_over_of(run.settings));
}

}  // namespace tormex

#include "fourier/peak_search.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calculation/calculation_records.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/peak_finding.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

// The element the peaks of the no-bond stop are named after: the lightest element of the cell
// contents other than hydrogen (the lightest of all when there is none), in upper case. A peak
// named after an element the formula lacks would be left out of the next structure factors, and
// a model of such peaks alone scatters nothing.
std::string peak_element() {
    std::string symbol = "C";
    int32_t lightest = 0;
    for (int32_t t = 1; t <= CRYSA.NTYPE && t <= 10; ++t) {
        int32_t NLET = 0;
        int32_t iz = 0;
        ATOMIZ(CRYSB.CELATY(t), NLET, iz);
        if (iz < 1) continue;
        const bool better = lightest == 0 || (iz > 1 && (lightest == 1 || iz < lightest));
        if (!better) continue;
        lightest = iz;
        symbol = CRYSB.CELATY(t).trimmed();
    }
    std::transform(symbol.begin(), symbol.end(), symbol.begin(), [](unsigned char c) { return std::toupper(c); });
    return symbol;
}

// No bond at all between the new atoms: the peaks go to ATOMS as atoms of the lightest element of
// the formula (C1, C2, ... for an organic compound) for the user to look at, after the input
// model has been appended to ATOLD so that it is not lost, and the run stops (a chain over
// candidate sets goes on with its next set instead). The file is written by the atom writer, as
// every atom file is, so that the atom reader takes it back.
[[noreturn]] void no_bonds(int32_t IATOMS, bool in_chain) {
    std::vector<std::string> lines = {" NO BONDS FOUND", "", " ATOMIC POSITIONS", "",
                                      edit_X(46) + "X" + edit_X(9) + "Y" + edit_X(9) + "Z" + edit_X(3) + "HEIGHT"};
    const ConstPeakList peaks(ATOMX.ATX4);
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        lines.push_back(edit_X(41) + edit_F(peaks.coord(1, I), 10, 4) + edit_F(peaks.coord(2, I), 10, 4) +
                        edit_F(peaks.coord(3, I), 10, 4) + edit_F(peaks.value(I), 8, 0));
    }
    for (const std::string& line : lines) listing(line);
    WR24();
    for (const std::string& line : lines) aux(line);

    // The peaks as atoms of full occupancy and no B.
    const std::string element = peak_element();
    const int32_t NAT = std::max(XDATX.NAT, 0);
    HArray<float, 2> carbons(kAtomParams, std::max(NAT, 1));
    HArray<FStr<6>, 1> names(std::max(NAT, 1));
    const AtomSites sites(carbons);
    for (int32_t I = 1; I <= NAT; ++I) {
        sites.set_position(I, peaks.position(I));
        sites.occupancy(I) = 1.0f;
        sites.set_isotropic(I);
        names(I) = element + std::to_string(I);
    }

    COPY80(IATOMS, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
    SYSTB.CHOUT = " Uninterpreted peaks, denoted " + element + "-atoms";
    ATOMWR(IATOMS, sites, std::as_const(names).flat(), NAT);
    FILCLO(IATOMS, Disposition::Keep);
    screen(" Warning: No atoms interpretation; No recycling: check file!");
    // a set of the chain is closed with the peaks as its model; elsewhere the run stops here
    if (in_chain) throw ClosedSet(XDATX.R2X);
    KERROR("Safety stop: no bond found; the peaks are in atoms as " + element + " atoms.", 0, "SEARCH");
}

// Input atoms: H atoms become peaks during the recycling, peaks are removed.
void reject_atoms(int32_t& NATIN) {
    const int32_t NATQ0 = NATIN;
    int32_t NATH = 0;
    int32_t i = 1;
    while (i <= NATIN) {
        FStr<6>& name = ATNAMA.ATNAME(i);
        if (RECYXX.NRECYR != 0 && ATOMX.IZAT(i) == 1 && name(1) == 'H') {
            ++NATH;
            name(1) = 'Q';
        }
        if (name(1) == 'Q') {
            erase_atom(i, NATIN);
            continue;
        }
        ++i;
    }
    if (NATIN < NATQ0) {
        const int32_t NATQ = NATQ0 - NATIN - NATH;
        if (NATH > 0) aux(" Nr of H atoms rejected:" + edit_I(NATH, 3));
        if (NATQ > 0) aux(" Nr of Q-atoms (= peaks) rejected:" + edit_I(NATQ, 3));
        if (NATIN == 0) KERROR("No atoms left!", 135, "SEARCH");
        aux(" ");
    }
}


// The parameters not given on the control data get their defaults; returns the PEAKS count
// asked for (at most 970, 0 when none).
int32_t search_defaults(SearchState& st) {
    SEARDA.IPRY = 24;
    st.SCALAT = 0.0f;
    st.NPROJ = 2;
    if (SEARDA.NATIN > 0 && (SEARDA.NATIN == 1 || SEARDA.NATIN == 3)) st.NPROJ = SEARDA.NATIN;
    SEARDA.NATIN = 0;
    const int32_t NPC = std::min(SEARDA.NPIC, 970);
    if (SEARDA.DMAXB < 0.0f) SEARDA.DMAXB = 1.95f;
    else if (SEARDA.DMAXB > 1.95f) SYSTC.set(RunSwitch::DMAXCH, true);
    if (SEARDA.ANGM(1) < 0.0f) SEARDA.ANGM(1) = 80.0f;
    if (SEARDA.ANGM(2) < 0.0f) SEARDA.ANGM(2) = 145.0f;
    if (SEARDA.DMINB < 0.0f) SEARDA.DMINB = 0.9f;
    if (SEARDA.DMOUT < 0.0f) SEARDA.DMOUT = 2.4f;
    SEARDA.DMPIC = 0.85f;
    return NPC;
}

// The map type and half-map flag of the map; returns the map type.
int32_t map_type(const FourierMap& map) {
    SYSTA.kstat(StatusWord::IMAP) = map.IMAP;
    SYSTA.key(KeyWord::IHALF) = map.IHALF;
    const int32_t IMAP = map.IMAP;
    aux(" OPTION IMAP = " + edit_I(IMAP, 2));
    if (IMAP > 6 || IMAP == 5 || IMAP < 1) KERROR("Error reading output Fourier map for search", 0, "SEARCH");
    return IMAP;
}

// A HOLVA Patterson writes its peaks to a new atoms file, an ORIENT Patterson none; a Fourier or
// difference map needs the model's atoms file.
void open_atoms_file(int32_t IATOMS, int32_t IMAP) {
    int32_t KINQ = 0;
    if (IMAP == kMapPattersonHolva) {
        keep_atoms_in_atold(IATOMS);
        FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
    } else if (IMAP != kMapPattersonOrient) {
        FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
        if (KINQ != 0) KERROR("No atoms file found", 0, "SEARCH");
    }
}

// The model's atoms, less the peaks and, when recycling, the H atoms; a header ending in "SC="
// and a number gives the scale of the list.
int32_t read_model_atoms(int32_t IATOMS, SearchState& st) {
    int32_t NATIN = 0;
    ATOMIN(IATOMS, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, NATIN, XDATX.KEYT);
    Units::instance().rewind(IATOMS);
    if (SYSTA.NLIT >= 1 && SYSTA.NFNUM >= 1 && SYSTB.LIT(SYSTA.NLIT) == "SC=" &&
        SYSTA.FNUM(SYSTA.NFNUM) > 0.0001f) {
        st.SCALAT = SYSTA.FNUM(SYSTA.NFNUM);
    }
    reject_atoms(NATIN);
    SEARDA.NATIN = NATIN;
    return NATIN;
}

// The cell contents against the model: NATX, the new atoms to be found in the asymmetric unit.
// NATTR (the cell's atoms, the H atoms counted only when the model has some) and NATTHA (the
// cell's non-hydrogen atoms per atom heavier than Z = 40, 0 when none) size the peak list.
void atoms_still_missing(int32_t NATIN, int32_t& NATTR, int32_t& NATTHA) {
    CELZAT(TORBFB.ACELTY, TORBFA.NCELTY, TORBFA.NCELLZ);
    CELZIN(ATOMX.ATXYZ, ATOMX.IZAT, NATIN, TORBFA.NCELLZ, TORBFA.NCELIN);
    aux(" = symmetry included =");
    for (int i = 1; i <= 10; ++i) TORBFA.NCELIX(i) = 0;
    for (int i = 1; i <= CRYSA.NTYPE && i <= 10; ++i) TORBFA.NCELIX(i) = TORBFA.NCELTY(i);
    listing(" ");
    listing(" Number of atoms input:" + edit_I(NATIN, 5));
    int32_t NATTH = 0, NATH = 0, NATR = 0;
    NATTR = 0;
    NATTHA = 0;
    for (int i = 1; i <= CRYSA.NTYPE && i <= 10; ++i) {
        if (TORBFA.NCELLZ(i) == 1) {
            NATTH += TORBFA.NCELTY(i);
            NATH += TORBFA.NCELIN(i);
        } else {
            NATTR += TORBFA.NCELTY(i);
            NATR += TORBFA.NCELIN(i);
            if (TORBFA.NCELLZ(i) > 40) NATTHA += TORBFA.NCELTY(i);
        }
    }
    if (NATTHA >= 1) NATTHA = NATTR / NATTHA;
    if (NATH > 0) {
        NATR += NATH;
        NATTR += NATTH;
    }
    SEARDA.NATX = std::max(0, (NATTR - NATR) / std::max(1, CRYSA.IMULT));
    if (RECYXX.NRECYR >= 3) {
        for (int i = 1; i <= CRYSA.NTYPE && i <= 10; ++i)
            TORBFA.NCELIX(i) = std::max(TORBFA.NCELTY(i), TORBFA.NCELIN(i));
    }
}

// The lengths of the atom and peak lists (PEAKS given, or from the cell contents), and the bond
// criteria made consistent.
void size_peak_lists(int32_t NATIN, int32_t NATTR, int32_t NATTHA, int32_t NPC) {
    aux(" ");
    aux(" Number of atoms input:" + edit_I(NATIN, 5));
    aux(" NUMBER OF NEW ATOMS TO BE FOUND IS" + edit_I(SEARDA.NATX, 6) + " (if on genl posn)");
    const int32_t NATXX = NATIN + SEARDA.NATX;
    if (SEARDA.DMAXB > SEARDA.DMOUT) SEARDA.DMOUT = SEARDA.DMAXB;
    if (SEARDA.DMAXB < SEARDA.DMINB) {
        SEARDA.DMINB = 0.0f;
        SEARDA.ANGM(1) = 0.0f;
        SEARDA.ANGM(2) = 180.0f;
    }
    if (NPC > 0) {
        SEARDA.NPIC = SEARDA.NATX = NPC;
        aux(" NUMBER OF ATOMS (PEAKS) TO BE CONSIDERED IS" + edit_I(SEARDA.NATX, 5));
    } else {
        peak_counts(NATXX, NATTR, NATIN, NATTHA, SEARDA.NATX, SEARDA.NPIC);
        aux(" NUMBER OF ATOMS TO BE CONSIDERED IS" + edit_I(SEARDA.NATX, 5));
        aux(" NUMBER OF PEAKS to be searched is " + edit_I(SEARDA.NPIC, 6));
    }
}

void list_stereochemical_criteria(const SearchState& st) {
    aux(" STEREOCHEMICAL CRITERIA");
    aux(" For molecular clusters:" + edit_X(15) + "MINIMUM BONDING DISTANCE  =" + edit_F(SEARDA.DMINB, 6, 2));
    aux(" defaults, or" + edit_X(26) + "MAXIMUM BONDING DISTANCE  =" + edit_F(SEARDA.DMAXB, 6, 2));
    aux(" user-defined;" + edit_X(31) + "MINIMUM BOND ANGLE  =" + edit_F(SEARDA.ANGM(1), 6, 1));
    aux(" may be modified later." + edit_X(22) + "MAXIMUM BOND ANGLE  =" + edit_F(SEARDA.ANGM(2), 6, 1));
    if (st.NPROJ != 2) {
        aux(edit_X(9) + "NUMBER OF PROJECTIONS OF EACH CLUSTER TO BE OUTPUT" + " IS" + edit_I(st.NPROJ, 3));
    }
}

// Peaks near a special position move onto it (a shift above 0.15 A is listed).
void lock_peaks_on_special_positions(int32_t IMAP) {
    const float DMAXLI = IMAP == kMapFourier ? 0.5f : 0.1f;
    const PeakList peaks(ATOMX.ATX4);
    Fractional XLOCK;
    for (int32_t I = 1; I <= SEARDA.NPIC; ++I) {
        float DISTLI = 0.0f;
        int32_t NPOSLI = 0;
        const Fractional peak = peaks.position(I);
        LOCKIN(peak, DMAXLI, XLOCK, DISTLI, NPOSLI);
        if (DISTLI > 0.15f) {
            listing(" Atom " + edit_I(I, 3) + " locked in: peak shifted over" + edit_F(DISTLI, 6, 2) + " Angstrom");
            listing(" Peak xyz:" + edit_F(peak(1), 9, 5) + edit_F(peak(2), 9, 5) + edit_F(peak(3), 9, 5) +
                    "  LOCKED xyz:" + edit_F(XLOCK(1), 9, 5) + edit_F(XLOCK(2), 9, 5) + edit_F(XLOCK(3), 9, 5));
        }
        if (NPOSLI > 1) peaks.set_position(I, XLOCK);
    }
}

// The peak list goes to the auxiliary listing before the interpretation takes it.
void list_map_peaks() {
    WR24();
    aux(" Peak list of the map:" + edit_I(SEARDA.NPIC, 5) + " peaks");
    aux(edit_X(6) + "     X         Y         Z       HEIGHT");
    const ConstPeakList peaks(ATOMX.ATX4);
    for (int32_t I = 1; I <= SEARDA.NPIC; ++I) {
        aux(edit_I(I, 5) + " " + edit_F(peaks.coord(1, I), 10, 5) + edit_F(peaks.coord(2, I), 10, 5) +
            edit_F(peaks.coord(3, I), 10, 5) + edit_F(peaks.value(I), 11, 3));
    }
}

// The interpretation of the peaks, then (unless it ended the step) the fragments, their pictures
// and the structure output, and the end of a recycling cycle.
void interpret_peaks(int32_t IATOMS, SearchState& st, const RoadAtStart& at_start) {
    const InterpretationSteps& steps = installed_interpretation_steps;
    if (steps.TORBON == nullptr) missing_step("The peak interpretation (TORBON)", "SEARCH");
    steps.TORBON(SYSTA.kstat(StatusWord::IMAP), st.ZSCAL);
    if (SYSTA.key(KeyWord::IDOKA) == 17) return;

    SIZEX.NNA = 0;
    if (steps.CLSTRS == nullptr) missing_step("The fragment clustering (CLSTRS)", "SEARCH");
    steps.CLSTRS();
    if (SEARDA.MCON <= 0) no_bonds(IATOMS, at_start.in_chain);
    for (int32_t k = 1; k <= SIZEX.NFRAG; ++k) {
        SIZEX.NOFRAG = k;
        if (k != 20 && SIZEX.KFRAG(k) >= 4) {
            if (steps.PICTUR == nullptr) missing_step("The pictures of fragments (PICTUR)", "SEARCH");
            steps.PICTUR(st.NPROJ);
        }
    }
    if (steps.SCHOUT == nullptr) missing_step("The structure output (SCHOUT)", "SEARCH");
    steps.SCHOUT(st.SCALAT, st.ZSCAL);
    if (RECYXX.NRECYR > 0) {
        listing(" Cycle" + edit_I(RECYXX.NRECYR, 2) + " is finished");
        if (SYSTC.on(RunSwitch::NORECY)) {
            listing(" Fourier recycling procedure completed");
            if (RECYXX.NRECYR > 1) listing(" ATOMS from the each cycle written to the attem file.");
            listing(" Final atomic parameters written to the atoms file");
        }
        WR24();
    }
}

}  // namespace

InterpretationSteps installed_interpretation_steps;

void peak_counts(int32_t NATXX, int32_t NATTR, int32_t NATIN, int32_t NATTHA, int32_t& NATX, int32_t& NPIC) {
    NATX = std::min((20 * NATXX + 5) / 19, 970) + 2;
    NPIC = std::min((15 * NATXX + 6) / 14, 970) + 1;
    NPIC = std::max(NPIC, std::min(NATTR, 20) + 3);
    if (NATTHA > 0) NPIC += std::min((NATIN + NATX) * 7 / NATTHA, NATX / 2);
    if (NPIC == NATX) ++NPIC;
}

void SEARCH(const FourierMap& map, const RoadAtStart& at_start) {
    SearchState& st = search_state;
    WR24();
    if (installed_interpretation_steps.GEOFOB != nullptr) installed_interpretation_steps.GEOFOB(0, 0, 0.0f);
    const int32_t NPC = search_defaults(st);
    const int32_t IFMAP = SYSTA.IFILE(unit::kMap);
    const int32_t IMAP = map_type(map);
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtoms);
    open_atoms_file(IATOMS, IMAP);

    if (IMAP == kMapPattersonOrient || IMAP == kMapPattersonHolva) {
        if (NPC <= 0) SEARDA.NPIC = 60;
        SEARDA.NATX = SEARDA.NPIC;
        SEARDA.NATIN = 0;
    } else {
        const int32_t NATIN = read_model_atoms(IATOMS, st);
        int32_t NATTR = 0, NATTHA = 0;
        atoms_still_missing(NATIN, NATTR, NATTHA);
        size_peak_lists(NATIN, NATTR, NATTHA, NPC);
        list_stereochemical_criteria(st);
    }

    SEARDA.D2R = static_cast<float>(std::atan(1.0) / 45.0);
    XDATX.NAT = SEARDA.NATIN;
    // The list length is taken from NATX: a structure whose input already fills the cell still
    // searches at least one peak.
    SEARDA.NATX = std::max(SEARDA.NATX, 1);
    PKSRCH(ATOMX.ATX4, kMaxAtoms, map);
    lock_peaks_on_special_positions(IMAP);
    // The map file of a Patterson map stays for the programs that follow.
    if (Units::instance().connected(IFMAP)) {
        FILCLO(IFMAP, IMAP == kMapPattersonOrient || IMAP == kMapPattersonHolva ? Disposition::Keep : Disposition::Delete);
    }
    list_map_peaks();
    interpret_peaks(IATOMS, st, at_start);
}

}  // namespace tormex

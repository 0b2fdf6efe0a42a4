#include "translation/kimbra.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/histogram.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "fourier/fourier_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/orientation_sets.hpp"
#include "translation/coefficients.hpp"
#include "translation/fragment_input.hpp"
#include "translation/map_peaks.hpp"
#include "translation/model_factors.hpp"
#include "translation/placement.hpp"
#include "translation/polar_sums.hpp"
#include "translation/shift_r2.hpp"
#include "translation/shift_screening.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

constexpr const char* kKimbraName = "KIMBRA";

// The enantiomorphous space groups: entries 2k - 1 and 2k are partners.
constexpr const char* kSpgrin[22] = {"P31",   "P32",   "P3121",  "P3221",  "P3112", "P3212", "P41",   "P43",
                                     "P4122", "P4322", "P41212", "P43212", "P61",   "P65",   "P62",   "P64",
                                     "P6122", "P6522", "P6222",  "P6422",  "P4132", "P4332"};
constexpr const char* kSpgrot[22] = {"P 31",      "P 32",      "P 31 2 1",  "P 32 2 1", "P 31 1 2", "P 32 1 2",
                                     "P 41",      "P 43",      "P 41 2 2",  "P 43 2 2", "P 41 21 2", "P 43 21 2",
                                     "P 61",      "P 65",      "P 62",      "P 64",     "P 61 2 2", "P 65 2 2",
                                     "P 62 2 2",  "P 64 2 2",  "P 41 3 2",  "P 43 3 2"};

// Below this many placements every one goes on to the verification; from it on the limit keeps
// about kKeptSets of them.
constexpr int32_t kRowsForLimit = 198;
constexpr int32_t kKeptSets = 180;
constexpr int32_t kHistogramBins = 20;
constexpr float kFomBottom = 90.0f;
// A lowest R2 this high carries no information for Q2.
constexpr float kR2NoInformation = 0.999f;

// One set header of ATTRA as the final selection reads it.
struct AttraRow {
    int32_t NMOD = 0, NOR = 0, NTR = 0, IFOM = 0;
    float R2 = 0.0f, FOM = 0.0f;
    std::string mark;  // columns 66 to 70 of the header
};

std::string row_line(int32_t NRMOD, const AttraRow& r, const PlacementFigures& f) {
    return edit_I(NRMOD, 5) + edit_I(r.NMOD, 6) + edit_I(r.NOR, 4) + edit_I(r.NTR, 4) + edit_F(r.R2, 6, 3) +
           edit_F(f.Q2, 6, 3) + edit_I(r.IFOM, 7) + edit_I(f.IFOMQ, 7) + edit_X(3) + r.mark;
}

// The placements of ATTRA in file order; a header without a number stops the process (501).
std::vector<AttraRow> read_placements() {
    const int32_t IATTRA = SYSTA.IFILE(unit::kAtomSets);
    FILCLO(IATTRA, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IATTRA, "ATTRA", Form::Formatted, Access::Input, KINQ);
    std::vector<AttraRow> rows;
    if (KINQ != 0) return rows;
    const FStr<6> L[1] = {FStr<6>("ATOMS")};
    for (;;) {
        const ParsedRecord header = read_record(IATTRA, FSpan<const FStr<6>>(L, 1), 1);
        if (header.LEND == -1) break;
        if (header.NLIT < kKeywordWord || !(header.keyword() == "ATOMS")) continue;
        if (header.NFNUM < 1) stop_code(501);
        using N = PlacementHeaderNumber;
        const auto number = [&header](int32_t k) { return header.NFNUM >= k ? header.FNUM(k) : 0.0f; };
        AttraRow r;
        r.NMOD = NINT(header.FNUM(N::model));
        r.NOR = NINT(number(N::orientation));
        r.NTR = NINT(number(N::translation));
        r.R2 = number(N::r2);
        r.FOM = number(N::figure_of_merit);
        r.IFOM = NINT(r.FOM);
        r.mark = columns(SYSTB.CHIN.str(), 66, 70);
        rows.push_back(r);
    }
    FILCLO(IATTRA, Disposition::Keep);
    return rows;
}

// Extended print is switched on by a PRINT record wherever the program reads records: the control
// data, the atom files, the crystal data. The settings follow it after each step that reads them.
void follow_extended_print(KimbraSettings& settings) { settings.extended_print = SYSTC.on(RunSwitch::SWPRI); }

// The words that the orientation-set chain reads and writes between the passes.
void read_chain_words(KimbraHandOver& h) {
    const FragmentCounts counts = road().fragment();
    h.MORIE = counts.sets;
    h.IORIE = counts.orientation_set;
}

// One pass: the fragment now in ATOMS (or its inverted copy, for the other hand) placed in the cell.
void pass(KimbraRun& run, bool other_hand) {
    WR24();
    if (other_hand) {
        FCALIN_other_hand(run.settings, run.atoms, run.COTRA, run.hand_over);
    } else {
        FCALIN(run.settings, run.crystal, run.KSPGR == 1, run.atoms, run.scale, run.COTRA, run.hand_over);
    }
    follow_extended_print(run.settings);
    fragment_tables(run.atoms, run.scale);
    const CrysaRecord& crystal = run.crystal;
    FCALCX(run.settings, crystal, run.atoms, run.scale, run.expanded_column);
    KIMBIN(run.settings, crystal, run.scale, run.COTRA, run.PIEK, run.hand_over);
    // Without an accepted reflection there is no map: the pass goes on with an empty peak list.
    const int32_t accepted = COTRA1(run.settings, crystal, run.scale, run.expanded_column, run.COTRA);
    if (crystal.IPOLA < 1) {
        if (accepted > 0) {
            const CrysaRecord map_cell = translation_map_cell(crystal, run.COTRA);
            D3FOUR(run.settings, map_cell, run.COTRA, run.SEARTA, run.PIEK, run.hand_over);
        }
        FILCLO(run.settings.units.binfft, Disposition::Delete);
    } else if (accepted > 0) {
        D12FOU(run.settings, crystal, run.COTRA, run.PIEK);
    } else {
        FILCLO(run.settings.units.scra15, Disposition::Delete);
    }
    COTRA3(run.settings, crystal, run.atoms, run.COTRA, run.PIEK);
    follow_extended_print(run.settings);
    Sedel2 SEDEL2;
    R2KIMB(crystal, run.COTRA, run.expanded_column, run.PIEK, run.hand_over, SEDEL2);
    SHIFTR(run.settings, run.hand_over, run.atoms, run.PIEK, run.placements, SEDEL2);
}

// The enantiomorph test of the space group: KSPGR 1 and the screen note for a group of the table.
int32_t enantiomorph_test(const CrysaRecord& crystal) {
    if (crystal.ILATT != 1 || crystal.ICENT != 1) return 0;
    Units::instance().write_record(unit::kLis1, " SPGR " + CRYSB.SPGR.str());
    const int32_t I = enantiomorph_entry(CRYSB.SPGR);
    if (I == 0) return 0;
    const int32_t J = enantiomorph_partner(I);
    WR24();
    screen("");
    screen(std::string(" Space groups ") + edit_A(kSpgrot[I - 1], 9) + " and " + edit_A(kSpgrot[J - 1], 9) +
           " are identical for ORIENT");
    screen(" therefore KIMBRA also analyses the inverted results of ORIENT!");
    screen(" Note: you must change the space groep in case program RIDORER");
    screen("       calculates a reliable negative RIDORER coefficient.");
    screen("");
    screen("");
    return 1;
}

}  // namespace

int32_t enantiomorph_entry(const FStr<16>& SPGR) {
    std::string x = SPGR.str();
    x.resize(16, ' ');
    // Blank removal as the table expects it: a character moved into place I is not tested
    // again, so of two adjacent blanks one stays.
    for (int32_t i = 1; i <= 11; ++i) {
        if (x[static_cast<std::size_t>(i - 1)] == ' ') {
            for (int32_t k = i; k <= 15; ++k) x[static_cast<std::size_t>(k - 1)] = x[static_cast<std::size_t>(k)];
        }
    }
    for (int32_t k = 10; k <= 16; ++k) x[static_cast<std::size_t>(k - 1)] = ' ';
    const std::string first6 = x.substr(0, 6);
    for (int32_t i = 1; i <= 22; ++i) {
        std::string entry = kSpgrin[i - 1];
        entry.resize(6, ' ');
        if (entry == first6) return i;
    }
    return 0;
}

int32_t kimbra_final_selection(float R2MIN, int32_t IFOMAX) {
    const bool no_r2 = R2MIN >= kR2NoInformation;
    listing("");
    listing(" Table 801-1");
    listing(" Summary of all KIMBRA results    R2MIN =" + edit_F(R2MIN, 7, 3) + "     IFOMAX =" + edit_I(IFOMAX, 4));
    listing(edit_X(34) + "FOM= corrected for CBOTS by -X %");
    listing(edit_X(34) + "FOMQ= FOM * SQRT(Q2) = combined fom");
    if (no_r2) listing(edit_X(34) + "no R2 below 1: Q2 = 1 for every set");
    listing("");
    listing(" ####  MOD= OR= TR=   R2=   Q2=   FOM=  FOMQ=  CBOTS");
    listing("");

    const std::vector<AttraRow> rows = read_placements();
    std::vector<PlacementFigures> figures;
    figures.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PlacementFigures f = no_r2 ? PlacementFigures{1.0f, NINT(rows[i].FOM)}
                                         : placement_figures(rows[i].R2, rows[i].FOM, R2MIN);
        figures.push_back(f);
        listing(row_line(static_cast<int32_t>(i) + 1, rows[i], f));
    }
    const int32_t NRMOD = static_cast<int32_t>(rows.size());
    // Few placements: all go on. A highest figure of merit at or below the histogram's bottom
    // leaves no range to cut in: all go on as well.
    if (NRMOD < kRowsForLimit || static_cast<float>(IFOMAX) <= kFomBottom) {
        if (NRMOD >= kRowsForLimit) listing(" Highest FOM not above 90: no FOMQ limit, every set goes on");
        return 0;
    }
    FArray<int32_t, kHistogramBins> KARR;
    int32_t KEND = 0;
    float FOMIN = kFomBottom;
    const float FOMAX = static_cast<float>(IFOMAX);
    VALDIS(-1, FOMIN, FOMAX, KARR, kHistogramBins, KEND);
    for (const PlacementFigures& f : figures) {
        float v = static_cast<float>(f.IFOMQ);
        VALDIS(0, v, 0.0f, KARR, kHistogramBins, KEND);
    }
    float FOLIM = 0.0f;
    VALDIS(kKeptSets, FOLIM, 0.0f, KARR, kHistogramBins, KEND);
    const int32_t IFOLIM = NINT(FOLIM);
    listing("");
    listing(" For about 180 sets, FOMQ limit is" + edit_F(FOLIM, 6, 0));
    listing("");
    listing("");
    listing(" Table 801-2");
    listing(" Summary of top KIMBRA results (unsorted) ");
    listing(edit_X(34) + "FOM= corrected for CBOTS by -X%");
    listing(edit_X(40) + "FOMQ= FOM * SQRT(Q2) = combined fom");
    listing(" ####  MOD= OR= TR=   R2=   Q2=   FOM=  FOMQ=  CBOTS");
    listing("");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (figures[i].IFOMQ >= IFOLIM) listing(row_line(static_cast<int32_t>(i) + 1, rows[i], figures[i]));
    }
    return IFOLIM;
}

int32_t enantiomorph_partner(int32_t I) { return I % 2 == 1 ? I + 1 : I - 1; }

PlacementFigures placement_figures(float R2, float FOM, float R2MIN) {
    const float XXFRAC = 0.9f;
    const float XXXADD = XXFRAC * (1.0f - R2MIN);
    const float XXX = R2MIN + XXXADD;
    PlacementFigures f;
    f.Q2 = (XXX - R2) / XXXADD;
    f.IFOMQ = f.Q2 > 0.0f ? NINT(FOM * std::sqrt(f.Q2)) : 0;
    return f;
}

CrysaRecord read_crystal_data(int32_t unit) {
    RDCRYS(unit);
    return CRYSA;
}

KimbraUnits kimbra_units() {
    KimbraUnits u;
    u.crystal_data = SYSTA.IFILE(unit::kCrystalData);
    u.control_data = SYSTA.IFILE(unit::kControlData);
    u.fragment = SYSTA.IFILE(unit::kFragmentAtoms);
    u.inverted = SYSTA.IFILE(unit::kSlot10);
    u.keep = SYSTA.IFILE(unit::kPlacementKeep);
    u.scra14 = SYSTA.IFILE(unit::kScra14);
    u.scra15 = SYSTA.IFILE(unit::kScra15);
    u.binfft = SYSTA.IFILE(unit::kBinfft);
    u.binbig = SYSTA.IFILE(unit::kBinbig);
    u.map = SYSTA.IFILE(unit::kMap);
    return u;
}

void read_process_records(KimbraRun& run) {
    KimbraSettings& s = run.settings;
    s.units = kimbra_units();
    s.extended_print = SYSTC.on(RunSwitch::SWPRI);
    s.CCODE = SYSTB.CCODE;
    s.IRUN = SYSTA.kstat(StatusWord::IRUN);
    s.HKLMAX = XDATX.HKLMAX;
    s.STLMAX = XDATX.STLMAX;
    s.SCAMER = XDATX.SCAMER;
    s.BOVMER = XDATX.BOVMER;

    read_atom_list(run.atoms);

    run.scale.SCALE = XDATX.SCALE;
    run.scale.BOV = XDATX.BOV;
    run.scale.PSQ = XDATX.PSQ;
    run.scale.P1SQ = XDATX.P1SQ;

    KimbraHandOver& h = run.hand_over;
    h.IFLEX = SYSTA.kstat(StatusWord::IFLEX);
    h.NORIE = SYSTA.key(KeyWord::NORIE);
    h.IR2MIN = SYSTA.kstat(StatusWord::IR2MIN);
    h.IFOMAX = SYSTA.kstat(StatusWord::IFOMAX);
    h.IMAP_found = SYSTA.kstat(StatusWord::IMAP);
    h.LEVEL = XDATX.LEVEL;
    read_chain_words(h);
}

void fragment_tables(FragmentAtoms& atoms, PassScale& scale) {
    // The structure-factor tables are the engine's: it reads the atom count, the temperature
    // factor model and the B values from the process records and leaves the scattering fractions
    // there.
    XDATX.NAT = atoms.NAT;
    XDATX.KEYT = atoms.KEYT;
    XDATX.SCALE = scale.SCALE;
    XDATX.BOV = scale.BOV;
    XDATX.BP = scale.BOV;
    XDATX.BR = scale.BOV;
    FCALCI(atoms.ATXYZ, atoms.IZAT, atoms.ITAT, atoms.NAT);
    scale.PSQ = XDATX.PSQ;
    scale.P1SQ = XDATX.P1SQ;
}

int32_t handed_map_type(const KimbraHandOver& h) {
    if (h.translation_map_made) return kMapTranslation;
    if (h.translation_function_set) return kMapTranslationFunction;
    return h.IMAP_found;
}

void write_hand_over(const KimbraRun& run) {
    hand_over_atom_list(run.atoms);

    const KimbraHandOver& h = run.hand_over;
    SYSTA.kstat(StatusWord::IFLEX) = h.IFLEX;
    SYSTA.key(KeyWord::NORIE) = h.NORIE;
    SYSTA.kstat(StatusWord::IR2MIN) = h.IR2MIN;
    SYSTA.kstat(StatusWord::IFOMAX) = h.IFOMAX;
    SYSTA.kstat(StatusWord::IMAP) = handed_map_type(h);
    road_translation_pass(FragmentCounts{h.MORIE, h.IORIE});
    XDATX.LEVEL = h.LEVEL;
    // The placements' remark went into their headers: the register of the next header's remark is
    // left empty, as the writer of a header leaves it.
    if (run.placements.remark_taken) SYSTB.CHOUT.blank();
}

void KIMBRA() {
    const auto run = std::make_unique<KimbraRun>();
    KimbraRun& s = *run;
    s.CALLI = QMJOBX.LITJ(2);
    KEPROG("KIMBRA");
    read_process_records(s);
    const bool road = s.CALLI == "ORIENT";
    for (;;) {
        ++s.NCALL;
        if (road) {
            ++s.hand_over.IORIE;
            listing(edit_X(50) + "input atoms set nr:" + edit_I(s.hand_over.IORIE, 3));
        } else {
            s.hand_over.IORIE = 0;
            KERASE("ATTRA");
            KERASE("ATVEC");
        }
        WR24();
        s.crystal = read_crystal_data(s.settings.units.crystal_data);
        if (s.crystal.IPOLA == 7) KERROR("KIMBRA not applicable to space group P1", 0, kKimbraName);
        if (s.NCALL < 2) {
            s.ISPGR = 0;
            s.KSPGR = enantiomorph_test(s.crystal);
        }
        pass(s, false);
        // In an enantiomorphous group every orientation set is placed in the other hand too: the
        // orientation search cannot tell the hands apart.
        if (s.KSPGR == 1) {
            ++s.ISPGR;
            FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Keep);
            listing(" Rerun KIMBRA for enantiomorphous partner");
            listing("");
            aux(" Rerun KIMBRA for enantiomorphous partner");
            aux("");
            pass(s, true);
        }
        if (!road) {
            write_hand_over(s);
            KEPROX();
            return;
        }
        // The chain over the orientation sets reads and moves the set counters in the records.
        write_hand_over(s);
        int32_t KMARK = 0;
        ORSETS(KMARK);
        read_chain_words(s.hand_over);
        WR24();
        if (KMARK == -1) break;
        aux("");
        aux("");
        listing("");
        listing("");
        listing(" ============ Program KIMBRA");
        listing(" ===========================");
        listing("");
        WR24();
    }
    // The status word IFOMAX: the highest figure of merit of the passes in, the limit of the
    // verification out.
    SYSTA.kstat(StatusWord::IFOMAX) = kimbra_final_selection(decode_r2_thousandths(SYSTA.kstat(StatusWord::IR2MIN)),
                                                             SYSTA.kstat(StatusWord::IFOMAX));
    KEPROX();
}

}  // namespace tormex

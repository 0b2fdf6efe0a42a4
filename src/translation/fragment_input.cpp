#include "translation/fragment_input.hpp"

#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/control_data.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "orientation/orientation_output.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

constexpr const char* kFcalinName = "FCALIN";

// The keywords of the block, in the order whose positions the reader returns. SCALE, BBB,
// STLMAX, MAXHKL, XXXXXX and WILSON are accepted and do nothing; PRINT is taken by the reader.
enum Keyword : int32_t {
    kw_kimbra = 1,
    kw_emin,
    kw_scsg,
    kw_bhsg,
    kw_damp,
    kw_scale,
    kw_bbb,
    kw_stlmax,
    kw_smm,
    kw_maxhkl,
    kw_primap,
    kw_psqmax,
    kw_xxxxxx,
    kw_wilson,
    kw_print,
};
constexpr int32_t kKeywords = 15;
const FArray<FStr<6>, kKeywords> LITA = {
    FStr<6>("KIMBRA"), FStr<6>("EMIN"),   FStr<6>("SCSG"),   FStr<6>("BHSG"),   FStr<6>("DAMP"),
    FStr<6>("SCALE"),  FStr<6>("BBB"),    FStr<6>("STLMAX"), FStr<6>("SMM"),    FStr<6>("MAXHKL"),
    FStr<6>("PRIMAP"), FStr<6>("PSQMAX"), FStr<6>("XXXXXX"), FStr<6>("WILSON"), FStr<6>("PRINT")};


// The cell contents per formula unit, Z, and the merge's scale and B, into the auxiliary listing.
void list_cell_contents(const CrysaRecord& c) {
    aux(" Z:" + edit_I(NINT(c.ZET), 3));
    std::string line = " FORMUL:";
    int32_t in_line = 0;
    for (int32_t t = 1; t <= c.NTYPE && t <= 10; ++t) {
        if (in_line == 6) {
            aux(line);
            line = edit_X(8);
            in_line = 0;
        }
        // The crystal data never hold a Z below 1; the guard keeps a damaged file from dividing.
        const float per_formula = c.ZET > 0.0f ? c.CELALL(t) / c.ZET : c.CELALL(t);
        line += "  " + std::string(CRYSB.CELATY(t).view()) + edit_F(per_formula, 6, 1);
        ++in_line;
    }
    aux(line);
}

void set_defaults(CotraRecord& t, const KimbraSettings& settings, const PassScale& scale) {
    for (int32_t i = 1; i <= 3; ++i) t.data_limits(i) = NINT(settings.HKLMAX(i));
    t.EMIN = 0.0f;
    t.SCX = scale.SCALE;
    t.BOVX = scale.BOV;
    t.DAMPX = scale.BOV;
    t.SMM = 0.00001f;
    t.IOMAPS = 0;
    t.SMAX = settings.STLMAX;
}

// The value of a record is its first number, whatever the record held.
void act_on(CotraRecord& t, const PassScale& scale, int32_t keyword, const ParsedRecord& record) {
    const float v = record.FNUM(kAnswerNumber);
    switch (keyword) {
        case kw_emin:
            t.EMIN = v;
            listing(" Input value for Emin: " + edit_F(t.EMIN, 10, 2));
            // The table of expected E^2 starts at 0; a negative limit has no row there.
            if (t.EMIN < 0.0f) KERROR(" EMIN below 0 is not accepted", -6, kFcalinName);
            break;
        case kw_scsg: {
            const float s = v < 0.001f ? 1.0f : v;
            t.SCX = scale.SCALE * s;
            listing(" SCALE " + edit_F(t.SCX, 10, 5) + " = SCALE " + edit_F(scale.SCALE, 10, 5) +
                    " multiplied by extra scale: " + edit_F(s, 10, 5));
            break;
        }
        case kw_bhsg:
            t.BOVX = scale.BOV + v;
            listing(" Input: additional Bp" + edit_F(v, 10, 5));
            listing(" Now to be used:  Bov" + edit_F(t.BOVX, 10, 5));
            break;
        case kw_damp:
            t.DAMPX = t.DAMPX - 0.5f * v;
            listing(" Supplied: damping parameter " + edit_F(v, 10, 5));
            break;
        case kw_smm:
            t.SMM = v < 0.0001f ? 0.000001f : v;
            listing(" Input factor (for testruns) SMM =     " + edit_F(t.SMM, 8, 4));
            break;
        case kw_primap:
            t.IOMAPS = 1;
            break;
        case kw_psqmax:
            screen("   PSQMAX in KIMBRA obsolete: ignored");
            break;
        default:
            break;
    }
}

void read_control_data(CotraRecord& t, const PassScale& scale, int32_t conda) {
    for (;;) {
        int32_t KEND = 0;
        const ParsedRecord record = read_control_record(conda, LITA, kKeywords, KEND);
        if (KEND < 1) break;
        act_on(t, scale, KEND, record);
    }
    FILCLO(conda, Disposition::Keep);
}

// The fragment file of the other hand: the copy that the normal pass before left in attem.
void take_inverted_fragment(const KimbraUnits& units) {
    FILCLO(units.fragment, Disposition::Keep);
    FILCLO(units.inverted, Disposition::Keep);
    KERASE("ATOMS");
    COPY80(units.inverted, "ATTEM", units.fragment, "ATOMS");
}

// The header of the fragment: the model and orientation numbers of an orientation-search set.
void read_header(int32_t unit, KimbraHandOver& h) {
    const FArray<FStr<6>, 1> none;
    const ParsedRecord header = read_record(unit, none, 1);
    using H = OrientationSetHeaderItem;
    if (!(header.keyword() == "ATOMS")) KERROR(" Incorrect header on ATOMS file", 143, kFcalinName);
    if (header.LIT(H::program_word) == "ORIENT") {
        const int32_t model = NINT(header.FNUM(H::model));
        const int32_t orientation = NINT(header.FNUM(H::orientation));
        h.IFLEX = model;
        h.NORIE = orientation;
        const std::string line =
            edit_X(44) + "input ORIENT MOD=" + edit_I(model, 4) + " OR=" + edit_I(orientation, 3);
        listing(line);
        aux(line);
    }
    Units::instance().backspace(unit);
}

// Hydrogen atoms and peaks leave the list; the kept atoms lose their displacement values.
void reject_atoms(FragmentAtoms& atoms) {
    const AtomSites sites(atoms.ATXYZ);
    const int32_t read = atoms.NAT;
    int32_t hydrogens = 0;
    int32_t n = 1;
    while (n <= atoms.NAT) {
        const char first = atoms.ATNAME(n)(1);
        const bool z1 = atoms.IZAT(n) == 1;
        if (first == 'Q' || z1 || first == 'H') {
            if (z1 && first == 'H') ++hydrogens;
            atoms.erase(n);
            continue;
        }
        sites.clear_displacement(n);
        ++n;
    }
    const int32_t nat = atoms.NAT;
    if (hydrogens != 0) listing(" Number of H atoms rejected:" + edit_I(hydrogens, 3));
    const int32_t peaks = read - nat - hydrogens;
    if (peaks > 0) listing(" Nr of Q-atoms (= peaks) rejected:" + edit_I(peaks, 3));
    if (nat < 1) KERROR(".... No atoms left!", 0, kFcalinName);
}

// attem: the header and the remark of the fragment file as they stand, then the kept atoms
// inverted through the origin.
void write_inverted_fragment(int32_t unit, int32_t out, const FragmentAtoms& atoms) {
    Units& u = Units::instance();
    u.rewind(unit);
    int32_t KINQ = 0;
    FILINQ(out, "ATTEM", Form::Formatted, Access::Output, KINQ);
    std::string record;
    if (u.read_record(unit, record)) put_line(out, FStr<80>(record).view());
    // The orientation search writes one remark behind the header. A file without it has its
    // first atom there, which must not reach the other hand uninverted.
    if (u.read_record(unit, record) && FStr<6>(record) == "REMARK") put_line(out, FStr<80>(record).view());
    const ConstAtomSites sites(atoms.ATXYZ);
    for (int32_t i = 1; i <= atoms.NAT; ++i) {
        put_line(out, "ATOM   " + std::string(atoms.ATNAME(i).view()) + edit_F(1.0f - sites.x(i), 9, 5) +
                          edit_F(1.0f - sites.y(i), 9, 5) + edit_F(1.0f - sites.z(i), 9, 5));
    }
    put_line(out, "END ");
    FILCLO(out, Disposition::Keep);
}

}  // namespace

void FragmentAtoms::erase(int32_t k) {
    const AtomSites sites(ATXYZ);
    for (int32_t j = k; j < NAT; ++j) {
        sites.copy_site(j + 1, j);
        ATNAME(j) = ATNAME(j + 1);
        IZAT(j) = IZAT(j + 1);
        ITAT(j) = ITAT(j + 1);
    }
    --NAT;
}

namespace {

// Both hands: the first set of atoms of the fragment file into the atom list, without hydrogen
// atoms, peaks and displacement values; the header's model and orientation numbers into the
// hand-over. Gives the unit, left open.
int32_t read_fragment(const KimbraSettings& settings, FragmentAtoms& atoms, KimbraHandOver& hand_over) {
    const int32_t unit = settings.units.fragment;
    int32_t KINQ = 0;
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR(" No ATOMS file found", 140, kFcalinName);
    read_header(unit, hand_over);
    ATOMIN(unit, atoms.ATXYZ, atoms.ATNAME, atoms.IZAT, kMaxAtoms, atoms.NAT, atoms.KEYT);
    if (atoms.KEYT > 1) listing(" Temperature factors present in ATOMS file ignored");
    atoms.KEYT = 1;
    reject_atoms(atoms);
    WR24();
    ATOMPR(unit::kLis1, 5, atoms.ATXYZ, atoms.ATNAME, atoms.IZAT, atoms.NAT);
    ATOMPR(unit::kLis2, 2, atoms.ATXYZ, atoms.ATNAME, atoms.IZAT, atoms.NAT);
    return unit;
}

}  // namespace

void FCALIN(const KimbraSettings& settings, const CrysaRecord& crystal, bool keep_inverted, FragmentAtoms& atoms,
            PassScale& scale, CotraRecord& COTRA, KimbraHandOver& hand_over) {
    WR24();
    hand_over.IFLEX = 0;
    aux(" ");
    aux(" Structure factor calculation for KIMBRA:");
    aux(" EXPAND data to P1 symmetry (or centered equivalent)");
    aux(" ");
    list_cell_contents(crystal);
    scale.SCALE = settings.SCAMER;
    scale.BOV = settings.BOVMER;
    aux(" Data from MERBIN: Scale =" + edit_F(scale.SCALE, 9, 5) + " Bov:" + edit_F(scale.BOV, 6, 3));
    set_defaults(COTRA, settings, scale);
    read_control_data(COTRA, scale, settings.units.control_data);
    const int32_t unit = read_fragment(settings, atoms, hand_over);
    if (keep_inverted) write_inverted_fragment(unit, settings.units.inverted, atoms);
}

void FCALIN_other_hand(const KimbraSettings& settings, FragmentAtoms& atoms, CotraRecord& COTRA,
                       KimbraHandOver& hand_over) {
    WR24();
    // The control data are not read again: the set-up of this pass takes as the data's limits the
    // largest transformed indices of the coefficients of the pass before.
    COTRA.data_limits = COTRA.coefficient_limits;
    take_inverted_fragment(settings.units);
    read_fragment(settings, atoms, hand_over);
}

}  // namespace tormex

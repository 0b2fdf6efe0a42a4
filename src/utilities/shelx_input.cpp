/*
 * Reads the atoms of a SHELX instruction file and writes them as ATOM and BIJ records of a new
 * ATOMS file. Crystal data are loaded first, because the element types they hold are checked
 * against the atoms. ATSHEL fills the shared atom list, the displacement and occupancy conversions
 * then work on it in place, and one loop prints it. Riding factors must be saved before those
 * conversions, and the loop depends on file order, since a riding atom takes its B from an earlier
 * atom.
 */
#include "runtime/unit_roles.hpp"
#include "utilities/shelx_input.hpp"

#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "utilities/output_files.hpp"
#include "utilities/shelx_instructions.hpp"
#include "utilities/utility_atoms.hpp"

namespace tormex {

namespace {

void program_change_note(bool obsolete_xyzn) {
    screen(" ");
    screen(" Program change: ");
    if (obsolete_xyzn) screen(" Parameter file xyzn  is obsolete! ");
    screen(" Shelx file " + shown_file_name("INS") + " should be used as input file,");
    screen(" the file " + shown_file_name("RES") + " is used as an output file.");
    screen(" Sorry for the inconvenience!");
    screen(obsolete_xyzn ? " " : "");
}

// Opens the instruction file on IIN; the result file and the old coordinate file are refused.
void open_instruction_file(int32_t IIN) {
    // KINQ is 0 when the file was found. INS is tried first, so RES and XYZN are probed only to
    // choose which refusal is shown; the unit is closed before each try so that it can be reused.
    int32_t KINQ = 0;
    FILCLO(IIN, Disposition::Keep);
    FILINQ(IIN, "INS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == 0) {
        screen(" Input file : " + Units::shown_name(Units::instance().path_of(IIN)) + " ");
        return;
    }
    FILCLO(IIN, Disposition::Keep);
    FILINQ(IIN, "RES", Form::Formatted, Access::Input, KINQ);
    if (KINQ == 0) {
        program_change_note(false);
        KERNER(-2, "X2AT");
    }
    FILCLO(IIN, Disposition::Keep);
    FILINQ(IIN, "XYZN", Form::Formatted, Access::Input, KINQ);
    if (KINQ == 0) {
        program_change_note(true);
        KERNER(-2, "X2AT");
    }
    FILCLO(IIN, Disposition::Keep);
    // Nothing to read: refused before the atom file is touched.
    SYSTB.CHOUT = " No SHELX instruction file " + type_word_path("INS") + " found.";
    KERROR("Input file  incorrect", 0, "X2AT");
}

}  // namespace

void X2AT() {
    const int32_t IIN = SYSTA.IFILE(unit::kSlot1);
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    open_instruction_file(IIN);

    COPY80(IATOMS, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
    FILCLO(IATOMS, Disposition::Keep);
    open_work_output(IATOMS);
    put_line(IATOMS, "ATOMS     " + SYSTB.CCODE.str());

    // Element number of each crystal data type, in the form IZAT has, so the two can be compared
    // directly.
    FArray<int32_t, 10> IZC;
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        int32_t NLET = 0;
        ATOMIZ(FStr<2>(CRYSB.CELATY(t).view()), NLET, IZC(t));
    }

    const UtilityAtomList a = utility_atom_list();
    ATSHEL(IIN, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, XDATX.NAT);
    const int32_t NAT = XDATX.NAT;
    if (NAT < 1) KERROR("Input file  incorrect", 0, "X2AT");

    HArray<float, 1> ride(NAT);
    HArray<float, 1> BW(NAT);
    HArray<int32_t, 1> MSELF(NAT);
    // A negative U in the instruction file is SHELX's riding factor, taken before the conversion.
    for (int32_t j = 1; j <= NAT; ++j) ride(j) = a.ATXYZ.b(j) < 0.0f ? -a.ATXYZ.b(j) : 0.0f;

    // B of the latest atom without a riding factor. It starts at 0, which is what a riding atom
    // ahead of all others would be given.
    float carrier = 0.0f;
    ATOMST(2, a.ATXYZ, NAT, XDATX.KEYT);
    if (XDATX.KEYT == 3) ATBEQ(a.ATXYZ, BW, NAT);
    ATOMOC(2, a.ATXYZ, MSELF, NAT);

    for (int32_t j = 1; j <= NAT; ++j) {
        bool known = false;
        for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) known = known || IZC(t) == a.IZAT(j);
        if (!known) {
            screen(" ATOM " + edit_A(a.ATNAME(j).view(), 6) + " not found in crysda file," + " ISFAC = X was assigned ");
        }
        const bool aniso = a.ATXYZ.anisotropic(j);
        float B = aniso ? BW(j) : a.ATXYZ.b(j);
        // With a carrier B of 4.0, a U read as -1.2 gives ride 1.2 and B 4.8. A riding atom leaves
        // the carrier unchanged, so several hydrogens in a row share one parent.
        if (ride(j) > 0.0005f) {
            B = ride(j) * carrier;
        } else {
            carrier = B;
        }
        const FSpan<const float> P = a.ATXYZ.params(j);
        std::string rec = "ATOM " + edit_A(a.ATNAME(j).view(), 6) + " ";
        for (int i = 1; i <= 4; ++i) rec += edit_F(P(i), 10, 5);
        rec += edit_F(B, 10, 5);
        // The atom is kept even when its element is unknown; the mark lands in column 67, after
        // the five number fields.
        if (!known) rec += "    X";
        put_line(IATOMS, rec);
        if (aniso) {
            // Twelve characters, as long as the ATOM prefix, so the six values start in column 13
            // like x above them.
            std::string bij = "BIJ" + std::string(9, ' ');
            for (int i = 5; i <= 10; ++i) bij += edit_F(P(i), 10, 5);
            put_line(IATOMS, bij);
        }
    }
    put_line(IATOMS, "END");
    FILCLO(IIN, Disposition::Keep);
    commit_work_output(IATOMS, "ATOMS", Backup::None, "X2AT");
    listing(" AT2X: Number of atoms input is" + edit_I(NAT, 5));
}

}  // namespace tormex

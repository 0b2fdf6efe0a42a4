#include "utilities/invert_structure.hpp"

#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "utilities/output_files.hpp"
#include "utilities/shelx_result_file.hpp"
#include "utilities/utility_atoms.hpp"

namespace tormex {

namespace {

// The 11 pairs of enantiomorphic space groups: compact form (compared) and printed form.
constexpr int32_t kEnantiomorphs = 22;
constexpr FArray<FStr<6>, kEnantiomorphs> SPGRE = {
    "P31",   "P32",   "P3121", "P3221", "P3112",  "P3212",  "P41",   "P43",   "P4122", "P4322", "P41212",
    "P43212", "P61",  "P65",   "P62",   "P64",    "P6122",  "P6522", "P6222", "P6422", "P4132", "P4332"};
constexpr FArray<FStr<9>, kEnantiomorphs> SPGREP = {
    "P 31",      "P 32",      "P 31 2 1", "P 32 2 1", "P 31 1 2", "P 32 1 2", "P 41",     "P 43",
    "P 41 2 2",  "P 43 2 2",  "P 41 21 2", "P 43 21 2", "P 61",    "P 65",     "P 62",     "P 64",
    "P 61 2 2",  "P 65 2 2",  "P 62 2 2", "P 64 2 2", "P 41 3 2", "P 43 3 2"};

// Space groups whose inversion point is fixed: the symbol and twice the point.
constexpr int32_t kSpecialPoints = 7;
constexpr FArray<FStr<6>, kSpecialPoints> SPGRIP = {"FDD2", "I41", "I4122", "I41MD", "I41CD", "I-42D", "F4132"};
constexpr FArray<float, 3, kSpecialPoints> POINTI = {0.25f, 0.25f, 1.0f,  1.0f,  0.5f, 1.0f, 1.0f,
                                                     0.5f,  0.25f, 1.0f,  0.5f,  1.0f, 1.0f, 0.5f,
                                                     1.0f,  1.0f,  0.5f,  0.25f, 0.25f, 0.25f, 0.5f};

std::string F95(float v) { return edit_F(v, 9, 5); }

void both(const std::string& line) {
    screen(line);
    listing(line);
}

// The first word of a record as the keyword parser takes it: upper case, six characters.
std::string first_word(const std::string& rec) {
    std::size_t i = 0;
    while (i < rec.size() && (rec[i] == ' ' || rec[i] == ',')) ++i;
    std::string w;
    while (i < rec.size() && rec[i] != ' ' && rec[i] != ',' && w.size() < 6) {
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(rec[i])));
        ++i;
    }
    return w;
}

// CRYSIN with its space-group record replaced by the partner's. The records are read whole and
// written back whole, so a file of any length is kept; the record it replaces goes to the listing
// first, so the user's own symbol is never lost.
void update_crystal_input(int32_t partner) {
    const int32_t IUNIT = SYSTA.IFILE(unit::kSlot3);
    Units& u = Units::instance();
    FILCLO(IUNIT, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IUNIT, "CRYSIN", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" No crysin file: its space group cannot be changed", 0, "INVERT");
    std::vector<std::string> records;
    std::string rec;
    int32_t ispgr = 0;
    while (u.read_record(IUNIT, rec)) {
        records.push_back(rec);
        if (first_word(rec) == "SPGR") ispgr = static_cast<int32_t>(records.size());
    }
    FILCLO(IUNIT, Disposition::Keep);
    if (ispgr > 0) {
        listing(" crysin space-group record before the change (kept here):");
        listing(" " + records[static_cast<std::size_t>(ispgr - 1)]);
    } else {
        listing(" crysin holds no SPGR record: it is written back unchanged.");
    }
    open_work_output(IUNIT);
    for (std::size_t n = 0; n < records.size(); ++n) {
        if (static_cast<int32_t>(n + 1) == ispgr) {
            put_line(IUNIT, "SPGR      " + enantiomorph_printed(partner));
        } else {
            put_line(IUNIT, records[n]);
        }
    }
    commit_work_output(IUNIT, "CRYSIN", Backup::None, "INVERT");
}

}  // namespace

FStr<16> squeeze_space_group(const FStr<16>& SPGR) {
    FStr<16> s = SPGR;
    for (int32_t i = 1; i <= 11; ++i) {
        if (s(i) != ' ') continue;
        for (int32_t k = i; k <= 15; ++k) s(k) = s(k + 1);
    }
    s.set_sub(10, 16, "");
    return s;
}

int32_t enantiomorph_row(const FStr<16>& SPGR) {
    const FStr<6> compact = squeeze_space_group(SPGR).sub(1, 6);
    for (int32_t i = 1; i <= kEnantiomorphs; ++i) {
        if (compact == SPGRE(i)) return i;
    }
    return 0;
}

std::string enantiomorph_printed(int32_t row) { return SPGREP(row).str(); }

Vec3f inversion_doubled_point(const FStr<16>& SPGR, int32_t IPOLA, int32_t ISYST, const Vec3f& G) {
    Vec3f a;
    const FStr<6> compact = squeeze_space_group(SPGR).sub(1, 6);
    for (int32_t i = 1; i <= kSpecialPoints; ++i) {
        if (compact == SPGRIP(i)) {
            for (int j = 1; j <= 3; ++j) a(j) = POINTI(j, i);
            return a;
        }
    }
    Vec3f b, c;
    for (int j = 1; j <= 3; ++j) {
        b(j) = 1.0f;
        if (G(j) < 0.2f) b(j) = 0.5f;
        if (G(j) > 0.8f) b(j) = 1.5f;
        c(j) = G(j) + 0.5f;
        a(j) = IPOLA == 7 ? c(j) : 1.0f;
    }
    const bool low = ISYST <= 3;
    switch (IPOLA) {
        case 1:
        case 2:
        case 4: {
            const int p = IPOLA == 4 ? 3 : IPOLA;
            a(p) = c(p);
            if (low) {
                const int q = p % 3 + 1;
                const int r = q % 3 + 1;
                a(q) = b(q);
                a(r) = b(r);
            }
            break;
        }
        case 3:
        case 5:
        case 6: {
            const int p = IPOLA == 3 ? 1 : (IPOLA == 5 ? 3 : 2);
            const int q = p % 3 + 1;
            a(p) = c(p);
            a(q) = c(q);
            if (low) {
                const int r = q % 3 + 1;
                a(r) = b(r);
            }
            break;
        }
        case 7:
        case 8: break;
        default:
            if (low) {
                for (int j = 1; j <= 3; ++j) a(j) = b(j);
            }
            break;
    }
    return a;
}

namespace {

// The crystal data and the model of ATOMS, read for the inversion; ATOMS stays open at its start
// for the back-up copy. Gives the number of atoms.
int32_t read_model_to_invert(const UtilityAtomList& a, int32_t IATOMS) {
    std::string words = " INVERT JOB params:";
    for (int i = 1; i <= 5; ++i) words += " " + edit_A(QMJOBX.LITJ(i).view(), 6);
    listing(words);
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" No atoms file present", 0, "INVERT");
    screen(" ");
    screen(" INVERT operates on input file atoms,   but");
    screen(" inverted atomic parameters are also written to " + shown_file_name("RES"));
    screen(" ");
    ATOMIN(IATOMS, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, XDATX.NAT, XDATX.KEYT);
    Units::instance().rewind(IATOMS);
    return XDATX.NAT;
}

// The row of the enantiomorph table for a primitive non-centrosymmetric group that has an
// enantiomorphous partner (said on the screen); 0 for every other group.
int32_t enantiomorph_row_of_group() {
    int32_t row = 0;
    if (CRYSA.ILATT == 1 && CRYSA.ICENT == 1) {
        put_line(unit::kLis1, " SPGR " + edit_A(CRYSB.SPGR.view(), 16));
        row = enantiomorph_row(CRYSB.SPGR);
        if (row > 0) {
            WR24();
            screen("");
            screen(" Space group " + enantiomorph_printed(row) + " is the enantiomer of " +
                   enantiomorph_printed(enantiomorph_partner(row)));
            screen(" and inversion is done by the mirror x,y,z -> x,y,1-z !");
            screen("");
        }
    }
    return row;
}

void write_inverted_atoms(const UtilityAtomList& a, int32_t NAT, int32_t IATOMS) {
    open_work_output(IATOMS);
    ATOMWR(IATOMS, a.ATXYZ, a.ATNAME, NAT);
    commit_work_output(IATOMS, "ATOMS", Backup::None, "INVERT");
}

// In a group with an enantiomorphous partner the other hand is the mirror image in z, which
// belongs to the partner group: CRYSIN and the crystal data are changed to it when the step was
// queued by the program, otherwise the user is told to change them.
void mirror_into_partner_group(const UtilityAtomList& a, int32_t NAT, int32_t IATOMS, int32_t row, bool change_group) {
    for (int32_t n = 1; n <= NAT; ++n) a.ATXYZ.z(n) = 1.0f - a.ATXYZ.z(n);
    SYSTB.CHOUT = " Atoms mirrored: x,y,z -> x,y,1-z";
    write_inverted_atoms(a, NAT, IATOMS);
    const std::string own = enantiomorph_printed(row);
    const std::string partner = enantiomorph_printed(enantiomorph_partner(row));
    if (change_group) {
        both(" ");
        both(" NOTE !! space group " + own);
        both(" MUST !! be changed to the enantiomorphous space group " + partner);
        both(" NOTE !! TORMEX changed the symmetry in crysin and in " + shown_file_name("RES") + " !");
        both(" " + std::string(58, '-'));
        both(" ");
        update_crystal_input(enantiomorph_partner(row));
        CRYSDA();
        RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    } else {
        both(" ");
        both(" NOTE !! inversion in space group " + own);
        both(" implies a change to the enantiomorphous space group " + partner);
        both(" but TORMEX did NOT change CRYSIN or the symmetry in RES !");
        both(" " + std::string(57, '-'));
        both(" ");
    }
}

// Every other group keeps its symbol: the model is inverted through a point that the group
// permits, chosen near the model's centre.
void invert_through_permitted_point(const UtilityAtomList& a, int32_t NAT, int32_t IATOMS) {
    Vec3f G;
    for (int32_t n = 1; n <= NAT; ++n) {
        for (int j = 1; j <= 3; ++j) G(j) += a.ATXYZ.coord(j, n);
    }
    for (int j = 1; j <= 3; ++j) G(j) = NAT > 0 ? G(j) / static_cast<float>(NAT) : 0.0f;
    const Vec3f A = inversion_doubled_point(CRYSB.SPGR, CRYSA.IPOLA, CRYSA.ISYST, G);
    const std::string point = " Inversion point: " + F95(A(1) / 2.0f) + F95(A(2) / 2.0f) + F95(A(3) / 2.0f);
    screen(point);
    for (int32_t n = 1; n <= NAT; ++n) {
        for (int j = 1; j <= 3; ++j) a.ATXYZ.coord(j, n) = A(j) - a.ATXYZ.coord(j, n);
    }
    SYSTB.CHOUT = point;
    write_inverted_atoms(a, NAT, IATOMS);
}

}  // namespace

void INVERT() {
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    const UtilityAtomList a = utility_atom_list();
    const int32_t NAT = read_model_to_invert(a, IATOMS);
    const int32_t row = enantiomorph_row_of_group();
    WR24();
    const bool change_group = row > 0 && SYSTA.kstat(StatusWord::step_queued_by_program) == 1;
    if (change_group) {
        // Refused before anything is written: the mirrored model needs the partner group.
        int32_t KINQ = 0;
        FILTES("CRYSIN", KINQ);
        if (KINQ < 0) KERROR(" No crysin file: its space group cannot be changed", 0, "INVERT");
    }

    // The set as it was goes to the back-up file before ATOMS is replaced.
    COPY80(IATOMS, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
    FILCLO(IATOMS, Disposition::Keep);
    if (row > 0) {
        mirror_into_partner_group(a, NAT, IATOMS, row, change_group);
    } else {
        invert_through_permitted_point(a, NAT, IATOMS);
    }
    if (RECYXX.NRECY == 0) {
        both(" ");
        both(" The output " + shown_file_name("RES") + " file contains");
        both(" inverted atomic parameters, however, SHELX control");
        both(" information on the file may be lost.");
        both(" ");
    }
    AT2X();
}

}  // namespace tormex

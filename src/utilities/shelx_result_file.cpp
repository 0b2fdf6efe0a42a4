#include "kernel/keyword_parser.hpp"
#include "utilities/shelx_result_file.hpp"

#include <cstdlib>
#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/reflection_files.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "utilities/output_files.hpp"
#include "utilities/shelx_reflections.hpp"
#include "utilities/utility_atoms.hpp"

namespace tormex {

namespace {

constexpr float kEightPiSquared = 78.95685f;
constexpr float kDefaultU = 0.06f;

// SHELX lattice numbers of the lattice types P, A, B, C, I, F, R.
constexpr FArray<int32_t, 7> kShelxLattice = {1, 5, 6, 7, 2, 4, 3};

std::string F(float v, int w, int d) { return edit_F(v, w, d); }

std::string title_record() { return "TITL  : TORMEX output for : " + SYSTB.CCODE.str(); }

std::string cell_record() {
    std::string line = "CELL  ";
    for (int i = 1; i <= 6; ++i) line += F(CRYSA.CELL(i), 10, 5);
    return line;
}

// Records 1 to 25 of the result file.
void write_result_head(int32_t IRES, int32_t ICRYS) {
    // the file's name as it stands on disk (the code in capitals named another file)
    put_line(IRES, "TITL file " + shown_file_name("RES") + " = = TORMEX output for SHELX");
    std::string cell = "CELL  " + F(CRYSA.WAVE, 8, 5) + "  ";
    for (int i = 1; i <= 3; ++i) cell += F(CRYSA.CELL(i), 9, 5);
    for (int i = 4; i <= 6; ++i) cell += F(CRYSA.CELL(i), 9, 4);
    put_line(IRES, cell);
    std::string zerr = "ZERR " + F(CRYSA.ZET, 9, 3) + "  ";
    for (int i = 1; i <= 3; ++i) zerr += F(CRYSA.CELLSD(i), 9, 5);
    for (int i = 4; i <= 6; ++i) zerr += F(CRYSA.CELLSD(i), 9, 4);
    put_line(IRES, zerr);
    put_line(IRES, shelx_lattice_record(CRYSA.ICENT, CRYSA.ILATT));

    if (CRYSA.NSYMM != 1) {
        int32_t KEND = 0;
        RDCRYB(ICRYS, "SYMIT", KEND);
        Units& u = Units::instance();
        for (int32_t m = 2; m <= CRYSA.NSYMM; ++m) {
            std::string rec;
            if (KEND != 1 || !u.read_record(ICRYS, rec) || columns(rec, 1, 5) != "SYMIT") {
                SYSTB.CHOUT = " The crystal-data file holds fewer symmetry records than operators.";
                KERROR(" crysda file: symmetry records missing", -2, "AT2X");
            }
            put_line(IRES, "SYMM  " + columns(rec, 11, 70));
        }
    }

    std::string sfac = "SFAC      ";
    std::string unit = "UNIT  ";
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        sfac += edit_A(CRYSB.CELATY(t).view(), 2) + "   ";
        unit += edit_I(shelx_unit_count(CRYSA.CELALL(t)), 5);
    }
    put_line(IRES, sfac);
    put_line(IRES, unit);

    static const char* const kFixed[] = {
        "L.S.  3",
        "REM      use BOND for distances and angles:",
        "BOND",
        "REM      FMAP 3 = electr.dens.,    FMAP 2:  Fo-Fc Fourier",
        "FMAP  3",
        "REM      Plan  n: print n additional Fourier peaks",
        "REM      Plan -n: print includes connectivity",
        "PLAN  -10",
        "REM      TEMP nn = Temperature of data collect. in Celcius",
        "REM      TEMP 20",
        "REM      SIZE = crystal size in mm :",
        "REM      SIZE 0.5 0.5 0.5 ",
        "REM      crystal color and shape ?",
        "REM      Write atoms file in PDB format (with H) :",
        "WPDB  -1 ",
        "REM      Warning: check HKLF below !! ",
        "REM      ---------------------------- ",
        "REM      3=Fobs, 4=FobsSQ, > HKL file ",
    };
    for (const char* line : kFixed) put_line(IRES, line);
}

// The reflection-data code of the crystal input: the first number of its first HKLF record.
int32_t crystal_input_hklf_code(int32_t IIN) {
    FILCLO(IIN, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IIN, "CRYSIN", Form::Formatted, Access::Input, KINQ);
    int32_t code = 0;
    if (KINQ == 0) {
        for (;;) {
            int32_t LEND = 0;
            KERINA(IIN, kNoKeywords, 1, LEND);
            if (LEND == 4 || LEND == 5 || LEND == 6 || LEND < 0) break;
            if (SYSTB.CHIN.sub(1, 4) == "HKLF") {
                if (SYSTA.NFNUM >= 1) code = std::abs(NINT(SYSTA.FNUM(1)));
                break;
            }
        }
    }
    FILCLO(IIN, Disposition::Keep);
    return code;
}

}  // namespace

std::string shelx_lattice_record(int32_t ICENT, int32_t ILATT) {
    const int32_t n = ILATT >= 1 && ILATT <= 7 ? kShelxLattice(ILATT) : 1;
    return std::string("LATT  ") + (ICENT == 1 ? "-" : "+") + std::to_string(n);
}

int32_t shelx_unit_count(float CELALL) { return INT(CELALL + 0.5f); }

std::vector<std::string> shelx_atom_records(std::string_view name, int32_t ISFAC, ConstAtomSites sites, int32_t j) {
    std::string line = edit_A(name, 4) + edit_I(ISFAC, 5);
    for (int i = 1; i <= 3; ++i) line += edit_F(sites.coord(i, j), 10, 5);
    line += edit_F(sites.occupancy(j), 10, 5);
    if (sites.bij(Bij::b22, j) <= 0.00001f) {  // isotropic: one record
        line += edit_F(sites.b(j), 10, 5);
        return {line};
    }
    line += edit_F(sites.bij(Bij::b11, j), 10, 5) + edit_F(sites.bij(Bij::b22, j), 10, 5) + " =";
    std::string next(9, ' ');
    for (const Bij k : {Bij::b33, Bij::b23, Bij::b13, Bij::b12}) next += edit_F(sites.bij(k, j), 10, 5);
    return {line, next};
}

namespace {

// The units of the option: the crystal data and atoms read, the three files written.
struct At2xUnits {
    int32_t ICRYS = SYSTA.IFILE(unit::kCrystalData);
    int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    int32_t IRES = SYSTA.IFILE(unit::kShelxResult);
    int32_t ISCHAK = SYSTA.IFILE(unit::kSlot12);
    int32_t ISPF = SYSTA.IFILE(unit::kSlot14);
};

// The atomic number of each element of the cell contents, which finds an atom's SFAC number.
FArray<int32_t, 10> element_atomic_numbers() {
    FArray<int32_t, 10> IZC;
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        int32_t NLET = 0;
        ATOMIZ(FStr<2>(CRYSB.CELATY(t).view()), NLET, IZC(t));
    }
    return IZC;
}

// The heads of the SCHAKAL, SHELX result and PLUTON files, each opened as work output.
void write_file_heads(const At2xUnits& u) {
    open_work_output(u.ISCHAK);
    put_line(u.ISCHAK, title_record());
    put_line(u.ISCHAK, cell_record());
    listing(" Output SCHAKAL file is denoted  " + shown_file_name("SCHAKL"));
    listing(" Output SHELX file is " + shown_file_name("RES"));

    open_work_output(u.IRES);
    write_result_head(u.IRES, u.ICRYS);

    listing(" Output PLUTON plot file is " + shown_file_name("SPF"));
    listing("");
    open_work_output(u.ISPF);
    put_line(u.ISPF, title_record());
    put_line(u.ISPF, cell_record());
    put_line(u.ISPF, "SPGR  " + edit_A(CRYSB.SPGR.view(), 16));
}

// The FVAR record: 1 over the scale of the atoms file (SC= on its header), else 1 over the merge
// scale of the run log, else 1. Gives the U(iso) of atoms without one: the merge's B over 8 pi^2
// when the log holds it, else 0.06.
float write_fvar_record(int32_t IRES) {
    float scale = -999.0f;
    if (SYSTA.NFNUM >= 1 && SYSTA.NLIT >= 1 && SYSTA.FNUM(SYSTA.NFNUM) > 0.001f && SYSTB.LIT(SYSTA.NLIT) == "SC=") {
        scale = 1.0f / SYSTA.FNUM(SYSTA.NFNUM);
        listing("       FVAR = 1 / SCALE from the atoms file ");
    }

    float default_u = kDefaultU;
    int32_t KLOG = 0;
    LOGRD(SYSTA.IFILE(unit::kRunLog), FStr<6>("MERBSC"), KLOG);
    FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    if (KLOG > 0 && SYSTB.LIT(2) == "SCALE") {
        // A merge scale of 0 gives no usable FVAR value: the scale then stays 1.
        if (scale < 0.0f && SYSTA.FNUM(2) > 0.0f) {
            scale = 1.0f / SYSTA.FNUM(2);
            listing("      FVAR = 1 / MERBIN scale (from the qmlog file)");
        }
        default_u = SYSTA.FNUM(3) / kEightPiSquared;
        listing("       MERBIN U(iso) (from the qmlog file)");
    }
    if (scale < 0.0f) scale = 1.0f;
    put_line(IRES, "FVAR  " + F(scale, 10, 5));
    return default_u;
}

// Each atom into the three files: its SHELX records (SFAC number, fixed occupancy) and its name
// with coordinates for PLUTON and SCHAKAL. An element outside the cell contents gets SFAC 0.
void write_atom_records(const At2xUnits& u, const UtilityAtomList& a, int32_t NAT, const FArray<int32_t, 10>& IZC,
                        float default_u) {
    for (int32_t j = 1; j <= NAT; ++j) {
        int32_t ISFAC = 0;
        for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
            if (IZC(t) == a.IZAT(j)) {
                ISFAC = t;
                break;
            }
        }
        const std::string name = a.ATNAME(j).str();
        if (ISFAC == 0) {
            std::string line = " Atom " + name + " not found in crysda file" + " ISFAC=0 was assigned";
            if (name[0] == 'Q') line.replace(13, 25, " is a peak (disorder?)   ");
            screen(line);
        }
        // U(iso) or U11 here, and the occupancy of one image, which becomes the fixed SHELX code.
        if (a.ATXYZ.b(j) <= 0.0001f) a.ATXYZ.b(j) = default_u;
        a.ATXYZ.occupancy(j) = 10.0f + a.ATXYZ.occupancy(j);
        for (const std::string& rec : shelx_atom_records(name, ISFAC, a.ATXYZ, j)) put_line(u.IRES, rec);
        std::string xyz;
        for (int i = 1; i <= 3; ++i) xyz += F(a.ATXYZ.coord(i, j), 10, 5);
        put_line(u.ISPF, edit_A(name, 6) + "  " + xyz);
        put_line(u.ISCHAK, "ATOM " + edit_A(name, 6) + "  " + xyz);
    }
}

// The reflection data for the result file. SHELXL reads the reflections from ccode.hkl beside the
// instruction file, in SHELX form: unless the reflections come from that very file (a SHELX file
// under the exact name), the records read (not the merged set: a CIF's _refln loop, the SHELX
// records it holds as _shelx_hkl_file, a CODE.hkl that is a CIF, the user's SHELX file under a
// name of other letter case, the file shelx) become the SHELX file ccode.hkl, whose records come
// back here, read before any output unit is open (the reflection reader takes a unit of the result
// file). The program's own amplitude files (fref and its kin, calculated data as a rule) are not
// turned into ccode.hkl, which every later job would read in their place: option FR2HKL does it
// when asked. Otherwise the code of the crystal input's HKLF record, and without one no code: the
// result file asks for one.
struct ResultReflections {
    std::string hklf;              // the HKLF record of the result file
    std::vector<std::string> hkl;  // the records of ccode.hkl to write; none to write
    std::string source;            // the file they were read from, as its name stands on disk
};

ResultReflections result_reflections() {
    ResultReflections r;
    const ReflectionFile file = reflection_file();
    const bool own_shelx_file = file.kind == 1 && !file.cif && file.name == shown_file_name("HKL");
    const bool cif_without_reflections = file.kind == kReflectionKindCif && !reflections_from_cif();
    const bool own_amplitudes = file.kind > 2 && file.kind < kReflectionKindCif;
    if (file.kind == 0 || own_shelx_file || cif_without_reflections || own_amplitudes) {
        const int32_t code = crystal_input_hklf_code(SYSTA.IFILE(unit::kCrystalInput));
        r.hklf = code != 0 ? "HKLF  " + edit_I(code, 3) : std::string("REM   HKLF   ??  ");
        return r;
    }
    r.hkl = shelx_records_of_reflections();
    r.hklf = shelx_hklf_record_of_pass();
    r.source = file.name;
    return r;
}

// Every file the program writes takes the code in lower case; where the user's input files spell
// it otherwise (ZZULI2.ins), the screen says which names to look for (ls ZZULI2.res finds none).
void say_lower_case_names() {
    for (const char* word : {"INS", "HKL", "RES", "CIF"}) {
        const std::string found = input_disk_name(word);
        if (found == shown_file_name(word)) continue;
        const std::string lines[] = {" The result files are " + shown_file_name("RES") + " and " + shown_file_name("SPF") +
                                         ": every file the",
                                     " program writes takes the code in lower case (input: " + found + ")"};
        for (const std::string& line : lines) {
            screen(line);
            listing(line);
        }
        return;
    }
}

// The ends of the files, then every file put in place, complete; MERCUR is the result file line
// by line; ccode.hkl last, when the reflections read make it.
void finish_files(const At2xUnits& u, const ResultReflections& reflections) {
    put_line(u.IRES, reflections.hklf);
    put_line(u.IRES, "END       ");

    for (const char* line : {"LABELS OFF", "BOX OFF", "EXCL Q", "STRAW COL", "PLOT"}) put_line(u.ISPF, line);
    Units::instance().rewind(u.ICRYS);
    FILCLO(u.IATOMS, Disposition::Keep);

    screen(std::string(14, ' ') + "Output file for use in SHELX : file " + shown_file_name("RES"));
    say_lower_case_names();

    const std::vector<std::string> result = work_output_records(u.IRES);
    commit_work_output(u.IRES, "RES", Backup::UnlessOwnRes, "AT2X");
    commit_work_output(u.ISPF, "SPF", Backup::None, "AT2X");
    commit_work_output(u.ISCHAK, "SCHAKL", Backup::None, "AT2X");
    open_work_output(u.ISCHAK);
    for (const std::string& rec : result) put_line(u.ISCHAK, rec);
    commit_work_output(u.ISCHAK, "MERCUR", Backup::None, "AT2X");

    if (reflections.hkl.empty()) return;
    const int32_t IHKL = SYSTA.IFILE(unit::kShelxReflections);
    open_work_output(IHKL);
    for (const std::string& rec : reflections.hkl) put_line(IHKL, rec);
    commit_work_output(IHKL, "HKL", Backup::UserFile, "AT2X");
    // the file it was written from by the name it has on disk, so that a user's CODE.hkl is not
    // taken for the file SHELXL reads
    const std::string line =
        " The reflections of " + reflections.source + " are written to " + shown_file_name("HKL") + " (HKLF 4)";
    screen(line);
    listing(line);
}

}  // namespace

void AT2X() {
    const At2xUnits u;
    RDCRYS(u.ICRYS);
    const ResultReflections reflections = result_reflections();
    const FArray<int32_t, 10> IZC = element_atomic_numbers();
    write_file_heads(u);

    int32_t KINQ = 0;
    FILINQ(u.IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" No atoms file found", 221, "AT2X");
    const UtilityAtomList a = utility_atom_list();
    ATOMIN(u.IATOMS, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, XDATX.NAT, XDATX.KEYT);
    const int32_t NAT = XDATX.NAT;
    listing(" Transform atoms parameter file format to: ");
    listing("      SPF, SCHAKAL and RES files");
    const float default_u = write_fvar_record(u.IRES);

    ATOMST(1, a.ATXYZ, NAT, XDATX.KEYT);
    WR24();
    // SHELX gives an atom the occupation of one image: the site occupancy of the atom list over
    // the number of images that fall on the atom (1/2 on an inversion centre), held fixed (10 +).
    HArray<int32_t, 1> MSELF(NAT);
    ATOMOC(1, a.ATXYZ, MSELF, NAT);
    write_atom_records(u, a, NAT, IZC, default_u);
    finish_files(u, reflections);
}

}  // namespace tormex

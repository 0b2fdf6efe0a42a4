#include "crystal_data/cell_contents_dialog.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/element_tables.hpp"
#include "crystal_data/input_checks.hpp"
#include "crystal_data/site_multiplicities.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Candidate values of Z in the density table.
constexpr FArray<int32_t, 20> IFOR = {1, 2, 3, 4, 6, 8, 9, 12, 15, 16, 18, 24, 32, 36, 48, 64, 72, 96, 128, 192};
// Density in g/cm^3 of one dalton per cubic Angstrom.
constexpr float AVOGAD = 1.6605655f;
// Volume allowed per non-hydrogen atom in the prediction of Z.
constexpr float kVolumePerAtom = 18.0f;
constexpr float kLowestDensity = 0.8f;
constexpr float kHighestDensity = 3.0f;
// The smallest number of atoms per formula unit accepted for a type.
constexpr float kSmallestCount = 0.001f;


// A formula on the screen, the count of type k given by count(k): five groups a line, so that a
// formula of ten types stays readable.
template <typename Count>
void show_formula(Count count) {
    std::string line = " ";
    for (int k = 1; k <= ATOMS.NUMATO; ++k) {
        line += CRYSB.CELATY(k).str() + edit_F(count(k), 8, 2) + "  ";
        if (k % 5 == 0 && k < ATOMS.NUMATO) {
            screen(line);
            line = " ";
        }
    }
    screen(line);
}

// Shows the found formula and Z and asks whether to keep them; true for Y, false for N.
bool formula_confirmed() {
    for (;;) {
        screen(" The molecular formula was found to be");
        show_formula([](int k) { return ATOMS.ATCNT(k); });
        screen(" with " + edit_I(ATOMS.IFORM, 3) + " formula units in the whole unit cell:");
        screen(" shall I retain this information? Y or N");
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        if (KEND < 0) continue;
        if (SYSTB.LIT(1) == "N     ") {
            screen(" Previous molecular formula and Z rejected.");
            return false;
        }
        if (SYSTB.LIT(1) == "Y     ") {
            screen(" Valid molecular formula and Z retained.");
            return true;
        }
        question_asked_again();
    }
}

// Asks for the formula until the line holds as many symbols as numbers (1 to 10).
void ask_formula() {
    for (;;) {
        for (const char* text : {" Enter the molecular formula: Atom Nr Atom Nr  ....",
                                 " You must give the complete chemical formula. However, it is",
                                 " possible to give a partial occupancy (e.g. hemihydrate).",
                                 " It is allowed to separate distinct chemical fragments",
                                 " as long as you do not give more than 10 combinations of",
                                 " atomic symbol and number of atoms.",
                                 " Numbers may be given as integers and/or reals.",
                                 " Separate symbols and numbers by a blank..."}) {
            screen(text);
        }
        int32_t KEND = 0;
        KETERM(-1, -1, KEND);
        if (KEND < 0) continue;
        const int32_t NLIT = SYSTA.NLIT;
        const int32_t NFNUM = SYSTA.NFNUM;
        if (NFNUM >= 1 && NFNUM <= 10 && NFNUM == NLIT) {
            ATOMS.NUMATO = NLIT;
            return;
        }
        screen(" Error detected, you entered" + edit_I(NLIT, 2) + " symbols and" + edit_I(NFNUM, 2) + " numbers.");
        question_asked_again();
    }
}

// Checks the formula in the parser registers type by type, looking the elements up; false
// (after the message) at the first type that fails.
bool formula_valid() {
    for (int k = 1; k <= ATOMS.NUMATO; ++k) {
        const float count = SYSTA.FNUM(k);
        if (count < kSmallestCount) {
            screen(" Error detected, zero or negative number" + edit_F(count, 8, 2));
            return false;
        }
        if (!(count <= kMaxCountPerFormulaUnit)) {
            screen(" Error detected, more than 9999 atoms of a kind per formula unit:" + edit_F(count, 12, 2));
            return false;
        }
        const FStr<6>& word = SYSTB.LIT(k);
        int32_t IERRX = 0;
        if (is_blank(word.sub(3, 6))) {
            CDATWT(FStr<2>(word.sub(1, 2)), ATOMS.ATWT(k), ATOMS.IATNO(k), ATOMS.RADIUS(k), ATOMS.COVRAD(k),
                   ATOMS.ATRAD(k), IERRX);
        }
        if (!is_blank(word.sub(3, 6)) || IERRX != 0) {
            screen(" Illegal atom symbol: " + word.str() + " Please, try again");
            return false;
        }
    }
    return true;
}

// The Z dialog: a table of densities, the prediction of Z, and the answer.
void ask_z() {
    const float V = CRYSA.VOLUM;
    for (;;) {
        float mass = 0.0f;
        for (int k = 1; k <= ATOMS.NUMATO; ++k) mass += ATOMS.ATCNT(k) * ATOMS.ATWT(k);
        for (int32_t z : IFOR) {
            ATOMS.DCALC = AVOGAD * (static_cast<float>(z) * mass) / V;
            if (ATOMS.DCALC < kLowestDensity) continue;
            if (ATOMS.DCALC > kHighestDensity) break;
            screen(" For" + edit_I(z, 3) + " formula units per cell,  Dcalc is:" + edit_F(ATOMS.DCALC, 6, 3));
        }
        float heavy = 0.0f;
        for (int k = 1; k <= ATOMS.NUMATO; ++k)
            if (ATOMS.IATNO(k) != 1) heavy += ATOMS.ATCNT(k);
        screen(" The multiplicity of the general position is:" + edit_I(CRYSA.IMULT, 3));
        // hydrogen alone gives nothing to predict from
        if (heavy > 0.0f) {
            const float zpred = V / (kVolumePerAtom * heavy);
            screen(" Prediction based on volume considerations (18 A**3 /atom) is: Z =" + edit_F(zpred, 6, 2));
        }
        screen(" Enter Z = number of formula units in the whole unit cell:");
        int32_t KEND = 0;
        KETERM(1, 0, KEND);
        if (KEND < 0) continue;
        const float answer = SYSTA.FNUM(1);
        ATOMS.IFORM = INT(answer + 0.01f);
        if (ATOMS.IFORM > kMaxCountPerFormulaUnit) {
            screen(" Error detected, Z above 9999:" + edit_F(answer, 12, 2));
            question_asked_again();
            continue;
        }
        if (ATOMS.IFORM >= 1) {
            ATOMS.z_read_from.clear();
            return;
        }
        screen(" Error detected, zero or negative number" + edit_F(answer, 8, 2));
        question_asked_again();
    }
}

// The warning on a Z that no sum of the site multiplicities makes up, then the record Z was read
// from, and the Z that makes the cell counts whole multiples of the formula when one does (a wrong
// ZERR turns the UNIT counts into a fractional formula: sucrose's UNIT with ZERR 3, not 2).
void check_z_against_the_group() {
    const ZSiteCheck check = check_z_against_sites(ATOMS.IFORM);
    if (check.warning.empty()) return;
    for (const std::string& line : check.warning) screen(line);
    if (!ATOMS.z_read_from.empty()) {
        screen(" Z = " + std::to_string(ATOMS.IFORM) + " is read from " + ATOMS.z_read_from);
    }
    std::vector<float> cell_counts;
    for (int k = 1; k <= ATOMS.NUMATO; ++k) cell_counts.push_back(ATOMS.ATCNT(k) * static_cast<float>(ATOMS.IFORM));
    const int32_t Z = whole_formula_z(ATOMS.IFORM, cell_counts, check.multiplicities);
    if (Z < 1) return;
    screen(" Z = " + std::to_string(Z) + " fills the sites and gives whole counts per formula unit:");
    show_formula([&](int k) { return cell_counts[static_cast<std::size_t>(k - 1)] / static_cast<float>(Z); });
}

}  // namespace

void CRATOM() {
    const bool confirm = !SYSTC.on(RunSwitch::FULAUT) && SYSTA.key(KeyWord::KICRIN) != 0;
    bool retained = false;

    // a found formula of no type (symbols left from one source, no counts from another) is none
    bool ask = CRYSB.CELATY(1).is_blank() || ATOMS.NUMATO < 1 || ATOMS.NUMATO > 10;
    // said before the question, so that a run without a console shows what was missing
    if (ask) screen(" No chemical formula in the crystal input files");
    if (!ask && confirm) ask = !formula_confirmed();
    if (!ask) {
        retained = true;
        SYSTA.NLIT = ATOMS.NUMATO;
        SYSTA.NFNUM = ATOMS.NUMATO;
        for (int k = 1; k <= ATOMS.NUMATO; ++k) {
            SYSTB.LIT(k) = CRYSB.CELATY(k).str() + "    ";
            SYSTA.FNUM(k) = ATOMS.ATCNT(k);
        }
    }
    for (;;) {
        const bool typed = ask;
        if (ask) ask_formula();
        CRYSA.NTYPE = ATOMS.NUMATO;
        if (formula_valid()) break;
        if (typed) question_asked_again();
        ask = true;
    }

    for (int k = 1; k <= ATOMS.NUMATO; ++k) {
        CRYSB.CELATY(k) = SYSTB.LIT(k).sub(1, 2);
        ATOMS.ATCNT(k) = SYSTA.FNUM(k);
        ATOMS.IATCNT(k) = INT(ATOMS.ATCNT(k) + 0.5f);
        const int32_t IZ = ATOMS.IATNO(k);
        CDSFC0(IZ, ATOMS.SCTCOF.col(k).sub(1, 5));
        CDSFC1(IZ, ATOMS.SCTCOF.col(k).sub(6, 4));
        CDSFD1(IZ, WAVETT.IWAVE, ATOMS.DFP(k));
        CDSFD2(IZ, WAVETT.IWAVE, ATOMS.DFDP(k));
        int32_t KEND = 0;
        CDABSC(IZ, WAVETT.IWAVE, ATOMS.ABSCO(k), KEND);
        if (KEND > 0) {
            listing(" No mu/rho in the file for " + CRYSB.CELATY(k).str() + " (approximation used)");
        }
    }

    // A found Z stands unless it is below 1, which is never used.
    if (!retained || ATOMS.IFORM < 1) {
        if (retained && SYSTC.on(RunSwitch::FULAUT)) KERROR("Z missing", 0, "CRATOM");
        if (retained) screen(" No Z in the crystal input files");
        ask_z();
    }
    check_z_against_the_group();

    const float Z = static_cast<float>(ATOMS.IFORM);
    float mass = 0.0f;
    float f000 = 0.0f;
    float absorption = 0.0f;
    for (int k = 1; k <= ATOMS.NUMATO; ++k) {
        const float n = ATOMS.ATCNT(k) * Z;
        ATOMS.IATCEL(k) = INT(n + 0.5f);
        mass += ATOMS.ATWT(k) * n;
        f000 += n * (ATOMS.SCTCOF(1, k) + ATOMS.SCTCOF(3, k) + ATOMS.SCTCOF(5, k) + ATOMS.SCTCOF(7, k) +
                     ATOMS.SCTCOF(9, k));
        absorption += ATOMS.ATWT(k) * n * ATOMS.ABSCO(k);
    }
    ATOMS.F0002 = f000;
    ATOMS.DCALC = AVOGAD * mass / CRYSA.VOLUM;
    ATOMS.ABSLIN = ATOMS.DCALC * absorption / mass;
    CRYSA.AMOLW = mass / Z;
}

}  // namespace tormex

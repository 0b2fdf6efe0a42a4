#include "model_editor/flexible_model.hpp"

#include <string>

#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "model_editor/flexible_dialog.hpp"
#include "model_editor/flexible_records.hpp"
#include "model_editor/torsion_variants.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_queue.hpp"

namespace tormex {

namespace {

using unit::kFlexibleModel;
using unit::kKeptModels;
using unit::kModelVariants;

constexpr int32_t kRecordLength = 80;
constexpr float kDefaultDisplacement = 0.5f;
constexpr float kDefaultContact = 2.7f;
constexpr float kDefaultBond = 1.8f;

void open_scratch(int32_t unit, const char* word) {
    int32_t KINQ = 0;
    FILINQ(unit, word, Form::Formatted, Access::Scratch, KINQ);
}

// The variants of the stage become the kept models.
void keep_variants() {
    FILCLO(kKeptModels, Disposition::Delete);
    open_scratch(kKeptModels, "ATFLEX");
    COPYGA(kModelVariants, kKeptModels);
    FILCLO(kModelVariants, Disposition::Delete);
}

[[noreturn]] void end_of_program() {
    KEPROX();
    throw InternalError("the end step of ORFLEX came back");
}

// No variant of the input model passes the contact test across the first bond.
[[noreturn]] void no_first_variant() {
    const std::string lines[] = {" Check your input-model", " It is not possible to generate models",
                                 " in which non-bonded distances >" + edit_F(MOLEC.DLIM, 6, 2)};
    for (const std::string& l : lines) screen(l);
    WR24();
    for (const std::string& l : lines) put_line(unit::kLis1, l);
    job_missing("no variant passes the contact test across the first bond");
    end_of_program();
}

// No kept model has a variant about the bond of this stage: the bond is counted as fixed at 0
// degrees in every kept model, so that the stages go on with the next bond.
void count_bond_unvaried(int32_t K2) {
    MolecRecord& m = MOLEC;
    if (!Units::instance().connected(kModelVariants)) open_scratch(kModelVariants, "ATMODK");
    Units::instance().rewind(kKeptModels);
    int32_t reported = 0;
    for (int32_t K = 1; K <= K2; ++K) {
        PREMOD(kKeptModels);
        const int32_t NR = m.ISEQR(m.NBFIXD);
        if (NR != reported) {
            const std::string line = " No model passes the contact test for bond" + edit_I(NR, 2) + " (" +
                                     std::string(MOLECA.ATNAME(m.NT(1, NR)).view()) + "-" +
                                     std::string(MOLECA.ATNAME(m.NT(2, NR)).view()) + "):";
            screen(line);
            screen(" bond not varied");
            listing(line);
            listing(" bond not varied");
            reported = NR;
        }
        m.TORSI(NR) = 0.0f;
        WRIMOD(kModelVariants, m.XO, m.NATOMS, m.NBFIXD, m.ISEQR, m.TORSI);
    }
    keep_variants();
}

}  // namespace

void COPYGA(int32_t IIN, int32_t IOUT) {
    Units& u = Units::instance();
    u.rewind(IIN);
    std::string record;
    FStr<kRecordLength> last;
    while (u.read_record(IIN, record)) {
        last = record;
        put_line(IOUT, last.view());
    }
    if (!(last.sub(1, 6) == "FINISH")) put_line(IOUT, "FINISH");
    u.rewind(IIN);
    u.rewind(IOUT);
}

void REMMOD(int32_t K2) {
    open_scratch(kModelVariants, "ATMODK");
    Units::instance().rewind(kKeptModels);
    for (int32_t K = 1; K <= K2; ++K) {
        PREMOD(kKeptModels);
        DISTCH();
    }
    FILCLO(kKeptModels, Disposition::Delete);
    int32_t KINQ = 0;
    FILINQ(kKeptModels, "ATFLEX", Form::Formatted, Access::Output, KINQ);
    COPYGA(kModelVariants, kKeptModels);
    FILCLO(kModelVariants, Disposition::Delete);
}

void ORFLEX() {
    MolecRecord& m = MOLEC;
    job_expected(SYSTB.CCODE.trimmed() + " ORFLEX", "no flexible models made");
    for (const int32_t u : {kFlexibleModel, kKeptModels, kModelVariants}) FILCLO(u, Disposition::Keep);
    SYSTB.CHOUT.blank();
    write_program_queue(kFlexibleModel, {"ORFLEX"});
    KEPROG("ORFLEX");
    SYSTA.key(KeyWord::IDOKA) = -17;
    SYSTC.set(RunSwitch::search_model_atoms, true);
    m.DISPMX = kDefaultDisplacement;
    m.DLIM = kDefaultContact;
    m.BONDMX = kDefaultBond;

    int32_t NTOR = 0;
    int32_t K2 = 0;
    for (int32_t NB = 1; NB == 1 || NB <= NTOR; ++NB) {
        int32_t K3 = 0;
        int32_t MGEN = 0;
        if (NB == 1) {
            PREMOD(kFlexibleModel);
            NTOR = m.NFRAGS - 1;
            ATORB(m.ISEQR(m.NBFIXD), MGEN);
            K3 = MGEN;
        } else {
            Units::instance().rewind(kKeptModels);
            for (int32_t K = 1; K <= K2; ++K) {
                PREMOD(kKeptModels);
                ATORB(m.ISEQR(m.NBFIXD), MGEN);
                K3 = K3 + MGEN;
            }
        }
        if (K3 > 0) {
            keep_variants();
            K2 = K3;
        } else if (K2 == 0) {
            no_first_variant();
        } else {
            count_bond_unvaried(K2);
        }
    }

    REMMOD(K2);
    FILCLO(kKeptModels, Disposition::Keep);
    if (final_check_state.NMODEL == 0) {
        job_missing("no model passes the final contact check: atflex holds none");
    } else {
        job_done();
    }
    end_of_program();
}

}  // namespace tormex

#include "model_editor/flexible_model.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "model_editor/flexible_dialog.hpp"
#include "model_editor/flexible_records.hpp"
#include "model_editor/torsion_geometry.hpp"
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
[[noreturn]] void no_first_variant(const OrflexRun& run) {
    const std::string lines[] = {" Check your input-model", " It is not possible to generate models",
                                 " in which non-bonded distances >" + edit_F(run.MOLEC.DLIM, 6, 2)};
    for (const std::string& l : lines) screen(l);
    WR24();
    for (const std::string& l : lines) put_line(unit::kLis1, l);
    job_missing("no variant passes the contact test across the first bond");
    end_of_program();
}

// The angles at which ATORB turns about bond L, 0, DROT, 2 DROT, ... up to TRANGL, counted as
// it counts them; above `enough` the count stops there, and a step too small to move the angle on
// in single precision (the generator would never end) counts as more than any limit.
double angles_of_bond(const MolecRecord& m, int32_t L, double enough) {
    const float step = m.DROT(L);
    if (!(step > 0.0f)) return HUGE_VAL;
    double n = 0.0;
    for (float ROT = 0.0f; ROT <= m.TRANGL(L); ROT = ROT + step) {
        if (++n > enough) return n;
        if (ROT + step == ROT) return HUGE_VAL;
    }
    return n;
}

// The angles of every rotation bond, by bond number, as the answers of the dialog fix them: the
// given steps, or the steps the program computes, here on the input model (a later stage
// computes them afresh on each kept model, so the count there may differ a little).
// The steps are worked out on a copy of the model; the model itself stays as it is.
std::vector<double> angles_of_bonds(const MolecRecord& model, const FlexibleDialogState& dialog) {
    MolecRecord m = model;
    while (m.NBFIXD < m.NFRAGS - 1) {
        if (dialog.CALROT) {
            ROTSTP(m);
        } else {
            m.NBFIXD = m.NBFIXD + 1;
        }
    }
    std::vector<double> angles;
    for (int32_t L = 1; L <= m.NFRAGS - 1; ++L) angles.push_back(angles_of_bond(m, L, kMaxFlexibleModels));
    return angles;
}

// Too many models: the lines that say so on the screen and in the main listing, then the end of
// the run with no model written.
[[noreturn]] void too_many_models(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) screen(l);
    WR24();
    for (const std::string& l : lines) put_line(unit::kLis1, l);
    job_missing("too many models asked for: none made");
    end_of_program();
}

std::string count_text(double n) {
    if (n > 1.0e12) return "more than 10**12";
    std::string s = edit_F(n, 16, 0);
    s.erase(0, s.find_first_not_of(' '));
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Before any model is written: the count of models the answers give (every combination of the
// bonds' angles, before the contact tests drop some) must stay within the limit.
void refuse_too_many_models(const OrflexRun& run) {
    const std::vector<double> angles = angles_of_bonds(run.MOLEC, run.dialog);
    const MolecRecord& m = run.MOLEC;
    double count = 1.0;
    bool beyond = false;  // a bond alone passes the limit: its count was not taken to the end
    for (const double n : angles) {
        count *= n;
        beyond = beyond || n > kMaxFlexibleModels;
    }
    if (count <= kMaxFlexibleModels) return;
    std::vector<std::string> lines;
    for (int32_t L = 1; L <= static_cast<int32_t>(angles.size()); ++L) {
        const std::string n = angles[L - 1] > kMaxFlexibleModels ? "more than " + count_text(kMaxFlexibleModels)
                                                                  : count_text(angles[L - 1]);
        lines.push_back(" Rotation bond" + edit_I(L, 2) + " (" + std::string(run.MOLECA.ATNAME(m.first_end(L)).view()) + "-" +
                        std::string(run.MOLECA.ATNAME(m.second_end(L)).view()) + "): " + n + " angles");
    }
    lines.push_back(" These answers give " + (beyond ? "more than " + count_text(kMaxFlexibleModels) : count_text(count)) +
                    " models before the contact test;");
    lines.push_back(" at most " + count_text(kMaxFlexibleModels) + " are made. No models made:");
    lines.push_back(run.dialog.CALROT
                        ? " give a larger maximal displacement, smaller totals or fewer bonds"
                        : " give larger steps, smaller total rotations or fewer bonds");
    too_many_models(lines);
}

// A later stage in which the steps computed on the kept models give more models than the limit.
void refuse_stage_beyond_limit(const OrflexRun& run, int32_t K3) {
    if (K3 <= kMaxFlexibleModels) return;
    too_many_models({" The stage of rotation bond" + edit_I(run.MOLEC.ISEQR(run.MOLEC.NBFIXD), 2) + " gives more than " +
                         count_text(kMaxFlexibleModels) + " models;",
                     " no models made: give a larger maximal displacement or fewer bonds"});
}

// No kept model has a variant about the bond of this stage: the bond is counted as fixed at 0
// degrees in every kept model, so that the stages go on with the next bond.
void count_bond_unvaried(MolecRecord& m, MolecaRecord& names, FlexibleDialogState& dialog, int32_t K2) {
    if (!Units::instance().connected(kModelVariants)) open_scratch(kModelVariants, "ATMODK");
    Units::instance().rewind(kKeptModels);
    int32_t reported = 0;
    for (int32_t K = 1; K <= K2; ++K) {
        PREMOD(m, names, dialog, kKeptModels);
        const int32_t NR = m.ISEQR(m.NBFIXD);
        if (NR != reported) {
            const std::string line = " No model passes the contact test for bond" + edit_I(NR, 2) + " (" +
                                     std::string(names.ATNAME(m.first_end(NR)).view()) + "-" +
                                     std::string(names.ATNAME(m.second_end(NR)).view()) + "):";
            screen(line);
            screen(" bond not varied");
            listing(line);
            listing(" bond not varied");
            reported = NR;
        }
        m.TORSI(NR) = 0.0f;
        WRIMOD(names.ATNAME, kModelVariants, m.XO, m.NATOMS, m.NBFIXD, m.ISEQR, m.TORSI);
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

namespace {

// The final check of the K2 kept models; atflex written anew with those that pass, whose count
// it returns.
int32_t REMMOD(MolecRecord& m, MolecaRecord& names, FlexibleDialogState& dialog, int32_t K2) {
    int32_t NMODEL = 0;
    open_scratch(kModelVariants, "ATMODK");
    Units::instance().rewind(kKeptModels);
    for (int32_t K = 1; K <= K2; ++K) {
        PREMOD(m, names, dialog, kKeptModels);
        DISTCH(m, names, NMODEL);
    }
    FILCLO(kKeptModels, Disposition::Delete);
    int32_t KINQ = 0;
    FILINQ(kKeptModels, "ATFLEX", Form::Formatted, Access::Output, KINQ);
    COPYGA(kModelVariants, kKeptModels);
    FILCLO(kModelVariants, Disposition::Delete);
    return NMODEL;
}

}  // namespace

void ORFLEX() {
    const auto run_object = std::make_unique<OrflexRun>();
    OrflexRun& run = *run_object;
    MolecRecord& m = run.MOLEC;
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
    // the atmod slot names the unit the model is read from: atmod for the dialog's model
    SYSTA.IFILE(kFlexibleModel) = kFlexibleModel;

    int32_t NTOR = 0;
    int32_t K2 = 0;
    for (int32_t NB = 1; NB == 1 || NB <= NTOR; ++NB) {
        int32_t K3 = 0;
        int32_t MGEN = 0;
        if (NB == 1) {
            PREMOD(run.MOLEC, run.MOLECA, run.dialog, kFlexibleModel);
            NTOR = m.NFRAGS - 1;
            refuse_too_many_models(run);
            ATORB(m, run.MOLECA, m.ISEQR(m.NBFIXD), MGEN);
            K3 = MGEN;
        } else {
            Units::instance().rewind(kKeptModels);
            for (int32_t K = 1; K <= K2; ++K) {
                PREMOD(run.MOLEC, run.MOLECA, run.dialog, kKeptModels);
                ATORB(m, run.MOLECA, m.ISEQR(m.NBFIXD), MGEN);
                K3 = K3 + MGEN;
                refuse_stage_beyond_limit(run, K3);
            }
        }
        if (K3 > 0) {
            keep_variants();
            K2 = K3;
        } else if (K2 == 0) {
            no_first_variant(run);
        } else {
            count_bond_unvaried(m, run.MOLECA, run.dialog, K2);
        }
    }

    run.NMODEL = REMMOD(m, run.MOLECA, run.dialog, K2);
    FILCLO(kKeptModels, Disposition::Keep);
    // the atmod slot names the unit the last model was read from: the kept models of the final check
    SYSTA.IFILE(kFlexibleModel) = kKeptModels;
    if (run.NMODEL == 0) {
        job_missing("no model passes the final contact check: atflex holds none");
    } else {
        job_done();
    }
    end_of_program();
}

}  // namespace tormex

#include "calculation/difference_pass.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/coefficient_file.hpp"
#include "calculation/difference_data.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

void impossible_restriction() {
    FArray<int32_t, 3> IHKL;
    KERF2I(FCALCA.HKLX.col(1), IHKL, 3);
    listing(" Reflection " + edit_I(IHKL(1), 3) + edit_I(IHKL(2), 3) + edit_I(IHKL(3), 3) +
            " gives impossible phase restr.");
    KERNER(220, "DICALC");
}

// The structure factor of stored reflection n; false for a reflection the pass left out. The
// pass of this run left its values in the run's calculated column (the expanded column for data
// expanded to P1); option 2 follows a run of its own (the phase expansion lies between) and reads
// them from the file that run kept.
bool read_structure_factor(const QmmainRun& run, bool expand, bool from_column, int32_t n) {
    const int32_t IBINFC = SYSTA.IFILE(unit::kBinfc);
    FcalcaRecord& f = FCALCA;
    if (!expand && from_column) {
        if (n > run.fc_column.count()) KERROR("BINFC cut-off ?", 0, "DICALC");
        const CalculatedValue c = run.fc_column.value(n);
        f.FP = c.FP;
        f.PHIP = c.PHIP;
        return f.FP >= -990.0f;
    }
    if (!expand) {
        BINIFF(0, IBINFC, "BINFC", BUFBUF.FITFC, BUFBUF.NITFC, BUFBUF.BUFFC, BUFBUF.KENDFC);
        if (BUFBUF.KENDFC < 0) KERROR("BINFC cut-off ?", 0, "DICALC");
        f.FP = BUFBUF.FITFC(1);
        f.PHIP = BUFBUF.FITFC(2);
        return f.FP >= -990.0f;
    }
    if (from_column) {
        if (!run.expanded_column.item(n, BUFBUF.FITFC2)) KERROR("BINFC cut-off ?", 0, "DICALC");
    } else {
        BINIFF(0, IBINFC, "BINFC2", BUFBUF.FITFC2, BUFBUF.NITFC2, BUFBUF.BUFFC, BUFBUF.KENDFC);
        if (BUFBUF.KENDFC < 0) KERROR("BINFC cut-off ?", 0, "DICALC");
    }
    f.EPSIL2 = BUFBUF.FITFC2(1);
    f.SF2 = BUFBUF.FITFC2(2);
    f.SF2P = BUFBUF.FITFC2(3);
    for (int j = 1; j <= CRYSA.NSYMM; ++j) {
        f.FPEXP(1, j) = BUFBUF.FC2BUF(1, j);
        f.FPEXP(2, j) = BUFBUF.FC2BUF(2, j);
    }
    return f.EPSIL2 >= -990.0f;
}

// The structure-factor file is gone after the pass of options 2 and 3: the one open on its unit,
// or one an earlier run left when this run's pass kept its values in memory only (erased by name,
// unread: it may be damaged).
void delete_structure_factor_file(bool expand) {
    FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Delete);
    KERASE(expand ? "BINFC2" : "BINFC");
}

}  // namespace

void DICALC(const QmmainRun& run) {
    DifdifRecord& d = DIFDIF;
    FcalcaRecord& f = FCALCA;
    const int32_t KEYD = SYSTA.kstat(StatusWord::KEYD);
    const int32_t KEYDS = SYSTA.kstat(StatusWord::KEYDS);
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    const bool plain_kind = KEYD == 3 && KEYDS >= 4;
    d.KEYDX = KEYD;
    d.KEYRET = 0;
    if (KEYD == 1 || KEYD == 2 || KEYD == 3) {
        WR24();
        aux("");
        aux(KEYD == 1 ? " ****** Prepare input for program GELMOR ******" : " ****** Prepare input for program VOZO ******");
        aux("");
    }
    if (KEYD == 4) {
        DIPATT(-1);
    } else {
        DIDUAL(-1);
        if (KEYD == 2 || KEYD == 3) DIFFT(-1);
    }
    d.ITP = 0;
    const int32_t LOOPFP = expand ? CRYSA.NSYMM : 1;
    d.NR = 0;
    f.EPSIL2 = 1.0f;
    FArray<float, 3, 24> HKLXX;
    const bool from_column = KEYD != 2;
    for (const StoredReflection& r : stored_reflections()) {
        d.KEYDX = KEYD;
        r.load_values(f);
        if (KEYD != 4 && !read_structure_factor(run, expand, from_column, r.n)) continue;
        d.JCODE = f.FOBS < 5.0f * f.SIG ? 2 : 1;
        r.load_index(f);
        // The store's resolution keeps the step inside the tables; the clamp only guards them.
        f.ISS = std::clamp(INT(400.0f * f.STL + 1.5f), 1, 500);
        d.SUMF2R = std::max(0.001f, FCALX.SUMF2(f.ISS) - FCALX.SUMF2P(f.ISS));
        d.X = f.FOBS * XDATX.SCALE;
        d.XSIG = f.SIG * XDATX.SCALE;
        if (KEYD == 4) {
            ++d.NR;
            DIPATT(0);
            continue;
        }
        if (expand) HKLEX1(f.HKLX.col(1), HKLXX);
        for (int32_t IFP = 1; IFP <= LOOPFP; ++IFP) {
            if (expand) {
                d.KEYDX = KEYD;
                f.FP = f.FPEXP(1, IFP);
                if (f.FP < 0.0f) continue;
                f.PHIP = f.FPEXP(2, IFP);
                for (int i = 1; i <= 3; ++i) f.HKLX(i, 1) = HKLXX(i, IFP);
                HKLC1(f.HKLX.col(1), f.HCODE);
            }
            ++d.NR;
            d.Y = XDATX.KEYT == 1 ? f.FP * std::exp(-XDATX.BP * f.STL2) : f.FP;
            if (!expand) {
                d.ITP = IPHFIX(f.HKLX.col(1)) - 1;
                if (d.ITP < -1) impossible_restriction();
            }
            if (KEYD == 2) DIFFT(0);
            if (!plain_kind && d.KEYDX != 2) DIDUAL(0);
            if (d.KEYDX == 3) DIFFT(0);
        }
    }
    if (KEYD == 2 || KEYD == 3) delete_structure_factor_file(expand);
    if (KEYD == 2 || plain_kind) {
        DIFFT(1);
        return;
    }
    if (KEYD == 4) {
        DIPATT(1);
        return;
    }
    DIDUAL(1);
    if (SYSTA.key(KeyWord::IDOKA) == 17) return;
    if (KEYD == 3) DIFFT(1);
}

void open_coefficient_pass() {
    const int32_t KEYD = SYSTA.kstat(StatusWord::KEYD);
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    // Option 2 reads the structure factors that the run of option 1 kept; option 3 follows its
    // own pass and reads the columns beside the store.
    if (KEYD == 2) {
        if (expand) {
            BINIFF(1, SYSTA.IFILE(unit::kBinfc), "BINFC2", BUFBUF.FITFC2, BUFBUF.NITFC2, BUFBUF.BUFFC, BUFBUF.KENDFC);
        } else {
            BINIFF(1, SYSTA.IFILE(unit::kBinfc), "BINFC", BUFBUF.FITFC, BUFBUF.NITFC, BUFBUF.BUFFC, BUFBUF.KENDFC);
        }
    }
    if (KEYD == 2) FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    if (KEYD == 2 || KEYD == 3) {
        DIFDIF.IEF = KEYD == 3 && SYSTA.kstat(StatusWord::KEYDS) == 5 ? -1 : 1;
        SYSTA.kstat(StatusWord::IMAP) = DIFDIF.IEF == -1 ? 4 : 3;
    }
    if (expand) SYSTA.kstat(StatusWord::KEXPA) = 1;
    open_coefficient_file();
    WR24();
    aux("");
    aux(" ***** end of subr QMMINI ***** ");
    aux("");
}

void delete_phase_expansion_files() {
    const struct {
        int32_t slot;
        const char* name;
        Form form;
    } files[] = {{unit::kBindua, "BINDUA", Form::Unformatted},
                 {unit::kBindif, "BINDIF", Form::Unformatted},
                 {unit::kE100, "E100", Form::Formatted}};
    for (const auto& file : files) {
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(file.slot), file.name, file.form, Access::Input, KINQ);
        if (KINQ == 0) FILCLO(SYSTA.IFILE(file.slot), Disposition::Delete);
    }
}

}  // namespace tormex

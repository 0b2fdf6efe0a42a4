#include "translation/symmetry_setup.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

// Mean E^2 of the reflections with E at least EMIN, by the step of EMIN (rows) under the acentric
// and the centric distribution (columns: ICENT 1, 2).
const FArray<float, 4, 2> EO2A = {1.0f, 1.25f, 2.0f, 3.25f, 1.0f, 1.5705f, 2.5251f, 3.908f};

void list_normalisation(const CotraRecord& t, const PassScale& scale) {
    aux("    P1SQ       PSQ       EMIN      EO2AV      BBB");
    aux(edit_F(scale.P1SQ, 10, 5) + edit_F(scale.PSQ, 10, 5) + edit_F(t.EMIN, 10, 5) + edit_F(t.EO2AV, 10, 5) +
        edit_F(t.BBB, 10, 5));
    aux("   Scale      BH        Damp-F      SMM  sharpening params");
    aux(edit_F(t.SCX, 10, 5) + edit_F(t.BOVX, 10, 5) + edit_F(t.DAMPX, 10, 5) + edit_F(t.SMM, 10, 5));
}

void build_operation_table(const CrysaRecord& c, CotraRecord& t) {
    const bool centric = c.ICENT == 2;
    for (int32_t i = 1; i <= c.NSYMM; ++i) {
        const int32_t l = i + c.NSYMM;
        for (int32_t r = 1; r <= 3; ++r) {
            t.TT(r, i) = c.TSYMM(r, i);
            // The remainder keeps the sign of the dividend, so a translation of 0 stays 0.
            if (centric) t.TT(r, l) = std::fmod(1.0f - t.TT(r, i), 1.0f);
            for (int32_t col = 1; col <= 3; ++col) {
                if (centric) t.IRR(r, col, l) = -c.IRSYMM(r, col, i);
                t.IRR(r, col, i) = c.IRSYMM(r, col, i);
            }
        }
    }
}

std::string operation_line(const CotraRecord& t, int32_t i) {
    std::string line = edit_I(i, 4) + " :";
    for (int32_t r = 1; r <= 3; ++r) {
        line += "  / ";
        for (int32_t col = 1; col <= 3; ++col) line += edit_I(t.IRR(r, col, i), 3);
        line += edit_F(t.TT(r, i), 8, 3);
    }
    return line;
}

// The first operation whose rotation equals rotation I times rotation J.
int32_t product_operation(const CotraRecord& t, int32_t i, int32_t j, int32_t nsymc) {
    FArray<int32_t, 3, 3> irp;
    MATAXI(t.IRR.mat(i), t.IRR.mat(j), irp);
    for (int32_t m = 1; m <= nsymc; ++m) {
        int32_t ifit = 0;
        for (int32_t col = 1; col <= 3; ++col)
            for (int32_t r = 1; r <= 3; ++r)
                if (t.IRR(r, col, m) == irp(r, col)) ++ifit;
        if (ifit == 9) return m;
    }
    KERROR("Symmetry error", 0, "SYTRA");
}

// Items in I3 fields behind a lead, 24 to a line; each further line starts with the same lead
// width (the first item of a line standing in the lead's place when `items_lead` is set).
void list_in_lines(const std::string& lead, const FSpan<const int32_t> items, bool items_lead) {
    std::string line = lead;
    int32_t k = 1;
    int32_t in_line = 0;
    const int32_t n = items.size();
    while (k <= n) {
        if (in_line == 24) {
            aux(line);
            if (items_lead) {
                line = edit_I(items(k), 3) + edit_X(2);
                ++k;
            } else {
                line = edit_X(5);
            }
            in_line = 0;
            continue;
        }
        line += edit_I(items(k), 3);
        ++k;
        ++in_line;
    }
    aux(line);
}

void list_multiplication_table(const CotraRecord& t, int32_t nsymc) {
    aux("0Multiplication table for symmetry operations");
    FArray<int32_t, MAXSYC> numbers;
    for (int32_t i = 1; i <= nsymc; ++i) numbers(i) = i;
    list_in_lines(edit_X(5), FSpan<const int32_t>(numbers.data(), nsymc), false);
    FArray<int32_t, MAXSYC> row;
    for (int32_t i = 1; i <= nsymc; ++i) {
        for (int32_t j = 1; j <= nsymc; ++j) row(j) = t.MULS(i, j);
        list_in_lines(edit_I(i, 3) + edit_X(2), FSpan<const int32_t>(row.data(), nsymc), true);
    }
}

}  // namespace

int32_t emin_step(float EMIN) {
    int32_t step = INT(2.0f * EMIN + 1.5f);
    if (step > 4) step = 4;
    // The control data refuse a negative EMIN; the table has no row below the first.
    if (step < 1) step = 1;
    return step;
}

void KIMBIN(const KimbraSettings& settings, const CrysaRecord& c, const PassScale& scale, CotraRecord& COTRA,
            PiekRecord& PIEK, KimbraHandOver& hand_over) {
    CotraRecord& t = COTRA;

    PiekRecord& p = PIEK;
    KERNZA(0.0f, p.RHO, MAXPK);
    KERNZA(0.0f, p.SH.flat(), 3 * MAXPK);
    p.NPK = 0;

    hand_over.translation_function_set = true;

    const int32_t iemin = emin_step(t.EMIN);
    const float eminx = static_cast<float>(iemin) / 2.0f - 0.5f;
    if (std::fabs(eminx - t.EMIN) > 0.01f) {
        t.EMIN = eminx;
        screen(" Reset value for Emin: " + edit_F(t.EMIN, 10, 2));
    }
    t.EO2AV = EO2A(iemin, c.ICENT == 2 ? 2 : 1);
    const float p1sq = scale.P1SQ;
    const float psq = scale.PSQ;
    t.BBB = t.EO2AV * (1.0f - p1sq * psq) - (psq - p1sq * psq);
    list_normalisation(t, scale);

    build_operation_table(c, t);
    const int32_t nsymc = c.NSYMC;
    aux(" Symmetry operations for sp.gr. " + std::string(CRYSB.SPGR.view()));
    for (int32_t i = 1; i <= nsymc; ++i) {
        aux(operation_line(t, i));
        for (int32_t j = 1; j <= nsymc; ++j) t.MULS(i, j) = product_operation(t, i, j, nsymc);
    }
    if (settings.extended_print) list_multiplication_table(t, nsymc);
}

}  // namespace tormex

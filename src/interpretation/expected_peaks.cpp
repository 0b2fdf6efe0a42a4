// Expected peak heights of the Fourier-map interpretation: the set-up of an interpretation (the
// minimum ratios of the cell-content types, the map-wide ratio of observed to expected heights
// and its relaxation from cycle to cycle), the judgement of one atom's peak with the step down
// to lighter and the trial step up to the next heavier element, and the statistics print.
#include "interpretation/expected_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/calculation_records.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

TORMEX_SAVED_LOCAL(ExpeakState, expeak_state);

namespace {

bool first_cycle() { return RECYXX.NRECYR <= 1; }

// The first crystal-data type carrying the symbol, 0 when none does. The search runs over all
// crystal-data types: when the crystal data hold two types of one element the cell-content list
// is shorter than the crystal-data list, and a lighter element can stand beyond its length.
int32_t crystal_type_of(const FStr<2>& symbol) {
    for (int32_t J = 1; J <= std::min<int32_t>(CRYSA.NTYPE, 10); ++J) {
        if (CRYSB.CELATY(J) == symbol) return J;
    }
    return 0;
}

std::string f_list(FSpan<const float> v, int n, int w, int d) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += edit_F(v(i), w, d);
    return s;
}

// The renaming of steps down and up: the number of the old name for an input atom, the atom's
// own index otherwise, made unique among the first MIATX names.
void rename_atom(ExpeakState& s, int32_t KEY, int32_t IAT, int32_t MIAT) {
    if (MIAT != 0 && KEY == 1) {
        FStr<2> AC;
        ATN2CN(s.ATOLD, AC, s.NUMB);
        s.NUMB = std::abs(s.NUMB);
        if (s.NUMB >= 999 || s.NUMB == 0) s.NUMB = IAT;
    } else {
        s.NUMB = IAT;
    }
    ATN4CN(TORBFB.ACELTY(s.N), s.NUMB, s.MIATX, ATNAMA.ATNAME, kMaxAtoms, ATNAMA.ATNAME(IAT));
}

// Steps C7 to C10: type look-up, B, expected height and ratio of the atom as its type index now
// stands. False when the type has no column of expected heights.
bool evaluate_type(ExpeakState& s, int32_t IAT) {
    s.N = NINT(cycle_atom_values.type(IAT));
    if (s.N < 1 || s.N > 10) return false;
    s.JTYPE = crystal_type_of(TORBFB.ACELTY(s.N));
    if (s.JTYPE == 0) return false;
    s.BTEMP = ConstAtomSites(ATOMX.ATXYZ).b(IAT);
    if (s.BTEMP <= 0.0001f) s.BTEMP = XDATX.BR;
    s.TPH = expected_height(RECYXX.BFAC, RECYXX.PHFAC, s.JTYPE, s.BTEMP, s.BRATIO);
    s.EXPH = (s.TPH * 100.0f) * s.TT44;
    s.XPPF = s.FKK / s.EXPH;
    return true;
}

// The table of expected peak heights of the crystal-data types at the five B values.
void print_expected_heights(int32_t NTYPE) {
    aux("");
    aux(" EXPH: Expected peak heights of atoms for five B values:");
    aux("");
    aux("    for B =   " + f_list(RECYXX.BFAC, 5, 7, 3));
    aux(" Atom         " + std::string(35, '-'));
    for (int32_t J = 1; J <= NTYPE; ++J) {
        std::string line = " Type" + edit_I(J, 2) + edit_X(3) + edit_A(CRYSB.CELATY(J).view(), 2) + edit_X(1);
        for (int I = 1; I <= 5; ++I) line += edit_F(RECYXX.PHFAC(J, I), 7, 2);
        aux(line);
    }
}

// The minimum ratio of observed to expected height of each cell-content type before relaxation:
// 0.9 for the halogens, P, S and Se, 0.8 for C, N and O, 0.7 for the last type (and the last but
// hydrogen), 1 otherwise.
void minimum_ratios_of_types(ExpeakState& s, int32_t NTYPE, int32_t NTYPEZ) {
    for (int J = 1; J <= 10; ++J) {
        s.EXPP(J) = 1.0f;
        s.EXPP2(J) = 1.0f;
    }
    for (int32_t J = 1; J <= NTYPE; ++J) {
        const FStr<2>& a = TORBFB.ACELTY(J);
        if (a == "I" || a == "BR" || a == "F" || a == "SE" || a == "CL" || a == "S" || a == "P") s.EXPP(J) = 0.9f;
        else if (a == "C" || a == "N" || a == "O") s.EXPP(J) = 0.8f;
    }
    if (NTYPEZ >= 1 && NTYPEZ <= 10) s.EXPP(NTYPEZ) = 0.7f;
    if (s.MTYPE >= 1 && s.MTYPE <= 10) s.EXPP(s.MTYPE) = 0.7f;
    if (first_cycle()) {
        aux("");
        std::string atoms = " EXPP atoms :";
        for (int32_t J = 1; J <= NTYPE; ++J) atoms += edit_X(4) + edit_A(TORBFB.ACELTY(J).view(), 2);
        aux(atoms);
        aux(" EXPP relax :" + f_list(s.EXPP, NTYPE, 6, 2));
    }
}

// Average expected height over the cell contents (QQA), and over its elements heavier than O, N
// and C (WQQA; -1 unless they hold more than nine atoms).
void average_expected_height(ExpeakState& s, int32_t NTYPEZ) {
    float wsum = 0.0f, hsum = 0.0f, wheavy = 0.0f, hheavy = 0.0f;
    for (int32_t I = 1; I <= std::min<int32_t>(NTYPEZ, 10); ++I) {
        if (RECYXX.PHFAC(I, 3) < 3.0f) continue;
        wsum += CRYSA.CELALL(I);
        hsum += CRYSA.CELALL(I) * RECYXX.PHFAC(I, 3);
        const FStr<2>& c = CRYSB.CELATY(I);
        if (!(c == "O" || c == "N" || c == "C")) {
            wheavy += CRYSA.CELALL(I);
            hheavy += CRYSA.CELALL(I) * RECYXX.PHFAC(I, 3);
        }
    }
    if (wsum <= 0.0f) {
        // No element reaches 3 e/A^3 (low resolution or a large B): the average is taken over all
        // elements, so the ratio of the map stays defined.
        for (int32_t I = 1; I <= std::min<int32_t>(NTYPEZ, 10); ++I) {
            wsum += CRYSA.CELALL(I);
            hsum += CRYSA.CELALL(I) * RECYXX.PHFAC(I, 3);
        }
    }
    s.QQA = (wsum > 0.0f && hsum > 0.0f) ? hsum / wsum : 1.0f;
    s.WQQA = wheavy > 9.0f ? hheavy / wheavy : -1.0f;
}

// Average observed height (QQB) of the highest 95 per cent of the peaks; gives how many entered it.
int32_t average_observed_height(ExpeakState& s) {
    const int32_t IQQ = SEARDA.NPIC * 95 / 100;
    float sum = 0.0f;
    int32_t count = 0;
    const ConstPeakList peaks = ATOMX.ATX4;
    for (int32_t J = 1; J <= std::min<int32_t>(IQQ, kMaxAtoms); ++J) {
        const float FKK = decoded_peak_height(peaks.value(J));
        if (FKK >= 250.0f) {
            sum += FKK / 100.0f;
            ++count;
        }
    }
    s.QQB = count > 0 ? sum / static_cast<float>(count) : 1.0f;
    return count;
}

// The set-up of an interpretation: counters and sums cleared, the minimum ratios of the types, and
// the map-wide ratio of observed to expected heights with its relaxation.
void setup(ExpeakState& s, int32_t& IZOLD) {
    s.ATOLD.blank();
    s.NUMB = 0;
    s.NPRINT = 0;
    for (int i = 1; i <= 10; ++i) s.NCELIC(i) = 0;
    const int32_t NTYPE = std::min<int32_t>(CRYSA.NTYPE, 10);
    const int32_t NTYPEZ = SYSTA.key(KeyWord::NTYPEZ);
    if (first_cycle()) print_expected_heights(NTYPE);
    s.BDELTN = RECYXX.BFAC(2) - RECYXX.BFAC(1);
    s.ISKIP = 1;
    s.SUM1 = {};
    s.SUM2 = {};
    s.SUM3 = {};
    s.RSUM = {};
    minimum_ratios_of_types(s, NTYPE, NTYPEZ);
    average_expected_height(s, NTYPEZ);
    const int32_t count = average_observed_height(s);
    // The map-wide ratio of observed to expected heights, and the minimum ratios relaxed by it.
    s.QPPQQ = s.QQB / s.QQA;
    aux(" $TEMP Aver.[PH/EXPH=XPPF] = QPPQQ =" + edit_F(s.QPPQQ, 6, 3));
    if (s.WQQA >= 0.001f && count >= 17) {
        s.WQQB = s.QQB;
        s.WPPQQ = s.WQQB / s.WQQA;
        IZOLD = NINT(1000.0f * s.WPPQQ);
    }
    s.XPPXX = relaxation_factor(first_cycle(), XDATX.PSQ, XDATX.NATS, SEARDA.NPIC, RECYXX.NRECYS,
                                SYSTA.kstat(StatusWord::IMAP), s.QPPQQ);
    for (int32_t J = 1; J <= NTYPE; ++J) s.EXPP2(J) = s.XPPXX * s.EXPP(J);
    aux(" $TEMP EXPP2" + f_list(s.EXPP2, NTYPE, 6, 2));
}

void print_statistics(ExpeakState& s) {
    aux("");
    aux("");
    aux(" EXPEAK entry -1 (print) " + edit_I(s.ISKIP, 2));
    aux("");
    aux("");
    if (s.ISKIP == 0) return;
    const int32_t NT = std::clamp<int32_t>(SYSTA.key(KeyWord::NTYPEZ), 0, 10);
    FArray<float, 2> TSUM1, TSUM2, TSUM3;
    for (int c = 1; c <= 2; ++c) {
        for (int t = 1; t <= NT; ++t) {
            TSUM1(c) += s.SUM1(t, c);
            TSUM2(c) += s.SUM2(t, c);
            TSUM3(c) += s.SUM3(t, c);
            if (s.SUM3(t, c) < 0.5f) {
                s.SUM1(t, c) = 0.0f;
                s.SUM2(t, c) = 0.0f;
            } else {
                s.SUM1(t, c) /= s.SUM3(t, c);
                s.SUM2(t, c) /= s.SUM3(t, c);
            }
        }
        if (TSUM3(c) < 0.5f) {
            TSUM1(c) = 0.0f;
            TSUM2(c) = 0.0f;
        } else {
            TSUM1(c) /= TSUM3(c);
            TSUM2(c) /= TSUM3(c);
        }
    }
    auto row = [&](const std::string& head, const FArray<float, 10, 2>& a, int c, float total, int d) {
        std::string line = head;
        for (int t = 1; t <= NT; ++t) line += edit_F(a(t, c), 6, d);
        return line + edit_F(total, 6, d);
    };
    aux("");
    aux(" Statistics for PH (Peak height), EXPH (Expected PH),");
    aux(" (averaged) for input atoms (INPUT) and new peak (PEAKS) with");
    aux(" expected ratios PH/EXPH, and applied factor for Z-reduction");
    aux("");
    std::string types = " For atom types: ";
    for (int t = 1; t <= NT; ++t) types += edit_X(3) + edit_A(TORBFB.ACELTY(t).view(), 3);
    aux(types + edit_X(3) + "all");
    aux(row(" nr.atoms: INPUT ", s.SUM3, 1, TSUM3(1), 0));
    aux(row("     + new PEAKS ", s.SUM3, 2, TSUM3(2), 0));
    aux("");
    aux(row(" aver. PH: INPUT ", s.SUM1, 1, TSUM1(1), 0));
    aux(row("           PEAKS ", s.SUM1, 2, TSUM1(2), 0));
    aux("");
    aux(row(" av. EXPH: INPUT ", s.SUM2, 1, TSUM2(1), 0));
    aux(row("           PEAKS ", s.SUM2, 2, TSUM2(2), 0));
    for (int c = 1; c <= 2; ++c) {
        for (int t = 1; t <= NT; ++t) s.SUM1(t, c) = s.SUM2(t, c) > 0.1f ? s.SUM1(t, c) / s.SUM2(t, c) : 0.0f;
        TSUM1(c) = TSUM2(c) > 0.1f ? TSUM1(c) / TSUM2(c) : 0.0f;
    }
    aux("");
    aux(row("  PH/EXPH::INPUT ", s.SUM1, 1, TSUM1(1), 2));
    aux(row("           PEAKS ", s.SUM1, 2, TSUM1(2), 2));
    aux("");
    aux(" minimum PH/EXPH");
    aux(" required: INPUT " + f_list(s.EXPP2, NT, 6, 2));
    float RSUM1 = 0.0f, RSUM2 = 0.0f;
    for (int t = 1; t <= NT; ++t) {
        RSUM1 += s.RSUM(t, 1);
        RSUM2 += s.RSUM(t, 2);
    }
    for (int t = 1; t <= 10; ++t) s.EXPP2(t) *= s.XPPXX2;
    aux("   for new PEAKS " + f_list(s.EXPP2, NT, 6, 2));
    aux("");
    aux(" Nr of atoms with");
    aux(row(" reduced Z INPUT ", s.RSUM, 1, RSUM1, 0));
    aux(row(" reduced Z PEAKS ", s.RSUM, 2, RSUM2, 0));
    aux("");
}

// The step up to the next heavier type (tests C1 to C10); true when a trial step up was made.
bool try_step_up(ExpeakState& s, int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD) {
    const int32_t N = s.N;
    if (!(s.XPPF >= 0.9f * s.EXPP(N))) return false;
    if (!(XDATX.PSQ > 0.85f)) return false;
    if (!(RECYXX.NRECYR > 2)) return false;
    if (!(N > 1)) return false;
    if (!(s.NAGAIN < 1)) return false;
    if (!(s.XPPF >= 1.2f * s.QPPQQ)) return false;
    if (std::fabs(s.XPPXX) < 0.01f) {
        stop_with_message(33444, " EXPEAK: map peaks far below expected heights (XPPXX < 0.01)", "EXPEAK");
    }
    s.XPPNEW = s.QPPQQ * s.EXPP2(N - 1) / s.XPPXX;
    s.JT = crystal_type_of(TORBFB.ACELTY(N - 1));
    // Without a column for the heavier element, or a height for the present one, no step up.
    if (s.JT == 0 || RECYXX.PHFAC(s.JTYPE, 3) <= 0.0f || RECYXX.PHFAC(s.JT, 3) <= 0.0f) return false;
    s.EXPHNW = s.EXPH * RECYXX.PHFAC(s.JT, 3) / RECYXX.PHFAC(s.JTYPE, 3);
    s.XPPFNW = s.FKK / s.EXPHNW;
    if (!(s.XPPFNW > 1.7f * s.XPPNEW)) return false;
    if (s.NPRINT == 0) {
        aux(" $TEM FLIPZ Cy  -atom-    FKK    EXPHNW  XPPFNW  XPPNEW   new at.name?");
        s.NPRINT = 1;
    }
    std::string l4 = " $TEM FLIPZ" + edit_I(RECYXX.NRECYR, 3) + edit_I(IAT, 4) + edit_X(1) +
                     edit_A(ATNAMA.ATNAME(IAT).view(), 6) + edit_F(s.FKK, 7, 0) + edit_F(s.EXPHNW, 7, 0) +
                     edit_F(s.XPPFNW, 7, 2) + edit_F(s.XPPNEW, 7, 2);
    const bool proposed = s.XPPFNW >= 1.8f * s.XPPNEW;
    if (proposed) l4 += edit_X(5) + edit_A(CRYSB.CELATY(s.JT).view(), 2);
    aux(l4);
    if (!proposed) return false;
    s.III = std::max(TORBFA.NCELIX(N - 1) / 20, 2);
    if (s.NCELIC(N - 1) >= s.III) return false;
    const int32_t NRECYS = RECYXX.NRECYS;
    const float R2 = XDATX.R2X;
    const float X = s.XPPF;
    if (!(NRECYS > 3)) return false;
    const bool row = (X > 2.5f && NRECYS <= 4) || (R2 < 0.3f && X > 2.0f && NRECYS <= 6) ||
                     (R2 < 0.2f && X > 1.8f && NRECYS <= 8) || (R2 < 0.2f && X > 1.6f && NRECYS <= 10) ||
                     (R2 < 0.15f && X > 1.5f && NRECYS <= 18);
    if (!row) return false;
    IZOLD = ATOMX.IZAT(IAT);
    s.FKKOLD = s.FKK;
    s.XPPFOL = s.XPPF;
    s.ATOLD = ATNAMA.ATNAME(IAT);
    s.NAGAIN = -1;
    s.N = N - 1;
    ATOMX.IZAT(IAT) = TORBFA.NCELLZ(s.N);
    cycle_atom_values.type(IAT) = static_cast<float>(s.N);
    rename_atom(s, KEY, IAT, MIAT);
    return true;
}

// Steps C7 to C15 and the verdict; entered again after a trial step up, which it then judges.
void evaluate_and_judge(ExpeakState& s, int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD) {
    for (;;) {
        if (!evaluate_type(s, IAT)) {
            // No expected height for this element: the atom keeps what it has been given, and a
            // step down in progress is reported as it stands; nothing enters the statistics.
            if (s.NAGAIN > 0) aux(" New name" + edit_I(IAT, 4) + " = " + edit_A(ATNAMA.ATNAME(IAT).view(), 6));
            return;
        }
        if (KEY == 5) {
            IZOLD = 0;
            return;
        }
        const int32_t IZ = ATOMX.IZAT(IAT);
        if (SEARDA.IPRY != 0 && s.NAGAIN == 0 && IZ > 6 && !(KEY == 1 && IAT > MIAT) &&
            ((s.XPPF < 0.6f && IZ > 20) || (s.XPPF < 0.5f && IZ > 8))) {
            aux(" $TEMP WARNING PkHeight of atom" + edit_I(IAT, 4) + " = " + edit_A(ATNAMA.ATNAME(IAT).view(), 6) +
                " is" + edit_F(s.FKK, 6, 0) + " Expected:" + edit_F(s.EXPH, 6, 0));
        }
        s.XPP = s.XPPXX2 * s.EXPP2(s.N);
        if (s.NAGAIN < 0) {
            // The check of a trial step up.
            if (s.XPPF >= s.XPP + 0.2f || (s.XPPF >= s.XPP + 0.15f && RECYXX.NRECYR >= 6)) {
                aux(" $TE new name: Cy" + edit_I(RECYXX.NRECYR, 3) + " atom " + edit_I(IAT, 4) + edit_X(1) +
                    edit_A(s.ATOLD.view(), 6) + " R2" + edit_F(XDATX.R2X, 5, 2) + " PH XPPF" + edit_F(s.FKKOLD, 6, 0) +
                    edit_F(s.XPPFOL, 5, 2) + " >> " + edit_A(ATNAMA.ATNAME(IAT).view(), 6));
                if (IAT <= SEARDA.NATSN) {
                    listing("");
                    listing(" Original input atom " + edit_I(IAT, 4) + " = " + edit_A(s.ATOLD.view(), 6) +
                            " renamed to " + edit_A(ATNAMA.ATNAME(IAT).view(), 6) + " HIGH PEAK HEIGHT");
                    listing("");
                }
                // Accepted steps up count against the cap of the heavier type.
                s.NCELIC(s.N) += 1;
            } else {
                aux(" $TE UPGRADE? No: atom name not changed");
                ATOMX.IZAT(IAT) = IZOLD;
                IZOLD = 0;
                ATNAMA.ATNAME(IAT) = s.ATOLD;
                s.N += 1;
                cycle_atom_values.type(IAT) = static_cast<float>(s.N);
            }
            return;
        }
        if (s.N >= s.MTYPE || s.XPPF >= s.XPP) break;  // an acceptable height
        if (s.NAGAIN == 0) {
            aux(" $TE7 atom" + edit_I(IAT, 4) + edit_X(1) + edit_A(ATNAMA.ATNAME(IAT).view(), 6) +
                " PH, exPH :" + edit_F(s.FKK, 7, 0) + edit_F(s.EXPH, 7, 0) + " PH/exPH factor =" + edit_F(s.XPPF, 5, 2));
            s.RSUM(s.N, s.JNAT) += 1.0f;
            IZOLD = ATOMX.IZAT(IAT);
            s.ATOLD = ATNAMA.ATNAME(IAT);
            s.NAGAIN = 1;
        }
        s.N += 1;
        ATOMX.IZAT(IAT) = TORBFA.NCELLZ(s.N);
        cycle_atom_values.type(IAT) = static_cast<float>(s.N);
        rename_atom(s, KEY, IAT, MIAT);
    }
    // Report and statistics.
    if (s.NAGAIN > 0) {
        aux(" New name" + edit_I(IAT, 4) + " = " + edit_A(ATNAMA.ATNAME(IAT).view(), 6));
        if (IAT <= SEARDA.NATSN) {
            listing("");
            listing(" Original input atom " + edit_I(IAT, 4) + " = " + edit_A(s.ATOLD.view(), 6) + " renamed to " +
                    edit_A(ATNAMA.ATNAME(IAT).view(), 6) + " LOW PEAK HEIGHT");
            listing("");
        }
    }
    if (KEY != 2) {
        s.SUM1(s.N, s.JNAT) += s.FKK;
        s.SUM2(s.N, s.JNAT) += s.EXPH;
        s.SUM3(s.N, s.JNAT) += 1.0f;
    }
    if (SYSTA.kstat(StatusWord::IMAP) == 1) return;
    if (try_step_up(s, KEY, IAT, MIAT, IZOLD)) evaluate_and_judge(s, KEY, IAT, MIAT, IZOLD);
}

// The judgement of one atom (modes 1 to 5) from the evaluation on.
void judge(ExpeakState& s, int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD) {
    if (s.ISKIP == 0) return;
    s.TT44 = 1.0f;
    const float occupancy = std::fabs(ConstAtomSites(ATOMX.ATXYZ).occupancy(IAT));
    if (occupancy < 0.9f) {
        s.TT44 = std::max(occupancy, 0.3333f);
        const std::string line = " Warning: reduced occupancy of atom" + edit_I(IAT, 4) + " = " +
                                 edit_A(ATNAMA.ATNAME(IAT).view(), 6) + "  is" + edit_F(s.TT44, 7, 4);
        listing(line);
        if (SEARDA.IPRY > 0) put_line(SEARDA.IPRY, line);
    }
    s.FKK = decoded_peak_height(cycle_atom_values.height(IAT));
    s.JNAT = KEY == 3 ? 2 : 1;
    s.MIATX = KEY <= 3 ? MIAT : 0;
    s.XPPXX2 = 0.9f;
    if (s.JNAT == 2) s.XPPXX2 = 0.85f;
    if (s.JNAT == 2 && first_cycle()) s.XPPXX2 = 0.7f;
    if (s.JNAT == 2 && RECYXX.NRECYS == 2) s.XPPXX2 = 0.8f;
    IZOLD = 0;
    s.NAGAIN = 0;
    evaluate_and_judge(s, KEY, IAT, MIAT, IZOLD);
}

}  // namespace

float decoded_peak_height(float h) {
    // The product is formed in double: a stored fraction just below a four-decimal value must
    // decode one lower, as it does from the exact stored value.
    const double a = std::fabs(static_cast<double>(h));
    const double KK = std::trunc(10000.0 * a) - 10000.0 * std::trunc(a);
    const int64_t k = static_cast<int64_t>(KK);
    return static_cast<float>(k * k / 4000);
}

float expected_height(FSpan<const float> BFAC, FSpan2<const float> PHFAC, int32_t JTYPE, float BTEMP, float& BRATIO) {
    float TPH;
    if (BTEMP <= BFAC(1)) {
        TPH = PHFAC(JTYPE, 1);
    } else if (BTEMP >= BFAC(5)) {
        TPH = PHFAC(JTYPE, 5);
    } else {
        const float BDELTN = BFAC(2) - BFAC(1);
        if (std::fabs(BDELTN) < 0.01f) {
            stop_with_message(31202, " EXPEAK: overall B below 0.1 A**2: expected heights unusable",
                              "EXPEAK");
        }
        int IB = 2;
        while (IB < 5 && BTEMP > BFAC(IB)) ++IB;
        BRATIO = (BTEMP - BFAC(IB - 1)) / BDELTN;
        TPH = PHFAC(JTYPE, IB - 1) + BRATIO * (PHFAC(JTYPE, IB) - PHFAC(JTYPE, IB - 1));
    }
    if (TPH < 0.1f) TPH = 0.7f;
    return TPH;
}

float relaxation_factor(bool first, float PSQ, int32_t NATS, int32_t NPIC, int32_t NRECYS, int32_t IMAP, float QPPQQ) {
    if (IMAP == 1) return 0.25f;  // the phase-expansion map: a fixed value
    float f;
    if (first) {
        f = PSQ < 0.2f ? 0.25f : (PSQ < 0.3f || NATS < NPIC / 5) ? 0.4f : 0.6f;
    } else {
        f = PSQ < 0.5f ? 0.5f : NRECYS <= 4 ? 0.6f : NRECYS <= 8 ? 0.7f : 0.75f;
    }
    return f * QPPQQ;
}

void EXPEAK(int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD) {
    ExpeakState& s = expeak_state;
    IZOLD = 0;
    const int32_t NTYPEZ = SYSTA.key(KeyWord::NTYPEZ);
    s.MTYPE = NTYPEZ;
    // Hydrogen stands last among the cell-content types.
    if (NTYPEZ >= 1 && NTYPEZ <= 10 && TORBFB.ACELTY(NTYPEZ) == "H") s.MTYPE = NTYPEZ - 1;
    if (KEY > 0) {
        judge(s, KEY, IAT, MIAT, IZOLD);
    } else if (KEY < 0) {
        print_statistics(s);
    } else {
        setup(s, IZOLD);
    }
}

}  // namespace tormex

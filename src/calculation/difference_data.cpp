/*
 * Turns the observed and the known-part amplitude of each reflection into normalised values E1 and
 * E2, phases P1 and P2 and a weight W1, and gathers statistics on the way. DIDUAL passes its KEY
 * to pass_step with a start, a reflection and an end step, which share didual_state, DIFDIF and
 * BUFBUF. With option 1 the reflections above a minimum E1 are sent to the phase expansion; the
 * end step then writes E100 for it or, if too few remain, redirects the job to Fourier recycling.
 * E1WEAK keeps a sorted list of weak reflections from the start step to the end step.
 */
#include "calculation/difference_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "calculation/coefficient_file.hpp"
#include "calculation/pass_key.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/text_copy.hpp"
#include "reflections/merge_log.hpp"
#include "reflections/phase_weight.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kAtqxrUnit = 29;

// Upper limits of the ranges that DIRESC prints; a value equal to a limit falls into the next
// range. The sixth W1 range is not filled by weight but counts the reflections whose sign turned.
const FArray<float, 6> W1LIM = {0.001f, 0.05f, 0.2f, 0.8f, 0.999f, 1.0f};
const FArray<float, 6> EPLIM = {0.01f, 0.2f, 0.6f, 1.0f, 1.5f, 10.0f};
// The lower of the two allowed phases for ITP 1 to 8; the other is 180 degrees higher. RESTR has
// the same order with one entry for ITP 0 in front, so DEG(ITP) and RESTR(ITP + 1) must stay in
// step.
const FArray<float, 8> DEG = {0.0f, 30.0f, 45.0f, 60.0f, 90.0f, 120.0f, 135.0f, 150.0f};
const FArray<FStr<7>, 9> RESTR = {FStr<7>("   NONE"), FStr<7>("  0/180"), FStr<7>(" 30/210"),
                                  FStr<7>(" 45/225"), FStr<7>(" 60/240"), FStr<7>(" 90/270"),
                                  FStr<7>("120/300"), FStr<7>("135/315"), FStr<7>("150/330")};

bool expanded() { return SYSTC.on(RunSwitch::EXPAND); }

void write_or_stop(int32_t unit, const std::string& line) { put_line(unit, line); }

// Rewrites the queue and the control data for Fourier recycling when the data cannot carry the
// phase expansion, and ends the main program.
void refuse_phase_expansion() {
    SYSTA.kstat(StatusWord::NOPHAS) = 1;
    listing("");
    listing(" goto NOT to GELMOR but to WFOUR !");
    listing("");
    int32_t KINQ = 0;
    const int32_t IQMS = SYSTA.IFILE(unit::kQueue);
    FILINQ(IQMS, "QMSYST", Form::Formatted, Access::Output, KINQ);
    for (const char* rec : {"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}) write_or_stop(IQMS, rec);
    Units::instance().endfile(IQMS);
    FILCLO(IQMS, Disposition::Keep);
    const int32_t ICOND = SYSTA.IFILE(unit::kControlData);
    FILINQ(ICOND, "CONDA", Form::Formatted, Access::Output, KINQ);
    write_or_stop(ICOND, "CONDA " + std::string(SYSTB.CCODE.view()) + " return from GELMOR (rejected) ");
    for (const char* rec : {"PROGRAM QMMAIN", "OPTION 3 VOZO 0 ", "PROGRAM VOZO ", "PROGRAM QMMAIN ",
                            "OPTION 0 FCALC", "PROGRAM ZEBO AT2X", "FINISH"}) {
        write_or_stop(ICOND, rec);
    }
    Units::instance().endfile(ICOND);
    FILCLO(ICOND, Disposition::Keep);
    COPY80(ICOND, " CONDA", kAtqxrUnit, " ATQXR");
    FILCLO(ICOND, Disposition::Keep);
    FILCLO(kAtqxrUnit, Disposition::Keep);
    KEPROX();
}

void accept_phase_expansion(const FArray<int32_t, 3>& IHKL) {
    DidualState& s = didual_state;
    // The word P1 tells the phase expansion that these data are expanded to P1, whatever its own
    // control data say.
    SYSTB.CHOUT = "GELMOR NAT" + edit_I(XDATX.NAT, 4) + " PSQ" + edit_F(s.PSQX, 6, 3) + " MHKL" +
                  edit_I(IHKL(1), 4) + edit_I(IHKL(2), 4) + edit_I(IHKL(3), 4) + " NREFL1" + edit_I(s.NR1, 7) +
                  (expanded() ? " P1" : "");
    LOGWR(SYSTA.IFILE(unit::kRunLog));
    FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    const int32_t IE100 = SYSTA.IFILE(unit::kE100);
    int32_t KINQ = 0;
    FILINQ(IE100, "E100", Form::Formatted, Access::Output, KINQ);
    // The sums keep their decimals and a blank in front, so that small sums are not read as 0 and
    // large ones do not run into the counts.
    write_or_stop(IE100, "E100   " + edit_A(SYSTB.CCODE.view(), 6) + edit_X(4) + edit_I(s.NGN, 6) +
                             edit_I(s.NSP, 6) + edit_X(1) + edit_F(s.E2ALE, 10, 3) + edit_X(1) +
                             edit_F(s.E2CLE, 10, 3));
    // The limit must equal the one in difference_start_pass, where the weak list is started.
    // E1WEAK ends the file with its own END record, so only the other branch writes one here.
    if (s.PSQX <= 0.15f) {
        E1WEAK(-1, FArray<float, 3>{}, 0.0f);
        WR24();
        aux(" Number of all reflections     : " + edit_I(XDATX.NREFL, 6));
        aux(" Number of possible weak refl. : " + edit_I(s.NE1ALL, 6));
        aux(" (E1+Eobs+SIG(Eobs) < " + edit_F(s.ESUMMI, 4, 2) + ")");
    } else {
        write_or_stop(IE100, "END");
    }
    Units::instance().endfile(IE100);
    sync_or_stop(IE100, "E100", "DIDUAL");
    DIFDIF.KEYRET = 10;
}

void difference_start_pass() {
    DidualState& s = didual_state;
    DIFDIF.E2SUM = 0.0f;
    s.E2ALE = s.E2CLE = 0.0f;
    s.NSP = s.NGN = s.NSPLE = s.NGNLE = 0;
    DIFDIF.SUMX = DIFDIF.SUMX2 = DIFDIF.SUMY2 = DIFDIF.SUMXY = 0.0f;
    for (int i = 1; i <= 6; ++i) DIFDIF.NUMW1(i) = DIFDIF.NUMEP(i) = DIFDIF.NUMEP2(i) = 0;
    s.E1MIN = e1_minimum(XDATX.NREFL);
    if (XDATX.NREFL <= 1000) aux(" E1MIN reset to: " + edit_F(s.E1MIN, 6, 3));
    FCALCA.EPSIL = 1.0f;
    s.IEPS = 1;
    if (SYSTA.kstat(StatusWord::KEYD) == 1) {
        for (int i = 1; i <= 3; ++i) {
            // Start values outside the index range, so that the first reflection sent sets both
            // bounds.
            s.HKLMA(i) = -9999.0f;
            s.HKLMI(i) = 9999.0f;
        }
        s.HKMAX = 0.0f;
    }
    if (SYSTC.on(RunSwitch::SWPRI) && SYSTA.kstat(StatusWord::KEYD) != 2) {
        // NPP later divides the reflection number, so it is kept at 1 or more for small data sets.
        // With option 1, 8000 reflections are sampled at every 50th, with other options at every
        // 200th.
        s.NPP = std::max(1, XDATX.NREFL / (SYSTA.kstat(StatusWord::KEYD) == 1 ? 160 : 40));
        aux("");
        aux(" Print every " + edit_I(s.NPP, 3) + "th- reflection");
        if (SYSTA.kstat(StatusWord::KEYD) == 1) aux("+" + edit_X(31) + "(accepted for GELMOR)");
        if (SYSTA.kstat(StatusWord::KEYD) == 3) aux("+" + edit_X(31) + "(accepted for VOZO)");
        aux(std::string("   H   K   L  JC  EPS    FO*SC    FP(BP)   ") +
            "PHASE REST.   PH      P1      P2      W1      E1      E2");
    }
    s.NR1 = 0;
    s.NE1ALL = 0;
    s.PSQX = expanded() ? XDATX.P1SQ : XDATX.PSQ;
    // Above 5000 reflections the weak list accepts only indices up to half the maximum in each
    // direction: maxima of 20, 16 and 10 give a box of 10, 8 and 5.
    s.HMUL = XDATX.NREFL > 5000 ? 0.5f : 1.0f;
    if (s.PSQX <= 0.15f) {
        FArray<float, 3> box;
        for (int i = 1; i <= 3; ++i) box(i) = s.HMUL * XDATX.HKLMAX(i);
        E1WEAK(1, box, 0.0f);
        if (XDATX.NREFL < 4000) s.ESUMMI = 1.0f;
    }
}

// The equivalents of a reflection of the unexpanded data, with its phase restricted to the
// allowed pair of a special reflection, and its epsilon.
void equivalents_and_epsilon(DidualState& s, FcalcaRecord& f) {
    // The restricted phase replaces PHIP itself, so it must be set before difference_values
    // derives P1 and P2 from it. ITP 0 has no entry in DEG and is left as it is.
    if (DIFDIF.ITP != 0) f.PHIP = restricted_phase(DIFDIF.ITP, f.PHIP);
    HKLEX1(f.HKLX.col(1), f.HKLX);
    int32_t IEPS2 = 0;
    HKLEX2(f.HKLX, f.IDHKL, s.IEPS, IEPS2);
    f.EPSIL = static_cast<float>(s.IEPS);
}

// The sums of the R-value of the known part, reported by DIRESC.
void add_to_r_value_sums(float X, float Y) {
    // DIRESC forms the R-value from SUMXY / SUMX and the P-squared of the known part from SUMY2 /
    // SUMX2.
    DIFDIF.SUMX += X;
    DIFDIF.SUMX2 += X * X;
    DIFDIF.SUMY2 += Y * Y;
    DIFDIF.SUMXY += std::abs(X - Y);
}

void keep_difference_values(const DifferenceValues& v) {
    DIFDIF.E1 = v.E1;
    DIFDIF.E2 = v.E2;
    BUFBUF.P1() = v.P1;
    BUFBUF.P2() = v.P2;
    BUFBUF.W1() = v.W1;
}

// Every NPP-th reflection on the auxiliary listing (with option 1 only those sent on).
void print_sampled_reflection(const DidualState& s, const FcalcaRecord& f, const DifferenceValues& v, float X,
                              float Y) {
    FArray<int32_t, 3> IHKL;
    KERF2I(f.HKLX.col(1), IHKL, 3);
    const int32_t KEYD = SYSTA.kstat(StatusWord::KEYD);
    // The switch and option tests stand before the remainder because the start step sets NPP only
    // under the same two conditions.
    if (!(SYSTC.on(RunSwitch::SWPRI) && KEYD != 2 && DIFDIF.NR % s.NPP == 0 && (KEYD != 1 || v.E1 >= s.E1MIN))) return;
    aux(edit_I(IHKL(1), 4) + edit_I(IHKL(2), 4) + edit_I(IHKL(3), 4) + edit_I(DIFDIF.JCODE, 4) + edit_I(s.IEPS, 4) +
        edit_F(X, 10, 3) + edit_F(Y, 10, 3) + edit_X(3) + edit_A(RESTR(DIFDIF.ITP + 1).view(), 7) + edit_X(2) +
        edit_F(f.PHIP, 8, 0) + edit_F(v.P1, 8, 0) + edit_F(v.P2, 8, 0) + edit_F(v.W1, 8, 3) + edit_F(v.E1, 8, 3) +
        edit_F(v.E2, 8, 3));
}

// The first range 1..N whose limit lies above the value; N when none does.
template <int N>
int32_t range_below_limit(const FArray<float, 6>& LIM, float value) {
    // With the limits of EPLIM a value of 0.7 gives range 4, since 1.0 is the first limit above
    // it; 12 lies above them all and gives the last range.
    for (int i = 1; i <= N; ++i) {
        if (value < LIM(i)) return i;
    }
    return N;
}

// The histograms of DIRESC: the known part's normalised amplitude EP (and how often the sign
// turned in each range) and the weight W1.
void count_ep_and_w1_ranges(const FcalcaRecord& f, const DifferenceValues& v, float Y) {
    const float known = FCALX.SUMF2P(f.ISS);
    // Normalises Y by the known part's own scattering, whereas Z in difference_one_reflection uses
    // that of the rest. Where the known part scatters next to nothing, EP becomes 0 and counts in
    // the first range instead of dividing by a value near 0.
    const float EP = known > 1.0e-6f ? Y / std::sqrt(known * CRYSA.ALATT * f.EPSIL) : 0.0f;
    const int32_t IEP = range_below_limit<6>(EPLIM, EP);
    ++DIFDIF.NUMEP(IEP);
    if (v.turned) {
        ++DIFDIF.NUMEP2(IEP);
        // Turned reflections are kept out of the weight ranges, which therefore use the first five
        // limits only; an unturned reflection of weight 1.0 falls into the fifth.
        ++DIFDIF.NUMW1(6);
    } else {
        ++DIFDIF.NUMW1(range_below_limit<5>(W1LIM, v.W1));
    }
}

// A reflection below E1MIN is left out of the phase expansion; its expected E2 is summed apart.
// True when it was left out.
bool left_below_e1_minimum(DidualState& s, const DifferenceValues& v, float EEX) {
    // E1 is compared with its sign and E1MIN is positive, so every turned reflection is left out
    // too. The counts and sums by general (ITP 0) and special reflections let the end step derive
    // the accepted numbers by subtraction.
    if (!(SYSTA.kstat(StatusWord::KEYD) == 1 && v.E1 < s.E1MIN)) return false;
    if (DIFDIF.ITP == 0) {
        s.E2ALE += EEX;
        ++s.NGNLE;
    } else {
        s.E2CLE += EEX;
        ++s.NSPLE;
    }
    return true;
}

// The item of the phase expansion's file, and the index range of the reflections sent.
void send_to_phase_expansion(DidualState& s, const FcalcaRecord& f, const DifferenceValues& v) {
    // P1, P2, W1 and ZSCATT were put into BUFBUF earlier in the reflection step, so the item may
    // be written only after that.
    BUFBUF.HCODE() = f.HCODE;
    BUFBUF.E1() = v.E1;
    BUFBUF.E2() = v.E2;
    BUFBUF.bindua.put(BUFBUF.FITDUA);
    for (int i = 1; i <= 3; ++i) {
        s.HKLMA(i) = std::max(s.HKLMA(i), f.HKLX(i, 1));
        s.HKLMI(i) = std::min(s.HKLMI(i), f.HKLX(i, 1));
    }
    s.HKMAX = std::max(s.HKMAX, std::abs(f.HKLX(1, 1) - f.HKLX(2, 1)));
}

void difference_one_reflection() {
    DidualState& s = didual_state;
    FcalcaRecord& f = FCALCA;
    // Expanded data skip this and keep the epsilon of 1 from the start step. For other data it
    // must come before Z, which contains the epsilon.
    if (!expanded()) equivalents_and_epsilon(s, f);
    // Z converts scaled amplitudes to normalised ones: it joins the temperature factor for Br with
    // the scattering SUMF2R of the remaining part, the lattice factor and epsilon.
    const float Z = std::exp(-XDATX.BR * f.STL2) * std::sqrt(CRYSA.ALATT * f.EPSIL * DIFDIF.SUMF2R);
    if (f.FOBS < 0.0001f) {
        // Raises a zero or negative observation to a small positive one. X was already scaled from
        // the old value, so it is set again to match.
        f.FOBS = 0.0001f;
        DIFDIF.X = XDATX.SCALE * 0.0001f;
    }
    const float X = DIFDIF.X;
    const float Y = DIFDIF.Y;
    const float EOBS = X / Z;
    const float SIGE = f.SIG * XDATX.SCALE / Z;
    BUFBUF.ZSCATT() = Z;
    add_to_r_value_sums(X, Y);
    const DifferenceValues v = difference_values({X, Y, Z, f.PHIP, DIFDIF.JCODE, DIFDIF.ITP});
    keep_difference_values(v);
    const float EEX = E2EXP(DIFDIF.ITP, v.E1STAT, v.E2);
    DIFDIF.E2SUM += EEX;
    print_sampled_reflection(s, f, v, X, Y);
    if (DIFDIF.ITP >= 1) ++s.NSP;
    if (DIFDIF.ITP == 0) ++s.NGN;
    count_ep_and_w1_ranges(f, v, Y);
    // The weakest reflections of a small known part are listed for the next step.
    if (s.PSQX <= 0.15f && s.IEPS == 1) {
        const float ESUM = v.E1 + EOBS + SIGE;
        if (ESUM <= s.ESUMMI) {
            ++s.NE1ALL;
            E1WEAK(0, f.HKLX.col(1), ESUM);
        }
    }
    // All the statistics above include the reflections left out here; only NR1 and the output file
    // depend on the limit.
    if (left_below_e1_minimum(s, v, EEX)) return;
    ++s.NR1;
    if (SYSTA.kstat(StatusWord::KEYD) != 1) return;
    send_to_phase_expansion(s, f, v);
}

void difference_end_pass() {
    DidualState& s = didual_state;
    WR24();
    DIRESC(s.PSQX);
    WR24();
    if (!expanded() && CRYSA.ICENT == 1) {
        aux("");
        aux(" Number of special  reflections:" + edit_I(s.NSP, 6));
        aux(" Number of general  reflections:" + edit_I(s.NGN, 6));
    } else if (!expanded()) {
        aux(" Number of reflections:" + edit_I(s.NSP, 6));
    } else {
        aux(" Number of reflections:" + edit_I(s.NGN, 6));
    }
    if (SYSTA.kstat(StatusWord::KEYD) != 1) {
        DIFDIF.KEYRET = 10;
        return;
    }
    // The item file must be closed before the sync, so that its last record is included.
    BUFBUF.bindua.close();
    sync_or_stop(SYSTA.IFILE(unit::kBindua), "BINDUA", "DIDUAL");
    aux(" Number of accepted reflections:" + edit_I(s.NR1, 6) + "  (E1 > " + edit_F(s.E1MIN, 4, 2) +
        ", sent to GELMOR)");
    if (!expanded() && CRYSA.ICENT == 1) {
        aux(" Number of accepted special reflections:" + edit_I(s.NSP - s.NSPLE, 6));
        aux(" Number of accepted general reflections:" + edit_I(s.NGN - s.NGNLE, 6));
    }
    float HKMAX = s.HKMAX;
    FArray<float, 3> HMAX;
    // Derives the largest indices from the range of the reflections actually sent, not of all
    // data. Expanded data are passed with system 0 in place of the crystal's own.
    HKLSYX(expanded() ? 0 : CRYSA.ISYST, s.HKLMA, s.HKLMI, HKMAX, HMAX);
    FArray<int32_t, 3> IHKL;
    KERF2I(HMAX, IHKL, 3);
    // Fewer than 100 accepted reflections, or a largest index of 2 or less in one direction, is
    // too little for the phase expansion.
    if (s.NR1 < 100 || IHKL(1) <= 2 || IHKL(2) <= 2 || IHKL(3) <= 2) {
        refuse_phase_expansion();
        return;
    }
    accept_phase_expansion(IHKL);
}

}  // namespace

// Small data sets get a lower limit so that more of their reflections pass: 1200 reflections give
// 0.9, 800 give 0.7 and 500 give 0.5.
float e1_minimum(int32_t NREFL) {
    if (NREFL > 1000) return 0.9f;
    return NREFL > 500 ? 0.7f : 0.5f;
}

// Chooses the allowed phase nearer to PHIP, measuring the distance around the circle; PHIP is
// expected within 0 to 360 and ITP within 1 to 8. For the pair 30/210, a phase of 200 is 170
// degrees from 30 and gives 210, while 350 is only 40 away and gives 30.
float restricted_phase(int32_t ITP, float PHIP) {
    float DIF = std::abs(DEG(ITP) - PHIP);
    DIF = std::min(DIF, 360.0f - DIF);
    // Cutting to whole degrees lets a distance just over 90 still choose the lower phase.
    DIF = AINT(DIF);
    return DIF > 90.0f ? DEG(ITP) + 180.0f : DEG(ITP);
}

DifferenceValues difference_values(const DifferenceInput& in) {
    DifferenceValues v;
    const float X = in.X, Y = in.Y, Z = in.Z;
    float E1 = (X - Y) / Z;
    // Taken before the correction for weak reflections, without sign and capped at 4; it serves
    // E2EXP only, not the output.
    v.E1STAT = std::min(std::abs(E1), 4.0f);
    const bool weak = in.JCODE == 2;
    if (weak) {
        // A weak observation is uncertain, so its difference is moved towards 0 but not past it.
        // With Z = 2 and X = 10, a Y of 8 changes E1 from 1 to 0, and a Y of 16 changes it from -3
        // to -1.
        if (E1 > 0.0f) {
            E1 = std::max(0.0f, (0.7f * X - Y) / Z);
        } else {
            E1 = std::min(0.0f, (1.4f * X - Y) / Z);
        }
    }
    // Judged after the weak correction, so a weak reflection whose difference shrank to 0 keeps
    // its phase.
    v.turned = E1 < 0.0f;
    v.P1 = v.turned ? in.PHIP - 180.0f : in.PHIP;
    // Brings the phase back to the positive side: 90 turned becomes -90 and then 270. The margin
    // of half a degree leaves values that round to 0 from jumping to nearly 360.
    if (v.P1 < -0.5f) v.P1 += 360.0f;
    float E2 = (X + Y) / Z;
    if (weak) E2 = std::max(E1, Y / Z);
    v.P2 = in.PHIP - 180.0f;
    if (v.P2 < -0.5f) v.P2 += 360.0f;
    float P = 0.0f;
    W1PROB(in.ITP, E1, E2, P);
    v.E1 = E1;
    v.E2 = E2;
    v.P = P;
    // Maps a probability of 0.5 to weight 0 and of 1 to weight 1, rising as a square: 0.75 gives
    // 0.25. Below 0.5 the square would rise again, so the weight is set to 0.
    v.W1 = P < 0.5f ? 0.0f : 4.0f * (P - 0.5f) * (P - 0.5f);
    return v;
}

void DIDUAL(int32_t KEY) {
    WR24();
    pass_step(KEY, &difference_start_pass, &difference_one_reflection, &difference_end_pass);
}

void DIRESC(float PSQ) {
    DifdifRecord& d = DIFDIF;
    WR24();
    // Both sums are divisors below, so without measurable amplitudes the whole report is skipped.
    if (d.SUMX < 0.0001f || d.SUMX2 < 1.0e-6f) {
        listing("");
        listing(" Emergency wayout: RESCALE bypassed");
        return;
    }
    const float PSQX = d.SUMY2 / d.SUMX2;
    // Overwrites the sum with the R-value, so a second call without a new start step would divide
    // again. Differences adding up to 50 over amplitudes of 200 give R = 0.25.
    d.SUMXY = d.SUMXY / d.SUMX;
    const std::string rline = " R-value on " + edit_I(d.NR, 6) + " reflections is  R =  " + edit_F(d.SUMXY, 6, 3);
    listing("");
    listing(rline);
    WR24();
    aux("");
    aux(rline);
    for (int i = 1; i <= 6; ++i) {
        // Share of turned reflections in each EP range: 10 out of 40 give 25.00, and an empty
        // range gives 0.
        d.EPPROC(i) = d.NUMEP(i) <= 0 ? 0.0f : 100.0f * static_cast<float>(d.NUMEP2(i)) / static_cast<float>(d.NUMEP(i));
    }
    const float W1PROC = 100.0f * static_cast<float>(d.NUMW1(6)) / static_cast<float>(std::max(d.NR, 1));
    const bool option1 = SYSTA.kstat(StatusWord::KEYD) == 1;
    if (option1) {
        aux("");
        aux(std::string(" Distribution of reflections in ranges of weight W1") + " and EP:");
        aux("      W1-interval       EP-interval");
        aux("      W1-lim.  No       EP-lim.  No   No(*)  Perc(*)");
        aux(" 0.000-" + edit_F(W1LIM(1), 5, 3) + edit_I(d.NUMW1(1), 5) + "   0.00-" + edit_F(EPLIM(1), 5, 2) +
            edit_I(d.NUMEP(1), 5) + edit_I(d.NUMEP2(1), 5) + edit_F(d.EPPROC(1), 9, 2));
        for (int i = 2; i <= 6; ++i) {
            aux(edit_X(7) + edit_F(W1LIM(i), 5, 3) + edit_I(d.NUMW1(i), 5) + edit_F(EPLIM(i), 13, 2) +
                edit_I(d.NUMEP(i), 5) + edit_I(d.NUMEP2(i), 5) + edit_F(d.EPPROC(i), 9, 2));
        }
        aux(edit_X(9) + "  *    *");
        aux(edit_X(9) + "  *=FP.gt.FO : percentage" + edit_F(W1PROC, 6, 2));
    }
    aux(std::string(" Recalculated Psq of the known part is") + "  P(av)**2 = " + edit_F(PSQX, 6, 3) + " (not used)");
    const float E2AV = d.E2SUM / static_cast<float>(std::max(d.NR, 1));
    const float RESC = std::sqrt(E2AV);
    if (PSQ > 0.98f) return;
    if (option1) {
        // The limits apply to the root, so 1.12 and 0.88 correspond to averages of about 1.25 and
        // 0.77.
        if (RESC > 1.12f || RESC < 0.88f) aux(" TEMP ... The average value of Er**2 is" + edit_F(E2AV, 5, 2));
        if (PSQ <= 0.95f && (RESC > 1.22f || RESC < 0.8f)) {
            listing(" The average value of Er**2 is" + edit_F(E2AV, 5, 2) + " (not used)");
            listing(edit_X(20) + "This is a rather large deviation");
            listing(edit_X(20) + "Check your input data ...");
            listing("");
            listing("");
        }
    }
    if (RESC >= 0.95f && RESC <= 1.1f) return;
    // Only the unknown share 1 - PSQ is rescaled; the known share stays at its value. PSQ 0.5 and
    // RESC 1.2 give sqrt(0.5 + 0.5 * 1.44), about 1.105.
    const float RESCAL = std::sqrt(PSQ + (1.0f - PSQ) * RESC * RESC);
    const std::string line = " The RESCALE factor to make avg. Er**2 = 1.0 is" + edit_F(RESCAL, 6, 3) + " (not used)";
    listing(line);
    WR24();
    aux(line);
}

void WeakList::start(FSpan<const float> box) {
    // The list fills from slot 100 downwards and IE1 is the lowest slot in use, so 101 means
    // empty.
    IE1 = 101;
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 4; ++i) DATE1(i, j) = -1.0f;
    for (int i = 1; i <= 3; ++i) HKLME1(i) = box(i);
}

// Keeps the 100 smallest sums in order, the smallest in slot 100. Larger entries move down one
// slot to make room: with 0.2 in slot 100 and 0.5 in 99, an offer of 0.3 moves 0.5 to 98 and takes
// 99. Reflections outside the box are ignored.
void WeakList::offer(FSpan<const float> HKL, float ESUM) {
    if (std::abs(HKL(3)) > HKLME1(3) || std::abs(HKL(2)) > HKLME1(2) || std::abs(HKL(1)) > HKLME1(1)) return;
    --IE1;
    int32_t J = 0;
    for (int32_t j = 100; j >= IE1 + 1; --j) {
        if (DATE1(4, j) > ESUM) {
            J = j;
            break;
        }
    }
    if (J == 0) {
        // The list is full and no entry is larger than the new sum, so the offer is dropped and
        // IE1 is put back to the first slot.
        if (IE1 == 0) {
            IE1 = 1;
            return;
        }
        J = IE1;
    } else {
        // In a full list the shift overwrites slot 1, which drops the largest sum.
        if (IE1 == 0) IE1 = 1;
        for (int32_t i = IE1; i < J; ++i)
            for (int c = 1; c <= 4; ++c) DATE1(c, i) = DATE1(c, i + 1);
    }
    for (int c = 1; c <= 3; ++c) DATE1(c, J) = HKL(c);
    DATE1(4, J) = ESUM;
}

// A positive key starts the list with HKL holding the box limits, 0 offers a reflection, and a
// negative key writes the list to E100, which must be open by then.
void E1WEAK(int32_t KEYE1, FSpan<const float> HKL, float ESUM) {
    WeakList& t = e1weak_table;
    if (KEYE1 > 0) {
        t.start(HKL);
        WR24();
        return;
    }
    if (KEYE1 == 0) {
        t.offer(HKL, ESUM);
        return;
    }
    const int32_t N = t.count();
    // With no entry the title shows 0.00 for both sums.
    const float ESUMMA = N > 0 ? t.DATE1(4, 101 - N) : 0.0f;
    const float ESUMMI = N > 0 ? t.DATE1(4, 100) : 0.0f;
    const std::string title = " For " + edit_I(N, 3) + " weakest reflections: E1+Eobs+SIG(Eobs) = " +
                              edit_F(ESUMMI, 4, 2) + " upto " + edit_F(ESUMMA, 4, 2);
    const int32_t IE100 = SYSTA.IFILE(unit::kE100);
    put_line(IE100, title);
    WR24();
    aux(title);
    // Runs from slot 100 down, so the weakest reflection is written first.
    for (int32_t i = 100; i >= 101 - N; --i) {
        put_line(IE100, edit_I(NINT(t.DATE1(1, i)), 4) + edit_I(NINT(t.DATE1(2, i)), 4) + edit_I(NINT(t.DATE1(3, i)), 4));
    }
    put_line(IE100, "END");
}

}  // namespace tormex

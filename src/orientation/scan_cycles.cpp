#include "orientation/scan_cycles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "orientation/euler.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr const char* kMorvName = "MORV";

// Calls of MORV whose cycle lines go to the screen and the listing; later calls put them in the
// listing and lis2, so a long run of many models keeps the screen short.
constexpr int32_t kCallsOnScreen = 4;

// Sets after which the screen shows how far the scan has come.
constexpr int32_t kProgressStep = 20;

std::string m_values_line(int32_t NRUN, const FArray<int32_t, 3>& MM, int32_t MMM) {
    std::string line = " Cycle" + edit_I(NRUN, 2) + ".  Calculation of MIN(M), where M =";
    for (int32_t j = 1; j <= MMM; ++j) line += edit_I(MM(j), 4);
    return line;
}

// Where the lines of a cycle go: the first calls of a run put them on the screen (L9) and the
// listing (L7), later ones on the listing and lis2.
struct CycleUnits {
    int32_t L9 = 0;
    int32_t L7 = 0;
};

CycleUnits cycle_units(int32_t calls) {
    if (calls <= kCallsOnScreen) return {unit::kScreenSpool, unit::kListingSpool};
    return {unit::kListingSpool, unit::kLis2};
}

// The interpolation of the Patterson look-up (ITPL): it doubles with every cycle, up to 8 points,
// from 1 on the first cycle of a model (2 when it scans sets given to it).
void set_cycle_interpolation(ScandaRecord& s, int32_t NRUN, int32_t MFLEX, int32_t& ITPL, const CycleUnits& to) {
    if (NRUN == 1) {
        // Several models all start from the default sets: sets of the control data or left
        // from the model before would not fit them.
        if (MFLEX >= 2) s.MPAR = 0;
        ITPL = s.MPAR > 0 ? 2 : 1;
    }
    ITPL = std::min(2 * ITPL, 8);
    if (ITPL == 2) {
        put_line(to.L9, " Patterson function retrieval: max.  of 8 neighbours");
    } else {
        put_line(to.L9, " Patterson function retrieval:" + edit_I(ITPL, 2) + "-point interpolation");
    }
}

// The vectors of the cycle: those of VECTA no longer than its limit, in their order, into VECTB.
void select_cycle_vectors(const PattersonStore& store, ModelSearch& work, const CycleUnits& to) {
    VecdatRecord& v = work.VECDAT;
    float VMAXXX = 0.0f;
    float YZMAX = 0.0f;
    const float VECMAX = cycle_length_limit(work.NRUN, work.SCANDA.MPARIN, store_VMAXDE(store), v.VMAXIN);
    if (VECMAX < v.VMAXAT) aux(" Max. vector length to be used:" + edit_X(9) + edit_F(VECMAX, 5, 2));
    v.NVECB = 0;
    for (int32_t n = 1; n <= v.NVECA; ++n) {
        const ModelVector& a = v.VECTA(n);
        if (a.length > VECMAX) continue;
        VMAXXX = std::max(VMAXXX, a.length);
        YZMAX = std::max(YZMAX, a.xyz(2) * a.xyz(2) + a.xyz(3) * a.xyz(3));
        v.NVECB = v.NVECB + 1;
        VectorInUse& b = v.VECTB(v.NVECB);
        b.xyz = a.xyz;
        b.weight = a.weight;
    }
    if (v.NVECB == 0) KERROR("All vectors too long; use larger VMAX", 205, kMorvName);
    put_line(to.L7, " Nr of vectors and Max vector length:" + edit_X(5) + edit_I(v.NVECB, 3) + edit_F(VMAXXX, 11, 2));
    YZMAX = std::sqrt(YZMAX);
    if (v.NVECB < v.NVECA) aux(" Selected number of vectors:" + edit_I(v.NVECB, 17));
    if (VMAXXX < VECMAX - 0.001f) {
        aux(" Longest vector selected =" + edit_X(13) + edit_F(VMAXXX, 6, 2));
        if (YZMAX > 0.00001f) aux(" Longest yz-component =" + edit_X(16) + edit_F(YZMAX, 6, 2));
    }
}

// The minimum functions of the cycle: their M values (MM) and number (MMM).
void set_cycle_functions(ModelSearch& work) {
    ScandaRecord& s = work.SCANDA;
    const int32_t NRUN = work.NRUN;
    s.MM = cycle_m_values(NRUN, work.VECDAT.NVECB, s.MININ, s.MINM, s.MIN4, s.FVMIN, work.FACM);
    int32_t lowered = 0;
    s.MMM = count_m_values(s.MM, work.VECDAT.NVECB, lowered);
    for (int32_t i = 1; i <= lowered; ++i) {
        aux(" MIN(M): M GREATER THEN NUMBER OF VECTORS. RESET.");
        aux("");
    }
    for (int32_t twice = 1; twice <= 2; ++twice) {
        aux("");
        aux(m_values_line(NRUN, s.MM, s.MMM));
    }
}

// The sets of the cycle (the default ones when none are held), and what they hold before
// anything is scanned: a cycle without a rotation point, or with more than a count can hold,
// ends the run.
void check_cycle_sets(int32_t KLAUE, ModelSearch& work, const CycleUnits& to) {
    ScandaRecord& s = work.SCANDA;
    const int32_t NRUN = work.NRUN;
    if (s.MPAR == 0) PARAMS(KLAUE, work.VECDAT.NVECA, s);
    aux(" Number of sets of parameters generated (MPAR):" + edit_I(s.MPAR, 5));
    const std::string scans = " Number of ABS-scans: MPAR=" + edit_I(s.MPAR, 3);
    aux(scans);
    if (s.MPAR >= kProgressStep) put_line(to.L9, scans);
    const int64_t points = scan_set_points(s, s.MPAR);
    if (points <= 0) KERROR(" No rotation point in the scan sets of cycle" + edit_I(NRUN, 2), -3, kMorvName);
    if (points > std::numeric_limits<int32_t>::max()) {
        KERROR(" Too many rotation points in cycle" + edit_I(NRUN, 2) + ": " + std::to_string(points), -3, kMorvName);
    }
}

// Reference level and spread of every function over the cycle: AAA the average, SSS the standard
// deviation (at least 1).
void cycle_levels(ScandaRecord& s) {
    const float N = static_cast<float>(s.NPOINT);
    float TEMP = 0.0f;
    for (int32_t j = 1; j <= s.MMM; ++j) {
        s.AAA(j) = s.AAA(j) / N;
        TEMP = TEMP + s.AAA(j);
        const float variance = s.SSS(j) / N - s.AAA(j) * s.AAA(j);
        // a spread of 1 or less, or a variance that rounding made negative, divides as 1
        const float sigma = variance > 0.0f ? std::sqrt(variance) : 0.0f;
        s.SSS(j) = sigma > 1.0f ? sigma : 1.0f;
    }
    aux(" Averages and sigmas for this cycle");
    aux(" Min(m) average    sigma    for" + edit_I(s.NPOINT, 6) + " points:");
    for (int32_t j = 1; j <= s.MMM; ++j) aux(edit_I(s.MM(j), 6) + edit_F(s.AAA(j), 9, 2) + edit_F(s.SSS(j), 9, 2));
    if (TEMP <= 0.001f) KERROR(" Min fun map all zeros", 500, kMorvName);
}

}  // namespace

FArray<int32_t, 3> default_m_values(int32_t NVECB) {
    FArray<int32_t, 3> MM;
    MM(1) = NVECB / 4 + 1;
    MM(2) = std::abs(NVECB - 6) / 6 + (NVECB - 1) / 3 + 2;
    MM(3) = (NVECB - 1) / 2 + 2;
    if (NVECB == 1) MM(2) = 0;
    if (NVECB <= 4) MM(3) = 0;
    if (NVECB >= 16) MM(2) = (MM(1) + MM(3)) / 2;
    return MM;
}

float cycle_length_limit(int32_t NRUN, int32_t MPARIN, float VMAXDE, float& VMAXIN) {
    float VECMAX = VMAXDE;
    if (VMAXIN > 0.1f) {
        if (VMAXIN > VMAXDE) VMAXIN = VMAXDE;
        VECMAX = VMAXIN;
    }
    if (MPARIN <= 0) {
        if (NRUN == 1) {
            if (VECMAX > kCycle1Length) VECMAX = kCycle1Length;
        } else if (NRUN == 2) {
            if (VECMAX > kCycle2Length) VECMAX = kCycle2Length;
        } else if (NRUN == 3) {
            if (VECMAX > kCycle3Length) VECMAX = std::max(kCycle3Length, (VECMAX + kCycle2Length) * 0.5f);
        }
    }
    return VECMAX;
}

FArray<int32_t, 3> cycle_m_values(int32_t NRUN, int32_t NVECB, int32_t MININ, const FArray<int32_t, 3>& MINM,
                                  const FArray<int32_t, 4>& MIN4, float FVMIN, float& FACM) {
    FArray<int32_t, 3> MM;
    if (MININ > 0) {
        for (int32_t j = 1; j <= MININ; ++j) MM(j) = MINM(j);
        if (NRUN == 1) {
            FACM = std::min(static_cast<float>(MINM(MININ)) / (0.5f * static_cast<float>(NVECB)), 1.8f);
        } else {
            // From cycle 2 on the values follow the number of vectors in use.
            const float x = FACM * static_cast<float>(NVECB);
            MM(MININ) = NINT(0.5f * x + 1.0f);
            if (MININ >= 2) MM(1) = NINT(0.4f * x + 1.0f);
            if (MININ == 3) MM(2) = NINT(0.45f * x + 1.0f);
            if (NRUN == 2) {
                for (int32_t j = 1; j <= MININ; ++j) MM(j) = std::min(MM(j), 2 * MINM(j));
            }
        }
    } else if (MIN4(1) > 0) {
        MM(1) = MIN4(NRUN);
    } else if (FVMIN > 0.0f) {
        MM(1) = INT(static_cast<float>(NVECB) * FVMIN + 1.0f);
    } else {
        MM = default_m_values(NVECB);
    }
    return MM;
}

int32_t count_m_values(FArray<int32_t, 3>& MM, int32_t NVECB, int32_t& lowered) {
    int32_t MMM = 0;
    lowered = 0;
    for (int32_t j = 1; j <= 3; ++j) {
        if (MM(j) <= 0) break;
        ++MMM;
        if (MM(j) > NVECB) {
            MM(j) = NVECB;
            ++lowered;
        }
        if (MM(j) == NVECB) break;
    }
    return MMM;
}

int64_t scan_set_points(const ScandaRecord& s, int32_t MPAR) {
    int64_t points = 0;
    for (int32_t i = 1; i <= MPAR; ++i) {
        points += static_cast<int64_t>(s.NPAR(SetAngle::A, i)) * s.NPAR(SetAngle::B, i) * s.NPAR(SetAngle::C, i);
    }
    return points;
}

void MORV(const ScanInputs& in, ModelSearch& work) {
    work.cycles = work.cycles + 1;
    const CycleUnits to = cycle_units(work.cycles);
    work.NRUN = work.NRUN + 1;
    const int32_t NRUN = work.NRUN;
    put_line(to.L7, edit_X(60) + "MORV Cycle" + edit_I(NRUN, 2));

    ScandaRecord& s = work.SCANDA;
    KERNZA(0.0f, s.AAA, 3);
    KERNZA(0.0f, s.SSS, 3);
    s.NPOINT = 0;

    set_cycle_interpolation(s, NRUN, in.settings.MFLEX, work.ITPL, to);
    WR24();
    select_cycle_vectors(in.store, work, to);
    set_cycle_functions(work);
    check_cycle_sets(in.settings.KLAUE, work, to);

    for (int32_t IPAR = 1; IPAR <= s.MPAR; ++IPAR) {
        if (IPAR % kProgressStep == 0) {
            put_line(to.L9, " ... next: ABS-scan number:" + edit_I(IPAR, 3));
            WR24();
        }
        ORV(in, work, IPAR);
    }
    listing(" Nr of rotation points scanned in cycle " + std::to_string(NRUN) + ": " + std::to_string(s.NPOINT));
    WR24();

    cycle_levels(s);
    WR24();

    // Only the first two cycles of the default road measure against the spread around the average;
    // the others against a third of the average.
    if (NRUN < 3 && s.MPARIN <= 0) return;
    for (int32_t j = 1; j <= s.MMM; ++j) {
        s.SSS(j) = s.AAA(j) / 3.0f;
        s.AAA(j) = 0.0f;
    }
}

void PARAMS(int32_t KLAUE, int32_t NVECA, ScandaRecord& s) {
    aux(" Generate scan params. for ORV");
    // Points of C: the model's C range in steps of 10 degrees (9.9, so 360 gives 36); a single
    // vector looks the same at every C.
    const int32_t NC = NVECA == 1 ? 1 : INT(s.CMAX / 9.9f);
    const int32_t NB = KLAUE == 1 ? 2 : 1;
    const int32_t NA = euler_a_sixty_degree_steps(KLAUE);
    const int32_t NB9 = KLAUE == 1 ? 7 : 4;

    // A grid that grows finer as B leaves the pole: begin and increment of A, its points, the
    // begin of B. Sets 1 to 8 scan B and 180 - B; set 9 steps B by 10 from 60.
    struct DefaultSet {
        float AI, AD;
        int32_t NA;
        float BI;
    };
    const DefaultSet sets[8] = {{0.0f, 60.0f, 1, 0.0f},       {30.0f, 60.0f, NA, 9.0f},  {0.0f, 60.0f, NA, 16.0f},
                                {30.0f, 60.0f, NA, 22.0f},     {15.0f, 30.0f, 2 * NA, 26.0f}, {0.0f, 30.0f, 2 * NA, 33.0f},
                                {7.5f, 15.0f, 4 * NA, 40.0f}, {0.0f, 15.0f, 4 * NA, 50.0f}};
    const auto put = [&](float AI, float AD, int32_t NAS, float BI, float BD, int32_t NBS) {
        s.MPAR = s.MPAR + 1;
        const int32_t M = s.MPAR;
        s.PAR1(SetAngle::A, M) = AI;
        s.PAR2(SetAngle::A, M) = AD;
        s.NPAR(SetAngle::A, M) = NAS;
        s.PAR1(SetAngle::B, M) = BI;
        s.PAR2(SetAngle::B, M) = BD;
        s.NPAR(SetAngle::B, M) = NBS;
        s.PAR1(SetAngle::C, M) = 5.0f;
        s.PAR2(SetAngle::C, M) = 10.0f;
        s.NPAR(SetAngle::C, M) = NC;
    };
    s.MPAR = 0;
    for (const DefaultSet& d : sets) put(d.AI, d.AD, d.NA, d.BI, 180.0f - 2.0f * d.BI, NB);
    put(5.0f, 10.0f, 6 * NA, 60.0f, 10.0f, NB9);
}

}  // namespace tormex

#include "orientation/regions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "orientation/euler.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/scan_sets.hpp"
#include "orientation/significant_points.hpp"
#include "runtime/conversions.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t MXPA = 100;         // slots of the region table
constexpr int32_t kMaxRegions = 50;
constexpr int32_t kFewRegions = 20;   // with this many regions ...
constexpr int32_t kManyPoints = 400;  // ... and more points attached, no new region
constexpr float kPolar = 23.0f;       // B within this of 0 or 180: a polar point
constexpr float kOnPole = 3.0f;       // B within this of 0 or 180: on the pole
constexpr int32_t kPolarShift = 9999; // moves the polar points behind the ordinary ones
constexpr float kNeighbour = 9.0f;    // DELAB and DELCA of the neighbour test
constexpr float DEA = 10.0f, DEB = 10.0f, DEC = 10.0f;  // nominal steps; the sets use half
constexpr float kCountAddend = 2.1f;
constexpr float kWrapMargin = 5.0f;

// The region table: one slot per region.
struct RegionTable {
    FArray<float, MXPA> AF, AT, BF, BT, CF, CT;
    FArray<int32_t, MXPA> MAXSIG, NPT, NUMA, NUMB, NUMC;
};

bool polar(float B) { return std::fabs(180.0f - B) <= kPolar || std::fabs(B) <= kPolar; }

// Widens region r's box to take in point I.
void widen(RegionTable& t, int32_t r, const PointListRecord& p, int32_t I) {
    t.AF(r) = std::min(t.AF(r), p.APIK(I));
    t.AT(r) = std::max(t.AT(r), p.APIK(I));
    t.BF(r) = std::min(t.BF(r), p.BPIK(I));
    t.BT(r) = std::max(t.BT(r), p.BPIK(I));
    t.CF(r) = std::min(t.CF(r), p.CPIK(I));
    t.CT(r) = std::max(t.CT(r), p.CPIK(I));
}

bool inside(const RegionTable& t, int32_t r, const PointListRecord& p, int32_t I) {
    return p.APIK(I) >= t.AF(r) && p.APIK(I) <= t.AT(r) && p.BPIK(I) >= t.BF(r) && p.BPIK(I) <= t.BT(r) &&
           p.CPIK(I) >= t.CF(r) && p.CPIK(I) <= t.CT(r);
}

// Groups the ordinary points 1..NP into regions: a seed, its unassigned neighbours, theirs, and
// the later points inside the box these span. Gives the number of regions.
int32_t make_regions(ModelSearch& work, RegionTable& t, FSpan<int32_t> LFL, int32_t NP) {
    const ScandaRecord& s = work.SCANDA;
    PointListRecord& p = work.points;
    int32_t NR = 0, NPTOT = 0, IANSW = 0;
    prepare_neighbour_test(p, work.neighbours, NP, s.DELAB, s.DELCA);
    for (int32_t IP = 1; IP <= NP; ++IP) {
        if (LFL(IP) != 0) continue;
        if (NR >= kMaxRegions || (NPTOT > kManyPoints && NR >= kFewRegions)) break;
        const int32_t r = ++NR;
        LFL(IP) = r;
        t.NPT(r) = 1;
        t.AF(r) = t.AT(r) = p.APIK(IP);
        t.BF(r) = t.BT(r) = p.BPIK(IP);
        t.CF(r) = t.CT(r) = p.CPIK(IP);
        t.MAXSIG(r) = p.ISIG(IP);
        if (IP == NP) continue;
        // the seed's neighbours form the first shell, theirs the second, which is not expanded
        for (int32_t I = IP; I <= NP; ++I) {
            if (LFL(I) != r) continue;
            for (int32_t NB = IP + 1; NB <= NP; ++NB) {
                if (NB == I || LFL(NB) != 0) continue;
                NEBOR(p, I, NB, s.DELAB, s.DELCA, IANSW);
                if (IANSW != 1) continue;
                LFL(NB) = I == IP ? r : -r;
                widen(t, r, p, NB);
                t.NPT(r) += 1;
                NPTOT += 1;
            }
        }
        for (int32_t I = IP + 1; I <= NP; ++I) {
            if (LFL(I) == -r) {
                LFL(I) = r;
            } else if (LFL(I) == 0 && inside(t, r, p, I)) {
                LFL(I) = r;
                t.NPT(r) += 1;
                NPTOT += 1;
            }
        }
    }
    return NR;
}

// One set per region, 5-degree steps, one step beyond the region's extremes on either side.
void region_sets(ScandaRecord& s, RegionTable& t, int32_t NR, bool SWPRI) {
    s.DELA = DEA / 2.0f;
    s.DELB = DEB / 2.0f;
    s.DELC = DEC / 2.0f;
    aux("");
    aux(" Prepare new scan parameters for next cycle");
    aux(" ABC-increments for regions:" + edit_F(s.DELA, 6, 2) + edit_F(s.DELB, 6, 2) + edit_F(s.DELC, 6, 2));
    if (SWPRI) {
        aux("");
        aux(" Nr.  max.  Nr.points to be");
        aux(" pts  ISIG  searched for in this region");
        aux(" ---- ----  ---");
    }
    for (int32_t r = 1; r <= NR; ++r) {
        t.AF(r) -= s.DELA;
        t.BF(r) -= s.DELB;
        t.CF(r) -= s.DELC;
        t.NUMA(r) = static_cast<int32_t>(std::fabs(t.AT(r) - t.AF(r)) / s.DELA + kCountAddend);
        t.NUMB(r) = static_cast<int32_t>(std::fabs(t.BT(r) - t.BF(r)) / s.DELB + kCountAddend);
        t.NUMC(r) = static_cast<int32_t>(std::fabs(t.CT(r) - t.CF(r)) / s.DELC + kCountAddend);
        STOPAR(s, ScanSetGrid{t.AF(r), t.BF(r), t.CF(r), t.NUMA(r), t.NUMB(r), t.NUMC(r)}, t.MAXSIG(r), SWPRI);
        if (SWPRI) aux(edit_I(t.NPT(r), 5) + edit_I(t.MAXSIG(r), 5) + edit_I(t.NUMA(r) * t.NUMB(r) * t.NUMC(r), 5));
    }
    std::string line = " Maximum ISIG found in regions: ";
    for (int32_t r = 1; r <= NR; ++r) {
        if (r > 1 && (r - 1) % 10 == 0) {
            aux(line);
            line = edit_X(32);
        }
        line += edit_I(t.MAXSIG(r), 4);
    }
    aux(line);
}

// The sets of the polar points NP + 1 .. NP + NP2, until the table holds 100 sets or the point at
// list position 100 is done. Gives the grid points laid.
int32_t polar_sets(const OrientSettings& settings, ScandaRecord& s, const PointListRecord& p, int32_t NP, int32_t NP2) {
    const float AMAX = euler_a_period(settings.KLAUE);
    s.DELB = 2.0f;
    s.DELC = 4.0f;
    int32_t NPTOT = 0;
    int32_t last = NP;  // the ordinary points count as handled
    for (int32_t i = 1; i <= NP2; ++i) {
        if (last == MXPA) break;
        const int32_t P = NP + i;
        const float A = p.APIK(P), B = p.BPIK(P), C = p.CPIK(P);
        const int32_t MAXSIG = p.ISIG(P) + kPolarShift;
        const int32_t NUMA = 1, NUMC = 3;
        int32_t NUMB = 3;
        // near B = 180 the rotation depends on A - C: C steps with A there, against it at B = 0
        const bool far_pole = std::fabs(180.0f - B) <= kPolar;
        const float csign = far_pole ? 1.0f : -1.0f;
        int32_t II = 0;
        float AF = 0.0f, BF = 0.0f, CF = 0.0f;
        if (std::fabs(180.0f - B) <= kOnPole || std::fabs(B) <= kOnPole) {
            II = euler_a_sixty_degree_steps(settings.KLAUE);
            s.DELA = 60.0f;
            AF = A;
            BF = std::fabs(B) <= kOnPole ? 1.0f : 175.0f;
            CF = C - 4.0f;
        } else {
            II = 5;
            s.DELA = 12.5f;
            AF = A - 25.0f;
            BF = B - 2.0f;
            // held as it stands: every near-pole point at B = 180 gets four B values
            if (std::fabs(180.0f - B) <= 123.0f || std::fabs(B) <= 12.0f) {
                BF = B - 3.0f;
                NUMB = 4;
            }
            CF = C - csign * 25.0f - 4.0f;
        }
        for (int32_t J = 1; J <= II; ++J) {
            if (s.MPAR == MAXPA) return NPTOT;
            STOPAR(s, ScanSetGrid{AF, BF, CF, NUMA, NUMB, NUMC}, MAXSIG, settings.extended_print);
            NPTOT += NUMA * NUMB * NUMC;
            AF += s.DELA;
            CF += csign * s.DELA;
            if (AF > AMAX + kWrapMargin) {
                AF -= AMAX;
                CF -= csign * AMAX;
            }
            if (CF > s.CMAX + kWrapMargin) CF -= s.CMAX;
            if (CF < -kWrapMargin) CF += s.CMAX;
        }
        last = P;
    }
    return NPTOT;
}

}  // namespace

void REGION(const OrientSettings& settings, ModelSearch& work) {
    ScandaRecord& s = work.SCANDA;
    PointListRecord& p = work.points;
    const bool SWPRI = settings.extended_print;

    aux(" REGION");
    s.DELAB = kNeighbour;
    s.DELCA = kNeighbour;
    int32_t NP = 0;
    RDMAPS(SWPRI, work.NRUN, p, 4, NP);

    // polar points behind the ordinary ones, each group by falling significance
    int32_t NP2 = 0;
    for (int32_t I = 1; I <= NP; ++I) {
        if (!polar(p.BPIK(I))) continue;
        p.ISIG(I) -= kPolarShift;
        NP2 += 1;
    }
    if (NP2 > 0) SORT4(p.ISIG, p.APIK, p.BPIK, p.CPIK, NP);
    NP -= NP2;

    RegionTable t;
    KERNZI(0, t.MAXSIG, MXPA);
    KERNZI(0, t.NPT, MXPA);
    FSpan<int32_t> LFL = p.NPIK;  // region numbers; the set numbers there are not read again
    KERNZI(0, LFL, MAXPIK);
    if (NP > 0) {
        const int32_t NR = make_regions(work, t, LFL, NP);
        region_sets(s, t, NR, SWPRI);
    }

    if (NP2 == 0) return;
    if (NP == 0) {
        aux(" Maximum ISIG found in regions: ");
        aux(" ... only polar regions found:");
    } else {
        aux(" ... and for polar regions... ");
    }
    const int32_t largest = p.ISIG(NP + 1) + kPolarShift;
    const int32_t NPTOT = polar_sets(settings, s, p, NP, NP2);
    if (SWPRI) aux(edit_I(NP2, 5) + edit_I(largest, 5) + edit_I(NPTOT, 5));
    aux(" Largest value in polar region :" + edit_I(largest, 4));
}

}  // namespace tormex

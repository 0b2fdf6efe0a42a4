#include "orientation/significant_points.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/histogram.hpp"
#include "orientation/euler.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/scan_sets.hpp"
#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The histogram of the first selection pass: 20 slots of 100 over 0..2000 and one on each side.
constexpr int32_t kHistogramSlots = 22;
constexpr float kHistogramTop = 2000.0f;

// Within the band of B = 180 (or -180), where only A - C fixes the rotation.
bool near_half_turn(float B) { return std::fabs(180.0f - std::fabs(B)) <= kPoleBand; }

// The distance of x from the nearest multiple of the period P.
float circular(float x, float P) {
    float r = std::fmod(std::fabs(x), P);
    if (r > 0.5f * P) r = std::fabs(P - r);
    return r;
}

// The difference of the angle sums that fix the rotation of two points: A + C, or A - C when
// both lie near B = 180.
float sum_difference(const PointListRecord& p, int32_t i1, int32_t i2) {
    if (near_half_turn(p.BPIK(i1)) && near_half_turn(p.BPIK(i2))) {
        return (p.APIK(i1) - p.CPIK(i1)) - (p.APIK(i2) - p.CPIK(i2));
    }
    return p.CPLUSA(i1) - p.CPLUSA(i2);
}

// A point that the selection keeps: its angles and combined significance.
struct SelectedPoint {
    float A, B, C;
    int32_t sig;
};

// The cut of the selection: the highest combined significance met (ISIGM), the cut it sets
// (ISIGT, at least MFR tenths of ISIGM), and MFR.
struct SelectionCut {
    int32_t ISIGM = 0;
    int32_t ISIGT = 0;
    int32_t MFR = 0;
};

// The histogram of the combined significances met in the first pass.
struct SignificanceHistogram {
    FArray<int32_t, kHistogramSlots> KARR;
    int32_t KEND = 0;
};

// The combined significance of every point of the list (index 1..NPKS), as it stands on entry.
std::vector<int32_t> combined_significances(const PointListRecord& p) {
    std::vector<int32_t> S(static_cast<std::size_t>(std::max(p.NPKS, 0)) + 1, 0);
    for (int32_t I = 1; I <= p.NPKS; ++I) {
        S[static_cast<std::size_t>(I)] = combined_significance(p.MMM3, p.ISIG3(I, 1), p.ISIG3(I, 2), p.ISIG3(I, 3));
    }
    return S;
}

// One pass over the list: the points at or above the cuts, in list order, the cut rising with the
// best point met. From cycle 3 on, the points of one scan set that follow one another make one
// entry, which follows the set's best point (or the average with a point no better than the one
// before it). With a histogram the pass counts every new entry into it.
std::vector<SelectedPoint> select_points_pass(const PointListRecord& p, const std::vector<int32_t>& S, int32_t NRUN,
                                              SelectionCut& cut, SignificanceHistogram* histogram) {
    std::vector<SelectedPoint> entries;
    entries.reserve(static_cast<std::size_t>(std::max(p.NPKS, 0)));
    const int32_t IMIN = p.IMIN;
    bool have_set = false;  // no entry yet: the first point matches no set
    int32_t LSET = 0;
    if (histogram) {
        float V1 = 0.0f;
        VALDIS(-1, V1, kHistogramTop, histogram->KARR, kHistogramSlots, histogram->KEND);
    }
    for (int32_t I = 1; I <= p.NPKS; ++I) {
        if (p.ISIG3(I, 1) < IMIN) continue;
        const int32_t SI = S[static_cast<std::size_t>(I)];
        if (SI < cut.ISIGT) continue;
        if (NRUN > 2) {
            if (have_set && p.NPIK(I) == LSET) {
                // a later point of the set of the last entry: the entry follows the set's best
                SelectedPoint& e = entries.back();
                if (SI < e.sig) continue;
                const int32_t before = p.ISIG3(I - 1, 1) < IMIN ? p.ISIG3(I - 1, 1) : S[static_cast<std::size_t>(I - 1)];
                if (SI > before) {
                    e = {p.APIK(I), p.BPIK(I), p.CPIK(I), SI};
                } else {
                    e.A = (e.A + p.APIK(I)) / 2.0f;
                    e.B = (e.B + p.BPIK(I)) / 2.0f;
                    e.C = (e.C + p.CPIK(I)) / 2.0f;
                }
                continue;
            }
            LSET = p.NPIK(I);
            have_set = true;
        }
        entries.push_back({p.APIK(I), p.BPIK(I), p.CPIK(I), SI});
        if (histogram) {
            float V = static_cast<float>(SI);
            VALDIS(0, V, 0.0f, histogram->KARR, kHistogramSlots, histogram->KEND);
        }
        if (SI > cut.ISIGM) {
            cut.ISIGM = SI;
            cut.ISIGT = std::max(cut.ISIGT, cut.ISIGM * cut.MFR / 10);
        }
    }
    return entries;
}

// The cut for a second pass when the first kept more points than the list holds: from cycle 3
// on 7 (or 8) tenths of the best; before, the value above which all but the last 50 of the
// list's capacity lie.
void raise_selection_cut(SelectionCut& cut, int32_t NRUN, SignificanceHistogram& h) {
    if (NRUN >= 3) {
        int32_t L = cut.ISIGM * 7 / 10;
        if (L < cut.ISIGT) L = cut.ISIGM * 8 / 10;
        if (L > cut.ISIGT) cut.ISIGT = L;
    } else {
        float V1 = 0.0f;
        VALDIS(MAXPKL - 50, V1, 0.0f, h.KARR, kHistogramSlots, h.KEND);
        const int32_t T = INT(V1);
        cut.ISIGT = std::min(cut.ISIGM, std::max(cut.ISIGT + 1, T));
    }
}

// The entries into the point list, by falling significance; the list keeps those within 6 tenths
// (plus 1) of the best, at most MAXPKL (the cut then rises to the last kept). Returns their number.
int32_t keep_best_points(PointListRecord& p, const std::vector<SelectedPoint>& entries, int32_t& ISIGT) {
    int32_t NP = static_cast<int32_t>(entries.size());
    for (int32_t I = 1; I <= NP; ++I) {
        const SelectedPoint& e = entries[static_cast<std::size_t>(I - 1)];
        p.APIK(I) = e.A;
        p.BPIK(I) = e.B;
        p.CPIK(I) = e.C;
        p.ISIG(I) = e.sig;
    }
    SORT4(p.ISIG, p.APIK, p.BPIK, p.CPIK, NP);
    if (NP >= 1) {
        const int32_t ISIGTL = std::min(p.ISIG(1) * 6 / 10 + 1, ISIGT);
        int32_t kept = 1;
        while (kept < NP && p.ISIG(kept + 1) >= ISIGTL) ++kept;
        NP = kept;
        if (NP > MAXPKL) {
            ISIGT = p.ISIG(MAXPKL);
            NP = MAXPKL;
        }
    }
    p.NPKS = NP;
    return NP;
}

void prepare(PointListRecord& p, NeighbourTestState& st, int32_t NB, float DELAB, float DELCA) {
    st.NP = NB;
    aux(" Step size for neighbors:    delAB =" + edit_F(DELAB, 6, 2) + "  delCA =" + edit_F(DELCA, 6, 2));
    for (int32_t I = 1; I <= NB; ++I) {
        p.ASINB(I) = 0.5f * std::fabs(std::sin(p.BPIK(I) * kNeighbourRadiansPerDegree));
        p.CPLUSA(I) = p.APIK(I) + p.CPIK(I);
    }
}

}  // namespace

int32_t combined_significance(int32_t MMM3, int32_t S1, int32_t S2, int32_t S3) {
    if (MMM3 == 3) return (10 * S1 + 3 * S2 + S3) / 14;
    if (MMM3 == 2) return (2 * S1 + S2) / 3;
    return S1;
}

void RDMAPS(bool SWPRI, int32_t NRUN, PointListRecord& p, int32_t MSIGFR, int32_t& NP) {
    SelectionCut cut;
    cut.MFR = std::clamp(MSIGFR, 5, 8);
    aux("");
    aux(" Subr. RDMAPS:  ISIG-minimum = maximum *" + edit_I(cut.MFR, 2) + "/10");
    const std::vector<int32_t> S = combined_significances(p);

    SignificanceHistogram histogram;
    std::vector<SelectedPoint> entries;
    for (int32_t pass = 1; pass <= 2; ++pass) {
        entries = select_points_pass(p, S, NRUN, cut, pass == 1 ? &histogram : nullptr);
        const int32_t N = static_cast<int32_t>(entries.size());
        if (N < MAXPKL) break;
        aux(" Number of ABC points sent by MAPSIG =" + edit_I(N, 5));
        if (pass == 2) break;
        raise_selection_cut(cut, NRUN, histogram);
        aux(" Reset min. value for ISIG to " + edit_I(cut.ISIGT, 5));
    }

    NP = keep_best_points(p, entries, cut.ISIGT);
    const std::string summary = edit_I(NP, 4) + " ABC points selected: new ISIGmin = " + edit_I(cut.ISIGT, 5);
    aux(summary);
    if (!SWPRI) return;
    aux(summary);
    for (int32_t I = 1; I <= NP; ++I) {
        aux(edit_I(I, 5) + "  ABC =" + edit_F(p.APIK(I), 7, 2) + edit_F(p.BPIK(I), 7, 2) + edit_F(p.CPIK(I), 7, 2) +
            "  ISIG =" + edit_I(p.ISIG(I), 5));
    }
}

void prepare_neighbour_test(PointListRecord& p, NeighbourTestState& st, int32_t NB, float DELAB, float DELCA) {
    prepare(p, st, NB, DELAB, DELCA);
}

void NEBOR(const PointListRecord& p, int32_t IP, int32_t NB, float DELAB, float DELCA, int32_t& ISW) {
    ISW = 0;
    if (std::fabs(p.BPIK(IP) - p.BPIK(NB)) > DELAB) return;
    if (std::fabs(sum_difference(p, IP, NB)) > DELCA) return;
    if (std::fabs(p.APIK(IP) - p.APIK(NB)) * (p.ASINB(IP) + p.ASINB(NB)) > DELAB) return;
    ISW = 1;
}

void prepare_periodic_neighbour_test(PointListRecord& p, NeighbourTestState& st, int32_t NB, float DELAB, float DELCA,
                                     int32_t KLAUE, float CMAX) {
    prepare(p, st, NB, DELAB, DELCA);
    st.AMAX = euler_a_period(KLAUE);
    st.CAMAX = std::fmin(st.AMAX, CMAX);
    st.AMAX2 = 0.5f * st.AMAX;
    st.CAMAX2 = 0.5f * st.CAMAX;
}

void NEBORS(const PointListRecord& p, const NeighbourTestState& st, int32_t IP, int32_t NB, float DELAB, float DELCA,
            int32_t& ISW) {
    const float B1 = p.BPIK(IP), B2 = p.BPIK(NB);
    ISW = 0;
    int32_t KSYM = 0;
    if (std::fabs(B1 - B2) <= DELAB) KSYM = 1;
    if (std::fabs(B1 + B2 - 360.0f) <= DELAB || std::fabs(B1 + B2) <= DELAB) KSYM += 2;
    if (KSYM == 0) return;
    // the sum (or difference) of A and C is the same for both forms of point NB
    if (circular(sum_difference(p, IP, NB), st.CAMAX) > DELCA) return;
    const float dA = p.APIK(IP) - p.APIK(NB);
    if (KSYM != 2) {
        if (circular(dA, st.AMAX) * (p.ASINB(IP) + p.ASINB(NB)) <= DELAB) {
            ISW = 1;
            return;
        }
        if (KSYM == 1) return;
    }
    if (circular(dA + 180.0f, st.AMAX) * std::fabs(p.ASINB(IP) - p.ASINB(NB)) <= DELAB) ISW = 1;
}

}  // namespace tormex

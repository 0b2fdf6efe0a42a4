#include "orientation/peak_selection.hpp"

#include <algorithm>
#include <cstdint>

#include "orientation/orientation_run.hpp"
#include "orientation/scan_sets.hpp"
#include "orientation/significant_points.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxPeaks = 53;
constexpr int32_t kNoCut = 5;       // this many peaks or fewer stay whatever their significance
constexpr float kPlainTest = 1.9f;  // above this step the neighbour test ignores the periods
constexpr int32_t kLastRun = 3;

// The neighbour test of this call's step, prepared for the first NP points.
void prepare_neighbours(int32_t KLAUE, ModelSearch& work, bool plain, int32_t NP) {
    const ScandaRecord& s = work.SCANDA;
    if (plain)
        prepare_neighbour_test(work.points, work.neighbours, NP, s.DELAB, s.DELCA);
    else
        prepare_periodic_neighbour_test(work.points, work.neighbours, NP, s.DELAB, s.DELCA, KLAUE, s.CMAX);
}

void neighbours(const ModelSearch& work, bool plain, int32_t IP, int32_t NB, int32_t& ISW) {
    const ScandaRecord& s = work.SCANDA;
    if (plain)
        NEBOR(work.points, IP, NB, s.DELAB, s.DELCA, ISW);
    else
        NEBORS(work.points, work.neighbours, IP, NB, s.DELAB, s.DELCA, ISW);
}

// The steps of this call: the first of a model starts from the control data's increment (not
// from the last model's step), every later one refines the step of the call before.
void next_steps(ScandaRecord& s, SigselState& st) {
    if (st.IRUN == 1) {
        if (s.MPARIN > 0) {
            st.DELABC = 0.4f * s.DELCIN;
            s.DELAB = 1.5f * s.DELCIN;
            s.DELCA = s.DELAB;
        } else {
            st.DELABC = kFirstStep;
            s.DELAB = 7.0f;
            s.DELCA = 7.0f;
        }
        return;
    }
    st.MSIGFR = std::min(st.MSIGFR + 1, 5);
    st.DELABC = 0.4f * st.DELABC;
    s.DELAB = 0.75f * s.DELAB;
    s.DELCA = std::max(s.DELAB, 0.65f * s.DELCA);
}

// The NP points of the list without their neighbours, greedy in the order of falling
// significance (a dropped point rejects nothing); gives the points left, in that order.
int32_t reject_neighbours(int32_t KLAUE, ModelSearch& work, float DELABC, int32_t NP) {
    PointListRecord& p = work.points;
    const bool plain = DELABC > kPlainTest;
    int32_t ISW = 0;
    prepare_neighbours(KLAUE, work, plain, NP);
    int32_t MP = 0;
    for (int32_t IP = 1; IP <= NP; ++IP) {
        if (p.ISIG(IP) == 0) continue;
        MP += 1;
        for (int32_t L = IP + 1; L <= NP; ++L) {
            if (p.ISIG(L) == 0) continue;
            neighbours(work, plain, IP, L, ISW);
            if (ISW == 1) p.ISIG(L) = 0;
        }
    }
    if (MP == NP) {
        aux("");
        aux(" No neighbors rejected");
        return NP;
    }
    aux(" After rejecting neighbors" + edit_I(MP, 4) + " points left");
    SORT4(p.ISIG, p.APIK, p.BPIK, p.CPIK, NP);
    return MP;
}

// More than a few points are cut at a share of the highest significance that grows with the
// call and the count; gives the points kept, listed.
int32_t highest_points(const PointListRecord& p, int32_t IRUN, int32_t NP) {
    if (NP > kNoCut) {
        NP = std::min(NP, kMaxPeaks);
        const int32_t P = std::min(10 * IRUN + 2 * NP + 20, 55);
        const int32_t ISMAX = P * p.ISIG(1) / 100;
        for (int32_t I = 2; I <= NP; ++I) {
            if (p.ISIG(I) < ISMAX) {
                NP = I - 1;
                break;
            }
        }
    }
    aux(edit_I(NP, 6) + " Highest points selected");
    aux("");
    aux(" Set No.    A      B      C      ISIG");
    for (int32_t I = 1; I <= NP; ++I) {
        aux(edit_I(I, 4) + edit_X(5) + edit_F(p.APIK(I), 7, 2) + edit_F(p.BPIK(I), 7, 2) + edit_F(p.CPIK(I), 7, 2) +
            edit_I(p.ISIG(I), 7));
    }
    return NP;
}

}  // namespace

void SIGSEL(const OrientSettings& settings, ModelSearch& work, float& DELCX) {
    ScandaRecord& s = work.SCANDA;
    PointListRecord& p = work.points;
    SigselState& st = work.selection;

    if (st.NRUNS == 0) {
        st.IRUN = 0;
        st.NRUNS = 1;
    }
    st.IRUN += 1;
    aux("");
    aux(" SIGSEL" + edit_I(st.IRUN, 2));
    next_steps(s, st);

    int32_t NP = 0;
    RDMAPS(settings.extended_print, work.NRUN, p, st.MSIGFR, NP);
    NP = reject_neighbours(settings.KLAUE, work, st.DELABC, NP);
    NP = highest_points(p, st.IRUN, NP);

    s.DELA = st.DELABC;
    s.DELB = st.DELABC;
    s.DELC = st.DELABC;
    DELCX = st.DELABC;

    if (st.IRUN >= kLastRun || st.DELABC < kRefineStep) {
        aux("");
        aux("");
        aux("");
        aux(" DELC, IRUN =" + edit_F(st.DELABC, 6, 3) + edit_I(st.IRUN, 3));
        aux("");
        p.NPKS = NP;
        return;
    }

    aux("");
    aux(" New ABC params," + edit_I(NP, 4) + " sets, size 4*4*4, step-increments  " + edit_F(st.DELABC, 5, 2));
    const float half_grid = 1.5f * st.DELABC;
    for (int32_t I = 1; I <= NP; ++I) {
        const ScanSetGrid grid{p.APIK(I) - half_grid, p.BPIK(I) - half_grid, p.CPIK(I) - half_grid, 4, 4, 4};
        STOPAR(s, grid, p.ISIG(I), settings.extended_print);
    }
}

}  // namespace tormex

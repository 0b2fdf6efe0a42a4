#include "orientation/rotation_scan.hpp"

#include <cmath>
#include <cstddef>

#include "kernel/matrix_vector.hpp"
#include "orientation/euler.hpp"
#include "orientation/minimum_functions.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_lookup.hpp"
#include "runtime/angles.hpp"
#include "runtime/farray.hpp"

namespace tormex {

namespace {

constexpr const char* kOrvName = "ORV";

// The grid of set IPAR in degrees, kept with the set it opens in the run's rotation map.
RotationMapSet& open_scan_set(ModelSearch& work, int32_t IPAR) {
    ScandaRecord& s = work.SCANDA;
    const int32_t NA = s.NPAR(SetAngle::A, IPAR), NB = s.NPAR(SetAngle::B, IPAR), NC = s.NPAR(SetAngle::C, IPAR);
    if (NC > kMaxCPoints) KERROR("Nr.points C rot > 65 ", 0, kOrvName);
    s.NPOINT += NA * NB * NC;

    RotationMapSet& set = work.map.sets.emplace_back();
    set.IPAR = IPAR;
    set.MM = s.MM;
    set.MMM = s.MMM;
    set.AI = s.PAR1(SetAngle::A, IPAR);
    set.AD = s.PAR2(SetAngle::A, IPAR);
    set.NA = NA;
    set.BI = s.PAR1(SetAngle::B, IPAR);
    set.BD = s.PAR2(SetAngle::B, IPAR);
    set.NB = NB;
    set.CI = s.PAR1(SetAngle::C, IPAR);
    set.CD = s.PAR2(SetAngle::C, IPAR);
    set.NC = NC;
    set.values.reserve(static_cast<std::size_t>(NA) * NB * s.MMM * NC);
    return set;
}

// One (A, B) row: the vectors in use turned to (A, B, CI - CD), then NC steps of CD about the
// first column of R(A, B, .), each looked up in the Patterson map and scored by the minimum
// functions into column N3C of LMINC.
void scan_row(const ScanInputs& in, ModelSearch& work, const Vec3f& sines, const Vec3f& cosines, float CD, int32_t NC) {
    VecdatRecord& v = work.VECDAT;
    const int32_t NVECB = work.NVECS;
    const int32_t ITPL = work.ITPL;
    const CellFrame& cell = in.cell;
    const float SINA = sines(1), COSA = cosines(1), SINB = sines(2), COSB = cosines(2);
    FArray<float, 3, 3> ROTM, ABM, XCRM, RTM;
    FArray<float, 3> ARG;
    // the row starts one C step before CI: the first step brings the vectors to CI (sines(3) and
    // cosines(3) are those of CI - CD)
    const float SINC = sines(3), COSC = cosines(3);
    MATEUL(COSA, COSB, COSC, SINA, SINB, SINC, ROTM);
    MATMPY(cell.CART2F, ROTM, ABM);
    for (int32_t i = 1; i <= NVECB; ++i) {
        VectorInUse& b = v.VECTB(i);
        MATXV3(ABM, b.xyz, b.rotated);
    }
    // the C step about the first column of R(A, B, .), in fractional coordinates
    ROTMTX(CD, COSB, SINA * SINB, COSA * SINB, ROTM);
    MATMPY(ROTM, cell.FRAC2C, XCRM);
    MATMPY(cell.CART2F, XCRM, RTM);
    for (int32_t N3C = 1; N3C <= NC; ++N3C) {
        for (int32_t i = 1; i <= NVECB; ++i) {
            VectorInUse& b = v.VECTB(i);
            MATXV3(RTM, b.rotated, ARG);
            b.rotated = ARG;
            float PATF = 0.0f;
            RDOUT(in.store, ITPL, ARG, PATF);
            b.ratio = PATF / b.weight;
            b.patterson = PATF;
        }
        ISF(v, NVECB, work.SCANDA, N3C);
    }
}

// The row's minimum-function values into the set, and their sums and sums of squares into AAA and
// SSS.
void keep_scan_row(ScandaRecord& s, RotationMapSet& set, int32_t NC) {
    for (int32_t j = 1; j <= s.MMM; ++j)
        for (int32_t k = 1; k <= NC; ++k) set.values.push_back(s.LMINC(k, j));

    for (int32_t j = 1; j <= s.MMM; ++j) {
        int64_t ITOTAL = 0, ISUMSQ = 0;
        for (int32_t k = 1; k <= NC; ++k) {
            const int64_t value = s.LMINC(k, j);
            ITOTAL += value;
            ISUMSQ += value * value;
        }
        s.AAA(j) += static_cast<float>(ITOTAL);
        s.SSS(j) += static_cast<float>(ISUMSQ);
    }
}

}  // namespace

void ORV(const ScanInputs& in, ModelSearch& work, int32_t IPAR) {
    if (IPAR == 1) {
        work.map.sets.clear();
        work.NVECS = work.VECDAT.NVECB;
    }
    RotationMapSet& set = open_scan_set(work, IPAR);
    const float AI = set.AI * kRadiansPerDegree, BI = set.BI * kRadiansPerDegree, CI = set.CI * kRadiansPerDegree;
    const float AD = set.AD * kRadiansPerDegree, BD = set.BD * kRadiansPerDegree, CD = set.CD * kRadiansPerDegree;

    float A = AI;
    for (int32_t N1 = 1; N1 <= set.NA; ++N1) {
        const float SINA = std::sin(A), COSA = std::cos(A);
        float B = BI;
        for (int32_t N2 = 1; N2 <= set.NB; ++N2) {
            const Vec3f sines{SINA, std::sin(B), std::sin(CI - CD)};
            const Vec3f cosines{COSA, std::cos(B), std::cos(CI - CD)};
            scan_row(in, work, sines, cosines, CD, set.NC);
            keep_scan_row(work.SCANDA, set, set.NC);
            B += BD;
        }
        A += AD;
    }
}

}  // namespace tormex

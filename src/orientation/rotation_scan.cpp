#include "orientation/rotation_scan.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "orientation/euler.hpp"
#include "orientation/minimum_functions.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/patterson_lookup.hpp"
#include "runtime/angles.hpp"
#include "runtime/farray.hpp"
#include "runtime/record_items.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr const char* kOrvName = "ORV";

}  // namespace

void ORV(int32_t IPAR) {
    ScandaRecord& s = SCANDA;
    VecdatRecord& v = VECDAT;
    RotationScanState& st = rotation_scan_state;
    Units& u = Units::instance();
    const int32_t MFUN = SYSTA.IFILE(unit::kRotationMap);

    if (IPAR == 1) {
        u.rewind(MFUN);
        st.NVC = 10 * v.NVECB - 9;
    }
    float AI = s.PAR1(1, IPAR), BI = s.PAR1(2, IPAR), CI = s.PAR1(3, IPAR);
    float AD = s.PAR2(1, IPAR), BD = s.PAR2(2, IPAR), CD = s.PAR2(3, IPAR);
    const int32_t NA = s.NPAR(1, IPAR), NB = s.NPAR(2, IPAR), NC = s.NPAR(3, IPAR);
    if (NC > kMaxCPoints) KERROR("Nr.points C rot > 65 ", 0, kOrvName);
    s.NPOINT += NA * NB * NC;

    std::string head;
    put_item(head, IPAR);
    for (int32_t j = 1; j <= 3; ++j) put_item(head, s.MM(j));
    put_item(head, s.MMM);
    put_item(head, AI);
    put_item(head, AD);
    put_item(head, NA);
    put_item(head, BI);
    put_item(head, BD);
    put_item(head, NB);
    put_item(head, CI);
    put_item(head, CD);
    put_item(head, NC);
    u.write_record(MFUN, head);

    AI *= kRadiansPerDegree;
    BI *= kRadiansPerDegree;
    CI *= kRadiansPerDegree;
    AD *= kRadiansPerDegree;
    BD *= kRadiansPerDegree;
    CD *= kRadiansPerDegree;

    const int32_t NVECB = vector_of_flat_index(st.NVC);
    FArray<float, 3, 3> ROTM, ABM, XCRM, RTM;
    FArray<float, 3> ARG;
    float A = AI;
    for (int32_t N1 = 1; N1 <= NA; ++N1) {
        const float SINA = std::sin(A), COSA = std::cos(A);
        float B = BI;
        for (int32_t N2 = 1; N2 <= NB; ++N2) {
            const float SINB = std::sin(B), COSB = std::cos(B);
            const float C = CI;
            // the row starts one C step before CI: the first step brings the vectors to CI
            const float SINC = std::sin(C - CD), COSC = std::cos(C - CD);
            MATEUL(COSA, COSB, COSC, SINA, SINB, SINC, ROTM);
            MATMPY(CRYSA.CART2F, ROTM, ABM);
            for (int32_t i = 1; i <= NVECB; ++i) {
                MATXV3(ABM, FSpan<const float>(&v.VECTB(1, i), 3), FSpan<float>(&v.VECTB(6, i), 3));
            }
            // the C step about the first column of R(A, B, .), in fractional coordinates
            ROTMTX(CD, COSB, SINA * SINB, COSA * SINB, ROTM);
            MATMPY(ROTM, CRYSA.FRAC2C, XCRM);
            MATMPY(CRYSA.CART2F, XCRM, RTM);
            for (int32_t N3C = 1; N3C <= NC; ++N3C) {
                for (int32_t i = 1; i <= NVECB; ++i) {
                    MATXV3(RTM, FSpan<const float>(&v.VECTB(6, i), 3), ARG);
                    for (int32_t k = 1; k <= 3; ++k) v.VECTB(5 + k, i) = ARG(k);
                    float PATF = 0.0f;
                    RDOUT(ARG, PATF);
                    v.VECTB(9, i) = PATF / v.VECTB(4, i);
                    v.VECTB(10, i) = PATF;
                }
                ISF(st.NVC, N3C);
            }

            std::string row;
            put_item(row, NC);
            put_item(row, s.MMM);
            for (int32_t j = 1; j <= s.MMM; ++j)
                for (int32_t k = 1; k <= NC; ++k) put_item(row, s.LMINC(k, j));
            u.write_record(MFUN, row);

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
            B += BD;
        }
        A += AD;
    }
}

}  // namespace tormex

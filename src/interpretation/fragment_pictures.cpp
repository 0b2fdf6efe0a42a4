// Line-printer pictures of one fragment: its atoms, labelled by their numbers, projected onto the
// least-squares plane, a plane orthogonal to it and the most-squares plane, 124 characters a line.
#include <algorithm>
#include <cmath>
#include <string>

#include "fourier/fourier_records.hpp"
#include "fourier/peak_helpers.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

void PICTUR(int32_t NPROJ) {
    WR24();
    const int32_t IPRY = SEARDA.IPRY;
    if (IPRY == 0) return;
    const int32_t NOFRAG = SIZEX.NOFRAG;
    if (NOFRAG < 1 || NOFRAG > 20) return;
    int32_t NUM = SIZEX.KFRAG(NOFRAG);
    if (NUM < 4) return;
    const FourierOverlay o = fourier_overlay();
    FSpan<int32_t> IFRAG = o.IFRAG;
    // The coordinate tables lie over the contact blocks.
    FSpan2<float> XA(BLANK.view<float>(FourierOverlay::kIbond, 3 * kMaxAtoms), 3);
    FSpan2<float> XB(BLANK.view<float>(FourierOverlay::kIbond + 3 * kMaxAtoms, 4 * kMaxAtoms), 4);

    const float D2R = SEARDA.D2R;
    const float a = CRYSA.CELL(1), b = CRYSA.CELL(2), c = CRYSA.CELL(3);
    const float al = CRYSA.CELL(4) * D2R, be = CRYSA.CELL(5) * D2R, ga = CRYSA.CELL(6) * D2R;
    const float COSW = (std::cos(be) - std::cos(al) * std::cos(ga)) / (std::sin(al) * std::sin(ga));
    const float SINW = std::sqrt(std::max(0.0f, 1.0f - COSW * COSW));
    const float A11 = a * std::sin(ga) * SINW, A21 = a * std::cos(ga), A22 = b, A23 = c * std::cos(al);
    const float A31 = a * std::sin(ga) * COSW, A33 = c * std::sin(al);

    FArray<float, 3> SUM, XMAX, XMIN;
    FArray<float, 3, 3> B, V;
    FArray<int32_t, 3> IND;
    KERNZA(-10000.0f, XMAX, 3);
    KERNZA(10000.0f, XMIN, 3);
    int32_t members = 0;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        if (IFRAG(I) != NOFRAG) continue;
        ++members;
        const float x = ATOMX.ATX4(1, I), y = ATOMX.ATX4(2, I), z = ATOMX.ATX4(3, I);
        XA(1, I) = A11 * x;
        XA(2, I) = A21 * x + A22 * y + A23 * z;
        XA(3, I) = A31 * x + A33 * z;
        for (int J = 1; J <= 3; ++J) {
            SUM(J) += XA(J, I);
            for (int K = 1; K <= 3; ++K) B(J, K) += XA(J, I) * XA(K, I);
        }
    }
    // The members drawn are those the list holds (the same number as the fragment's count).
    NUM = std::min(NUM, members);
    if (NUM < 4) return;
    const float ANUM = static_cast<float>(members);
    for (int J = 1; J <= 3; ++J)
        for (int K = 1; K <= 3; ++K) B(J, K) -= SUM(J) * SUM(K) / ANUM;
    EIGEN(B, V, IND);
    int32_t K = 0;
    for (int32_t I = 1; I <= XDATX.NAT && K < NUM; ++I) {
        if (IFRAG(I) != NOFRAG) continue;
        ++K;
        XB(4, K) = static_cast<float>(I);
        for (int J = 1; J <= 3; ++J) {
            const int col = IND(J);
            XB(J, K) = V(1, col) * XA(1, I) + V(2, col) * XA(2, I) + V(3, col) * XA(3, I);
            XMAX(J) = std::max(XMAX(J), XB(J, K));
            XMIN(J) = std::min(XMIN(J), XB(J, K));
        }
    }
    int32_t NNN = 0, N1 = 2, N2 = 1;
    const float extent1 = XMAX(1) - XMIN(1);
    if (extent1 > 0.0f && 115.0f / extent1 < 7.874015f) {
        N1 = 1;
        N2 = 2;
    }
    const float AMAX = std::max(XMAX(N2 + 1) - XMIN(N2 + 1), XMAX(N2) - XMIN(N2));
    const float SCALEP = AMAX > 0.0f ? std::min(115.0f / AMAX, 9.842520f) : 9.842520f;
    const float SCL = 0.254f * SCALEP;
    // The listing spool carries 72 characters a line; a picture line has 124, so pictures meant for
    // both listings go to them directly (the spool was flushed above, which keeps the order).
    auto out = [IPRY](const std::string& line) {
        if (IPRY == unit::kListingSpool) {
            put_line(unit::kLis1, line);
            put_line(unit::kLis2, line);
        } else {
            put_line(IPRY, line);
        }
    };

    bool sort = true;
    for (;;) {
        if (sort) SORT(XB, kMaxAtoms, NUM, N1);
        ++NNN;
        out("");
        out("");
        out("");
        out(" " + std::string(72, '+'));
        out("");
        out(" Cluster " + edit_I(NOFRAG, 3));
        const std::string over = "+" + edit_X(17);
        if (NNN == 1) {
            out(over + " Plot on least squares plane,   scale  =" + edit_F(SCL, 6, 2) + "  cm /A");
            out("");
        } else if (NNN == 2) {
            out(over + " Plot on plane orthogonal to l.s. plane");
            out("");
        } else {
            out(over + " Plot on most squares plane");
        }
        const float OFFSET = 2.5f, ALN = 6.0f;
        int32_t IX = 0;
        std::string CLINE1(124, ' ');
        for (int32_t I = 1; I <= NUM; ++I) {
            const int32_t IXREL = INT(0.1f * ALN * SCALEP * (XMAX(N1) - XB(N1, I)) - static_cast<float>(IX) + 0.5f);
            if (IXREL > 0) {
                out(CLINE1);
                CLINE1.assign(124, ' ');
                IX += IXREL;
                for (int32_t n = 1; n <= IXREL - 1; ++n) out("");
            }
            const int32_t IY = std::clamp<int32_t>(INT(OFFSET + SCALEP * (XB(N2, I) - XMIN(N2))), 1, 122);
            const int32_t KAT = INT(XB(4, I) + 0.5f);
            FStr<6> CL;
            KERI2C(KAT, CL, 3);
            const int32_t IYE = KAT <= 9 ? IY : KAT <= 99 ? IY + 1 : IY + 2;
            const int32_t ICL = IYE - IY + 1;
            bool free = true;
            for (int32_t col = IY; col <= IYE; ++col) free = free && CLINE1[static_cast<std::size_t>(col - 1)] == ' ';
            if (free) {
                for (int32_t n = 1; n <= ICL; ++n) CLINE1[static_cast<std::size_t>(IY + n - 2)] = CL(n);
            } else {
                CLINE1[static_cast<std::size_t>(IY - 1)] = '*';
            }
        }
        out(CLINE1);
        if (NNN >= NPROJ) return;
        if (NNN == 1) {
            if (N1 == 2) {
                N1 = 3;
                sort = true;
            } else {
                N2 = 3;
                sort = false;
            }
        } else if (NNN == 2) {
            N2 = 2;
            if (N1 == 3) {
                sort = false;
            } else {
                N1 = 3;
                sort = true;
            }
        } else {
            return;
        }
    }
}

}  // namespace tormex

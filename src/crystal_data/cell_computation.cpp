/*
 * Derives from the unit cell and its standard deviations the reciprocal cell, the volume with its
 * error, a table of cosines and sines, the equivalent trigonal cell and the matrices with their
 * inverses. CRCELL runs the steps and passes data through the shared records CRYSA, CELTT and
 * MATRIX, so their order matters. SGCELL first makes the cell exact and the volume is tested; then
 * the table in CELTT is filled, which volume_sd and the matrix VV read. The listing is written
 * once the equivalent cells are known.
 */
#include "crystal_data/cell_computation.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "crystal_data/cell_constraints.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/space_group_record.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {


float square(float x) { return x * x; }

// Standard deviation of the volume by error propagation, in the form of the crystal system.
float volume_sd() {
    const FArray<float, 6>& sd = CRYSA.CELLSD;
    const float a = CELTT.A(), b = CELTT.B(), c = CELTT.C();
    const float sa = sd(1), sb = sd(2), sc = sd(3);
    // The derivatives of the volume by an angle hold per radian, so the angle errors are converted
    // from degrees first.
    const float salpha = sd(4) / kDegreesPerRadian;
    const float sbeta = sd(5) / kDegreesPerRadian;
    const float sgamma = sd(6) / kDegreesPerRadian;
    const float P = square(a * b * c);
    // P is the squared product of the edges, and T is P times the sum of the squared relative
    // errors of the edges, written without a division.
    const float T = b * b * c * c * sa * sa + a * a * c * c * sb * sb + a * a * b * b * sc * sc;
    const float ca = CELTT.CA(), cb = CELTT.CB(), cc = CELTT.CC();
    const float sina = CELTT.SA(), sinb = CELTT.SB(), sinc = CELTT.SC();

    switch (CRYSA.ISYST) {
        case 1: {
            // Q is the squared volume of a cell with unit edges and the same angles, so V = abc *
            // sqrt(Q). Each term of D is the squared derivative of Q/2 by one angle times that
            // angle's variance.
            const float Q = 1.0f - ca * ca - cb * cb - cc * cc + 2.0f * ca * cb * cc;
            const float D = salpha * salpha * square(sina * (ca - cb * cc)) +
                            sbeta * sbeta * square(sinb * (cb - ca * cc)) +
                            sgamma * sgamma * square(sinc * (cc - ca * cb));
            return std::sqrt(Q * T + (P / Q) * D);
        }
        case 2: {
            // the angle that belongs to the unique axis
            const int k = CRYSA.IUNIQ >= 1 && CRYSA.IUNIQ <= 3 ? CRYSA.IUNIQ : 2;
            // V = abc * sin(phi), so the angle's error enters with cos(phi) and vanishes at 90
            // degrees. An IUNIQ outside 1 to 3 is taken as axis b.
            const float cphi = CELTT.CELLDT(3 + k);
            const float sphi = CELTT.CELLDT(6 + k);
            const float sigma = sd(3 + k) / kDegreesPerRadian;
            return std::sqrt(P * cphi * cphi * sigma * sigma + sphi * sphi * T);
        }
        case 3:
            return std::sqrt(T);
        case 4:
            // V = a*a*c with a and b tied together: the error of a counts through the derivative
            // 2ac, not as two independent edges.
            return a * std::sqrt(a * a * sc * sc + 4.0f * c * c * sa * sa);
        case 5: {
            // Only the first edge, the first angle and their errors are read here, which relies on
            // SGCELL having made the three of each equal.
            const float Q = 1.0f - 3.0f * ca * ca + 2.0f * ca * ca * ca;
            const float edge = 9.0f * a * a * a * a * Q * sa * sa;
            const float angle = 9.0f * a * a * a * a * a * a * sina * sina * ca * ca * square(1.0f - ca) *
                                salpha * salpha / Q;
            return std::sqrt(edge + angle);
        }
        case 6:
        case 7:
            // V = sqrt(3)/2 * a*a*c, which gives the factors 0.75 for the error of c and 3 for
            // that of a.
            return a * std::sqrt(0.75f * a * a * sc * sc + 3.0f * c * c * sa * sa);
        case 8:
            return 3.0f * a * a * sa;
        default:
            return 0.0f;
    }
}

// Reads only values already stored in CRYSA and CELTT, so CRCELL calls it after the last of them
// is set.
void report() {
    const FArray<float, 6>& cell = CRYSA.CELL;
    const FArray<float, 6>& sd = CRYSA.CELLSD;
    const FArray<float, 6>& rcell = CRYSA.RCELL;
    const auto lis2 = [](const std::string& line) { aux(line); };
    lis2("");
    lis2("");
    lis2(" Real cell lattice constants are");
    lis2(" A=" + edit_F(cell(1), 8, 4) + " B=" + edit_F(cell(2), 8, 4) + " C=" + edit_F(cell(3), 8, 4) + " Alpha" +
         edit_F(cell(4), 7, 3) + "  Beta" + edit_F(cell(5), 7, 3) + " Gamma" + edit_F(cell(6), 7, 3));
    // The field widths put the end of each standard deviation under the end of its value: 5 + 6
    // characters here match the 3 + 8 of A above.
    lis2(" esd:" + edit_F(sd(1), 6, 4) + edit_F(sd(2), 11, 4) + edit_F(sd(3), 11, 4) + edit_F(sd(4), 13, 3) +
         edit_F(sd(5), 13, 3) + edit_F(sd(6), 13, 3));
    lis2(" Volume" + edit_F(CRYSA.VOLUM, 9, 2) + "  with esd:" + edit_F(CELTT.SIGV, 6, 2));
    lis2("");
    lis2(" Reciprocal cell lattice constants are");
    lis2(" A* =" + edit_F(rcell(1), 10, 7) + "  B* =" + edit_F(rcell(2), 10, 7) + "  C* =" + edit_F(rcell(3), 10, 7));
    lis2(" Alpha* =" + edit_F(rcell(4), 6, 2) + "  Beta*  =" + edit_F(rcell(5), 6, 2) + "  Gamma* =" +
         edit_F(rcell(6), 6, 2));
    lis2("");
    // Zero means that the cell has no such equivalent; CRCELL clears these fields before it sets
    // those that apply.
    if (CELTT.ARHMB > 0.0f) {
        lis2(" The equivalent rhombohedral cell has A =" + edit_F(CELTT.ARHMB, 8, 4) + " and Alpha =" +
             edit_F(CELTT.ALPRHM, 7, 2));
        lis2("");
    }
    if (CELTT.AHEX > 0.0f) {
        lis2(" The equivalent hexagonal cell has A =" + edit_F(CELTT.AHEX, 8, 4) + " and C =" +
             edit_F(CELTT.CHEX, 8, 4));
        lis2("");
    }
}

}  // namespace

bool cell_has_volume() {
    const FArray<float, 6>& cell = CRYSA.CELL;
    // Written as a negated comparison so that a NaN length fails too; an infinite one needs the
    // second test.
    for (int i = 1; i <= 3; ++i)
        if (!(cell(i) > 0.0f) || !std::isfinite(cell(i))) return false;
    for (int i = 4; i <= 6; ++i)
        if (!(cell(i) > 0.0f && cell(i) < 180.0f)) return false;
    const float ca = std::cos(cell(4) / kDegreesPerRadian);
    const float cb = std::cos(cell(5) / kDegreesPerRadian);
    const float cc = std::cos(cell(6) / kDegreesPerRadian);
    // Angles that are each in range may still not close a cell: 30, 30 and 90 degrees give 1 -
    // 0.75 - 0.75 = -0.5, hence no volume.
    const float Q = 1.0f - ca * ca - cb * cb - cc * cc + 2.0f * ca * cb * cc;
    return Q > 0.0f;
}

void CRCELL() {
    int32_t KEND = 0;
    SGCELL(KEND);
    if (KEND < 0) KERROR("CELL and SPGR incompatible", 0, "CRCELL");
    // Tested on the cell as SGCELL left it, and before the steps below, which need a volume above
    // zero.
    if (!cell_has_volume()) KERROR(kNoVolumeMessage, 0, "CRCELL");

    RCELLR(CRYSA.CELL, CRYSA.VOLUM, CRYSA.RCELL);
    CELLRR(CRYSA.CELL, MATRIX.XX);
    // CELLDT holds groups of three: lengths, cosines, sines and angles in degrees of the real cell
    // in 1 to 12, the same for the reciprocal cell in 13 to 24.
    for (int i = 1; i <= 3; ++i) {
        const float angle = CRYSA.CELL(i + 3);
        const float rangle = CRYSA.RCELL(i + 3);
        CELTT.CELLDT(i) = CRYSA.CELL(i);
        CELTT.CELLDT(3 + i) = std::cos(angle / kDegreesPerRadian);
        CELTT.CELLDT(6 + i) = std::sin(angle / kDegreesPerRadian);
        CELTT.CELLDT(9 + i) = angle;
        CELTT.CELLDT(12 + i) = CRYSA.RCELL(i);
        CELTT.CELLDT(15 + i) = std::cos(rangle / kDegreesPerRadian);
        CELTT.CELLDT(18 + i) = std::sin(rangle / kDegreesPerRadian);
        CELTT.CELLDT(21 + i) = rangle;
    }
    CELTT.V() = CRYSA.VOLUM;

    CELTT.AHEX = 0.0f;
    CELTT.CHEX = 0.0f;
    CELTT.ARHMB = 0.0f;
    CELTT.ALPRHM = 0.0f;
    // Must follow the loop above, since volume_sd takes the cosines and sines from CELTT.
    CELTT.SIGV = volume_sd();

    const float a = CELTT.A(), c = CELTT.C();
    if (CRYSA.ISYST == 5) {
        const float ca = CELTT.CA();
        // The constants stand for 2/3 and 1/3. With a = 10 and alpha = 90 the hexagonal cell has A
        // = 14.14 and C = 17.32.
        CELTT.AHEX = a * std::sqrt(1.0f - ca) * std::sqrt(2.0f);
        CELTT.CHEX = 3.0f * a * std::sqrt(0.6666667f * ca + 0.3333333f);
    } else if ((CRYSA.ISYST == 6 || CRYSA.ISYST == 7) && SPACE.LATCEN() == 7) {
        // The reverse conversion: a = 14.14 and c = 17.32 give sqrt(600 + 300) / 3 = 10, and
        // asin(0.707) doubled gives 90 degrees.
        CELTT.ARHMB = 0.3333333f * std::sqrt(3.0f * a * a + c * c);
        CELTT.ALPRHM = 2.0f * kDegreesPerRadian * std::asin(0.5f * a / CELTT.ARHMB);
    }

    report();

    // Columns are the cell edges on orthogonal axes: a along the first, b in the plane of the
    // first two. The product of the diagonal is the cell volume, so the matrix can be inverted
    // once the volume test has passed.
    FArray<float, 3, 3>& VV = MATRIX.VV;
    VV.fill(0.0f);
    VV(1, 1) = a;
    VV(1, 2) = CELTT.B() * CELTT.CC();
    VV(1, 3) = c * CELTT.CB();
    VV(2, 2) = CELTT.B() * CELTT.SC();
    VV(2, 3) = -c * CELTT.SB() * CELTT.CASTR();
    VV(3, 3) = c * CELTT.SB() * CELTT.SASTR();
    float D = 0.0f;
    MATINV(VV, MATRIX.WW, D, KEND);
    MATINV(MATRIX.XX, MATRIX.YY, D, KEND);
}

}  // namespace tormex

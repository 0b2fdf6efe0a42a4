/*
 * Scores a trial position by the smallest map value at its vectors to placed members, and seeks
 * the origin shift, polar offset and hand that make this value highest. OCMINF drives the work:
 * ORSHIX hands it one shifted position at a time, SMINF forms that position's vectors through
 * VECXXS and reads the map, and PKS1DF picks local maxima from the run of values. Scan and line
 * state live in OCMINF's own variables, so nothing carries over between its calls. ONEXT links the
 * steps: true asks ORSHIX for a new scan and, on return, marks the last point.
 */
#include "patterson/image_minimum.hpp"

#include <string>

#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/scan_records.hpp"
#include "patterson/symmetry_images.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Polar-axis codes of the crystal data: 1..7 a set of axes (1 x, 2 y, 4 z), 8 the body diagonal.
constexpr int32_t kBodyDiagonal = 8;

// Bit i - 1 of the code stands for axis i: code 5 is binary 101, so x and z are polar and y is
// not.
bool axis_is_polar(int32_t IPOLA, int i) { return IPOLA >= 1 && IPOLA <= 7 && (IPOLA & (1 << (i - 1))) != 0; }

// The height a value is reported with: in a centrosymmetric group the part above the zero level
// is halved.
float adjusted_height(float value, bool centric, float PATAD) {
    // A raw value of 50 over a zero level of 10 gives 10 + 40 / 2 = 30.
    return centric ? PATAD + (value - PATAD) / 2.0f : value;
}

}  // namespace

void VECXXS(const HolvaCrystal& crystal, FSpan<const float> X, FSpan2<const float> XS, int32_t NEQP,
            FSpan2<float> VECS, int32_t NV, int32_t& NVECS) {
    if (NV > VECS.cols()) throw InternalError("VECXXS: room for " + std::to_string(NV) + " vectors in a list of " +
                                              std::to_string(VECS.cols()));
    // A count of 1 means that the symmetry images are still to be made; with a larger count the
    // caller has already expanded them, as VIMAGE does.
    if (NEQP == 1) {
        ALLEQP(crystal, XS.col(1), VECS.flat(), NV, false, false, NVECS);
    } else {
        if (NEQP > NV || NEQP > XS.cols())
            throw InternalError("VECXXS: " + std::to_string(NEQP) + " positions of a member, room for " +
                                std::to_string(NV));
        NVECS = NEQP;
        for (int32_t m = 1; m <= NEQP; ++m)
            for (int i = 1; i <= 3; ++i) VECS(i, m) = XS(i, m);
    }
    // VECS holds the images up to here; each is replaced in place by its difference from X.
    for (int32_t m = 1; m <= NVECS; ++m)
        for (int i = 1; i <= 3; ++i) VECS(i, m) = X(i) - VECS(i, m);
}

float SMINF(const HolvaCrystal& crystal, FSpan<const float> X, const PlacedMembers& members,
            const StoredMapReadout& map) {
    const FSpan<const float> XS = members.XS;
    const int32_t NEQP = members.NEQP, NXS = members.NXS, NXSEQX = members.NXSEQX;
    float result = VALMAX;
    if (NXS <= 0) return result;
    const int32_t per_member = 3 * NEQP;
    if (NEQP < 1 || static_cast<int64_t>(per_member) * NXS > XS.size())
        throw InternalError("SMINF: " + std::to_string(NXS) + " members of " + std::to_string(NEQP) +
                            " positions in a list of " + std::to_string(XS.size()) + " values");
    FArray<float, 3, kMemberImages> VECS;
    for (int32_t NX = 1; NX <= NXS; ++NX) {
        if (NX == NXSEQX) continue;
        // Members lie one after another in a flat 1-based list: with 4 positions each, member 3
        // starts at value 1 + 2 * 12 = 25.
        const FSpan2<const float> member(XS.sub(1 + (NX - 1) * per_member, per_member), 3);
        int32_t NVECS = 0;
        VECXXS(crystal, X, member, NEQP, FSpan2<float>(VECS.flat(), 3), kMemberImages, NVECS);
        for (int32_t m = 1; m <= NVECS; ++m) {
            float F = 0.0f;
            GRDOUT(map, FSpan<const float>(&VECS(1, m), 3), F);
            if (F < result) result = F;
        }
    }
    return result;
}

OriginScanSteps origin_scan_steps(int32_t IPOLA, FSpan<const int32_t> NXYZ, FSpan<const float> GTXYZ) {
    OriginScanSteps s;
    s.set = true;
    s.NGPXYZ = {1, 1, 1};
    // A grid of 0 gives a step of 0 instead of a division by zero; need_grid catches such an axis
    // if it has to be scanned.
    for (int i = 1; i <= 3; ++i) s.FRSTEP(i) = GTXYZ(i) > 0.0f ? 1.0f / GTXYZ(i) : 0.0f;
    auto need_grid = [&](int i) {
        if (NXYZ(i) < 1 || GTXYZ(i) <= 0.0f)
            KERROR("No map grid along a polar axis: " + std::to_string(NXYZ(i)), 0, "ORSHIX");
    };
    if (IPOLA == kBodyDiagonal) {
        need_grid(1);
        s.NGPXYZ(1) = NXYZ(1);
        s.FRSTEP(2) = s.FRSTEP(1);
        s.FRSTEP(3) = s.FRSTEP(1);
    } else {
        for (int i = 1; i <= 3; ++i) {
            if (!axis_is_polar(IPOLA, i)) continue;
            need_grid(i);
            s.NGPXYZ(i) = NXYZ(i);
        }
    }
    return s;
}

void SCAN3D(FSpan<const float> X1, FSpan<float> X, FSpan<const float> STEPX, FSpan<const int32_t> NGPXYZ,
            int32_t& NRGRIP, bool& START, OriginScan& scan) {
    if (START) {
        for (int i = 1; i <= 3; ++i) {
            X(i) = X1(i);
            // The limit lies midway between the last two points, so small rounding in the
            // accumulated steps does not add or lose one. With 4 points and a step of 0.25 it is
            // X1 + 0.625, between offsets 0.5 and 0.75. With one point it is not above X1, so the
            // axis is passed over at once.
            scan.XMAX(i) = X1(i) + STEPX(i) * (static_cast<float>(NGPXYZ(i)) - 1.5f);
        }
        // ORSHIX starts the count at 0, so 8 points give 7 here: the first point costs no step.
        scan.LGRIP = NGPXYZ(1) * NGPXYZ(2) * NGPXYZ(3) + NRGRIP - 1;
        // A scan of one point ends with it (the count would never reach LGRIP otherwise).
        START = scan.LGRIP == NRGRIP;
        return;
    }
    // The axes carry like an odometer: x runs to its limit, returns to its start and moves y on,
    // and y does the same for z. The third axis needs no limit test because the step count ends
    // the scan.
    if (X(1) < scan.XMAX(1)) {
        X(1) = X(1) + STEPX(1);
    } else {
        X(1) = X1(1);
        if (X(2) < scan.XMAX(2)) {
            X(2) = X(2) + STEPX(2);
        } else {
            X(2) = X1(2);
            X(3) = X(3) + STEPX(3);
        }
    }
    NRGRIP = NRGRIP + 1;
    if (NRGRIP == scan.LGRIP) START = true;
}

void ORSHIX(FSpan<const float> X, FSpan<const float> ORIG, FSpan<float> XO, bool& ONEXT, OriginScan& scan) {
    const int32_t IPOLA = scan.IPOLA;
    if (!scan.steps.set && IPOLA != 0) scan.steps = origin_scan_steps(IPOLA, scan.NXYZ, scan.GTXYZ);
    const OriginScanSteps& steps = scan.steps;
    if (IPOLA == kBodyDiagonal) {
        if (ONEXT) {
            ONEXT = false;
            for (int i = 1; i <= 3; ++i) scan.ORSH(i) = ORIG(i);
            scan.NGP = 0;
        } else {
            for (int i = 1; i <= 3; ++i) scan.ORSH(i) = scan.ORSH(i) + steps.FRSTEP(i);
            scan.NGP = scan.NGP + 1;
            ONEXT = scan.NGP == steps.NGPXYZ(1);
        }
    } else if (IPOLA >= 1 && IPOLA <= 7) {
        scan.STARTS = ONEXT;
        // SCAN3D derives its final count from the current one, so the count must be zero before a
        // new scan starts.
        if (scan.STARTS) scan.NGP = 0;
        SCAN3D(ORIG, scan.ORSH, steps.FRSTEP, steps.NGPXYZ, scan.NGP, scan.STARTS, scan);
        ONEXT = scan.STARTS;
    } else {
        // No polar axis (a code outside 0..8 counts as none): the origin shift is the one point.
        for (int i = 1; i <= 3; ++i) scan.ORSH(i) = ORIG(i);
    }
    for (int i = 1; i <= 3; ++i) XO(i) = X(i) - scan.ORSH(i);
}

// Judges the middle of three values: FUNX1, FUNX2 and the new one. For values 10, 30, 20 and a
// limit of 5, the call with 20 reports the point of 30. The first point is kept aside, because its
// predecessor is the last point and is known only when the line closes.
bool PKS1DF(FSpan<const float> X3, float FUNX3, float FLIM, bool STOP, FSpan<float> XPK, float& FUNPK,
            ScanLineWindow& line) {
    bool& START = line.START;
    bool PEAK = false;
    auto report = [&](const float* x, float f) {
        for (int i = 1; i <= 3; ++i) XPK(i) = x[i - 1];
        FUNPK = f;
    };
    // A line of one point has no neighbours, so the limit alone decides.
    if (START && STOP) {
        START = false;
        PEAK = FUNX3 > FLIM;
        if (PEAK) report(X3.data(), FUNX3);
        return PEAK;
    }
    if (START) {
        START = false;
        line.SECPNT = true;
        PEAK = false;
        // VALMAX as predecessor keeps the next call from reporting the first point before the
        // line's end is known.
        line.FUNX1 = VALMAX;
        for (int i = 1; i <= 3; ++i) {
            line.X4(i) = X3(i);
            line.X2(i) = X3(i);
        }
        line.FUNX4 = FUNX3;
        line.FUNX2 = FUNX3;
        return PEAK;
    }
    // The previous point, now that its successor is known.
    PEAK = line.FUNX2 >= FUNX3 && line.FUNX2 > line.FUNX1 && line.FUNX2 > FLIM;
    if (PEAK) {
        report(line.X2.data(), line.FUNX2);
        if (STOP) return PEAK;
    }
    if (STOP) {
        // The last point between its predecessor and the first point; then the first point
        // between the last and the second.
        PEAK = FUNX3 >= line.FUNX4 && FUNX3 > line.FUNX2 && FUNX3 > FLIM;
        if (PEAK) {
            report(X3.data(), FUNX3);
            return PEAK;
        }
        // A line of two points: the last point is also the first one's successor.
        const float second = line.SECPNT ? FUNX3 : line.FUNX5;
        PEAK = line.FUNX4 >= second && line.FUNX4 > FUNX3 && line.FUNX4 > FLIM;
        if (PEAK) report(line.X4.data(), line.FUNX4);
        return PEAK;
    }
    // Kept for the closing test of the first point, since the sliding window has usually lost this
    // value by then.
    if (line.SECPNT) {
        line.FUNX5 = FUNX3;
        line.SECPNT = false;
    }
    line.FUNX1 = line.FUNX2;
    for (int i = 1; i <= 3; ++i) line.X2(i) = X3(i);
    line.FUNX2 = FUNX3;
    return PEAK;
}

float OCMINF(FSpan<const float> X, const PlacedMembers& members, bool ENANTI, float PLIMM, FSpan2<float> XOUT,
             int32_t& NOUT, const ImageMinimumInputs& in) {
    const OrignsRecord& ORIGNS = in.ORIGNS;
    const bool centric = in.crystal.ICENT == 2;
    const float PATAD = in.PATAD;
    Vec3f XL{X(1), X(2), X(3)};
    const float PLIM1 = PLIMM - 0.1f;
    float best = 0.0f;
    const bool single = NOUT == 1;
    const bool list = NOUT > 1;
    int32_t NADDED = 0;
    FArray<int32_t, kOriginScanRecords> INXOUT;
    if (list && NOUT > kOriginScanRecords) NOUT = kOriginScanRecords;
    if (list && XOUT.rows() != kScanRecordLength)
        throw InternalError("OCMINF: result records of " + std::to_string(XOUT.rows()) + " values");
    FArray<float, kScanRecordLength> record;
    bool stored = false;
    // A polar scan leaves ONEXT true at its last point, so the next origin shift starts afresh
    // without a reset. Without a polar axis it stays true and the inner loop runs once per shift.
    bool ONEXT = true;
    OriginScan scan;
    scan.IPOLA = in.crystal.IPOLA;
    scan.NXYZ = in.map.D.NXYZ;
    scan.GTXYZ = in.map.D.GTXYZ;
    ScanLineWindow line;
    const int passes = ENANTI && in.crystal.ICENT == 1 ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        const float hand = pass == 1 ? 1.0f : -1.0f;
        for (int32_t k = 1; k <= ORIGNS.NOR; ++k) {
            line.START = true;
            do {
                Vec3f XO;
                ORSHIX(XL, ORIGNS.ORIG.flat().sub(3 * k - 2, 3), XO, ONEXT, scan);
                const float SMINX = SMINF(in.crystal, XO, members, in.map);
                // The strict test keeps the first of equally good positions, and the start value
                // of 0 means that a scan without a positive value stores no record.
                if (SMINX > best) {
                    best = SMINX;
                    if (single) {
                        record = {XO(1), XO(2), XO(3), adjusted_height(best, centric, PATAD), hand};
                        stored = true;
                    }
                }
                if (list) {
                    Vec3f XOU;
                    float FUNXOU = 0.0f;
                    const bool PEAK = PKS1DF(XO, SMINX, PLIM1, ONEXT, XOU, FUNXOU, line);
                    if (PEAK) {
                        const FArray<float, kScanRecordLength> found = {XOU(1), XOU(2), XOU(3),
                                                                        adjusted_height(FUNXOU, centric, PATAD), hand};
                        EL2AR2(found, kScanRecordLength, kScanHeightRow, XOUT.flat(), NOUT, NADDED, INXOUT);
                    }
                }
            } while (!ONEXT);
        }
        // The second pass applies the same shifts and offsets to -X; the shifts themselves are not
        // inverted.
        if (pass == 1) XL = Vec3f{-X(1), -X(2), -X(3)};
    }
    best = adjusted_height(best, centric, PATAD);
    if (single) {
        // The limit is compared with the adjusted height here, while the list mode tests raw
        // values inside PKS1DF.
        if (stored && best > PLIMM) {
            for (int i = 1; i <= kScanRecordLength; ++i) XOUT(i, 1) = record(i);
        } else {
            NOUT = 0;
        }
    } else if (list) {
        NOUT = NADDED;
        if (NADDED > 1) SORTIN(INXOUT, NADDED, NADDED, XOUT.flat(), kScanRecordLength, XOUT.cols());
    }
    return best;
}

}  // namespace tormex

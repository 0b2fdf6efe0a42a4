#include "fourier/peak_finding.hpp"

#include <algorithm>
#include <cmath>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/peak_helpers.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

const FArray<int32_t, 3, 19> kPeakNeighbours = {
    -1, -1, 0,  0, -1, -1,  0, -1, 0,  0, -1, 1,  1, -1, 0,  -1, 0, -1,  -1, 0, 0,  -1, 0, 1,
    0,  0,  -1, 0, 0,  0,   0, 0,  1,  1, 0,  -1, 1, 0,  0,  1,  0, 1,   -1, 1, 0,  0,  1, -1,
    0,  1,  0,  0, 1,  1,   1, 1,  0};

namespace {

// Entry of the table for an offset.
int entry(int x, int y, int z) {
    for (int e = 1; e <= 19; ++e)
        if (kPeakNeighbours(1, e) == x && kPeakNeighbours(2, e) == y && kPeakNeighbours(3, e) == z) return e;
    return 0;
}

float value_at(FSpan<const float> B, int x, int y, int z) { return B(entry(x, y, z)); }

void offset(int axis, int a, int b, int c, int& x, int& y, int& z) {
    // a along `axis`, b and c along the other two axes in x, y, z order
    int v[3] = {0, 0, 0};
    const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
    v[axis] = a;
    v[o1] = b;
    v[o2] = c;
    x = v[0];
    y = v[1];
    z = v[2];
}

}  // namespace

void EXTPOL(float BX2, float BX3, float BX4, float& BX1, float& BX5) {
    const float A = BX3;
    const float B = (BX4 - BX2) / 2.0f;
    const float C = BX4 - A - B;
    BX1 = A + (4.0f * C - 2.0f * B);
    BX5 = A + (4.0f * C + 2.0f * B);
    if (BX1 > BX2) BX1 = BX2;
    if (BX1 < 0.0f) BX1 = 0.0f;
    if (BX5 > BX4) BX5 = BX4;
    if (BX5 < 0.0f) BX5 = 0.0f;
}

PeakFit peak_fit(FSpan<const float> B) {
    PeakFit p;
    const float B1 = B(3) + B(7) + B(9) + B(11) + B(13) + B(17);
    const float B2 = B(1) + B(2) + B(4) + B(5) + B(6) + B(8) + B(12) + B(14) + B(15) + B(16) + B(18) + B(19);
    p.F = (30.0f * B(10) + 11.0f * B1 - 8.0f * B2) / 63.0f;
    p.C = (B(5) + B(12) + B(13) + B(14) + B(19) - B(1) - B(6) - B(7) - B(8) - B(15)) / 10.0f;
    p.D = (B(15) + B(16) + B(17) + B(18) + B(19) - B(1) - B(2) - B(3) - B(4) - B(5)) / 10.0f;
    p.E = (B(4) + B(8) + B(11) + B(14) + B(18) - B(2) - B(6) - B(9) - B(12) - B(16)) / 10.0f;
    p.A = (9.0f * B(10) + 4.0f * B1 - B2) / 21.0f;
    const float aF = std::fabs(p.F);
    // F = 0 leaves the quotients undefined: no shift, as for a gradient beyond F.
    if (p.F == 0.0f || std::fabs(p.C) > aF || std::fabs(p.D) > aF || std::fabs(p.E) > aF) {
        p.DELTAX = p.DELTAY = p.DELTAZ = 0.0f;
    } else {
        p.DELTAX = p.C / p.F;
        p.DELTAY = p.D / p.F;
        p.DELTAZ = p.E / p.F;
    }
    p.BINT = p.A + 0.5f * (p.C * p.DELTAX + p.D * p.DELTAY + p.E * p.DELTAZ);
    if (p.BINT > 1.1f * B(10)) p.BINT = 1.1f * B(10);
    p.H0 = std::max(p.BINT, B(10));
    return p;
}

float peak_volume(FSpan<const float> B, float h) {
    const float g = B(10);
    const float B1 = B(3) + B(7) + B(9) + B(11) + B(13) + B(17);
    const float B2 = B(1) + B(2) + B(4) + B(5) + B(6) + B(8) + B(12) + B(14) + B(15) + B(16) + B(18) + B(19);
    float BSUM = h;
    if (!(B1 < 0.0f || B2 < 0.0f)) {
        float B30 = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            float plane[3];
            for (int a = -1; a <= 1; ++a) {
                float s = 0.0f;
                int x, y, z;
                offset(axis, a, 0, 0, x, y, z);
                s += value_at(B, x, y, z);
                for (int d : {-1, 1}) {
                    offset(axis, a, d, 0, x, y, z);
                    s += value_at(B, x, y, z);
                    offset(axis, a, 0, d, x, y, z);
                    s += value_at(B, x, y, z);
                }
                plane[a + 1] = s;
            }
            float m2, p2;
            EXTPOL(plane[0], plane[1], plane[2], m2, p2);
            B30 += m2 + p2;
        }
        float B8 = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            for (int a : {-1, 1}) {
                int x, y, z;
                offset(axis, a, 0, 0, x, y, z);
                const float q = value_at(B, x, y, z);
                offset(axis, a, -1, 0, x, y, z);
                const float mb = value_at(B, x, y, z);
                offset(axis, a, 1, 0, x, y, z);
                const float pb = value_at(B, x, y, z);
                offset(axis, a, 0, -1, x, y, z);
                const float mc = value_at(B, x, y, z);
                offset(axis, a, 0, 1, x, y, z);
                const float pc = value_at(B, x, y, z);
                float m2, p2;
                EXTPOL(mb + mc, 2.0f * q, pb + pc, m2, p2);
                B8 += m2 + p2;
                EXTPOL(mb + pc, 2.0f * q, pb + mc, m2, p2);
                B8 += m2 + p2;
            }
        }
        B8 /= 6.0f;
        const float R0 = g, R1 = (B1 + B2) / 18.0f, R2 = (B30 + B8) / 38.0f;
        float unused, R3;
        EXTPOL(R0, R1, R2, unused, R3);
        R3 = std::min(R3, 0.3f * R2);
        const float B58 = 29.0f * R3;
        BSUM = g + B1 + B2 + B30 + B8 + B58;
    }
    return std::min(999.0f, std::sqrt(std::max(BSUM, 1.0f)));
}

namespace {

// Compares the candidate XC with the NO listed peaks of X under every operator: an equivalent
// within the merge distance (DXYZM along each edge, DMPIC in all) that is as high drops the
// candidate; a lower one takes the candidate in its place (of several lower ones only the last
// keeps it, the others are zeroed). True when the candidate was dropped or merged.
// Not inlined: within the whole search its loop over the list loses the registers it needs.
[[gnu::noinline]] bool merged_with_equivalent(PeakList X, int32_t NO, const Fractional& XC, float height,
                                              const FArray<float, 3>& DXYZM) {
    Fractional XS;
    FracDelta DD;
    int32_t IR = 0;
    bool dropped = false;
    for (int32_t K = 1; K <= CRYSA.IMULT && !dropped; ++K) {
        OPER1(K, XS, XC);
        for (int32_t I = 1; I <= NO; ++I) {
            bool match = true;
            for (int L = 1; L <= 3 && match; ++L) {
                float d = X.coord(L, I) - XS(L);
                while (std::fabs(d) > 0.5f) d -= std::copysign(1.0f, d);
                DD(L) = d;
                if (std::fabs(d) > DXYZM(L)) match = false;
            }
            if (!match) continue;
            if (QUAD2(DD) > SEARDA.DMPIC * SEARDA.DMPIC) continue;
            if (IR > 0) {
                X.value(IR) = 0.0f;
                IR = 0;
            }
            if (X.value(I) >= height) {
                dropped = true;
                break;
            }
            X.set_position(I, XC);
            X.value(I) = height;
            IR = I;
        }
    }
    return dropped || IR > 0;
}

// One search of the map: its grid, the ring of three y sections of packed map values around the
// section searched (slots 1 to 3 of NR3D) and the peak list growing in X.
struct PeakScan {
    PeakList X;
    const FourierMap& map;
    int32_t MAXAT = 0;
    int32_t NX = 0, NZ = 0, NSTORED = 0, NYT = 0;  // x and z points; y sections stored, in the cell
    int32_t W = 0, S = 0, NXZ3 = 0;                // row and section strides of the ring, its length
    int32_t NNY = 0;                               // last y section searched
    int32_t LIMIT = 0;                             // length of the list kept
    HArray<int16_t, 1> ring;
    FSpan<int16_t> NR3D;
    FArray<float, 3> DXYZM;  // merge distance in fractions of each edge
    bool density = false;
    float RESCAL = 1.0f;
    int32_t NO = 0;   // entries in the list
    int32_t MAX = 0;  // position of the section reader in the ring

    PeakScan(PeakList X_, int32_t MAXAT_, const FourierMap& map_);
    int32_t base(int32_t slot) const { return (slot - 1) * S; }
    void load_first_sections();
    FArray<int32_t, 19> neighbour_offsets(int32_t cur) const;
    void search_section(int32_t IY);
    void record_candidate(int32_t i, int32_t IY, int32_t k, int32_t centre, const FArray<int32_t, 19>& IDIFF);
    void cut_list_at_limit();
    void next_section(int32_t IY);
    void pack_fourier_heights();
};

// The grid of the map and the list length; the threshold starts at 0. A density map's heights
// are rescaled to the cell volume.
PeakScan::PeakScan(PeakList X_, int32_t MAXAT_, const FourierMap& map_) : X(X_), map(map_), MAXAT(MAXAT_) {
    for (int i = 1; i <= 3; ++i) DXYZM(i) = CRYSA.RCELL(i) * SEARDA.DMPIC;
    NX = map.NX();
    NZ = map.NZ();
    NYT = map.NY();
    NSTORED = sections_stored(NYT, map.IHALF);
    if (NSTORED < 2) KERROR(" Map file holds fewer than two sections", 0, "PKSRCH");
    W = NX + 2;
    S = (NX + 2) * (NZ + 2);
    NXZ3 = 3 * S;
    NNY = NSTORED - (map.IHALF != 0 ? 3 : 0);
    XDATX.LEVEL = 0;
    // One spare slot: a candidate higher than the last entry of a full list always finds a place.
    LIMIT = std::max(1, std::min(2 * SEARDA.NATX, MAXAT - 1));
    ring.resize(NXZ3);
    NR3D = ring.flat();
    density = map.IMAP == kMapFourier || map.IMAP == kMapDifference;
    RESCAL = density ? 4000.0f / (CRYSA.VOLUM * map.SCALOR) : 1.0f;
}

// The ring before section 0: the last section (y = -1 by periodicity), then sections 0 and 1.
void PeakScan::load_first_sections() {
    MAX = S;
    RDSECT(MAX, W, NZ, NXZ3, map, NYT - 1, NR3D);
    RDSECT(MAX, W, NZ, NXZ3, map, 0, NR3D);
    RDSECT(MAX, W, NZ, NXZ3, map, 1, NR3D);
}

// Ring offsets of the 19 points from the centre, for the section in slot `cur`.
FArray<int32_t, 19> PeakScan::neighbour_offsets(int32_t cur) const {
    const int32_t prev = cur == 1 ? 3 : cur - 1, next = cur == 3 ? 1 : cur + 1;
    FArray<int32_t, 19> IDIFF;
    for (int e = 1; e <= 19; ++e) {
        const int32_t dx = kPeakNeighbours(1, e), dy = kPeakNeighbours(2, e), dz = kPeakNeighbours(3, e);
        int32_t off = dx + dz * W;
        if (dy < 0) off += base(prev) - base(cur);
        if (dy > 0) off += base(next) - base(cur);
        IDIFF(e) = off;
    }
    return IDIFF;
}

// Every point of section IY at or above the threshold that is above its neighbours (strictly
// above those before it in table order, at least as high as those after) is a candidate.
void PeakScan::search_section(int32_t IY) {
    const int32_t cur = (IY + 2) % 3 + 1;
    const FArray<int32_t, 19> IDIFF = neighbour_offsets(cur);
    // The point loop reads the ring through locals: a candidate changes the scan, and the ring's
    // place and strides need not be fetched from it again at every point.
    const FSpan<const int16_t> ring = NR3D;
    const int32_t nx = NX, nz = NZ, w = W, first = base(cur);
    for (int32_t k = 1; k <= nz; ++k) {
        for (int32_t i = 1; i <= nx; ++i) {
            const int32_t centre = first + k * w + i + 1;
            const int32_t v = ring(centre);
            if (v < XDATX.LEVEL) continue;
            bool peak = true;
            for (int e = 1; e <= 19 && peak; ++e) {
                if (e == 10) continue;
                const int32_t n = ring(centre + IDIFF(e));
                peak = e < 10 ? v > n : v >= n;
            }
            if (!peak) continue;
            record_candidate(i, IY, k, centre, IDIFF);
        }
    }
}

// The paraboloid places a candidate between the grid points; a density peak's height is the
// root of its rescaled height with the volume term in thousandths. It enters the list unless a
// symmetry equivalent there is as high or takes its place.
void PeakScan::record_candidate(int32_t i, int32_t IY, int32_t k, int32_t centre, const FArray<int32_t, 19>& IDIFF) {
    FArray<float, 19> B;
    for (int e = 1; e <= 19; ++e) B(e) = static_cast<float>(NR3D(centre + IDIFF(e)));
    const PeakFit fit = peak_fit(B);
    Fractional XC;
    XC(1) = (static_cast<float>(i) + fit.DELTAX) / static_cast<float>(NX);
    XC(2) = (static_cast<float>(IY) + fit.DELTAY) / static_cast<float>(NYT);
    XC(3) = (static_cast<float>(k) + fit.DELTAZ) / static_cast<float>(NZ);
    float height = fit.H0;
    if (density) {
        const float h = std::sqrt(RESCAL * std::max(fit.H0, 1.0f));
        height = static_cast<float>(NINT(h)) + peak_volume(B, h) / 1000.0f;
    }
    const int32_t n = NO + 1;
    if (n > MAXAT) return;
    X.set_position(n, XC);
    X.value(n) = height;
    if (NO > 0 && merged_with_equivalent(X, NO, XC, height, DXYZM)) return;
    NO = n;
    if (NO >= LIMIT) cut_list_at_limit();
}

// A full list is sorted and cut to LIMIT; its lowest height, back in map units, becomes the
// threshold.
void PeakScan::cut_list_at_limit() {
    SORT(X, NO);
    NO = LIMIT;
    SEARDA.NPIC = LIMIT;
    const float last = X.value(LIMIT);
    XDATX.LEVEL = density ? INT(last * last / RESCAL + 0.5f) : INT(last + 0.5f);
}

// Puts section IY + 2 into the ring; past the last section of the cell comes section 0 again.
// (A half map is searched only as far as its stored sections reach.)
void PeakScan::next_section(int32_t IY) { RDSECT(MAX, W, NZ, NXZ3, map, (IY + 2) % NYT, NR3D); }

// A Fourier map's peaks rank by their volume term: each height becomes ten times that term, with
// the integer height (at most 999) in thousandths.
void PeakScan::pack_fourier_heights() {
    for (int32_t I = 1; I <= NO; ++I) {
        int32_t I10 = INT(X.value(I));
        const int32_t ITOT = INT(10000.0f * X.value(I));
        const int32_t ISUM = ITOT - 10000 * I10;
        I10 = std::min(I10, 999);
        X.value(I) = static_cast<float>(ISUM) + static_cast<float>(I10) / 1000.0f;
    }
}

}  // namespace

void PKSRCH(PeakList X, int32_t MAXAT, const FourierMap& map) {
    WR24();
    PeakScan scan(X, MAXAT, map);
    // Too few peaks above the threshold: the whole map again with the threshold 100 lower, down
    // to -200.
    for (;;) {
        scan.NO = 0;
        scan.load_first_sections();
        for (int32_t IY = 0;; ++IY) {
            scan.search_section(IY);
            if (IY >= scan.NNY) break;
            scan.next_section(IY);
        }
        if (map.IMAP == kMapFourier) scan.pack_fourier_heights();
        SORT(X, scan.NO);
        if (std::min(scan.NO, SEARDA.NPIC) == SEARDA.NPIC) return;
        XDATX.LEVEL -= 100;
        if (XDATX.LEVEL < -200) {
            SEARDA.NPIC = scan.NO;
            return;
        }
    }
}

}  // namespace tormex

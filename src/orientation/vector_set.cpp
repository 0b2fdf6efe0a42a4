/*
 * Turns the atoms of a model into a short list of strong, well separated vectors. ORVEC runs the
 * steps in a fixed order on one VectorStore: generate fills it, add_overlap raises the weights,
 * select packs the usable entries to the front and gives them integer keys, and BSORT5 orders them
 * by key. A last loop goes down from the highest key and copies the accepted vectors into the
 * VecdatRecord. A vector and its negative count as the same in merging, overlap and acceptance.
 */
#include "orientation/vector_set.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "kernel/search_model.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_run.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kOrvecName = "ORVEC";
constexpr float kKeyScale = 30.0f;
constexpr float kWeightCut = 3.6f;       // WTCUT
constexpr float kSeparation = 0.4f;      // SEPN
constexpr float kSeparation2 = 0.16f;    // SEPN2
constexpr int32_t kKeyLimit = 1 << 30;   // the radix sort takes keys below this

// The candidate vectors of one call.
struct VectorStore {
    HArray<float, 1> VEX{MAXVE}, VEY{MAXVE}, VEZ{MAXVE}, VLEN{MAXVE}, WI{MAXVE}, W{MAXVE};
    HArray<int32_t, 1> KFLAG{MAXVE}, IW{MAXVE};
};

// Length factor of the sort key.
float length_factor(int32_t KWVLEN, float VLEN) {
    // ORVEC divides by this factor to get the weights back from the keys, so select and ORVEC must
    // call it with the same KWVLEN and the same length.
    if (KWVLEN > 1) return VLEN;
    if (KWVLEN == 1) return std::sqrt(VLEN);
    return 1.0f;
}

std::string vector_line(int32_t n, float x, float y, float z, float w, float len) {
    return " VECTOR" + edit_I(n, 4) + edit_F(x, 8, 3) + edit_F(y, 8, 3) + edit_F(z, 8, 3) + edit_X(2) + edit_F(w, 8, 3) +
           edit_F(len, 8, 3);
}

void table_heading() {
    aux("");
    aux(edit_X(15) + "VECX" + edit_X(4) + "VECY" + edit_X(4) + "VECZ    WEIGHT  LENGTH");
}

// Steps 3 to 5: every pair within the generation limits, coinciding vectors merged.
int32_t generate(VectorStore& s, const SearchModel& m, VecdatRecord& v) {
    const int32_t NAT = m.NAT;
    // These limits are wider than those of select. A vector of 12 to 13 A, or one of 0.7 to 1.7 A
    // in a model of 7 to 40 atoms, can lend overlap to its neighbours but is not kept itself.
    const float V2MAX = 13.0f * 13.0f;
    const float VMIN = NAT > 40 ? 1.7f : 0.7f;
    const float V2MIN = VMIN * VMIN;
    int32_t NVE = 0, NMAXVE = 0, NVMAX = 0;
    float longest2 = 0.1f;  // VMAXAT as a squared length while the pairs are examined
    const ConstCartesianSites X = m.sites();
    for (int32_t J = 1; J <= NAT - 1; ++J) {
        for (int32_t K = J + 1; K <= NAT; ++K) {
            // With the table full, a further pair is only counted: it is neither measured nor
            // compared with the stored vectors.
            if (NVE == MAXVE) {
                NMAXVE = NMAXVE + 1;
                continue;
            }
            const float x = X.x(K) - X.x(J);
            const float y = X.y(K) - X.y(J);
            const float z = X.z(K) - X.z(J);
            const float L2 = x * x + y * y + z * z;
            // Taken before the limits are applied, so a pair too long to be stored still counts
            // towards the longest.
            if (L2 > longest2) longest2 = L2;
            if (L2 < V2MIN) continue;
            if (L2 > V2MAX) {
                NVMAX = NVMAX + 1;
                continue;
            }
            const float WI = m.weight(K) * m.weight(J);
            const float len = std::sqrt(L2);
            bool merged = false;
            for (int32_t I = 1; I <= NVE && !merged; ++I) {
                // Two vectors within 0.1 of each other, or of each other's negative, cannot differ
                // more than that in length, so this cheap test loses no match.
                if (std::fabs(s.VLEN(I) - len) > 0.1f) continue;
                const float dx = s.VEX(I) - x, dy = s.VEY(I) - y;
                if (std::fabs(dx) <= 0.1f && std::fabs(dy) <= 0.1f) {
                    const float dz = s.VEZ(I) - z;
                    merged = dx * dx + dy * dy + dz * dz <= 0.01f;
                }
                if (!merged) {
                    const float sx = s.VEX(I) + x, sy = s.VEY(I) + y;
                    if (std::fabs(sx) <= 0.1f && std::fabs(sy) <= 0.1f) {
                        const float sz = s.VEZ(I) + z;
                        merged = sx * sx + sy * sy + sz * sz <= 0.01f;
                    }
                }
                if (merged) {
                    // The entry keeps the components and length of its first pair; only the weight
                    // grows. Two coinciding carbon-carbon vectors give 36 + 36 = 72. W follows WI
                    // because add_overlap starts from it.
                    s.WI(I) = s.WI(I) + WI;
                    s.W(I) = s.WI(I);
                }
            }
            if (merged) continue;
            NVE = NVE + 1;
            s.VEX(NVE) = x;
            s.VEY(NVE) = y;
            s.VEZ(NVE) = z;
            s.WI(NVE) = WI;
            s.W(NVE) = WI;
            s.VLEN(NVE) = len;
        }
    }
    if (NMAXVE > 0) listing(" Storage problems: nr of vectors skipped:" + edit_I(NMAXVE, 6));
    if (NVMAX > 0) listing(" Number of very large vectors skipped:   " + edit_I(NVMAX, 4));
    listing(" Number of different vectors generated:  " + edit_I(NVE, 4));
    v.VMAXAT = std::sqrt(longest2);
    listing(" Longest vector in the model is:" + edit_X(16) + edit_F(v.VMAXAT, 8, 2));
    return NVE;
}

// Step 6: each vector gains the overlap of its neighbours' peaks, from their intrinsic weights.
void add_overlap(VectorStore& s, int32_t NVE, const ProfixRecord& profile) {
    const ProfixRecord& P = profile;
    const float RMAX2 = P.RMAX2;
    const float RMAX1 = std::sqrt(RMAX2);
    for (int32_t M = 1; M <= NVE - 1; ++M) {
        for (int32_t N = M + 1; N <= NVE; ++N) {
            // Pairs differing by more than 0.7 in length exchange nothing, whatever radius the
            // profile has.
            if (std::fabs(s.VLEN(M) - s.VLEN(N)) > 0.7f) continue;
            bool overlaps = false;
            float RR = 0.0f;
            const float dx = s.VEX(M) - s.VEX(N), dy = s.VEY(M) - s.VEY(N);
            if (std::fabs(dx) <= RMAX1 && std::fabs(dy) <= RMAX1) {
                const float dz = s.VEZ(M) - s.VEZ(N);
                RR = dx * dx + dy * dy + dz * dz;
                overlaps = RR <= RMAX2;
            }
            // The negative is tried only when the direct form does not overlap, so a pair
            // contributes once at most, and RR belongs to the form that did.
            if (!overlaps) {
                const float sx = s.VEX(M) + s.VEX(N), sy = s.VEY(M) + s.VEY(N);
                if (std::fabs(sx) <= RMAX1 && std::fabs(sy) <= RMAX1) {
                    const float sz = s.VEZ(M) + s.VEZ(N);
                    RR = sx * sx + sy * sy + sz * sz;
                    overlaps = RR <= RMAX2;
                }
            }
            if (!overlaps) continue;
            const float OVRLAP = profile_value(P, RR);
            // Both gains use WI, which stays fixed here; taking W would make the result depend on
            // the order of the pairs. With WI of 36 and 48 and an overlap of 0.5, the weights rise
            // by 24 and 18.
            s.W(M) = s.W(M) + OVRLAP * s.WI(N);
            s.W(N) = s.W(N) + OVRLAP * s.WI(M);
        }
    }
}

constexpr float kLongestKept = 12.0f;  // VMAX of the selection

// VMIN of the selection.
float shortest_kept(int32_t NAT) { return NAT < 7 ? 0.7f : 1.7f; }

// Step 7: the heavy vectors of a usable length, moved down in their order, with their keys.
int32_t select(VectorStore& s, int32_t NVE, int32_t NAT, int32_t KWVLEN) {
    const float VMAX = kLongestKept;
    const float VMIN = shortest_kept(NAT);
    int32_t P = 0;
    for (int32_t J = 1; J <= NVE; ++J) {
        if (!(s.W(J) > kWeightCut && s.VLEN(J) >= VMIN && s.VLEN(J) <= VMAX)) continue;
        P = P + 1;
        // P never exceeds J, so packing in place overwrites no entry still to be read.
        s.VEX(P) = s.VEX(J);
        s.VEY(P) = s.VEY(J);
        s.VEZ(P) = s.VEZ(J);
        s.W(P) = s.W(J);
        s.WI(P) = s.WI(J);
        s.VLEN(P) = s.VLEN(J);
        // W is above 3.6 and the length at least 0.7, so the key is positive, as BSORT5 needs. A
        // weight of 36 at length 2.5 with KWVLEN = 2 gives 30 * 36 * 2.5 = 2700.
        const float key = kKeyScale * s.W(J) * length_factor(KWVLEN, s.VLEN(J));
        // A weight this large cannot come from atomic numbers; the sort could not order it.
        if (!(key < static_cast<float>(kKeyLimit))) KERROR(" Vector weight too large for the sort key", -1, kOrvecName);
        s.IW(P) = INT(key);
    }
    return P;
}

}  // namespace

// Works from the top bit of the largest key downwards, one bit DEL a round. Before each round the
// entries stand in order of the bits above DEL; every run that agrees in those bits is split so
// that keys without bit DEL come first.
void BSORT5(FSpan<int32_t> A, FSpan<float> B, FSpan<float> C, FSpan<float> D, FSpan<float> E, int32_t N) {
    if (N <= 1) return;
    auto exchange = [&](int32_t i, int32_t j) {
        std::swap(A(i), A(j));
        std::swap(B(i), B(j));
        std::swap(C(i), C(j));
        std::swap(D(i), D(j));
        std::swap(E(i), E(j));
    };
    // One exchange pass puts the largest key at N, where it stands as the sentinel.
    for (int32_t I = 1; I <= N - 1; ++I)
        if (A(I) > A(I + 1)) exchange(I, I + 1);
    // Ends as the first power of two above the largest key: 8 for a largest key of 6, so the first
    // round tests bit 4. A key of 2^30 or more would make this doubling overflow. If all keys are
    // 0 it stays 1 and the first round returns.
    int32_t DEL = 1;
    while (DEL <= A(N)) DEL = 2 * DEL;
    for (;;) {
        DEL = DEL / 2;
        if (DEL == 0) return;
        bool BE = false;
        int32_t I = 1;
        int32_t DE = DEL;
        while (I < N) {
            // The segment I..L-1 holds the keys below DE + DEL; it is split at DE.
            int32_t L = N;
            for (int32_t p = I; p <= N; ++p) {
                if (A(p) >= DE + DEL) {
                    L = p;
                    break;
                }
            }
            if (L > I + 1) {
                BE = true;
                int32_t J = L - 1;
                for (;;) {
                    if (A(J) < DE) {
                        bool done = false;
                        for (;;) {
                            I = I + 1;
                            if (I > J) {
                                done = true;
                                break;
                            }
                            if (A(I - 1) < DE) continue;
                            exchange(I - 1, J);
                            break;
                        }
                        if (done) break;
                    }
                    J = J - 1;
                    if (I == J) break;
                }
            }
            I = L;
            DE = DE + 2 * DEL;
        }
        // No segment held two entries, so the order is final and lower bits need no look. Keys 5,
        // 3, 6 become 3, 5, 6 in the exchange pass and stop here in the round of bit 2.
        if (!BE) return;
    }
}

void ORVEC(bool SWPRI, const SearchModel& model, int32_t KWVLEN, const ProfixRecord& profile, VecdatRecord& v) {
    aux("");
    aux(" ORVEC: Generate, weight and select vectors");
    const int32_t NAT = model.NAT;
    VectorStore s;
    int32_t NVE = generate(s, model, v);
    if (NVE >= 2) add_overlap(s, NVE, profile);
    NVE = select(s, NVE, NAT, KWVLEN);
    if (NVE < 1) {
        // The error number alone said nothing: what no vector of the model has, and what helps.
        screen(" No vector between two atoms of the search model can be used: none");
        screen(" has a weight above" + edit_F(kWeightCut, 4, 1) + " (the product of the atomic numbers of its");
        screen(" two atoms, with the overlap of its neighbours) and a length from" + edit_F(shortest_kept(NAT), 4, 1));
        screen(" to" + edit_F(kLongestKept, 5, 1) + " A. A model of more or heavier atoms is needed (a");
        screen(" model of hydrogen atoms alone weighs 1 a vector).");
        KERNER(622, kOrvecName);
    }

    // W and WI do not travel with the sort. W is rebuilt from the key just below, with the
    // fraction cut off: for a length factor of 1, 36.05 gives key 1081 and returns as about
    // 36.033. WI is not read again.
    BSORT5(s.IW.flat(), s.VEX.flat(), s.VEY.flat(), s.VEZ.flat(), s.VLEN.flat(), NVE);
    // The weights as the keys hold them.
    for (int32_t J = 1; J <= NVE; ++J)
        s.W(J) = static_cast<float>(s.IW(J)) / kKeyScale / length_factor(KWVLEN, s.VLEN(J));

    if (SWPRI) {
        aux(" List of VECTORS IN DESCENDING ORDER OF WEIGHTS");
        table_heading();
        for (int32_t KDES = 1; KDES <= NVE; ++KDES) {
            const int32_t K = NVE - KDES + 1;
            aux(vector_line(KDES, s.VEX(K), s.VEY(K), s.VEZ(K), s.W(K), s.VLEN(K)));
        }
        aux(" Minimum vector separation is:        " + edit_F(kSeparation, 7, 3));
        table_heading();
    }

    // From the highest key down; a vector close to one accepted (or to its negative) is passed by.
    KERNZI(0, s.KFLAG.flat(), NVE);
    // Until here VMAXAT was the longest vector of the whole model; from now on it follows the
    // accepted ones only.
    v.VMAXAT = 0.1f;
    int32_t NV = 0;
    for (int32_t N = NVE; N >= 1; --N) {
        if (s.KFLAG(N) != 0) continue;
        NV = NV + 1;
        ModelVector& a = v.VECTA(NV);
        a.xyz = {s.VEX(N), s.VEY(N), s.VEZ(N)};
        a.weight = s.W(N);
        a.length = s.VLEN(N);
        if (s.VLEN(N) > v.VMAXAT) v.VMAXAT = s.VLEN(N);
        if (SWPRI) aux(vector_line(NV, s.VEX(N), s.VEY(N), s.VEZ(N), s.W(N), s.VLEN(N)));
        // Stops before NV can pass the MAXV entries that are filled in VECTA.
        if (NV == MAXV) break;
        for (int32_t J = N - 1; J >= 1; --J) {
            if (s.KFLAG(J) != 0) continue;
            if (!(std::fabs(s.VLEN(J) - s.VLEN(N)) < kSeparation)) continue;
            const float dx = s.VEX(J) - s.VEX(N), dy = s.VEY(J) - s.VEY(N), dz = s.VEZ(J) - s.VEZ(N);
            const float sx = s.VEX(J) + s.VEX(N), sy = s.VEY(J) + s.VEY(N), sz = s.VEZ(J) + s.VEZ(N);
            // Only accepted vectors set flags, so one close to a rejected vector can still enter.
            // Along one line, with lengths 3.0, 3.3 and 3.6 in falling key order, the second is
            // passed by and the third accepted, 0.6 from the first.
            if (dx * dx + dy * dy + dz * dz < kSeparation2 || sx * sx + sy * sy + sz * sz < kSeparation2) s.KFLAG(J) = 1;
        }
    }
    v.NVECA = NV;
    listing(" Longest accepted vector is:" + edit_X(20) + edit_F(v.VMAXAT, 8, 2));
    // The caller receives a bound just above every accepted length; the listed value is without
    // this margin.
    v.VMAXAT = v.VMAXAT + 0.001f;
}

}  // namespace tormex

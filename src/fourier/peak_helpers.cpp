#include "fourier/peak_helpers.hpp"

#include <algorithm>
#include <cstring>

#include "fourier/map_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/spool.hpp"

namespace tormex {

void RDSECT(int32_t& MAX, int32_t NNXP2, int32_t NNZ, int32_t NXZ3, const FourierMap& map, int32_t Y,
            FSpan<int16_t> NR3D) {
    if (NXZ3 > NR3D.size() || NXZ3 != 3 * (NNXP2 * (NNZ + 2)) || NNXP2 - 2 != map.NX() || NNZ != map.NZ()) {
        KERROR(" Map sections do not fit the ring", 0, "RDSECT");
    }
    if (MAX >= NXZ3) MAX = 0;
    int32_t MX = MAX;
    MAX = MAX - 2;
    const int32_t NX = NNXP2 - 2;
    for (int32_t IZ = 1; IZ <= NNZ; ++IZ) {
        const int32_t MIN = MAX + 3;
        MAX = MAX + NNXP2;
        for (int32_t IX = 1; IX <= NX; ++IX) NR3D(MIN + IX - 1) = packed_map_value(map.RHO(IZ, IX, Y + 1));
        NR3D(MAX + 1) = NR3D(MIN);
        NR3D(MAX + 2) = NR3D(MIN + 1 <= MAX ? MIN + 1 : MIN);
    }
    const int32_t MIN = MAX + 3;
    MAX = MAX + 2 * NNXP2 + 2;
    for (int32_t IX = MIN; IX <= MAX; ++IX) {
        MX = MX + 1;
        NR3D(IX) = NR3D(MX);
    }
}

int32_t sort_first_increment(int32_t NAT) {
    int32_t INT = 2;
    while (INT < NAT) INT *= 2;
    if (INT < 4) INT = 4;
    INT = std::min(3 * INT / 4 - 1, NAT);
    return INT / 2;
}

namespace {

// Insertion with diminishing increments over NAT records of a table, largest key first. The table
// gives the key of a record, a copy of a whole record and the moves of whole records.
template <class Table>
void sort_records(const Table& t, int32_t NAT) {
    if (NAT < 2) return;
    // The first increment is at least 1 (two records start at once with the plain insertion
    // pass), so the passes always end.
    typename Table::Record T;
    for (int32_t INT = sort_first_increment(NAT);; INT /= 2) {
        const int32_t IFIN = NAT - INT;
        for (int32_t II = 1; II <= IFIN; ++II) {
            int32_t I = II, J = I + INT;
            if (t.key(I) >= t.key(J)) continue;
            t.get(J, T);
            do {
                t.move(I, J);
                J = I;
                I = I - INT;
            } while (I >= 1 && t.key(I) < t.key(T));
            t.put(T, J);
        }
        if (INT == 1) break;
    }
}

// Records of four values keyed on row N.
struct RowRecords {
    using Record = FArray<float, 4>;
    FSpan2<float> X;
    int32_t N;
    float key(int32_t I) const { return X(N, I); }
    float key(const Record& T) const { return T(N); }
    void get(int32_t J, Record& T) const {
        for (int K = 1; K <= 4; ++K) T(K) = X(K, J);
    }
    void move(int32_t I, int32_t J) const {
        for (int K = 1; K <= 4; ++K) X(K, J) = X(K, I);
    }
    void put(const Record& T, int32_t J) const {
        for (int K = 1; K <= 4; ++K) X(K, J) = T(K);
    }
};

// The peaks keyed on their value.
struct PeakRecords {
    struct Record {
        Fractional at;
        float value = 0.0f;
    };
    PeakList X;
    float key(int32_t I) const { return X.value(I); }
    float key(const Record& T) const { return T.value; }
    void get(int32_t J, Record& T) const {
        for (int K = 1; K <= 3; ++K) T.at(K) = X.coord(K, J);
        T.value = X.value(J);
    }
    void move(int32_t I, int32_t J) const {
        for (int K = 1; K <= 3; ++K) X.coord(K, J) = X.coord(K, I);
        X.value(J) = X.value(I);
    }
    void put(const Record& T, int32_t J) const {
        for (int K = 1; K <= 3; ++K) X.coord(K, J) = T.at(K);
        X.value(J) = T.value;
    }
};

}  // namespace

void SORT(FSpan2<float> X, int32_t /*MAXAT*/, int32_t NAT, int32_t N) { sort_records(RowRecords{X, N}, NAT); }

void SORT(PeakList X, int32_t NAT) { sort_records(PeakRecords{X}, NAT); }

float QUAD2(const CrysaRecord& crystal, FSpan<const float> X1, FSpan<const float> X2) {
    float DIST2 = 0.0f;
    VMATV1(X1, crystal.RRMAT, X2, DIST2);
    return DIST2;
}

float QUAD2(FSpan<const float> X1, FSpan<const float> X2) { return QUAD2(CRYSA, X1, X2); }

void OPER1(const CrysaRecord& crystal, int32_t J, FSpan<float> XN, FSpan<const float> XYZ) {
    Oper1State& st = oper1_state;
    const int32_t NSYMM = crystal.NSYMM;
    // The operators can differ from one call to the next (the translation map's cell is P1): the
    // copies are made again whenever they no longer match.
    const std::size_t bytes = sizeof(int32_t) * 9u * static_cast<std::size_t>(NSYMM);
    if (st.NCONV != NSYMM || std::memcmp(&st.IRCOPY(1, 1, 1), &crystal.IRSYMM(1, 1, 1), bytes) != 0) {
        st.NCONV = NSYMM;
        for (int32_t s = 1; s <= NSYMM; ++s)
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    st.IRCOPY(i, j, s) = crystal.IRSYMM(i, j, s);
                    st.FS(i, j, s) = static_cast<float>(crystal.IRSYMM(i, j, s));
                }
    }
    int32_t ISYM = J % NSYMM;
    if (ISYM == 0) ISYM = NSYMM;
    const int32_t IP = (J - 1) / NSYMM;
    const int32_t ILAT = IP % crystal.NLATT + 1;
    for (int I = 1; I <= 3; ++I) {
        const float r = st.FS(I, 1, ISYM) * XYZ(1) + st.FS(I, 2, ISYM) * XYZ(2) + st.FS(I, 3, ISYM) * XYZ(3);
        if (IP < crystal.NLATT) XN(I) = r + crystal.TSYMM(I, ISYM) + crystal.TLATT(I, ILAT);
        else XN(I) = -r - crystal.TSYMM(I, ISYM) + crystal.TLATT(I, ILAT);
    }
}

void OPER1(int32_t J, FSpan<float> XN, FSpan<const float> XYZ) { OPER1(CRYSA, J, XN, XYZ); }

}  // namespace tormex

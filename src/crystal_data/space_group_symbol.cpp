#include "crystal_data/space_group_symbol.hpp"

#include <cstdint>

#include "crystal_data/space_group_errors.hpp"
#include "crystal_data/space_group_generators.hpp"
#include "crystal_data/space_group_lattice.hpp"
#include "crystal_data/space_group_operators.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_summary.hpp"
#include "crystal_data/space_group_translations.hpp"
#include "kernel/conversions.hpp"

namespace tormex {

namespace sc = symbol_code;

namespace {

// The character codes are positions in this text (1..21 take part in the search).
constexpr char CHR[] = " CBAPFIRMND123456-/H.    ";
// Lattice code by the code of the lattice letter minus 1: C B A P F I R.
constexpr int32_t LCEN[7] = {4, 3, 2, 1, 6, 5, 7};

// Working storage of the interpreter; it keeps its values from one symbol to the next, and
// every item is set before it is read for each symbol (the operator slots after the last
// operator excepted, which nothing reads).
struct InterpreterState {
    FStr<30> SPG;
    SymbolCodes L;
    int32_t K = 0;
    int32_t M = 0;
    GeneratorOffsets D;
    int32_t I209 = 0;
    int32_t ID = 0;
    OperatorStore RT;
    int32_t N = 0;
    int32_t NXI = 0;
    int32_t NXL = 0;
    int32_t NX = 0;
    int32_t M1 = 0;
    int32_t M2 = 0;
    int32_t NJS = 0;
    int32_t I = 0;
    int32_t IER = 0;
    int32_t IERX = 0;
    bool repacked[5] = {};  // field k began with "-" and was repacked
};

InterpreterState st;

int32_t char_code(char c) {
    for (int32_t k = 1; k <= 21; ++k)
        if (CHR[k - 1] == c) return k;
    return 0;
}

// Compares the rotation of the candidate in the work slot with the stored operators; the first
// equal or opposite one decides. Returns that slot, 0 when none.
int32_t matching_rotation(int32_t slot) {
    const float code = st.RT(5, 1, slot);
    for (int32_t m = 1; m <= st.N - 1; ++m) {
        const float stored = st.RT(5, 1, m);
        if (same_rotation(code, stored) || opposite_rotation(code, stored)) return m;
    }
    return 0;
}

// Closes the group over the operators stored from slot NXI on. False with IER = 15 when the
// group would need a 25th operator.
bool complete_group() {
    for (;;) {
        st.NXL = st.N - 1;
        if (st.NXL < st.NXI) return true;
        for (st.NX = st.NXI; st.NX <= st.NXL; ++st.NX) {
            for (st.M1 = 2; st.M1 <= st.NX; ++st.M1) {
                SGMTML(st.RT, st.M1, st.RT, st.NX, st.RT, st.N);
                st.NJS = st.N - 1;
                bool known = false;
                for (st.M2 = 1; st.M2 <= st.NJS; ++st.M2) {
                    const float code = st.RT(5, 1, st.N);
                    const float stored = st.RT(5, 1, st.M2);
                    if (same_rotation(code, stored)) {
                        known = true;
                        break;
                    }
                    if (opposite_rotation(code, stored)) {
                        SPACE.NCENT = 1;
                        known = true;
                        break;
                    }
                }
                if (!known) {
                    st.N = st.N + 1;
                    if (st.N > 25) {
                        st.IER = 15;
                        return false;
                    }
                }
            }
            if (st.N - 1 == st.NXL) return true;
        }
        st.NXI = st.NXL + 1;
    }
}

enum class FieldEnd { Stored, Finished, Rejected };

// Builds and accepts the generator of field type st.I at position st.M.
FieldEnd interpret_generator() {
    const FieldRule rule =
        build_field_generator(st.I, st.M, st.K, st.L, SPACE.LAUENO, SPACE.LCENT, st.D, st.ID,
                              st.RT.ptr(1, 1, st.N), SPACE.NCENT, st.IER);
    if (rule == FieldRule::Rejected) return FieldEnd::Rejected;
    if (rule == FieldRule::NoOperator) return FieldEnd::Finished;
    normalise_translation(st.RT.ptr(1, 1, st.N));
    st.M2 = matching_rotation(st.N);
    if (st.M2 != 0) {
        if (opposite_rotation(st.RT(5, 1, st.N), st.RT(5, 1, st.M2))) SPACE.NCENT = 1;
        if (!same_translation(st.RT(5, 2, st.N), st.RT(5, 2, st.M2))) {
            SGTRCF(st.M, st.RT, st.N, st.M2, SPACE.LCENT, SPACE.LAUENO, st.IER);
            if (st.IER > 0) {
                st.IERX = st.IER;
                st.IER = 0;
            }
        }
        return FieldEnd::Finished;
    }
    st.N = st.N + 1;
    if (st.N > 25) {
        st.IER = 14;
        return FieldEnd::Rejected;
    }
    if (!complete_group()) return FieldEnd::Rejected;
    return FieldEnd::Stored;
}

// Field type of a character code: A and F 1, B and I 2, C and R 3, M 4, N 5, D 6, the digits
// 7..12, "-" 13, "/" 14, H 15. False with IER = 7 outside 1..15.
bool field_type(int32_t code) {
    st.I = code > 5 ? code - 5 : 5 - code;
    if (st.I < 1 || st.I > 15) {
        st.IER = 7;
        return false;
    }
    return true;
}

// Interprets symmetry field M, its slash part included. False when the symbol is rejected.
bool interpret_field() {
    // A B right after the digit is a letter inside a rotation field, not the bar marker that
    // the repacking puts there.
    if (st.L(2, st.M) == sc::BAR && !st.repacked[st.M]) {
        st.IER = 16;
        return false;
    }
    if (!field_type(st.L(1, st.M))) return false;
    st.NXI = st.N;
    const FieldEnd end = interpret_generator();
    if (end == FieldEnd::Rejected) return false;
    if (end == FieldEnd::Finished) return true;
    const bool digit_field = st.L(1, st.M) >= 12 && st.L(1, st.M) <= 17;
    if (!digit_field || st.L(2, st.M) == sc::BAR) return true;
    for (int pos = 2; pos <= 3; ++pos) {
        const int32_t code = st.L(pos, st.M);
        if (code == 0) return true;
        if (code == sc::SLASH) {
            const int32_t letter = st.L(pos + 1, st.M);
            if (letter == 0) {
                st.IER = 17;
                return false;
            }
            if (!field_type(letter)) return false;
            st.NXI = st.N;
            return interpret_generator() != FieldEnd::Rejected;
        }
        if (code < 12) {
            st.IER = 16;
            return false;
        }
    }
    return true;
}

void reject_symbol() {
    SGERRS(st.SPG, st.IER);
    SPACE.NAXIS = 4;
}

void set_slot(int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
              int32_t g, int32_t h, int32_t o) {
    SGRMAT(st.RT.ptr(1, 1, slot), a, b, c, d, e, f, g, h, o);
}

}  // namespace

void scan_space_group_symbol(const FStr<30>& SPG, SymbolCodes& L, int32_t& K) {
    KERNZI(0, L, 16);
    K = 0;
    int32_t M = 0;  // codes in the field being scanned
    bool open = false;
    for (int j = 1; j <= 30; ++j) {
        const int32_t code = char_code(SPG(j));
        if (code == 0) continue;
        bool ended = false;
        if (code == 1) {
            if (!open) continue;
            ended = true;
        } else {
            if (!open) {
                K = K + 1;
                M = 0;
                open = true;
            }
            M = M + 1;
            L(M, K) = code;
            if (code <= 11 || M == 4) ended = true;
        }
        if (ended) {
            open = false;
            if (K == 4) return;
        }
    }
}

void CRSPGR(const FStr<16>& SPGR) {
    // 1. copy and reset
    st.SPG = SPGR.view();
    st.M = 0;
    st.IER = 0;
    st.IERX = 0;
    st.N = 0;
    st.ID = 0;
    SPACE.NCENT = 0;
    SPACE.LAUENO = 0;
    SPACE.NAXIS = 0;

    // 2. scan; 3. outline
    scan_space_group_symbol(st.SPG, st.L, st.K);
    if (st.K <= 1) {
        st.IER = 1;
        reject_symbol();
        return;
    }
    if (st.L(1, 1) > 8) {
        st.IER = 2;
        reject_symbol();
        return;
    }

    // 4. minus repacking
    for (int k = 2; k <= 4; ++k) {
        st.repacked[k] = st.L(1, k) == sc::MINUS;
        if (!st.repacked[k]) continue;
        SGLPAK(st.L.ptr(1, k), st.IER);
        if (st.IER > 0) {
            reject_symbol();
            return;
        }
    }

    // 5. lattice
    st.N = 2;
    KERNZA(0.0f, st.D, 9);
    SPACE.LCENT = LCEN[st.L(1, 1) - 2];

    // 6. R lattice, or the lattice analysis
    bool rhombohedral_axes = false;
    st.I209 = 0;
    if (SPACE.LCENT == 7) {
        if (st.L(1, 2) != sc::digit(3)) {
            st.IER = 3;
            reject_symbol();
            return;
        }
        if (st.L(1, st.K) == sc::R) {
            SPACE.LCENT = 1;
            st.K = st.K - 1;
            SPACE.LAUENO = st.K + 4;
            rhombohedral_axes = true;
        } else {
            if (st.L(1, st.K) == sc::H) st.K = st.K - 1;
            SPACE.LAUENO = st.K + 6;
        }
    } else {
        st.IER = 0;
        SGLATC(st.K, st.L, st.D, SPACE.LCENT, SPACE.LAUENO, SPACE.NAXIS, st.IER, st.I209, st.ID);
        if (st.IER > 0) {
            reject_symbol();
            return;
        }
    }

    // 7. fixed generators: the threefold axes along [111]
    if (st.I209 != 0 || rhombohedral_axes) {
        set_slot(2, 0, 1, 0, 0, 0, 1, 1, 0, 0);
        set_slot(3, 0, 0, 1, 1, 0, 0, 0, 1, 0);
        st.N = 4;
    }
    set_slot(1, 1, 0, 0, 0, 1, 0, 0, 0, 1);

    // 8. the symmetry fields
    for (st.M = 2; st.M <= st.K; ++st.M) {
        if (!interpret_field()) {
            reject_symbol();
            return;
        }
    }

    // 9. storing in twelfths
    SPACE.NSYM = st.N - 1;
    for (int k = 1; k <= SPACE.NSYM; ++k)
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) SPACE.JRT(i, j, k) = static_cast<int32_t>(st.RT(i, j, k));
            SPACE.JRT(i, 4, k) = translation_twelfths(st.RT(i, 4, k));
        }

    // 10. summary, then the translation conflict held back
    SGPRNT(SPACE.JRT, SPACE.LAUENO, SPACE.NCENT, SPACE.LCENT, SPACE.NSYM, SPACE.NPOL, SPACE.CEN,
           SPACE.NCV);
    if (st.IERX != 0) {
        st.IER = st.IERX;
        reject_symbol();
    }
}

}  // namespace tormex

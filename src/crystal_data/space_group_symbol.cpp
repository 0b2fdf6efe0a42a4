#include "crystal_data/space_group_symbol.hpp"

#include <cstdint>

#include "crystal_data/space_group_errors.hpp"
#include "crystal_data/space_group_generators.hpp"
#include "crystal_data/space_group_lattice.hpp"
#include "crystal_data/space_group_operators.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_summary.hpp"
#include "crystal_data/space_group_translations.hpp"
#include "runtime/conversions.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace sc = symbol_code;

namespace {

// The character codes are positions in this text (1..21 take part in the search).
constexpr FStr<25> CHR = " CBAPFIRMND123456-/H.    ";
// Lattice code LCENT by the code of the lattice letter minus 1: C B A P F I R.
constexpr FArray<int32_t, 7> LCEN = {4, 3, 2, 1, 6, 5, 7};

// Working storage of one interpretation. Nothing of it is carried from one symbol to the next,
// so it lives for one call.
struct InterpreterState {
    FStr<30> SPG;           // the symbol, 16 characters and 14 blanks; the error report prints it
    SymbolCodes L;          // the coded symbol fields
    int32_t K = 0;          // number of fields, the lattice field included
    int32_t M = 0;          // position (2..4) of the symmetry field being interpreted
    GeneratorOffsets D;     // generator translation table of the lattice analysis
    int32_t I209 = 0;       // cubic: the threefold axes along [111] are fixed generators
    int32_t ID = 0;         // diamond-glide count of the lattice analysis
    OperatorStore RT;       // the operator store; slot N is the work slot
    int32_t N = 0;          // first free slot: N - 1 operators are stored
    int32_t NXI = 0;        // first slot filled by the current field
    int32_t I = 0;          // type of the field being interpreted
    int32_t IER = 0;        // error number of the current stage
    int32_t IERX = 0;       // a translation conflict, held back to the end
    FArray<bool, 4> repacked;        // field k began with "-" and was repacked
    bool rhombohedral_axes = false;  // an R group on rhombohedral axes
};

int32_t char_code(char c) {
    for (int32_t k = 1; k <= 21; ++k)
        if (CHR(k) == c) return k;
    return 0;
}

// Compares the rotation of the candidate in the work slot with the stored operators; the first
// equal or opposite one decides. Returns that slot, 0 when none.
int32_t matching_rotation(const InterpreterState& st, int32_t slot) {
    const float code = st.RT(5, 1, slot);
    for (int32_t m = 1; m <= st.N - 1; ++m) {
        const float stored = st.RT(5, 1, m);
        if (same_rotation(code, stored) || opposite_rotation(code, stored)) return m;
    }
    return 0;
}

// Closes the group over the operators stored from slot NXI on: every product of a stored
// operator with one of the new ones whose rotation is not yet known is stored after the last.
// False with IER = 15 when the group would need a 25th operator.
bool complete_group(InterpreterState& st) {
    for (;;) {
        const int32_t NXL = st.N - 1;  // the last operator before this pass
        if (NXL < st.NXI) return true;
        for (int32_t NX = st.NXI; NX <= NXL; ++NX) {
            for (int32_t M1 = 2; M1 <= NX; ++M1) {
                SGMTML(st.RT, M1, st.RT, NX, st.RT, st.N);
                const int32_t NJS = st.N - 1;
                bool known = false;
                for (int32_t M2 = 1; M2 <= NJS; ++M2) {
                    const float code = st.RT(5, 1, st.N);
                    const float stored = st.RT(5, 1, M2);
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
            if (st.N - 1 == NXL) return true;
        }
        st.NXI = NXL + 1;
    }
}

// How the generator of a field ended: stored as a new operator (with the products it brought),
// nothing stored (no operator, or its rotation was already known), or the symbol rejected.
enum class FieldEnd { Stored, NothingStored, Rejected };

// Builds and accepts the generator of field type st.I at position st.M.
FieldEnd interpret_generator(InterpreterState& st) {
    const FieldRule rule = build_field_generator(st.I, st.M, st.K, st.L, SPACE.LAUENO, SPACE.LCENT, st.D,
                                                 st.ID, st.RT.mat(st.N), SPACE.NCENT, st.IER);
    if (rule == FieldRule::Rejected) return FieldEnd::Rejected;
    if (rule == FieldRule::NoOperator) return FieldEnd::NothingStored;
    normalise_translation(st.RT.mat(st.N));
    const int32_t M2 = matching_rotation(st, st.N);
    if (M2 != 0) {
        if (opposite_rotation(st.RT(5, 1, st.N), st.RT(5, 1, M2))) SPACE.NCENT = 1;
        if (!same_translation(st.RT(5, 2, st.N), st.RT(5, 2, M2))) {
            SGTRCF(st.M, st.RT, st.N, M2, SPACE.LCENT, SPACE.LAUENO, st.IER);
            if (st.IER > 0) {
                st.IERX = st.IER;
                st.IER = 0;
            }
        }
        return FieldEnd::NothingStored;
    }
    st.N = st.N + 1;
    if (st.N > 25) {
        st.IER = 14;
        return FieldEnd::Rejected;
    }
    if (!complete_group(st)) return FieldEnd::Rejected;
    return FieldEnd::Stored;
}

// Field type of a character code: A and F 1, B and I 2, C and R 3, M 4, N 5, D 6, the digits
// 7..12, "-" 13, "/" 14, H 15. False with IER = 7 outside 1..15.
bool field_type(InterpreterState& st, int32_t code) {
    st.I = code > 5 ? code - 5 : 5 - code;
    if (st.I < 1 || st.I > 15) {
        st.IER = 7;
        return false;
    }
    return true;
}

// Interprets symmetry field M, its slash part included. False when the symbol is rejected.
bool interpret_field(InterpreterState& st) {
    // A B right after the digit is a letter inside a rotation field, not the bar marker that
    // the repacking puts there.
    if (st.L(2, st.M) == sc::BAR && !st.repacked(st.M)) {
        st.IER = 16;
        return false;
    }
    if (!field_type(st, st.L(1, st.M))) return false;
    st.NXI = st.N;
    const FieldEnd end = interpret_generator(st);
    if (end == FieldEnd::Rejected) return false;
    if (end == FieldEnd::NothingStored) return true;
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
            if (!field_type(st, letter)) return false;
            st.NXI = st.N;
            return interpret_generator(st) != FieldEnd::Rejected;
        }
        if (code < 12) {
            st.IER = 16;
            return false;
        }
    }
    return true;
}

void reject_symbol(const InterpreterState& st) {
    SGERRS(st.SPG, st.IER);
    SPACE.NAXIS = 4;
}

void set_slot(InterpreterState& st, int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
              int32_t f, int32_t g, int32_t h, int32_t o) {
    SGRMAT(st.RT.mat(slot), a, b, c, d, e, f, g, h, o);
}

// Copy of the symbol, and the members of SPACE that every interpretation sets afresh.
void start_interpretation(InterpreterState& st, const FStr<16>& SPGR) {
    st.SPG = SPGR.view();
    SPACE.NCENT = 0;
    SPACE.LAUENO = 0;
    SPACE.NAXIS = 0;
}

// The scan and the outline of the fields: at least a lattice field and one symmetry field, the
// first beginning with a lattice letter.
bool scan_outline(InterpreterState& st) {
    scan_space_group_symbol(st.SPG, st.L, st.K);
    if (st.K <= 1) {
        st.IER = 1;
        return false;
    }
    if (st.L(1, 1) > 8) {
        st.IER = 2;
        return false;
    }
    return true;
}

// Symmetry fields that begin with "-" take their digit first and the bar marker second.
bool repack_minus_fields(InterpreterState& st) {
    for (int k = 2; k <= 4; ++k) {
        st.repacked(k) = st.L(1, k) == sc::MINUS;
        if (!st.repacked(k)) continue;
        SGLPAK(st.L.col(k), st.IER);
        if (st.IER > 0) return false;
    }
    return true;
}

// An R lattice takes its Laue class from the number of fields (on rhombohedral axes when the
// last field is R, on hexagonal axes otherwise); every other lattice is analysed.
bool analyse_lattice(InterpreterState& st) {
    st.N = 2;
    KERNZA(0.0f, st.D, 9);
    SPACE.LCENT = LCEN(st.L(1, 1) - 1);
    st.I209 = 0;
    if (SPACE.LCENT != 7) {
        st.IER = 0;
        SGLATC(st.K, st.L, st.D, SPACE.LCENT, SPACE.LAUENO, SPACE.NAXIS, st.IER, st.I209, st.ID);
        return st.IER <= 0;
    }
    if (st.L(1, 2) != sc::digit(3)) {
        st.IER = 3;
        return false;
    }
    if (st.L(1, st.K) == sc::R) {
        SPACE.LCENT = 1;
        st.K = st.K - 1;
        SPACE.LAUENO = st.K + 4;
        st.rhombohedral_axes = true;
    } else {
        if (st.L(1, st.K) == sc::H) st.K = st.K - 1;
        SPACE.LAUENO = st.K + 6;
    }
    return true;
}

// Slot 1 is the identity; a cubic group, or an R group on rhombohedral axes, also starts from
// the threefold axes along [111].
void set_fixed_generators(InterpreterState& st) {
    if (st.I209 != 0 || st.rhombohedral_axes) {
        set_slot(st, 2, 0, 1, 0, 0, 0, 1, 1, 0, 0);
        set_slot(st, 3, 0, 0, 1, 1, 0, 0, 0, 1, 0);
        st.N = 4;
    }
    set_slot(st, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1);
}

bool interpret_symmetry_fields(InterpreterState& st) {
    for (st.M = 2; st.M <= st.K; ++st.M)
        if (!interpret_field(st)) return false;
    return true;
}

// The stored operators go into the space-group record, translations in twelfths.
void store_in_twelfths(const InterpreterState& st) {
    SPACE.NSYM = st.N - 1;
    for (int k = 1; k <= SPACE.NSYM; ++k)
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) SPACE.JRT(i, j, k) = INT(st.RT(i, j, k));
            SPACE.JRT(i, 4, k) = translation_twelfths(st.RT(i, 4, k));
        }
}

}  // namespace

void scan_space_group_symbol(const FStr<30>& SPG, FSpan2<int32_t> L, int32_t& K) {
    KERNZI(0, L.flat(), 16);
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
    InterpreterState st;
    start_interpretation(st, SPGR);
    if (!scan_outline(st) || !repack_minus_fields(st) || !analyse_lattice(st)) {
        reject_symbol(st);
        return;
    }
    set_fixed_generators(st);
    if (!interpret_symmetry_fields(st)) {
        reject_symbol(st);
        return;
    }
    store_in_twelfths(st);
    // the summary fills the record even when a translation conflict was held back
    SGPRNT(SPACE.JRT, SPACE.LAUENO, SPACE.NCENT, SPACE.LCENT, SPACE.NSYM, SPACE.NPOL, SPACE.CEN, SPACE.NCV);
    if (st.IERX != 0) {
        st.IER = st.IERX;
        reject_symbol(st);
    }
}

}  // namespace tormex

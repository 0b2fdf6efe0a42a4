// The generator operator that one symmetry field of a space-group symbol (or the mirror or glide
// letter after its "/") stands for.
#pragma once

#include <cstdint>

#include "crystal_data/space_group_lattice.hpp"

namespace tormex {

enum class FieldRule {
    Candidate,   // a generator has been built in the work slot, translation not yet reduced
    NoOperator,  // nothing to build (a one-fold, or a threefold already present)
    Rejected,    // the symbol is rejected with the error number in IER (0 included)
};

// Field type I (1 a, 2 b, 3 c, 4 m, 5 n, 6 d, 7..12 the digits 1..6) at field position M (2..4)
// of the coded symbol L with K fields. The second code read by the rotation rules is L(2, M).
// A bar marker on a one-fold or a threefold sets NCENT = 1. Types 13..15 ("-", "/", H) start no
// operator and are rejected with error 7.
// L is the 4 x 4 coded symbol, D the 3 x 3 generator translation table, RT the 5 x 4 work slot.
FieldRule build_field_generator(int32_t I, int32_t M, int32_t K, FSpan2<const int32_t> L,
                                int32_t LAUENO, int32_t LCENT, FSpan2<const float> D,
                                int32_t ID, FSpan2<float> RT, int32_t& NCENT, int32_t& IER);

}  // namespace tormex

#include "phase_expansion/symbolic_store.hpp"

#include <algorithm>

#include "phase_expansion/difta.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Base of the last 4-word entry that fits ITAB.
constexpr int32_t kLastListBase = kItabWords - 4;

}  // namespace

void DACOP(DiftaRecord& DIFTA, DiftbRecord& DIFTB) {
    WR24();
    DiftaRecord& d = DIFTA;
    DiftbRecord& b = DIFTB;
    for (int32_t i = 1; i <= kStoreWords; ++i) b.ITAB5(i) = 0;
    b.INCA5 = 5;

    const int32_t II = (d.MAXA4 - d.ISTO4) / 50;  // most symbolic phases the list has room for
    int32_t I = d.starting_set_size;
    // an enantiomorph run may build a new numeric basic set of about half a large starting set
    if (d.starting_set_size > 200 && d.IDC == 1) I = I / 2 + 100;
    b.MAXA4N = d.MARKA4 + I * d.INCA4;
    int32_t I5 = std::min({I / 2, II, d.MAXT}) + 14;
    d.MAXT = std::min(d.MAXT, I5);
    if (d.starting_set_size < 500) I5 = 500 - d.starting_set_size;
    // the appenders of the list rely on MAXA4 inside ITAB; within the input limits it stays far
    // below, so the cap is only a guard
    d.MAXA4 = std::min(b.MAXA4N + I5 * d.INCA4, kLastListBase);

    aux(" Limitations:");
    if (d.IDC == 1) aux(" New basic set with numeric phases: " + edit_I(I, 5));
    aux(" in basic set with symbolic phases: " + edit_I(I5, 5));
    aux(" maximum number of symbolic phases: " + edit_I(II, 5));
}

}  // namespace tormex

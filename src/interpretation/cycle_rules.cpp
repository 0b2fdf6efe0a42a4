// The small rules of the Fourier-map interpretation, free of the records.
#include <algorithm>
#include <cmath>

#include "interpretation/cycle_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// These are stateless rules that turn counters, heights and distances passed as arguments into a
// threshold, a verdict, a name or a line of text. They share no data, so the order of calls does
// not matter. Only the table307_row overloads build on one another, each longer row extending the
// shorter one, so a width changed in the shortest shifts the columns of all three.
float satellite_skip_distance(int32_t Z, float r1, float r2, float r3) {
    float r = std::min(r1, std::min(r2, r3));
    if (Z > 18) r += 0.35f;
    // Below 10 the computed minimum is discarded, whatever the three distances are.
    if (Z < 10) r = 0.01f;
    return r;
}

int32_t filtered_start_option(int32_t KPROG) {
    if (KPROG == 4 || KPROG == 5 || KPROG == 6 || KPROG == 8 || KPROG >= 11) return 0;
    return KPROG;
}

bool option_ends_recycling(int32_t KEYD, int32_t KEYDS) {
    // KEYD 3 with KEYDS 1 gives 31 and passes; KEYDS 0 gives 30 and does not.
    const int32_t KEYDSS = 10 * KEYD + KEYDS;
    return KEYDSS > 30 && KEYDSS < 40;
}

float new_atom_b(float BR, float BAV, float BPSD, int32_t NRECYR, float PSQ, int32_t NATIN, int32_t NATX) {
    if (BAV > BR && (NRECYR == 2 || NRECYR == 3)) BR = BAV;
    // NATIN / NATX > 0.7, without a division by an empty NATX
    const bool mostly_input = NATX > 0 && static_cast<float>(NATIN) / static_cast<float>(NATX) > 0.7f;
    if (NRECYR >= 4 && PSQ > 0.85f && mostly_input) BR = BAV + BPSD;
    // Tested last so that it overrides the line above; it does not need mostly_input.
    if (NRECYR >= 8 && PSQ > 0.95f) BR = BAV + 1.5f * BPSD;
    return BR;
}

bool height_scale_factor(int32_t IPPQQ, float& QPPQQ, float& SCALEX) {
    QPPQQ = static_cast<float>(IPPQQ) / 1000.0f;
    SCALEX = 1.0f;
    // Both outputs are already set here, with SCALEX left at 1. An IPPQQ of 1200 goes on, is
    // capped at 1.05 and gives about 0.952.
    if (!(QPPQQ > 1.0f)) return false;
    QPPQQ = std::min(QPPQQ, 1.05f);
    SCALEX = SCALEX / QPPQQ;
    return true;
}

float shift_divisor(float DIST, int32_t J, int32_t NATIN) {
    float WAV;
    if (DIST <= 0.05f) WAV = 2.0f;
    else if (DIST < 0.1f) WAV = 0.1f / DIST;
    else if (DIST <= 0.2f) WAV = 1.0f;
    else WAV = 5.0f * DIST;
    if (DIST > 0.2f) {
        // The first three atoms after NATIN get at most 1 and keep 5 * DIST. For J = NATIN + 9 and
        // DIST 0.3, WRED is 4 and WAV becomes min(3.75, 3.0) = 3.0.
        const float WRED = std::min(static_cast<float>(J - NATIN - 1) / 2.0f, 6.0f);
        if (WRED > 1.0f) WAV = std::min(DIST / 0.08f, WRED * (WAV - 1.0f) + 1.0f);
    }
    return WAV;
}

float approximate_radius(int32_t Z) {
    if (Z <= 9) return 0.85f;
    if (Z <= 12) return 1.55f;
    if (Z <= 18) return 1.25f;
    return 1.6f;
}

float known_fraction(float PSQ) {
    float PSQN = 1.0f;
    if (PSQ < 0.3f) PSQN = std::min(3.0f * PSQ, 0.7f);
    if (PSQ < 0.07f) PSQN = 0.2f;
    return PSQN;
}

int32_t new_atom_allowance(int32_t NATX, int32_t NATIN) {
    // Multiplying before the integer division keeps the fraction: a difference of 10 gives 300 /
    // 40 = 7. The result stays between 1 and 50.
    return std::min(std::max(NATX - NATIN, 2) * 30 / 40, 50);
}

int32_t next_cycle_option(bool NORECY, int32_t NOPHAS, int32_t NRECYR, int32_t KPROG) {
    if (NORECY) return 0;
    if (NOPHAS == 0 && NRECYR <= 3 && KPROG > 0 && KPROG != 9) return 1;
    return 2;
}

int32_t atom_count_cap(int32_t NAT, int32_t NATNOH) { return std::min(NAT, NATNOH + NATNOH / 30 + 2); }

bool passes_height_test(float integral, int32_t NRECYR) {
    const int32_t t = INT(integral);
    return t >= 100 || (t >= 60 && NRECYR <= 2) || (t >= 40 && NRECYR <= 1);
}

FStr<6> surplus_name(const FStr<6>& name) {
    FStr<6> q = name;
    q(1) = 'Q';
    if (!(name(2) >= '0' && name(2) <= '9')) {
        // Closes the gap left by a second letter: CL12 becomes Q12, the same result as for C12.
        for (int p = 2; p <= 5; ++p) q(p) = name(p + 1);
        q(6) = ' ';
    }
    return q;
}

std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H) {
    return edit_I(II, 5) + " " + name.str() + edit_I(J, 4) + edit_F(H, 7, 0);
}

std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H, float x, float y, float z, float dist,
                         float shift) {
    return table307_row(II, name, J, H) + " " + edit_F(x, 9, 5) + edit_F(y, 9, 5) + edit_F(z, 9, 5) +
           edit_F(dist, 5, 2) + edit_F(shift, 5, 2);
}

std::string table307_row(int32_t II, const FStr<6>& name, int32_t J, float H, float x, float y, float z, float dist,
                         float shift, int32_t I, const FStr<6>& input_name) {
    return table307_row(II, name, J, H, x, y, z, dist, shift) + " " + edit_I(I, 4) + " " + input_name.str();
}

int32_t type_for_site(FSpan<const int32_t> LCELTY, int32_t L, int32_t NTYPEZ, int32_t LIOCC) {
    if (LCELTY(L) >= LIOCC) return L;
    for (int32_t N = L + 1; N <= NTYPEZ; ++N) {
        if (LCELTY(N) >= LIOCC) return N;
    }
    // With no sufficient count from L onwards, the type stays unchanged; lower indices are not
    // tried.
    return L;
}

}  // namespace tormex

/*
 * Finds the box of the crystal cell that the symmetry map has to cover. ASYMS runs the steps in
 * order: UNITCS takes the repeat, translations and centring from map_cell, ASYMPP chooses a box in
 * fractions of that map cell, and the upper bounds are then scaled by the repeat to fractions of
 * the crystal cell. Free polar axes have repeat 0 throughout, which shrinks the box to nothing
 * along them. SYMPRI stands apart and prints a finished map through its layout record.
 */
#include "patterson/symmetry_map_cell.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The fraction of a sum of shifts in [0, 1): a value just below a whole number stays close to 1.
float shift_fraction(float v) {
    // Adding 8 makes sums down to -8 non-negative before fmod, which would otherwise keep the
    // minus sign: -0.25 becomes 7.75 and gives 0.75.
    return std::fmod(v + 8.0f, 1.0f);
}

// The other two axes of axis i, in the order x, y, z.
void other_axes(int i, int& a, int& b) {
    // Gives (2, 3) for axis 1, (1, 3) for axis 2 and (1, 2) for axis 3.
    a = i == 1 ? 2 : 1;
    b = i == 3 ? 2 : 3;
}

// Axes along which the symmetry map does not change: along the polar direction, or within the
// polar plane.
FArray<int32_t, 3> free_axes(const OriginChoices& origins) {
    FArray<int32_t, 3> IFREE;
    for (int i = 1; i <= 3; ++i) {
        int a = 0, b = 0;
        other_axes(i, a, b);
        const FSpan<const float> RV = origins.RVPOL;
        // RVPOL is read as the polar direction for IDDPOL 1 and as the normal of the polar plane
        // for IDDPOL 2. With RVPOL = (0, 1, 0) the first case frees y alone, the second frees x
        // and z. A direction between two axes, such as (1, 1, 0), frees no axis in the first case
        // and only z in the second.
        if (origins.IDDPOL == 1) {
            IFREE(i) = (RV(a) < 0.01f && RV(b) < 0.01f && RV(i) > 0.01f) ? 1 : 0;
        } else if (origins.IDDPOL == 2) {
            IFREE(i) = ((RV(a) > 0.01f || RV(b) > 0.01f) && RV(i) < 0.01f) ? 1 : 0;
        }
    }
    return IFREE;
}

// The combined centring and origin shift of the pair (LT, N).
Vec3f combined_shift(const OriginChoices& origins, FSpan2<const float> TLATT, int32_t LT, int32_t N) {
    Vec3f s;
    for (int j = 1; j <= 3; ++j) s(j) = shift_fraction(TLATT(j, LT) + origins.ORIG(j, N));
    return s;
}

// The component of translation n in units of the map cell. An axis of repeat 0 (a free axis) has
// no centring component: its ratio is taken as 0, so no bound on a ratio fails there.
float cell_ratio(const MapCell& m, int k, int n) {
    // Also keeps the division below from dividing by the zero repeat of a free axis.
    if (m.USX(k) <= 0.0f) return 0.0f;
    return m.TSV(k, n) / m.USX(k);
}

// The centring that the translations of the map cell form.
int32_t map_cell_centring(const MapCell& m) {
    // Two translations: the zero one and one more. A component of zero along x, y or z points to
    // A, B or C centring, and that axis is left out of the test for halves; without a zero
    // component the candidate is I. With USX = (0.5, 1, 1) the translation (0.25, 0.5, 0.5) has
    // the ratios 0.5, 0.5, 0.5 and gives 5.
    if (m.NT == 2) {
        bool test[4] = {false, true, true, true};
        int32_t ilats = 5;
        if (std::fabs(m.TSV(1, 2)) < 0.0001f) {
            ilats = 2;
            test[1] = false;
        } else if (std::fabs(m.TSV(2, 2)) < 0.0001f) {
            ilats = 3;
            test[2] = false;
        } else if (std::fabs(m.TSV(3, 2)) < 0.0001f) {
            ilats = 4;
            test[3] = false;
        }
        for (int k = 1; k <= 3; ++k)
            if (test[k] && cell_ratio(m, k, 2) - 0.5f > 0.001f) return 1;
        return ilats;
    }
    if (m.NT == 3) {
        // Rhombohedral: a translation near (2/3, 1/3, 1/3) of the map cell, then one near
        // (1/3, 2/3, 2/3).
        int marker = 0;
        for (int n = 2; n <= 3; ++n) {
            const float r1 = cell_ratio(m, 1, n), r2 = cell_ratio(m, 2, n), r3 = cell_ratio(m, 3, n);
            if (r1 - 0.666667f < 0.001f && marker != 1) {
                if (!(r2 - 0.333333f <= 0.001f && r3 - 0.333333f <= 0.001f)) return 1;
                // The marker keeps the two translations from matching the same pattern: once it is
                // 1, the next one can only pass as the second pattern, or the cell counts as
                // primitive.
                marker = 1;
            } else if (r1 - 0.33333f < 0.001f && marker != 2) {
                if (!(r2 - 0.666667f <= 0.001f && r3 - 0.666667f <= 0.001f)) return 1;
                marker = 2;
            } else {
                return 1;
            }
        }
        return 7;
    }
    if (m.NT == 4) {
        for (int i = 1; i <= 3; ++i) {
            // The other two axes in cyclic order: 2 and 3 for i = 1, 3 and 1 for i = 2, 1 and 2
            // for i = 3.
            const int i1 = i % 3 + 1, i2 = (i + 1) % 3 + 1;
            int found = 0;
            for (int n = 2; n <= 4 && found == 0; ++n)
                if (m.TSV(i, n) < 0.0001f) found = n;
            if (found == 0) return 1;
            if (cell_ratio(m, i1, found) - 0.5f > 0.001f || cell_ratio(m, i2, found) - 0.5f > 0.001f) return 1;
        }
        return 6;
    }
    // Reached when no further translation was kept (NT 1), which is the primitive case.
    return 1;
}

}  // namespace

// Works in two passes over all pairs of centring vector and origin shift. The first must be
// complete before the second starts, because the second judges by the final repeats which
// translations lie inside the map cell.
MapCell map_cell(const OriginChoices& origins, int32_t NLATT, FSpan2<const float> TLATT) {
    MapCell m;
    // The defaults of MapCell serve here: one translation and centring 1, with no search for
    // repeats.
    if (origins.IDDPOL == 3) return m;
    const FArray<int32_t, 3> IFREE = free_axes(origins);

    // Repeat per axis: the smallest shift along it among the combined shifts that leave the other
    // two coordinates unchanged (or free).
    for (int i = 1; i <= 3; ++i) m.USX(i) = IFREE(i) == 1 ? 0.0f : 1.0f;
    for (int32_t LT = 1; LT <= NLATT; ++LT)
        for (int32_t N = 1; N <= origins.NOR; ++N) {
            // The pair (1, 1) stands for no shift at all; a shift of zero would pass the test
            // below on every axis and pull the repeats down to 0.
            if (LT == 1 && N == 1) continue;
            const Vec3f s = combined_shift(origins, TLATT, LT, N);
            for (int i = 1; i <= 3; ++i) {
                int a = 0, b = 0;
                other_axes(i, a, b);
                // A shift counts for axis i only if it moves nothing else that matters. The shift
                // (0.5, 0, 0) brings USX(1) from 1 to 0.5, while (0.5, 0.5, 0) changes no repeat
                // unless x or y is free. A free axis starts at 0 and stays there, as no fraction
                // is below 0.
                if ((IFREE(a) == 1 || s(a) < 0.01f) && (IFREE(b) == 1 || s(b) < 0.01f) && s(i) < m.USX(i))
                    m.USX(i) = s(i);
            }
        }

    // Further translations inside the map cell, each differing from those kept.
    for (int32_t LT = 1; LT <= NLATT; ++LT)
        for (int32_t N = 1; N <= origins.NOR; ++N) {
            if (LT == 1 && N == 1) continue;
            // The break leaves the inner loop only; for each later LT it is met again at N = 1, so
            // TSV never gets more than its four columns.
            if (m.NT == kMaxMapCellTranslations) break;
            const Vec3f t = combined_shift(origins, TLATT, LT, N);
            int NC = 0, ND = 0;
            bool inside = true;
            for (int j = 1; j <= 3; ++j) {
                if (t(j) < 0.001f) ++NC;
                // A component equal to the repeat is the same point one map cell on, so the bound
                // lies just below it: 0.4999 for a repeat of 0.5. On a free axis the bound is
                // 0.0001, which lets through only a component of practically zero.
                const float limit = m.USX(j) > 0.01f ? m.USX(j) - 0.0001f : m.USX(j) + 0.0001f;
                if (t(j) > limit) inside = false;
                for (int32_t M = 1; M <= m.NT; ++M)
                    if (std::fabs(m.TSV(j, M) - t(j)) < 0.01f) ++ND;
            }
            // NC above 1 means that at most one component differs from zero; such a shift runs
            // along a single axis, and those are the business of the repeats.
            if (NC > 1 || !inside || ND >= 3) continue;
            ++m.NT;
            for (int j = 1; j <= 3; ++j) m.TSV(j, m.NT) = t(j);
        }

    m.ILATS = map_cell_centring(m);
    return m;
}

void UNITCS(const HolvaCrystal& crystal, const OriginChoices& origins, FSpan<float> USX, FSpan2<float> TSV, int32_t& NT, int32_t& ILATS) {
    // Both outputs are cleared in full first, so the columns of TSV beyond NT read as zero. The
    // caller's TSV must have room for all four columns.
    KERNZA(0.0f, USX, 3);
    KERNZA(0.0f, TSV.flat(), 3 * kMaxMapCellTranslations);
    const MapCell m = map_cell(origins, crystal.NLATT, crystal.TLATT);
    for (int i = 1; i <= 3; ++i) USX(i) = m.USX(i);
    for (int32_t n = 1; n <= m.NT; ++n)
        for (int i = 1; i <= 3; ++i) TSV(i, n) = m.TSV(i, n);
    NT = m.NT;
    ILATS = m.ILATS;
}

void asymmetric_part(int32_t ILAUE, int32_t IUNIQ, int32_t ILATS, FSpan<float> ASY, bool& ASUNIT) {
    constexpr float h = 0.5f, q = 0.25f, t2 = 2.0f / 3.0f, t1 = 1.0f / 3.0f, s6 = 1.0f / 6.0f;
    // The values follow the numbering of MapCell::ILATS, so ILATS can be compared with the letters
    // directly.
    enum : int32_t { P = 1, A, B, C, I, F, R };
    float x = h, y = 1.0f, z = 1.0f;
    // Set by the classes whose box is laid out for c as the unique axis; it is evaluated once
    // after the switch.
    bool needs_c = false;
    const auto set = [&](float a, float b, float c) { x = a, y = b, z = c; };
    switch (ILAUE) {
        case 1: set(h, 1.0f, 1.0f); break;
        case 2:
            if (IUNIQ == 3) {
                set(1.0f, h, h);
                if (ILATS == A || ILATS == B || ILATS == I) z = q;
            } else if (IUNIQ == 1) {
                set(h, 1.0f, h);
            } else {
                set(h, h, 1.0f);
                if (IUNIQ == 2 && (ILATS == A || ILATS == C || ILATS == I)) y = q;
            }
            break;
        case 3:
            set(h, h, h);
            if (ILATS == C || ILATS == I || ILATS == F) x = q;
            if (ILATS == F) y = q;
            break;
        case 4:
        case 5:
            set(h, h, h);
            if (ILATS == I) z = q;
            needs_c = true;
            break;
        case 6:
        case 7:
            set(1.0f, 1.0f, h);
            needs_c = true;
            break;
        case 8: set(t2, t2, h); needs_c = true; break;
        case 9: set(t2, t1, 1.0f); needs_c = true; break;
        case 10:
        case 11: set(t2, h, h); needs_c = true; break;
        case 12: set(t2, t1, h); needs_c = true; break;
        case 13:
            set(h, h, h);
            if (ILATS == F) z = q;
            break;
        case 14:
            set(h, h, h);
            if (ILATS == F) y = q, z = q;
            if (ILATS == I) z = q;
            break;
        default: set(h, 1.0f, 1.0f); break;
    }
    // Replaces the box from the switch and must stay ahead of the test on c below, so that the
    // general box still wins when the unique axis is another one.
    if (ILATS == R && ILAUE >= 8 && ILAUE <= 11) set(t2, t2, s6);
    ASUNIT = true;
    if (needs_c) {
        ASUNIT = IUNIQ == 3;
        if (!ASUNIT) set(h, 1.0f, 1.0f);
    }
    ASY(1) = 0.0f, ASY(2) = x, ASY(3) = 0.0f, ASY(4) = y, ASY(5) = 0.0f, ASY(6) = z;
}

void ASYMPP(const HolvaCrystal& crystal, int32_t ILATS, FSpan<float> ASY, bool& ASUNIT) {
    asymmetric_part(crystal.ILAUE, crystal.IUNIQ, ILATS, ASY, ASUNIT);
}

namespace {

std::string box_fields(FSpan<const float> ASY) {
    std::string s = edit_X(3);
    for (int i = 1; i <= 3; ++i) s += "/" + edit_F(ASY(2 * i - 1), 8, 3) + edit_F(ASY(2 * i), 8, 3);
    return s;
}

}  // namespace

// Leaves in ASY the box that SYSTOP later lays its grid over.
void ASYMS(const HolvaCrystal& crystal, const OriginChoices& origins, FSpan<float> ASY) {
    Vec3f USX;
    FArray<float, 3, kMaxMapCellTranslations> TSV;
    int32_t NT = 0, ILATS = 0;
    UNITCS(crystal, origins, USX, TSV, NT, ILATS);
    aux("");
    aux(" Subroutine ASYMS");
    std::string line = " Symmetry map, unit cell:";
    for (int i = 1; i <= 3; ++i) line += edit_F(USX(i), 8, 3);
    aux(line);
    static constexpr char ALATS[] = "PABCIFR";
    // Each letter sits at position ILATS - 1, so ILATS has to be within 1 to 7; the centring
    // search returns nothing else.
    aux(std::string(" Centering:    ") + ALATS[ILATS - 1]);
    line = " Translations: ";
    for (int32_t n = 1; n <= NT; ++n) {
        line += "/";
        for (int i = 1; i <= 3; ++i) line += edit_F(TSV(i, n), 4, 1);
    }
    aux(line);
    bool ASUNIT = true;
    // ASUNIT is not looked at afterwards, because ASY already holds the general box when it comes
    // back false.
    ASYMPP(crystal, ILATS, ASY, ASUNIT);
    aux(" Asymmetric part:" + box_fields(ASY));
    // Only the upper bounds need scaling, as the lower ones are 0. A bound of 0.5 with a repeat of
    // 0.5 becomes 0.25. On a free axis it becomes 0, and the layout then holds just five indices
    // there, -2 to 2.
    for (int i = 1; i <= 3; ++i) ASY(2 * i) *= USX(i);
    aux(" - for symm. map:" + box_fields(ASY));
    aux("");
}

void SYMPRI(const SymdekRecord& SYMDEK, const StoredMap& map) {
    const FSpan<const int16_t> ITAB = map.values();
    std::string line = "NUM , NUMS";
    for (int i = 1; i <= 3; ++i) line += edit_I(map.layout.NUM(i), 5);
    line += edit_X(3);
    for (int i = 1; i <= 3; ++i) line += edit_I(SYMDEK.NUMS(i), 5);
    aux(line);
    aux("");
    constexpr int32_t kRowValues = 100;
    for (int32_t JZ = SYMDEK.ISS(3); JZ <= SYMDEK.NUMS(3); ++JZ) {
        aux("");
        aux("JZ=" + edit_I(JZ, 5) + " ---------------------");
        aux("");
        for (int32_t JY = SYMDEK.ISS(2); JY <= SYMDEK.NUMS(2); ++JY) {
            aux("JZ, JY, JX = " + edit_I(JZ, 5) + edit_I(JY, 5) + edit_I(SYMDEK.ISS(1), 5) + " ....");
            // Caps the row at 100 values: with ISS(1) = -2 the last index is at most 97.
            const int32_t last = std::min(SYMDEK.NUMS(1), SYMDEK.ISS(1) + kRowValues - 1);
            std::string values;
            int32_t on_line = 0;
            for (int32_t JX = SYMDEK.ISS(1); JX <= last; ++JX) {
                const int32_t address = symmetry_map_address(SYMDEK, JX, JY, JZ);
                // A point passed over takes up no column, so the values after it move up and the
                // place on the line no longer tells the x index.
                if (address < 1 || address > ITAB.size()) continue;
                values += edit_F(symmetry_map_value(ITAB(address)), 7, 1);
                if (++on_line == 10) {
                    aux(values);
                    values.clear();
                    on_line = 0;
                }
            }
            // Writes the rest of a row whose count is not a multiple of ten; without it those
            // values would be lost.
            if (on_line > 0) aux(values);
        }
    }
}

}  // namespace tormex

/*
 * Computes the fragment's structure factors for each rotated copy and stores them beside the
 * reflections, while summing an R2 of the copies against the observed intensities. FCALCX walks
 * the reflection store once and appends one item per entry, including entries outside the limits,
 * so later steps can read both in parallel. The structure-factor tables and the pass scale must be
 * ready before the call. The totals go to list_result after the loop.
 */
#include "translation/model_factors.hpp"

#include <cmath>
#include <string>

#include "calculation/structure_factor.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

// Stop code of a reflection whose expected intensity vanishes.
constexpr int kNoExpectedIntensity = 803;

// A value equal to its limit still counts as inside.
bool outside_limits(const StoredReflection& r, const KimbraSettings& settings) {
    return r.HKL(3) > settings.HKLMAX(3) || r.HKL(2) > settings.HKLMAX(2) || r.HKL(1) > settings.HKLMAX(1) ||
           r.STL > settings.STLMAX;
}

// The sums of the P1 R2 over the accepted reflections.
struct P1R2 {
    // Sums of (Eo^2 - Ec^2)^2 and of Eo^4, one term for each distinct copy of a reflection.
    float numerator = 0.0f;
    float denominator = 0.0f;
};

void list_result(int32_t accepted, float expanded, const P1R2& r2, float P1SQ) {
    // The store's own count: the one NREFL of the data also serves other programs as a count of
    // the reflections they used.
    if (accepted != stored_reflection_count()) listing(" Note:" + edit_I(accepted, 6) + " input reflections accepted ");
    listing(" Number of reflections after expansion:" + edit_I(NINT(expanded), 12));
    listing(" Structure factor calculation finished");
    listing(" ");
    // Without an accepted reflection the quotient is not defined.
    if (r2.denominator > 0.0f) {
        // The expected value falls as the fragment grows: a P1SQ of 0.30 lists 0.70.
        listing(" R2 for the model in SpGr P1:" + edit_F(r2.numerator / r2.denominator, 5, 2) + "   ( expected:" +
                edit_F(1.0f - P1SQ, 5, 2) + " )");
    } else if (accepted == 0) {
        listing(" R2 for the model in SpGr P1: no reflection accepted");
    } else {
        listing(" R2 for the model in SpGr P1: no observed intensity");
    }
    listing(std::string(34, '-'));
    listing(" ");
}

}  // namespace

void FCALCX(const KimbraSettings& settings, const CrysaRecord& crystal, const FragmentAtoms& atoms, const PassScale& scale,
            ExpandedColumn& expanded_column) {
    const int32_t nsymm = crystal.NSYMM;
    const int32_t NIT = 2 * nsymm + 3;
    listing(" Calculate structure factors");
    listing(" Scattering fraction of known part:");
    listing("    excluding symmetry related molecules: P1**2 =" + edit_F(scale.P1SQ, 6, 3));

    expanded_column.start(NIT);
    // Room for 24 rotation parts, since 2 x 24 + 3 = 51; NIT must not exceed it.
    FArray<float, 51> item;
    int32_t accepted = 0;
    float expanded = 0.0f;
    P1R2 r2;
    const float alatt2 = static_cast<float>(crystal.NLATT * crystal.NLATT);
    for (const StoredReflection& r : stored_reflections()) {
        // A negative FOBS ends the scan, so entries behind it get no item.
        if (r.FOBS < 0.0f) break;
        // The item is appended although it holds only the marker; leaving it out would shift each
        // later item against its reflection.
        if (outside_limits(r, settings)) {
            KERNZA(0.0f, item, NIT);
            item(1) = kOutsideLimits;
            expanded_column.append(item);
            continue;
        }
        const ExpandedFactor f = expanded_factor(r, atoms.ATXYZ, atoms.ITAT, atoms.NAT);
        const int32_t iss = f.ISS;
        // A reflection with a larger EPSIL2 has fewer distinct equivalents: ASYMM 8 and EPSIL2 2
        // add 4.
        expanded += crystal.ASYMM / f.EPSIL2;
        const float SF2 = FCALX.SUMF2(iss);
        const float SF2P = FCALX.SUMF2P(iss);
        ++accepted;
        const float g2 = FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * FCALX.SUMF2(iss) * alatt2;
        // g2 divides both the observed and the calculated intensities below, so a vanishing value
        // has to stop the run first.
        if (std::fabs(g2) < 0.00001f) {
            listing(" G2, SF2, iss, NREFL" + edit_F(g2, 10, 3) + edit_F(SF2, 10, 3) + edit_I(iss, 3) +
                    edit_I(accepted, 3));
            // The stop leaves the spools as they are; the line that says why is flushed first.
            WR24();
            stop_code(kNoExpectedIntensity);
        }
        const float fo = scale.SCALE * r.FOBS;
        const float eo2 = fo * fo / g2;
        const float eo4 = eo2 * eo2;
        for (int32_t j = 1; j <= nsymm; ++j) {
            const float fc = f.FPEXP(1, j);
            // A negative amplitude marks a repeat of an earlier copy; skipping it counts each
            // distinct copy once. With eo2 1.5 and a calculated 0.5, the copy adds 1.0 to the
            // numerator and 2.25 to the denominator.
            if (fc < 0.0f) continue;
            const float d = eo2 - fc * fc / g2;
            r2.numerator += d * d;
            r2.denominator += eo4;
        }
        item(1) = f.EPSIL2;
        item(2) = SF2;
        item(3) = SF2P;
        // The pairs are copied with their negative repeat marks, which the readers of the column
        // need.
        KERNAB(f.FPEXP.flat(), item.from(4), 2 * nsymm);
        expanded_column.append(item);
    }
    list_result(accepted, expanded, r2, scale.P1SQ);
    WR24();
}

}  // namespace tormex

#include "translation/model_factors.hpp"

#include <cmath>
#include <string>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

// Stop code of a reflection whose expected intensity vanishes.
constexpr int kNoExpectedIntensity = 803;

bool outside_limits(const StoredReflection& r) {
    return r.HKL(3) > XDATX.HKLMAX(3) || r.HKL(2) > XDATX.HKLMAX(2) || r.HKL(1) > XDATX.HKLMAX(1) ||
           r.STL > XDATX.STLMAX;
}

// The sums of the P1 R2 over the accepted reflections.
struct P1R2 {
    float numerator = 0.0f;
    float denominator = 0.0f;
};

void list_result(int32_t accepted, float expanded, const P1R2& r2) {
    // The store's own count: the one NREFL of the data also serves other programs as a count of
    // the reflections they used.
    if (accepted != stored_reflection_count()) listing(" Note:" + edit_I(accepted, 6) + " input reflections accepted ");
    listing(" Number of reflections after expansion:" + edit_I(NINT(expanded), 12));
    listing(" Structure factor calculation finished");
    listing(" ");
    // Without an accepted reflection the quotient is not defined.
    if (r2.denominator > 0.0f) {
        listing(" R2 for the model in SpGr P1:" + edit_F(r2.numerator / r2.denominator, 5, 2) + "   ( expected:" +
                edit_F(1.0f - XDATX.P1SQ, 5, 2) + " )");
    } else if (accepted == 0) {
        listing(" R2 for the model in SpGr P1: no reflection accepted");
    } else {
        listing(" R2 for the model in SpGr P1: no observed intensity");
    }
    listing(std::string(34, '-'));
    listing(" ");
}

}  // namespace

void FCALX1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT77) {
    // The engine's expansion to P1 is this computation: the copies under the rotation parts, no
    // occupancy, the overall temperature factor and the lattice count, repeats marked.
    FCALC2(ATXYZ, ITAT, NAT77);
}

void FCALCX(KimbraRun& run) {
    ExpandedColumn& expanded_column = run.expanded_column;
    BufbufRecord& b = BUFBUF;
    const int32_t nsymm = CRYSA.NSYMM;
    b.NITFC2 = 2 * nsymm + 3;
    listing(" Calculate structure factors");
    listing(" Scattering fraction of known part:");
    listing("    excluding symmetry related molecules: P1**2 =" + edit_F(XDATX.P1SQ, 6, 3));

    expanded_column.start(b.NITFC2);
    int32_t accepted = 0;
    float expanded = 0.0f;
    P1R2 r2;
    const float alatt2 = static_cast<float>(CRYSA.NLATT * CRYSA.NLATT);
    for (const StoredReflection& r : stored_reflections()) {
        if (r.FOBS < 0.0f) break;
        r.load(FCALCA);
        if (outside_limits(r)) {
            KERNZA(0.0f, b.FITFC2, b.NITFC2);
            b.FITFC2(1) = kOutsideLimits;
            expanded_column.append(b.FITFC2);
            continue;
        }
        FCALX1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        const int32_t iss = FCALCA.ISS;
        expanded += CRYSA.ASYMM / FCALCA.EPSIL2;
        FCALCA.SF2 = FCALX.SUMF2(iss);
        FCALCA.SF2P = FCALX.SUMF2P(iss);
        ++accepted;
        const float g2 = FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * FCALX.SUMF2(iss) * alatt2;
        if (std::fabs(g2) < 0.00001f) {
            listing(" G2, SF2, iss, NREFL" + edit_F(g2, 10, 3) + edit_F(FCALCA.SF2, 10, 3) + edit_I(iss, 3) +
                    edit_I(accepted, 3));
            // The stop leaves the spools as they are; the line that says why is flushed first.
            WR24();
            stop_code(kNoExpectedIntensity);
        }
        const float fo = XDATX.SCALE * r.FOBS;
        const float eo2 = fo * fo / g2;
        const float eo4 = eo2 * eo2;
        for (int32_t j = 1; j <= nsymm; ++j) {
            const float fc = FCALCA.FPEXP(1, j);
            if (fc < 0.0f) continue;
            const float d = eo2 - fc * fc / g2;
            r2.numerator += d * d;
            r2.denominator += eo4;
        }
        b.FITFC2(1) = FCALCA.EPSIL2;
        b.FITFC2(2) = FCALCA.SF2;
        b.FITFC2(3) = FCALCA.SF2P;
        KERNAB(FCALCA.FPEXP.flat(), b.FITFC2.from(4), 2 * nsymm);
        expanded_column.append(b.FITFC2);
    }
    list_result(accepted, expanded, r2);
    WR24();
}

}  // namespace tormex

#include "space_group_search/group_search_entry.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "crystal_data/crystal_input_writer.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

int32_t twenty_fourths(float t) { return ((static_cast<int32_t>(std::lround(t * 24.0f)) % 24) + 24) % 24; }

// The full group of the crystal data loaded: every stored operator with every centring vector,
// and with the inversion in a centrosymmetric group.
OperatorSet stated_group(const CrysaRecord& c) {
    OperatorSet g;
    for (int32_t m = 1; m <= c.NSYMM; ++m)
        for (int32_t l = 1; l <= std::max(c.NLATT, 1); ++l)
            for (int32_t sign = 1; sign >= (c.ICENT == 2 ? -1 : 1); sign -= 2) {
                GroupOperator op;
                for (int32_t i = 1; i <= 3; ++i) {
                    for (int32_t j = 1; j <= 3; ++j) op.R[static_cast<std::size_t>((i - 1) * 3 + j - 1)] = sign * c.IRSYMM(i, j, m);
                    op.t[static_cast<std::size_t>(i - 1)] = twenty_fourths(static_cast<float>(sign) * c.TSYMM(i, m) + c.TLATT(i, l));
                }
                g.insert(op);
            }
    return g;
}

// Every reflection of the file as it is measured: I and sigma(I) as the file holds them (F and
// sigma(F) squared for a file of amplitudes), those with a sigma above 0.
std::vector<MeasuredReflection> measured_reflections() {
    std::vector<MeasuredReflection> v;
    FArray<float, 3> HKL;
    int32_t JC = 0;
    float F = 0.0f, SIG = 0.0f;
    int32_t IEND = 1;
    for (;;) {
        MEREAD(HKL, JC, F, SIG, IEND);
        if (IEND < 0) break;
        MeasuredReflection r;
        r.h = Vec3i{static_cast<int32_t>(std::lround(HKL(1))), static_cast<int32_t>(std::lround(HKL(2))),
                    static_cast<int32_t>(std::lround(HKL(3)))};
        if (meread_state.F2) {
            r.I = meread_state.value_as_read;
            r.sigma = meread_state.sigma_as_read;
        } else {
            r.I = F * F;
            r.sigma = 2.0f * F * SIG;
        }
        float STL = 0.0f;
        HKLSTL(HKL, STL, r.STL2);
        // a record without a sigma above 0 weighs nothing in a merge or a test of absences
        if (std::isfinite(r.I) && std::isfinite(r.sigma) && r.sigma > 0.0f) v.push_back(r);
    }
    return v;
}

}  // namespace

GroupSearchOutcome find_space_group(const std::string& code) {
    SYSTB.CCODE = code;
    // each slot of the unit table on the unit of its number, as the supervisor sets them for a run
    for (int32_t slot = 1; slot <= 20; ++slot) SYSTA.IFILE(slot) = slot;
    // a look at the crystal data, no run of its own: no banner, no fresh listing
    crystal_loader_state.NPRI = 1;
    RDCRYS(unit::kCrystalData);
    Units::instance().close(unit::kCrystalData, true);
    GroupSearchInput input;
    input.stated = stated_group(CRYSA);
    input.stated_symbol = CRYSB.SPGR.trimmed();
    input.measured = measured_reflections();
    GroupSearchOutcome out = search_space_group(input);
    if (out.chosen.empty() || out.stated_kept) return out;
    std::string why;
    if (!set_crystal_input_symbol(out.chosen, why)) {
        out.failure = "the group chosen cannot be written: " + why;
        out.chosen.clear();
        return out;
    }
    KERASE("CRYSDA");
    return out;
}

}  // namespace tormex

// The atom list of the utility options: larger than the current atom list of the main programs,
// laid over the blank record (parameters, atomic numbers, type indices) with the names in a
// record of their own. Each option fills it and uses it on its own; nothing passes through it
// from one option to the next.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/blank_record.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kUtilityAtoms = 2513;

struct AtnambRecord {
    FArray<FStr<6>, kUtilityAtoms> ATNAME;
};
TORMEX_SAVED(AtnambRecord, ATNAMB);

struct UtilityAtomList {
    AtomSites ATXYZ;       // ten values of kUtilityAtoms atoms
    FSpan<int32_t> IZAT;   // atomic number
    FSpan<int32_t> ITAT;   // type index (not filled by every option)
    FSpan<FStr<6>> ATNAME;
};

inline UtilityAtomList utility_atom_list() {
    constexpr int32_t kParams = kAtomParams * kUtilityAtoms;
    return UtilityAtomList{FSpan2<float>(BLANK.view<float>(1, kParams), kAtomParams),
                           BLANK.view<int32_t>(kParams + 1, kUtilityAtoms),
                           BLANK.view<int32_t>(kParams + kUtilityAtoms + 1, kUtilityAtoms), ATNAMB.ATNAME};
}

}  // namespace tormex

#include "kernel/search_model.hpp"

#include <memory>

#include "runtime/registers.hpp"

namespace tormex {

SearchModelRead read_search_model(int32_t IFAT, SearchModel& M) {
    // The reader fills the columns of an atom list; only the names, the first three numbers and
    // the atomic numbers are the model's.
    struct ReadSet {
        FArray<float, kAtomParams, kMaxAtoms> ATXYZ;
    };
    const auto read = std::make_unique<ReadSet>();
    int32_t KEYT = 0;
    ATOMIN(IFAT, read->ATXYZ, M.ATNAME, M.IZAT, kMaxAtoms, M.NAT, KEYT);
    const ConstAtomSites a(read->ATXYZ);
    const CartesianSites s = M.sites();
    for (int32_t i = 1; i <= M.NAT; ++i) {
        s.x(i) = a.x(i);
        s.y(i) = a.y(i);
        s.z(i) = a.z(i);
    }
    return SearchModelRead{SYSTA.key(KeyWord::atom_list_end), KEYT, parsed_registers()};
}

}  // namespace tormex

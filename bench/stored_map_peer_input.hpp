// What the numpy peers of the orientation benchmarks read of the orientation search's stored
// Patterson map: the layout lines of their setup file and the 16-bit values of the store's box,
// and the peers' 32-bit results read back.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "orientation/patterson_store.hpp"
#include "runtime/registers.hpp"

namespace tormex::bench {

// The store's layout (grid, lowest and highest stored index per axis, the number of values), the
// Patterson symmetry code and CART2F, one line each.
inline void write_store_layout(std::ostream& o, const PattersonStore& S) {
    const DekdatRecord& D = S.layout;
    o << "KLAUE " << SYSTA.key(KeyWord::KLAUE) << "\n";
    o << "NXYZ " << D.NXYZ(1) << " " << D.NXYZ(2) << " " << D.NXYZ(3) << "\n";
    o << "IS " << D.IS(1) << " " << D.IS(2) << " " << D.IS(3) << "\n";
    o << "LXYZ " << D.LXYZ(1) << " " << D.LXYZ(2) << " " << D.LXYZ(3) << "\n";
    o << "NUMXYZ " << D.NUMXYZ << "\n";
    o << "CART2F";
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) o << " " << CRYSA.CART2F(i, j);
    o << "\n";
}

// The 16-bit values of the store's box, x fastest.
inline void write_store_values(const char* map, const PattersonStore& S) {
    std::ofstream(map, std::ios::binary)
        .write(reinterpret_cast<const char*>(&S.ITAB(1)), static_cast<std::streamsize>(S.layout.NUMXYZ) * 2);
}

// Reads n 32-bit integers; false when the file holds another number of them.
inline bool read_ints(const std::string& path, std::size_t n, std::vector<int32_t>& out) {
    std::ifstream in(path, std::ios::binary);
    out.assign(n, 0);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n * 4));
    return in.gcount() == static_cast<std::streamsize>(n * 4) && in.peek() == EOF;
}

}  // namespace tormex::bench

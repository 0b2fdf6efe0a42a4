// Compounds of the Ridorer and inversion tests: crystal data built by the crystal-data program
// from a small crystal input (compound ABC12), reflection files in the program's own layout, atom
// files, and calculated data of a model (Fc(h) and Fc(-h) from the pair routine itself).
#pragma once

#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/unit_roles.hpp"
#include "utilities/ridorer.hpp"
#include "utility_fixtures.hpp"

namespace tormex::test {

// Builds and loads the crystal data of ABC12 in space group SPGR; the listings stay open.
inline void make_crystal_data(const std::string& spgr, const std::string& cell = "10 8 15 90 98 90",
                              const std::string& formula = "C 20 H 16 N 2 O 2 CL 1", const std::string& z = "2") {
    run_crystal_data_in_process("ABC12", cell, spgr, formula, z, false);
    WR24();
    Units::instance().sync_all();
}

// One record of a FREF file: h, k, l, the code JC, F and sigma(F).
inline std::string fref_record(int h, int k, int l, int jc, float f, float sig) {
    return " " + edit_I(h, 3) + edit_I(k, 3) + edit_I(l, 3) + edit_I(jc, 2) + edit_F(f, 9, 2) + edit_F(sig, 7, 2);
}

inline void write_fref(const std::vector<std::string>& records) {
    std::vector<std::string> all = {"FREF ABC12"};
    all.insert(all.end(), records.begin(), records.end());
    all.push_back("E  0  0  0 0     0.00   0.00");
    write_records("fref", all);
}

// An atom file of ABC12 from ATOM records ("name x y z occ B").
inline void write_atoms(const std::vector<std::string>& atoms) {
    std::vector<std::string> all = {"ATOMS ABC12 test model"};
    for (const std::string& a : atoms) all.push_back("ATOM " + a);
    all.push_back("END");
    write_records("atoms", all);
}

// Fc(h) and Fc(-h) of the model on ATOMS for each triple, from the loaded crystal data: the
// structure-factor set-up as the Ridorer step does it (tables up to STLMAX).
struct PairFc {
    int h, k, l;
    float fp, fm;
};
inline std::vector<PairFc> model_pair_amplitudes(const std::vector<std::array<int, 3>>& hkls, float stlmax) {
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kAtomSets), "ATOMS", Form::Formatted, Access::Input, KINQ);
    ATOMIN(SYSTA.IFILE(unit::kAtomSets), ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    FILCLO(SYSTA.IFILE(unit::kAtomSets), Disposition::Keep);
    XDATX.STLMAX = stlmax;
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, XDATX.NAT);
    std::vector<PairFc> out;
    for (const auto& t : hkls) {
        FCALCA.HKLX(1, 1) = static_cast<float>(t[0]);
        FCALCA.HKLX(2, 1) = static_cast<float>(t[1]);
        FCALCA.HKLX(3, 1) = static_cast<float>(t[2]);
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALB1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        out.push_back({t[0], t[1], t[2], FCALCA.FP, FCALCA.PHIP});
    }
    XDATX.STLMAX = 0.0f;
    return out;
}

}  // namespace tormex::test

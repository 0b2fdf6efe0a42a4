// A small crystal for the tests of the Fourier-map interpretation: a cubic cell of 10 A in P-1
// (or P1 with a chosen multiplicity), cell contents by type, a CRYSDA file with the element
// records, an input model and a peak list, and a stand-in for the expected-peak-height test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

struct CellType {
    const char* symbol;
    int32_t Z;
    int32_t count;      // atoms in the cell
    float radii[3];     // radius, covalent radius, atomic radius of the element record
};

inline void cycle_crystal(const std::vector<CellType>& types, bool centric = true, int32_t imult = 0) {
    // the listings as the supervisor opens them
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTB.CCODE = "TEST";
    for (int i = 1; i <= 3; ++i) {
        CRYSA.CELL(i) = 10.0f;
        CRYSA.CELL(i + 3) = 90.0f;
        CRYSA.RCELL(i) = 0.1f;
        CRYSA.RCELL(i + 3) = 90.0f;
        CRYSA.RRMAT(i, i) = 100.0f;
        CRYSA.SSMAT(i, i) = 0.01f;
        CRYSA.FRAC2C(i, i) = 10.0f;
        CRYSA.CART2F(i, i) = 0.1f;
        CRYSA.IRSYMM(i, i, 1) = 1;
    }
    CRYSA.VOLUM = 1000.0f;
    CRYSA.NSYMM = 1;
    CRYSA.NLATT = 1;
    CRYSA.ICENT = centric ? 2 : 1;
    CRYSA.IMULT = imult > 0 ? imult : CRYSA.ICENT;
    CRYSA.NTYPE = static_cast<int32_t>(types.size());
    std::string crysda = "CRYSDA TEST\n";
    for (std::size_t t = 0; t < types.size(); ++t) {
        const int n = static_cast<int>(t + 1);
        TORBFA.NCELTY(n) = types[t].count;
        TORBFA.NCELLZ(n) = types[t].Z;
        TORBFB.ACELTY(n) = types[t].symbol;
        CRYSB.CELATY(n) = types[t].symbol;
        CRYSA.IZTYPE(n) = types[t].Z;
        std::string sym = types[t].symbol;
        sym.resize(2, ' ');
        crysda += "ELEM      " + sym + "  " + edit_I(types[t].Z, 6) + edit_F(12.0, 10, 5) + edit_F(0.1, 10, 5) +
                  edit_F(types[t].radii[0], 10, 5) + edit_F(types[t].radii[1], 10, 5) +
                  edit_F(types[t].radii[2], 10, 5) + "\n";
    }
    crysda += "END\n";
    write_file("crysda", crysda);
    SEARDA.DMAXB = 1.95f;
    SEARDA.DMOUT = 2.4f;
}

struct InputAtom {
    const char* name;
    int32_t Z;
    float x, y, z, B;
};

inline void cycle_input(const std::vector<InputAtom>& atoms, int32_t nats) {
    const AtomSites sites = ATOMX.ATXYZ;
    int32_t i = 0;
    for (const InputAtom& a : atoms) {
        ++i;
        ATNAMA.ATNAME(i) = a.name;
        ATOMX.IZAT(i) = a.Z;
        sites.set_position(i, Fractional(a.x, a.y, a.z));
        sites.occupancy(i) = 1.0f;
        sites.b(i) = a.B;
        sites.set_isotropic(i);
    }
    SEARDA.NATIN = i;
    XDATX.NAT = i;
    XDATX.NATS = nats;
    // The interpretation's values of the input atoms start from their slots, as TORBON and the
    // cycle's start load them; a test may start at any phase.
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, i);
}

struct Peak {
    float x, y, z, h;
};

inline void cycle_peaks(const std::vector<Peak>& peaks, int32_t natx) {
    const PeakList list = ATOMX.ATX4;
    int32_t j = 0;
    for (const Peak& p : peaks) {
        ++j;
        list.set_position(j, Fractional(p.x, p.y, p.z));
        list.value(j) = p.h;
    }
    SEARDA.NPIC = j;
    SEARDA.NATX = natx;
}

// The expected-peak-height test as a stand-in: key 0 gives the ratio set here, every other key
// changes nothing.
inline int32_t stand_in_ratio = 0;
inline void stand_in_expeak(int32_t KEY, int32_t, int32_t, int32_t& IZOLD) { IZOLD = KEY == 0 ? stand_in_ratio : 0; }

// The interpretation's services with that stand-in (the naming service stays the program's: a
// cycle does not call it).
inline InterpretationServices stand_in_services() {
    InterpretationServices s = program_services();
    s.EXPEAK = &stand_in_expeak;
    return s;
}

// One cycle with the stand-in services on a fresh work record, as TORBF runs it on one of its own.
inline void run_stand_in_cycle(float& ZSCAL) {
    const auto w = std::make_unique<TorbfWork>();
    torbf_run(*w, ZSCAL, stand_in_services());
}

inline std::string lis2_text() {
    WR24();
    Units::instance().sync_all();
    return file_bytes("lis2");
}
inline std::string lis1_text() {
    WR24();
    Units::instance().sync_all();
    return file_bytes("lis1");
}

}  // namespace tormex::test

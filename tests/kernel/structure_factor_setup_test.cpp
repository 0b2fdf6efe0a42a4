// The structure-factor set-up from a crystal-data file and an atom list: types and scattering
// values from the file, occupancies per image, model counts, average B, grid and fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::structure_factor_setup_test {
namespace {

// C 2/c with the types C, O and Fe (Z = 8: 64 C, 16 O, 8 Fe in the cell), loaded and left open
// on unit 3 as a main program finds it.
void load_c2c(std::vector<std::string> records = test::fixture_records("crysda_c2c_three_types.txt")) {
    test::write_records("crysda", records);
    SYSTB.CCODE = "FC8";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    RDCRYS(3);
}

// The shared list by name.
AtomSites list() { return ATOMX.ATXYZ; }

void set_atom(int n, float x, float y, float z, float occ, float b, int32_t iz) {
    const AtomSites a = list();
    a.clear_displacement(n);
    a.set_position(n, Fractional(x, y, z));
    a.occupancy(n) = occ;
    a.b(n) = b;
    a.set_isotropic(n);
    ATOMX.IZAT(n) = iz;
    ATOMX.ITAT(n) = 9;
}

void run_fcalci() { FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms); }

TEST(StructureFactorSetup, FromTheCrystalDataFile) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    load_c2c();
    set_atom(1, 0.1f, 0.2f, 0.3f, 1.0f, 3.0f, 6);     // C, general position
    set_atom(2, 0.0f, 0.3f, 0.25f, 1.0f, 5.0f, 8);    // O on the twofold axis
    set_atom(3, 0.25f, 0.25f, 0.0f, 1.0f, 2.0f, 26);  // Fe on a centre of symmetry
    set_atom(4, 0.4f, 0.1f, 0.1f, 1.0f, 4.0f, 1);     // H, not among the cell contents
    XDATX.NAT = 4;
    XDATX.KEYT = 2;
    XDATX.STLMAX = 0.6f;
    XDATX.BP = 99.0f;
    XDATX.BR = 3.5f;
    run_fcalci();

    EXPECT_EQ(CRYSA.IZTYPE(1), 6);
    EXPECT_EQ(CRYSA.IZTYPE(2), 8);
    EXPECT_EQ(CRYSA.IZTYPE(3), 26);
    EXPECT_FLOAT_EQ(FCALX.SFAC(1, 3), 11.7695f);
    EXPECT_FLOAT_EQ(FCALX.SFAC(9, 3), 1.0369f);
    EXPECT_FLOAT_EQ(FCALX.SFAC(10, 3), 0.301f);  // f'
    EXPECT_FLOAT_EQ(FCALX.SFAC(11, 3), 0.848f);  // f''
    EXPECT_FLOAT_EQ(FCALX.SFAC(13, 3), 0.70f);
    EXPECT_EQ(FCALCA.ITRS(1), 0);
    EXPECT_EQ(FCALCA.ITRS(2), 1);

    // occupancies per image, and the counts of the model in the cell
    EXPECT_FLOAT_EQ(list().occupancy(1), 1.0f);
    EXPECT_FLOAT_EQ(list().occupancy(2), 0.5f);
    EXPECT_FLOAT_EQ(list().occupancy(3), 0.5f);
    EXPECT_FLOAT_EQ(FCALCA.CELPAR(1), 8.0f);
    EXPECT_FLOAT_EQ(FCALCA.CELPAR(2), 4.0f);
    EXPECT_FLOAT_EQ(FCALCA.CELPAR(3), 4.0f);
    EXPECT_EQ(ATOMX.ITAT(1), 1);
    EXPECT_EQ(ATOMX.ITAT(2), 2);
    EXPECT_EQ(ATOMX.ITAT(3), 3);
    EXPECT_EQ(ATOMX.ITAT(4), 0);

    // the Z-squared weighted B replaces BP and enters the model's temperature term
    const float bpav = (3.0f * 36 + 5.0f * 64 + 2.0f * 676 + 4.0f * 1) / (36 + 64 + 676 + 1);
    EXPECT_FLOAT_EQ(XDATX.BPAV, bpav);
    EXPECT_FLOAT_EQ(XDATX.BP, bpav);
    EXPECT_EQ(XDATX.BR, 3.5f);
    const int32_t is = 201;  // sin(theta)/lambda 0.5
    EXPECT_NEAR(FCALX.EXPBP(is), std::exp(-0.25f * bpav), 1e-6f);
    EXPECT_NEAR(FCALX.EXPBR(is), std::exp(-0.25f * 3.5f), 1e-6f);

    // form factors at zero angle: Z plus f'
    EXPECT_NEAR(FCALX.FF(1, 1), 6.0f + 0.002f, 2e-3f);
    EXPECT_NEAR(FCALX.FF(1, 2), 8.0f + 0.008f, 2e-3f);
    EXPECT_NEAR(FCALX.FF(1, 3), 26.0f + 0.301f, 2e-2f);
    EXPECT_NEAR(FCALX.SUMF2(is), 64 * std::pow(FCALX.FF(is, 1), 2.0f) + 16 * std::pow(FCALX.FF(is, 2), 2.0f) +
                                     8 * std::pow(FCALX.FF(is, 3), 2.0f),
                1e-2f);
    EXPECT_NEAR(FCALX.SUMF2P(is), 8 * std::pow(FCALX.FF(is, 1), 2.0f) + 4 * std::pow(FCALX.FF(is, 2), 2.0f) +
                                      4 * std::pow(FCALX.FF(is, 3), 2.0f),
                1e-2f);
    // 242 points for the data; nothing beyond
    EXPECT_GT(FCALX.FF(242, 1), 0.0f);
    EXPECT_EQ(FCALX.FF(243, 1), 0.0f);
    EXPECT_FLOAT_EQ(FCALCA.STL, 0.6025f);
    EXPECT_FLOAT_EQ(XDATX.PSQ, FCALX.SUMF2P(2) / FCALX.SUMF2(2));
    EXPECT_FLOAT_EQ(XDATX.P1SQ, XDATX.PSQ / 4.0f);
    EXPECT_EQ(FCALX.SICO(2500), 1.0f);

    WR24();
    const auto lis2 = test::unit_records(8);
    EXPECT_EQ(test::count_of(lis2, " FCALCI warning:    1 atom(s) of elements not in the cell contents"), 1);
    EXPECT_TRUE(test::has_run(lis2, {"", " FCALCI: Averaged value of Bp for known atoms: Bp = " +
                                             std::string(edit_F(bpav, 8, 3)), ""}));
}

TEST(StructureFactorSetup, AnisotropicAtomsEnterTheAverageWithBeq) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    load_c2c();
    set_atom(1, 0.1f, 0.2f, 0.3f, 1.0f, 3.0f, 6);
    set_atom(2, 0.3f, 0.1f, 0.2f, 1.0f, 2.0f, 8);
    // anisotropic O
    list().bij(Bij::b11, 2) = 2.0f;
    list().bij(Bij::b22, 2) = 3.0f;
    list().bij(Bij::b33, 2) = 4.0f;
    list().bij(Bij::b23, 2) = 0.0f;
    list().bij(Bij::b13, 2) = 0.5f;
    list().bij(Bij::b12, 2) = 0.0f;
    XDATX.NAT = 2;
    XDATX.KEYT = 3;
    XDATX.STLMAX = 0.5f;
    run_fcalci();
    // B(eq) of the monoclinic tensor: (sin^2 a B11 + sin^2 b B22 + sin^2 c B33 + 2 sin a sin c cos b B13)/D
    const float rad = 57.295788f;
    const float cb = std::cos(100.0f / rad);
    const float sb = std::sin(100.0f / rad);
    const float beq = (2.0f + sb * sb * 3.0f + 4.0f + 2.0f * cb * 0.5f) / (3.0f * (1.0f - cb * cb));
    EXPECT_NEAR(XDATX.BPAV, (3.0f * 36 + beq * 64) / 100.0f, 1e-5f);
    // and afterwards the terms are scaled by the reciprocal cell
    EXPECT_NEAR(list().bij(Bij::b11, 2), 2.0f * CRYSA.SSMAT(1, 1), 1e-7f);
    EXPECT_NEAR(list().bij(Bij::b22, 2), 3.0f * CRYSA.SSMAT(2, 2), 1e-7f);
    EXPECT_EQ(list().b(1), 3.0f);  // the isotropic atom is left alone
}

TEST(StructureFactorSetup, ExpandedDataAndTheDummyModel) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    load_c2c();
    SYSTC.set(RunSwitch::EXPAND, true);
    set_atom(1, 0.0f, 0.3f, 0.25f, 1.0f, 0.0f, 8);  // on the twofold axis, but the data are in P1
    XDATX.NAT = 1;
    XDATX.KEYT = 1;
    XDATX.BP = 2.5f;
    XDATX.STLMAX = 0.0f;
    run_fcalci();
    EXPECT_EQ(list().occupancy(1), 1.0f);
    EXPECT_EQ(FCALCA.CELPAR(2), 2.0f);  // NLATT times the occupancy
    EXPECT_EQ(XDATX.BPAV, 0.0f);
    EXPECT_EQ(XDATX.BP, 2.5f);  // no atom has its own B: kept
    const float p = FCALX.SUMF2P(2) / FCALX.SUMF2(2);
    EXPECT_FLOAT_EQ(XDATX.P1SQ, p);
    EXPECT_FLOAT_EQ(XDATX.PSQ, std::fmin(4.0f * p, 0.999f));
    EXPECT_EQ(FCALX.FF(3, 1), 0.0f);  // STLMAX 0: points 1 and 2 only

    // the dummy model of the merge: one hydrogen with all parameters 0
    SYSTC.set(RunSwitch::EXPAND, false);
    Units::instance().close(3, true);
    load_c2c();
    list().set_position(1, Fractional(0.0f, 0.0f, 0.0f));
    list().occupancy(1) = 0.0f;
    list().clear_displacement(1);
    ATOMX.IZAT(1) = 1;
    XDATX.STLMAX = 0.4f;
    run_fcalci();
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(FCALCA.CELPAR(j), 0.0f);
    EXPECT_EQ(XDATX.PSQ, 0.0f);
    EXPECT_EQ(XDATX.P1SQ, 0.0f);
    for (int is = 1; is <= 162; ++is) {
        EXPECT_EQ(FCALX.SUMF2P(is), 0.0f);
        EXPECT_GT(FCALX.SUMF2(is), 0.0f);
    }
}

// A file without the type's own record: the search wraps to the first type's record, which
// must not be taken for this type.
void expect_missing_record_refused(const std::string& drop, const std::string& message) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    std::vector<std::string> records;
    const auto all = test::fixture_records("crysda_c2c_three_types.txt");
    for (std::size_t n = 0; n < all.size(); ++n) {
        if (all[n].rfind(drop, 0) == 0) {
            if (drop.rfind("SFAC", 0) == 0) ++n;  // the continuation line goes too
            continue;
        }
        records.push_back(all[n]);
    }
    const int status = run_program([&records] {
        load_c2c(records);
        set_atom(1, 0.1f, 0.2f, 0.3f, 1.0f, 3.0f, 6);
        XDATX.NAT = 1;
        XDATX.KEYT = 1;
        XDATX.STLMAX = 0.5f;
        run_fcalci();
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find(" ERROR :  crysda file: " + message), std::string::npos)
        << console.output();
}

TEST(StructureFactorSetup, MissingElementRecordIsAnErrorStop) {
    expect_missing_record_refused("ELEM      FE", "ELEM for atom TYPE no.  3 not found");
}

TEST(StructureFactorSetup, MissingScatteringRecordIsAnErrorStop) {
    expect_missing_record_refused("SFAC  FE", "SFAC for atom TYPE no.  3 not found");
}

TEST(StructureFactorSetup, DataBeyondTheGridIsAnErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([] {
        load_c2c();
        set_atom(1, 0.1f, 0.2f, 0.3f, 1.0f, 3.0f, 6);
        XDATX.NAT = 1;
        XDATX.KEYT = 1;
        XDATX.STLMAX = 1.2475f;
        run_fcalci();
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find("Found max. sin(th/lam) = STLMAX =  1.247"), std::string::npos)
        << console.output();
}

}  // namespace
}  // namespace tormex::structure_factor_setup_test

// The item files of the structure-factor pass as they stand on disk (BINFC of the general mode,
// BINFC2 of data expanded to P1), the R2-only run, and the expanded pass, on a real structure
// (ntd51a, P2_1/c) whose crystal data, reflection store and model a real FCALC job set up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/structure_factor.hpp"
#include "calculation/structure_factor_pass.hpp"
#include "job_records.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "merged_count.hpp"
#include "pass_again.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/road_verdict.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::fcalc_pass_test {
namespace {

// A job run in this process on ntd51a in the current folder: afterwards the records hold its
// crystal data, reflection store and model; false after a reference was reported missing.
bool set_up_from_a_real_job() {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return false;
    if (!test::write_model_files(data / "ntd51a-p21c", "NTD51A")) return false;
    {
        test::ScriptedConsole console("Y\nY\nN\n");
        test::write_file("qmjob", "NTD51A FCALC\n");
        const int status = run_program(&TORMEX);
        EXPECT_EQ(status, 0) << console.output();
        if (status != 0) return false;
    }
    // The run ended and closed its units: keep what it set up, start a fresh process state (its
    // spools and units) and put the records back, so that further passes run as in the job.
    test::JobRecords records;
    records.keep();
    records.restore();
    WR24();
    return true;
}

using test::pass_again;
using test::PassOutput;

fs::path disk_file(const char* type_word) {
    FStr<64> name = type_word;
    FILINX(name);
    return disk_path(name);
}

// The records of an unformatted file: each a 4-byte little-endian length, the data, the length
// again; the data read as reals. A broken frame fails the test.
std::vector<std::vector<float>> framed_records(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<float>> records;
    std::size_t at = 0;
    auto word = [&](std::size_t pos) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(b)]);
        return v;
    };
    while (at < bytes.size()) {
        if (at + 4 > bytes.size()) {
            ADD_FAILURE() << "a record length cut at byte " << at;
            break;
        }
        const uint32_t n = word(at);
        if (at + 8 + n > bytes.size() || word(at + 4 + n) != n || n % 4 != 0) {
            ADD_FAILURE() << "a broken frame at byte " << at;
            break;
        }
        std::vector<float> r(n / 4);
        std::memcpy(r.data(), bytes.data() + at + 4, n);
        records.push_back(std::move(r));
        at += 8 + n;
    }
    return records;
}

// The items of an item file of nit values each, checked against the container's layout: records
// of 60 values, 60 / nit whole items from the first value on and zeros behind them, the end mark
// at the item slot after the last item and zeros after it, nothing after that record.
std::vector<std::vector<float>> items_of(const fs::path& p, int nit) {
    const std::vector<std::vector<float>> records = framed_records(p);
    const std::size_t per_record = static_cast<std::size_t>(kItemRecordValues / nit);
    std::vector<std::vector<float>> items;
    bool ended = false;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::vector<float>& rec = records[r];
        EXPECT_EQ(rec.size(), 60u) << "record " << r + 1;
        if (rec.size() != 60u) break;
        EXPECT_FALSE(ended) << "a record after the end mark";
        for (std::size_t slot = 0; slot < per_record && !ended; ++slot) {
            const auto first = rec.begin() + static_cast<std::ptrdiff_t>(slot * static_cast<std::size_t>(nit));
            if (*first <= kItemEndThreshold) {
                EXPECT_EQ(*first, kItemEndMark);
                for (auto v = first + 1; v != rec.end(); ++v) EXPECT_EQ(*v, 0.0f) << "behind the end mark";
                ended = true;
                break;
            }
            items.emplace_back(first, first + nit);
        }
        if (!ended) {
            for (std::size_t v = per_record * static_cast<std::size_t>(nit); v < 60; ++v)
                EXPECT_EQ(rec[v], 0.0f) << "record " << r + 1 << " value " << v + 1 << " behind its whole items";
        }
    }
    EXPECT_TRUE(ended) << "no end mark";
    return items;
}

int stored_count() { return stored_reflection_count(); }

void load_reflection(int n) { stored_reflection(n).load(FCALCA); }

TEST(FcalcPassEndToEnd, BinfcHoldsAmplitudeAndPhaseOfEveryStoredReflection) {
    test::TempWorkDir dir;
    if (!set_up_from_a_real_job()) return;
    const float r2_of_the_job = XDATX.R2X;
    QmmainRun run;
    const PassOutput out = pass_again(run, 0, false);
    EXPECT_NE(out.screen.find("Conventional R-factor"), std::string::npos) << out.screen;
    const fs::path binfc = disk_file("BINFC");
    ASSERT_TRUE(fs::exists(binfc));
    const int n = stored_count();
    // The unique reflections of the file as cctbx merges them in the CIF's group (4 470 records to
    // 4 228, as the shared data's own table has it).
    const std::optional<int> merged =
        test::cctbx_merged_count(test::require_shared_data() / "ntd51a-p21c" / "DK_NTD51a-final.cif", "ntd51a.hkl");
    if (merged) {
        EXPECT_EQ(n, *merged);
    }
    EXPECT_EQ(fs::file_size(binfc), static_cast<std::uintmax_t>((n / 30 + 1) * (240 + 8)));
    const std::vector<std::vector<float>> items = items_of(binfc, 2);
    ASSERT_EQ(static_cast<int>(items.size()), n);
    ASSERT_EQ(run.fc_column.count(), n);
    for (int i = 1; i <= n; ++i) {
        load_reflection(i);
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        const std::vector<float>& item = items[static_cast<std::size_t>(i - 1)];
        ASSERT_EQ(item[0], FCALCA.FP) << "item " << i;
        ASSERT_EQ(item[1], FCALCA.PHIP) << "item " << i;
        // the run's column beside the store holds what the file holds, and the engine's value of
        // the stored reflection is the same to the bit, its sums those of FCALC1
        const CalculatedValue c = run.fc_column.value(i);
        ASSERT_EQ(c.FP, item[0]) << "entry " << i;
        ASSERT_EQ(c.PHIP, item[1]) << "entry " << i;
        const CalculatedFactor e = calculated_factor(stored_reflection(i), ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        ASSERT_EQ(e.F, item[0]) << "reflection " << i;
        ASSERT_EQ(e.PHI, item[1]) << "reflection " << i;
        ASSERT_EQ(e.FA, FCALCA.FAP) << "reflection " << i;
        ASSERT_EQ(e.FB, FCALCA.FBP) << "reflection " << i;
        ASSERT_EQ(e.ISS, FCALCA.ISS) << "reflection " << i;
        EXPECT_TRUE(item[1] >= 0.0f && item[1] < 360.0f) << "item " << i;
        if (item[0] <= 0.001f) {
            EXPECT_EQ(item[1], 0.0f);
        }
    }
    EXPECT_EQ(XDATX.R2X, r2_of_the_job);  // the same pass over the same model
    EXPECT_FALSE(SYSTC.on(RunSwitch::LTESTR));
}

// The final pass of a road (option 0) hands the verdict the figures of its model: the atoms named
// H are neither counted against the formula nor in the bonds, the R and the reflections are the
// pass's own, the data complete, the weak reflections ranked low (the published model), and an
// element of the formula of which no atom is left is named.
TEST(FcalcPassEndToEnd, TheFinalPassHandsTheVerdictItsFigures) {
    test::TempWorkDir dir;
    if (!set_up_from_a_real_job()) return;
    const int32_t nat = XDATX.NAT;
    const BondFigures before = bonded_atoms();
    ASSERT_EQ(before.atoms, 31);
    ASSERT_EQ(before.hydrogens, 0);
    // two peaks named H: one 1.0 A along c from the first atom, one far from every atom; and the Si
    // atom taken for a carbon, so that the formula's SI has no atom
    int32_t hydrogen_type = 0, silicon = 0;
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        if (CRYSA.IZTYPE(t) == 1) hydrogen_type = t;
    }
    for (int32_t i = 1; i <= nat; ++i) {
        if (ATOMX.IZAT(i) == 14) silicon = i;
    }
    ASSERT_GT(hydrogen_type, 0);
    ASSERT_GT(silicon, 0);
    const float near[3] = {ATOMX.ATXYZ(1, 1), ATOMX.ATXYZ(2, 1), ATOMX.ATXYZ(3, 1) + 1.0f / CRYSA.CELL(3)};
    const float far[3] = {0.5f, 0.5f, 0.5f};
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t i = nat + 1 + k;
        for (int j = 1; j <= 3; ++j) ATOMX.ATXYZ(j, i) = k == 0 ? near[j - 1] : far[j - 1];
        ATOMX.ATXYZ(4, i) = 1.0f;
        ATOMX.ATXYZ(5, i) = 3.0f;
        ATOMX.IZAT(i) = 1;
        ATOMX.ITAT(i) = hydrogen_type;
    }
    XDATX.NAT = nat + 2;
    ATOMX.IZAT(silicon) = 6;
    road_state.clear();
    QmmainRun run;
    const PassOutput out = pass_again(run, 0, false);
    ASSERT_TRUE(road().final_model_formed());
    const FinalModelFigures& m = road().final_model();
    EXPECT_EQ(m.atoms, 31);
    EXPECT_EQ(m.hydrogens, 2);
    EXPECT_EQ(m.bonded, before.bonded);
    EXPECT_EQ(m.reflections, run.pass.sums.NUSED);
    EXPECT_EQ(m.final_r, run.pass.sums.RNUM);
    EXPECT_NE(out.screen.find("Conventional R-factor =" + edit_F(m.final_r, 7, 3)), std::string::npos) << out.screen;
    // 4 228 unique reflections of the 4 229 the group allows to the data's resolution
    EXPECT_NEAR(m.completeness, 4228.0f / 4229.0f, 1e-4f);
    EXPECT_GT(m.weak_rank, 0.09f);
    EXPECT_LT(m.weak_rank, 0.16f);
    EXPECT_GE(m.weak_data, 0.0f);
    EXPECT_LT(m.weak_data, 0.3f);
    EXPECT_FLOAT_EQ(m.volume_per_atom, CRYSA.VOLUM / (31.0f * CRYSA.AMULT));
    EXPECT_EQ(m.absent_types, "SI");
    EXPECT_NE(out.listing.find("   elements of the formula in no atom: SI"), std::string::npos) << out.listing;
}

// The pass fills the calculated column for every option; it writes BINFC only for the options
// whose file a later program reads (0: the run's product; 1: the coefficient run after the phase
// expansion), not for the Fourier recycling (3), whose difference pass reads the column.
TEST(FcalcPassEndToEnd, BinfcOnlyWhereALaterProgramReadsIt) {
    for (const int32_t keyd : {0, 1, 3}) {
        // each option after a job of its own, as in a new process
        reset_process_state();
        Units::instance().reset();
        test::TempWorkDir dir;
        if (!set_up_from_a_real_job()) return;
        const fs::path binfc = disk_file("BINFC");
        ASSERT_FALSE(fs::exists(binfc));  // the job's own item file went with the end of its run
        QmmainRun run;
        pass_again(run, 0, false, keyd);
        EXPECT_EQ(fs::exists(binfc), keyd != 3) << "option " << keyd;
        ASSERT_EQ(run.fc_column.count(), stored_count()) << "option " << keyd;
        const int n = stored_count();
        EXPECT_EQ(run.fc_column.value(n).FP,
                  calculated_factor(stored_reflection(n), ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT).F)
            << "option " << keyd;
    }
}

TEST(FcalcPassEndToEnd, RTwoOnlyRunWritesNoItemsAndPrintsNoR) {
    test::TempWorkDir dir;
    if (!set_up_from_a_real_job()) return;
    const float r2_of_the_job = XDATX.R2X;
    const fs::path binfc = disk_file("BINFC");
    ASSERT_FALSE(fs::exists(binfc));  // the job's own item file went with the end of its run
    XDATX.R2X = -1.0f;
    SYSTA.kstat(StatusWord::KEYWIL) = 1;
    QmmainRun run;
    const PassOutput out = pass_again(run, -1, false);
    EXPECT_FALSE(fs::exists(binfc));
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 4);  // no Wilson plots
    EXPECT_TRUE(SYSTC.on(RunSwitch::LTESTR));
    EXPECT_EQ(XDATX.R2X, r2_of_the_job);  // R2 computed all the same
    EXPECT_NE(out.listing.find(" Calculate structure factors"), std::string::npos) << out.listing;
    EXPECT_EQ(out.listing.find("Conventional R-factor"), std::string::npos) << out.listing;
    EXPECT_EQ(out.screen.find("Conventional R-factor"), std::string::npos) << out.screen;
}

TEST(FcalcPassEndToEnd, ExpandedPassWritesOnePairPerEquivalent) {
    test::TempWorkDir dir;
    if (!set_up_from_a_real_job()) return;
    ASSERT_EQ(CRYSA.NSYMM, 2);
    XDATX.R2X = 0.125f;
    QmmainRun run;
    const PassOutput out = pass_again(run, 0, true);
    EXPECT_EQ(XDATX.R2X, 0.125f);  // the expanded pass sets no R values
    const fs::path binfc2 = disk_file("BINFC2");
    ASSERT_TRUE(fs::exists(binfc2));
    // Items of 7 values: 8 to a record, 4 zeros behind them.
    const std::vector<std::vector<float>> items = items_of(binfc2, 7);
    const int n = stored_count();
    ASSERT_EQ(static_cast<int>(items.size()), n);
    // the run's expanded column holds the file's items, entry by entry
    ASSERT_EQ(run.expanded_column.count(), n);
    ASSERT_EQ(run.fc_column.count(), 0);  // the expanded pass leaves the plain column alone
    double sumnr2 = 0.0;
    int repeats = 0;
    for (int i = 1; i <= n; ++i) {
        load_reflection(i);
        FCALC2(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        const std::vector<float>& item = items[static_cast<std::size_t>(i - 1)];
        FArray<float, 51> entry;
        ASSERT_TRUE(run.expanded_column.item(i, entry));
        for (int v = 1; v <= 7; ++v) ASSERT_EQ(entry(v), item[static_cast<std::size_t>(v - 1)]) << "entry " << i;
        ASSERT_EQ(item[0], FCALCA.EPSIL2) << "item " << i;
        ASSERT_EQ(item[1], FCALX.SUMF2(FCALCA.ISS)) << "item " << i;
        ASSERT_EQ(item[2], FCALX.SUMF2P(FCALCA.ISS)) << "item " << i;
        ASSERT_GE(item[3], 0.0f) << "item " << i << ": the first equivalent is always new";
        for (int j = 1; j <= 2; ++j) {
            ASSERT_EQ(item[static_cast<std::size_t>(2 * j + 1)], FCALCA.FPEXP(1, j)) << "item " << i;
            ASSERT_EQ(item[static_cast<std::size_t>(2 * j + 2)], FCALCA.FPEXP(2, j)) << "item " << i;
        }
        // In P2_1/c the second equivalent of h0l and 0k0 repeats the first (or its opposite):
        // a reference to pair 1 and its phase, raised to at least 0.0001, with the sign of the kind.
        if (item[5] < 0.0f) {
            ++repeats;
            EXPECT_EQ(item[5], -1.0f) << "item " << i;
            const float phi = item[4] < 0.0001f ? 0.0001f : item[4];
            EXPECT_EQ(std::fabs(item[6]), phi) << "item " << i;
        }
        sumnr2 += CRYSA.ASYMM / item[0];
    }
    EXPECT_GT(repeats, 0);
    EXPECT_NEAR(run.pass.SUMNR2, sumnr2, 1e-3 * sumnr2);
    EXPECT_NE(out.listing.find("    excluding symmetry related molecules: P1**2 ="), std::string::npos) << out.listing;
}

}  // namespace
}  // namespace tormex::fcalc_pass_test

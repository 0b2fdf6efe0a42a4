// The stored Patterson map of real structures, made by the real chain: the heavy-atom job from
// the job record (sharpened Patterson coefficients, the Fourier program's map of type 6), then the
// map input in place of the heavy-atom program, scaled as that program scales it (the first
// Patterson peak at 254 above the offset 25). 200 points of the stored box, spread over the whole
// box, beside cctbx's Patterson map of the same measured data on the same grid (the script says
// which terms and which points are compared).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/program_tables.hpp"
#include "fourier/map_test_support.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "test_support.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "process_stage_inputs.hpp"
#include "test_stored_map.hpp"

namespace fs = std::filesystem;

namespace tormex::stored_map_crosscheck_test {

namespace {

// The job runs the dialogs of the real program: its composition root installs them, as the
// process entry does before the first run.
const bool program_tables_installed = (install_program_tables(), true);

struct Structure {
    const char* folder;
    const char* code;
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

constexpr int kSamples = 200;

// The Patterson-symmetry code of the Laue class, as the heavy-atom program sets it.
int32_t patterson_symmetry_code(int32_t ILAUE, int32_t IUNIQ) {
    if (ILAUE == 2) return IUNIQ == 3 ? 4 : (IUNIQ == 1 ? -2 : 2);
    if (ILAUE == 3 || ILAUE == 5 || ILAUE == 13 || ILAUE == 14) return 3;
    if (ILAUE == 4 || ILAUE == 11 || ILAUE == 12) return 4;
    return 1;
}

// The height of the first Patterson peak after the origin in the peak list the Fourier program
// left in the atom file ("ATOM   Q  2  x y z Peakheight h").
float first_peak_height() {
    std::ifstream in("atoms");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM", 0) != 0 || ++n < 2) continue;
        const std::size_t at = line.find("Peakheight");
        return at == std::string::npos ? 0.0f : std::stof(line.substr(at + 10));
    }
    return 0.0f;
}

// Stands in for the heavy-atom program: its map input, then the samples of the stored map.
void load_and_sample() {
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    PattersonMapInput in;
    in.KLAUE = patterson_symmetry_code(CRYSA.ILAUE, CRYSA.IUNIQ);
    SYSTA.key(KeyWord::KLAUE) = in.KLAUE;
    const float PFMAPX = first_peak_height();
    if (!(PFMAPX > 0.0f)) throw RunEnd{3};
    in.SCADEK = (254.0f - in.PATAD) / PFMAPX;
    PATTIN(process_map_input(in));
    std::ofstream out("samples");
    const DekdatRecord& D = test::stored_map.layout;
    out << "GRID " << D.NXYZ(1) << ' ' << D.NXYZ(2) << ' ' << D.NXYZ(3) << '\n';
    out << "SCALE " << in.SCADEK << ' ' << in.PATAD << '\n';
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> any(1, D.NUMXYZ);
    for (int n = 0; n < kSamples; ++n) {
        const int k = any(rng) - 1;  // element k + 1 of the box
        const int ix = D.IS(1) + k % D.NUM(1), iy = D.IS(2) + (k / D.NUM(1)) % D.NUM(2), iz = D.IS(3) + k / D.NUMXY;
        out << "P " << ix << ' ' << iy << ' ' << iz << ' '
            << test::stored_map.table.flat()(stored_map_address(D, ix, iy, iz)) << '\n';
    }
    throw RunEnd{kExitNormal};
}

class StoredMapRealDataEndToEnd : public testing::TestWithParam<Structure> {};

TEST_P(StoredMapRealDataEndToEnd, StoredMapBesideCctbxPatterson) {
    const Structure& s = GetParam();
    // a cross-check fails when its reference is missing
    const fs::path data = test::shared_data_dir();
    ASSERT_FALSE(data.empty()) << "the shared real data are missing";
    ASSERT_TRUE(fs::exists(data / s.folder)) << data / s.folder;
    ASSERT_TRUE(test::python_imports("cctbx.miller, gemmi")) << "/usr/bin/python3 with cctbx and gemmi is missing";

    test::TempWorkDir dir;
    ASSERT_TRUE(test::write_model_files(data / s.folder, s.code).has_value());
    reset_process_state();
    Units::instance().reset();
    MainProgramEntry* holva = find_main_program("HOLVA");
    ASSERT_NE(holva, nullptr);
    const MainProgram built = holva->run;
    holva->run = &load_and_sample;
    {
        test::ScriptedConsole console("\n\n\n\n");
        test::write_file("qmjob", std::string(s.code) + " HOLVA 1\n");
        EXPECT_EQ(run_program(&TORMEX), kExitNormal) << console.output();
    }
    holva->run = built;
    reset_process_state();
    Units::instance().reset();
    ASSERT_TRUE(test::file_exists("samples"));
    // the chain's map is a Patterson map of type 6 on a grid the box holds
    const std::string lis2 = test::file_bytes("lis2");
    EXPECT_NE(lis2.find(" IMAP, IHALF, FFTSC =  6"), std::string::npos);
    EXPECT_NE(lis2.find(" Largest scaled Patterson value is:"), std::string::npos);

    const fs::path check = fs::path(TORMEX_SOURCE_DIR) / "tests/patterson/stored_map_crosscheck.py";
    int status = 0;
    const std::string out =
        test::command_output("/usr/bin/python3 '" + check.string() + "' '" + (data / s.folder).string() +
                                 "' samples lis2 2>&1",
                             status);
    ASSERT_EQ(status, 0) << out;
    std::printf("%s\n%s", s.folder, out.c_str());
    const auto compare = test::tagged_lines(out, "COMPARE");
    ASSERT_EQ(compare.size(), 1u) << out;
    ASSERT_EQ(compare[0].size(), 5u) << out;
    const int used = std::stoi(compare[0][0]), clipped = std::stoi(compare[0][1]), at_origin = std::stoi(compare[0][2]);
    EXPECT_EQ(used + clipped + at_origin, kSamples);
    EXPECT_GE(used, kSamples - 10) << out;  // the origin peaks take a few points of the box
    // the coefficients sharpened as the run sharpened them: the same map up to its scale
    EXPECT_GE(std::stod(compare[0][3]), 0.99) << out;
    // cctbx's own sharpening weighs the reflections otherwise
    EXPECT_GE(std::stod(compare[0][4]), 0.9) << out;
}

INSTANTIATE_TEST_SUITE_P(Structures, StoredMapRealDataEndToEnd,
                         testing::Values(Structure{"gaal-p21c", "GAAL"}, Structure{"i-43d", "I43D"}),
                         [](const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); });

}  // namespace
}  // namespace tormex::stored_map_crosscheck_test

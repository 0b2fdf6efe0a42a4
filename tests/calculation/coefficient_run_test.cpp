// The Patterson job from the real entry on real structures (its status and the listing lines of
// both programs), the coefficient file it hands to the Fourier program, and the map of those
// coefficients beside cctbx's Patterson map of the same data; the Fourier coefficients of the
// published models, whose map has its peaks on the atoms.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <cmath>
#include <filesystem>

#include "calculation/difference_pass.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/item_files.hpp"
#include "kernel/process_state.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/registers.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/run_end.hpp"
#include "kernel/units.hpp"
#include "reflections/reflection_store.hpp"
#include "supervisor/main_programs.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {

void TORMEX();

namespace {

// The Patterson job goes through the Fourier program's map and peak search and stops where the
// peak interpretation would begin, a part this version does not have.
constexpr int kPatterRunStatus = kExitErrorStop;

struct Structure {
    const char* folder;
    const char* code;
    const char* kind;
};

// The items of a coefficient file, its framing checked: whole records of 60 values framed by
// their length, the end value at the head of an item slot.
struct CoefficientItems {
    std::vector<std::array<float, 5>> items;
    bool ended = false;
    std::string fault;
};
CoefficientItems read_coefficient_file(const fs::path& path) {
    CoefficientItems r;
    const std::string bytes = test::file_bytes(path);
    if (bytes.empty() || bytes.size() % 248 != 0) {
        r.fault = "size " + std::to_string(bytes.size()) + " is not a whole number of records";
        return r;
    }
    for (std::size_t rec = 0; rec < bytes.size() / 248 && !r.ended; ++rec) {
        int32_t head = 0, tail = 0;
        std::memcpy(&head, bytes.data() + rec * 248, 4);
        std::memcpy(&tail, bytes.data() + rec * 248 + 244, 4);
        if (head != 240 || tail != 240) {
            r.fault = "record " + std::to_string(rec + 1) + " framed by " + std::to_string(head) + "/" +
                      std::to_string(tail);
            return r;
        }
        float v[60];
        std::memcpy(v, bytes.data() + rec * 248 + 4, 240);
        for (int i = 0; i < 12; ++i) {
            if (v[5 * i] <= -66900000.0f) {
                r.ended = true;
                break;
            }
            r.items.push_back({v[5 * i], v[5 * i + 1], v[5 * i + 2], v[5 * i + 3], v[5 * i + 4]});
        }
    }
    return r;
}

// Stands in for the Fourier program in an in-process run: keeps the coefficient file as the
// Fourier program gets it (it reads and deletes it) and ends the run there.
void keep_coefficient_file() {
    fs::copy_file("binfft", "binfft.kept", fs::copy_options::overwrite_existing);
    throw RunEnd{kExitNormal};
}

bool model_files(const fs::path& folder, const char* code) {
    const fs::path files = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/structure_model_files.py";
    return test::run_python_reference(files, {folder.string(), ".", code}).has_value();
}

// One centrosymmetric and one noncentrosymmetric structure, both with heavier atoms.
constexpr Structure kPattersonStructures[] = {{"gaal-p21c", "GAAL", "P21/c"}, {"p31c", "P31C", "P31c"}};

TEST(PattersonRunEndToEnd, CoefficientFileAndPeaksBesideCctbx) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path tormex = test::require_program("tormex");
    if (tormex.empty()) return;
    const fs::path check = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/patterson_crosscheck.py";
    constexpr int kPeaks = 10;
    std::printf("%-12s %-6s %6s %10s %8s %8s %s\n", "structure", "group", "items", "grid", "origin", "cctbx",
                "top non-origin peaks within 0.5 A of a cctbx peak");
    for (const Structure& s : kPattersonStructures) {
        SCOPED_TRACE(s.folder);
        {
            // The job from the real entry, default parameters, the Patterson for the orientation
            // search (sub-option EF): QMMAIN writes the coefficients, VOZO reads them, deletes
            // them and keeps the Patterson map for the orientation search.
            test::TempWorkDir dir;
            ASSERT_TRUE(model_files(data / s.folder, s.code));
            int status = 0;
            const std::string out =
                test::command_output("printf 'Y\\nEF\\n' | '" + tormex.string() + "' " + s.code + " PATTER 2>&1", status);
            // The run goes on into the interpretation of the Patterson map: it finishes, or stops
            // at the first routine that this version does not hold.
            EXPECT_TRUE(status == 0 || (status == kPatterRunStatus &&
                                        out.find(") is not part of") != std::string::npos))
                << out;
            const std::string lis1 = test::file_bytes("lis1");
            const std::string lis2 = test::file_bytes("lis2");
            EXPECT_NE(lis1.find(" Origin removed sharpened PATTERSON function"), std::string::npos) << lis1;
            EXPECT_NE(lis1.find(" Observed Patterson peak shape"), std::string::npos);
            EXPECT_NE(lis1.find(" shape   = 1.000"), std::string::npos);
            EXPECT_NE(lis2.find(" Output ORIENT parameters:"), std::string::npos);
            EXPECT_NE(lis2.find(" Patterson origin peak height ="), std::string::npos);
            EXPECT_NE(lis2.find(" Reflections accepted (written to BINFFT file)"), std::string::npos);
            EXPECT_NE(lis2.find(" End of program QMMAIN"), std::string::npos);
            EXPECT_NE(lis1.find(" PATOR: sharpened Patterson for program ORIENT"), std::string::npos) << lis1;
            EXPECT_NE(lis1.find(" ============ Program VOZO"), std::string::npos);
            EXPECT_EQ(out.find(" ERROR :  The peak interpretation (TORBON) is not part of this version"), std::string::npos);
            EXPECT_FALSE(test::file_exists("binfft"));
            EXPECT_TRUE(test::file_exists("fmap"));
        }
        // The same job in this process with the Fourier program held back: the file it gets.
        test::TempWorkDir dir;
        ASSERT_TRUE(model_files(data / s.folder, s.code));
        reset_process_state();
        Units::instance().reset();
        find_main_program("VOZO")->run = &keep_coefficient_file;
        {
            test::ScriptedConsole console("Y\nEF\n");
            test::write_file("qmjob", std::string(s.code) + " PATTER\n");
            ASSERT_EQ(run_program(&TORMEX), 0);
        }
        reset_process_state();
        Units::instance().reset();
        const CoefficientItems f = read_coefficient_file("binfft.kept");
        ASSERT_TRUE(f.fault.empty()) << f.fault;
        EXPECT_TRUE(f.ended);
        EXPECT_GT(f.items.size(), 1000u);
        int bad = 0;
        for (const auto& it : f.items) {
            const bool whole = it[0] == std::round(it[0]) && it[1] == std::round(it[1]) && it[2] == std::round(it[2]);
            if (!whole || !(it[3] >= 0.1f) || !(it[4] == 0.0f || it[4] == 180.0f)) ++bad;
        }
        EXPECT_EQ(bad, 0) << "items with broken indices, amplitude below 0.1 or a phase other than 0 or 180";
        const auto out = test::run_python_reference(check, {(data / s.folder).string(), "binfft.kept", std::to_string(kPeaks)});
        if (!out) return;
        std::istringstream in(*out);
        std::string line, grid;
        int origin_ours = 0, origin_ref = 0, found = 0, shown = 0;
        while (std::getline(in, line)) {
            std::istringstream fl(line);
            std::string tag;
            fl >> tag;
            if (tag == "GRID") {
                int a = 0, b = 0, c = 0;
                fl >> a >> b >> c;
                grid = std::to_string(a) + "x" + std::to_string(b) + "x" + std::to_string(c);
            } else if (tag == "ORIGIN") {
                fl >> origin_ours >> origin_ref;
            } else if (tag == "MATCH") {
                fl >> found >> shown;
            }
        }
        std::printf("%-12s %-6s %6zu %10s %8s %8s %d of %d\n", s.folder, s.kind, f.items.size(), grid.c_str(),
                    origin_ours ? "origin" : "off", origin_ref ? "origin" : "off", found, shown);
        std::printf("%s", out->c_str());
        EXPECT_EQ(origin_ours, 1);
        EXPECT_EQ(origin_ref, 1);
        EXPECT_EQ(shown, kPeaks);
        EXPECT_GE(found, 8) << *out;
    }
}

// Option 3 (the mixed coefficients of WFOUR) with the structure factors of the published model:
// the map of its coefficients, synthesised by cctbx, has its highest peaks on the published atoms.
// Every shared structure.
constexpr Structure kFourierStructures[] = {
    {"cod2240189-r-3c", "COD224", "R-3c"},
    {"gaal-p21c", "GAAL", "P21/c"},
    {"ntd51a-p21c", "NTD51", "P21/c"},
    {"ntd106c-p-1", "NTD106", "P-1"},
    {"p31c", "P31C", "P31c"},
    {"i-43d", "I43D", "I-43d"},
    {"ccdc1979688-p21212", "CCDC", "P21212"},
};

TEST(FourierCoefficientsEndToEnd, PublishedModelPeaksLieOnAtoms) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path check = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/fourier_crosscheck.py";
    constexpr int kPeaks = 20;
    constexpr int kNear = 18;  // of the top 20 peaks at least this many within 0.3 A of an atom
    std::printf("%-20s %-7s %6s %6s %6s %s\n", "structure", "group", "PSQ", "R", "items",
                "top peaks within 0.3 A of a published non-H site");
    for (const Structure& s : kFourierStructures) {
        SCOPED_TRACE(s.folder);
        test::TempWorkDir dir;
        ASSERT_TRUE(model_files(data / s.folder, s.code));
        // the structure-factor job loads the data, the model and its tables in this process
        reset_process_state();
        Units::instance().reset();
        {
            test::ScriptedConsole console("Y\nY\nN\n");
            test::write_file("qmjob", std::string(s.code) + " FCALC\n");
            ASSERT_EQ(run_program(&TORMEX), 0);
        }
        // the listings of the pass that follows
        Units::instance().open_scratch(7, Form::Formatted);
        Units::instance().open_scratch(8, Form::Formatted);
        Units::instance().open_scratch(9, Form::Formatted);
        Units::instance().open_scratch(24, Form::Formatted);
        // the structure factors of the model as the pass leaves them, one item per stored reflection
        BINOFF(1, SYSTA.IFILE(12), "BINFC", BUFBUF.FITFC, 2, BUFBUF.BUFFC, BUFBUF.KENDFC);
        for (int n = 1; n <= MBINX && XBINX.FBINX(2, n) >= 0.0f; ++n) {
            HKLC1U(XBINX.FBINX(1, n), FCALCA.HKLX.col(1));
            HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
            FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
            BUFBUF.FITFC(1) = FCALCA.FP;
            BUFBUF.FITFC(2) = FCALCA.PHIP;
            BINOFF(0, SYSTA.IFILE(12), "BINFC", BUFBUF.FITFC, 2, BUFBUF.BUFFC, BUFBUF.KENDFC);
        }
        BINOFF(-1, SYSTA.IFILE(12), "BINFC", BUFBUF.FITFC, 2, BUFBUF.BUFFC, BUFBUF.KENDFC);
        FILCLO(SYSTA.IFILE(12), "KEEP");
        SYSTA.KSTAT(19) = 3;
        SYSTA.KSTAT(20) = 0;
        const int status = run_program([] {
            open_coefficient_pass();
            DICALC();
            FILCLO(SYSTA.IFILE(16), "KEEP");
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(SYSTA.KSTAT(7), 3);
        EXPECT_FALSE(test::file_exists("binfc"));  // consumed and deleted by the pass
        const float psq = XDATX.PSQ, r = XDATX.R1X;
        const int32_t accepted = difft_state.NNNN(3);
        reset_process_state();
        Units::instance().reset();
        const auto out = test::run_python_reference(check, {(data / s.folder).string(), "binfft", std::to_string(kPeaks)});
        if (!out) return;
        const std::size_t at = out->find("NEAR");
        ASSERT_NE(at, std::string::npos) << *out;
        std::istringstream in(out->substr(at + 4));
        int near = 0, shown = 0, sites = 0;
        in >> near >> shown >> sites;
        std::printf("%-20s %-7s %6.3f %6.3f %6d %d of the top %d (%d sites)\n", s.folder, s.kind, psq, r, accepted,
                    near, shown, sites);
        EXPECT_EQ(shown, kPeaks);
        EXPECT_GE(near, kNear) << *out;
    }
}

}  // namespace
}  // namespace tormex

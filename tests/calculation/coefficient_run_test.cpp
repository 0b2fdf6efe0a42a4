// The Patterson job from the real entry on real structures: the coefficient file it leaves, its
// listing lines, and the map of its coefficients beside cctbx's Patterson map of the same data.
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

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {
namespace {

std::string run_output(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) out += buf.data();
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool cctbx_present() {
    int status = 0;
    run_output("/usr/bin/python3 -c 'import cctbx.xray, gemmi, numpy' 2>/dev/null", status);
    return status == 0;
}

struct Structure {
    const char* folder;
    const char* code;
    const char* kind;
};
// One centrosymmetric and one noncentrosymmetric structure, both with heavier atoms.
constexpr Structure kStructures[] = {{"ntd51a-p21c", "NTD51", "P21/c"}, {"p31c", "P31C", "P31c"}};

TEST(PattersonRunEndToEnd, CoefficientFileAndPeaksBesideCctbx) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(cctbx_present(), "cctbx", "gemmi, cctbx and numpy of /usr/bin/python3")) return;
    const std::string files = std::string(TORMEX_SOURCE_DIR) + "/tests/calculation/structure_model_files.py";
    const std::string check = std::string(TORMEX_SOURCE_DIR) + "/tests/calculation/patterson_crosscheck.py";
    constexpr int kPeaks = 10;
    std::printf("%-12s %-6s %6s %10s %8s %8s %s\n", "structure", "group", "items", "grid", "origin", "cctbx",
                "top non-origin peaks within 0.5 A of a cctbx peak");
    for (const Structure& s : kStructures) {
        test::TempWorkDir dir;
        int status = 0;
        std::string out = run_output("/usr/bin/python3 '" + files + "' '" + (data / s.folder).string() + "' . " +
                                         s.code + " 2>&1",
                                     status);
        ASSERT_EQ(status, 0) << out;
        // default parameters, the Patterson for the orientation search (sub-option EF)
        out = run_output(std::string("printf 'Y\\nEF\\n' | '") + TORMEX_BIN_DIR + "/tormex' " + s.code +
                             " PATTER 2>&1",
                         status);
        // the coefficients are written; the run ends at the Fourier program, which is not there yet
        EXPECT_NE(status, 0) << out;
        EXPECT_NE(out.find("VOZO"), std::string::npos) << out;
        const std::string lis1 = slurp("lis1");
        const std::string lis2 = slurp("lis2");
        EXPECT_NE(lis1.find(" Origin removed sharpened PATTERSON function"), std::string::npos);
        EXPECT_NE(lis1.find(" Observed Patterson peak shape"), std::string::npos);
        EXPECT_NE(lis1.find(" shape   = 1.000"), std::string::npos);
        EXPECT_NE(lis2.find(" Output ORIENT parameters:"), std::string::npos);
        EXPECT_NE(lis2.find(" Patterson origin peak height ="), std::string::npos);
        EXPECT_NE(lis2.find(" Reflections accepted (written to BINFFT file)"), std::string::npos);
        EXPECT_NE(lis2.find(" End of program QMMAIN"), std::string::npos);
        // the file: whole framed records of 60 values, items of 5 with phases 0 or 180
        const std::string bytes = slurp("binfft");
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(bytes.size() % 248, 0u);
        int items = 0;
        bool ended = false;
        for (std::size_t rec = 0; rec < bytes.size() / 248 && !ended; ++rec) {
            int32_t head = 0, tail = 0;
            std::memcpy(&head, bytes.data() + rec * 248, 4);
            std::memcpy(&tail, bytes.data() + rec * 248 + 244, 4);
            ASSERT_EQ(head, 240);
            ASSERT_EQ(tail, 240);
            float v[60];
            std::memcpy(v, bytes.data() + rec * 248 + 4, 240);
            for (int i = 0; i < 12; ++i) {
                if (v[5 * i] <= -66900000.0f) {
                    ended = true;
                    break;
                }
                ++items;
                EXPECT_GE(v[5 * i + 3], 0.1f);
                EXPECT_TRUE(v[5 * i + 4] == 0.0f || v[5 * i + 4] == 180.0f);
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_GT(items, 1000);
        out = run_output("/usr/bin/python3 '" + check + "' '" + (data / s.folder).string() + "' binfft " +
                             std::to_string(kPeaks) + " 2>&1",
                         status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream in(out);
        std::string line, grid;
        int origin_ours = 0, origin_ref = 0, found = 0, shown = 0;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string tag;
            f >> tag;
            if (tag == "GRID") {
                int a = 0, b = 0, c = 0;
                f >> a >> b >> c;
                grid = std::to_string(a) + "x" + std::to_string(b) + "x" + std::to_string(c);
            } else if (tag == "ORIGIN") {
                f >> origin_ours >> origin_ref;
            } else if (tag == "MATCH") {
                f >> found >> shown;
            }
        }
        std::printf("%-12s %-6s %6d %10s %8s %8s %d of %d\n", s.folder, s.kind, items, grid.c_str(),
                    origin_ours ? "origin" : "off", origin_ref ? "origin" : "off", found, shown);
        std::printf("%s", out.c_str());
        EXPECT_EQ(origin_ours, 1) << s.folder;
        EXPECT_EQ(origin_ref, 1) << s.folder;
        EXPECT_EQ(shown, kPeaks) << s.folder;
        EXPECT_GE(found, 8) << s.folder << "\n" << out;
    }
}

}  // namespace
}  // namespace tormex

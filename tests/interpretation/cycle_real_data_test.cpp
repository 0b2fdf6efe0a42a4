// One Fourier cycle on real structures: the published model with a third of its non-H atoms
// removed gives the coefficients (the calculation chain, option 3), the Fourier program its map
// and peaks, and the interpretation of that one cycle its new atom list. Every kept input atom
// must be paired with its peak, every removed atom must come back within 0.2 A (the farthest is
// 0.13 A, the map's grid step 0.25 A) and at least 85 % of them with a plausible element (all of
// them in two structures, 15 of 17 in the third). One case per structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/peak_search.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "first_cycle_run.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

namespace tormex::cycle_real_data_test {
namespace {

// A removed site is back when an atom of the new list lies this close to it.
constexpr double kBackWithin = 0.2;
// The share of the removed sites that must come back with a plausible element.
constexpr double kPlausibleShare = 0.85;

bool references_present() { return test::python_imports("cctbx.xray, gemmi, numpy"); }

// The interpretation of the one cycle, and the end of the run behind it.
struct CycleResult {
    int32_t NATIN = 0;
    int32_t paired = 0;   // input atoms with a mate peak
    int32_t merged = 0;   // of these, taken into the new list
    float grid_step = 0;  // the map's largest grid step, Angstrom
    bool ran = false;
};
CycleResult cycle_result;

void one_cycle(int32_t, float& ZSCAL) {
    TORBF(ZSCAL);
    CycleResult& r = cycle_result;
    r.ran = true;
    r.NATIN = SEARDA.NATIN;
    for (int i = 1; i <= 3; ++i) r.grid_step = std::max(r.grid_step, CRYSA.CELL(i) / static_cast<float>(FFTDA.NPP(i)));
    const CycleView o;
    for (int32_t I = 1; I <= SEARDA.NATIN; ++I) {
        const MateWord mate = mate_of(o, I);
        if (mate.has_mate() || mate.is(MateCode::merged)) ++r.paired;
        if (mate.is(MateCode::merged) || (I <= XDATX.NATS && mate.has_mate())) ++r.merged;
    }
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    std::ofstream out("newlist");
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        char line[120];
        std::snprintf(line, sizeof line, "ATOM %s %d %.6f %.6f %.6f\n", ATNAMA.ATNAME(I).trimmed().c_str(),
                      ATOMX.IZAT(I), atoms.x(I), atoms.y(I), atoms.z(I));
        out << line;
    }
    throw RunEnd{kExitNormal};
}

struct Structure {
    const char* name;
    const char* folder;
    const char* code;
    const char* group;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
};

// The distance of every removed site from its nearest atom of the new list (the lines "SITE label
// element distance name Z").
std::vector<double> site_distances(const std::string& text) {
    std::vector<double> d;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag, label, element;
        double distance = 0;
        if ((f >> tag >> label >> element >> distance) && tag == "SITE") d.push_back(distance);
    }
    return d;
}

std::vector<std::string> words_of(const std::string& text, const std::string& tag) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(tag + " ", 0) == 0) {
            std::istringstream f(line);
            std::vector<std::string> w;
            std::string s;
            while (f >> s) w.push_back(s);
            return w;
        }
    }
    return {};
}

class CycleRealDataEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(CycleRealDataEndToEnd, RemovedAtomsComeBackInOneCycle) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(references_present(), "cctbx", "gemmi, cctbx and numpy of /usr/bin/python3")) return;
    reset_process_state();
    Units::instance().reset();
    test::TempWorkDir dir;
    if (!test::write_first_cycle_start(data / s.folder, s.code)) return;

    cycle_result = CycleResult{};
    const int code = test::run_vozo_with_step(s.code, &one_cycle);
    ASSERT_EQ(code, 0) << "the run ended before the cycle was complete:\n" << test::file_bytes("qmstop");
    ASSERT_TRUE(cycle_result.ran);
    const std::optional<std::string> back = test::run_python_reference(
        test::test_script("interpretation/cycle_crosscheck.py"), {"compare", (data / s.folder).string(), "removed", "newlist"});
    if (!back) return;
    const std::vector<std::string> w = words_of(*back, "BACK");
    ASSERT_EQ(w.size(), 4u) << *back;
    const int removed = std::stoi(w[1]), within = std::stoi(w[2]), plausible = std::stoi(w[3]);
    const double fraction = removed > 0 ? static_cast<double>(plausible) / removed : 0.0;
    const std::vector<double> distances = site_distances(*back);
    const double farthest = distances.empty() ? 99.0 : *std::max_element(distances.begin(), distances.end());
    std::printf("%-18s %-6s %6s %6s %7s %7s %6s %8s %10s %9s %6s\n", "structure", "group", "kept", "paired", "merged",
                "removed", "back", "element", "fraction", "farthest", "grid");
    std::printf("%-18s %-6s %6d %6d %7d %7d %6d %8d %10.3f %9.3f %6.3f\n", s.folder, s.group, cycle_result.NATIN,
                cycle_result.paired, cycle_result.merged, removed, within, plausible, fraction, farthest,
                cycle_result.grid_step);
    EXPECT_GT(cycle_result.NATIN, 0);
    EXPECT_EQ(cycle_result.paired, cycle_result.NATIN) << *back;
    EXPECT_GT(removed, 0);
    ASSERT_EQ(static_cast<int>(distances.size()), removed) << *back;
    EXPECT_LE(farthest, kBackWithin) << "every removed site comes back\n" << *back;
    EXPECT_GE(fraction, kPlausibleShare) << *back;
}

// The ordered structures of the shared data, one centrosymmetric group and two others. In the
// disordered ones (gaal-p21c, p31c, cod2240189-r-3c, i-43d) the minor component of a split site
// lies a few hundredths of an angstrom from its partner, whose mate is the one peak of both; it
// is then left without a mate as the interpretation intends, and so is not a case of this test.
INSTANTIATE_TEST_SUITE_P(OrderedStructures, CycleRealDataEndToEnd,
                         ::testing::Values(Structure{"ntd106c_p_1", "ntd106c-p-1", "NTD106", "P-1"},
                                           Structure{"ntd51a_p21c", "ntd51a-p21c", "NTD51A", "P21/c"},
                                           Structure{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19", "P21212"}),
                         [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::cycle_real_data_test

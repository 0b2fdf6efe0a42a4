// Fc(h) and Fc(-h) of the Ridorer pair routine against cctbx's direct sum with the same model,
// scattering factors, f' and f'': a model in P212121 with two anomalous scatterers, one of them
// anisotropic.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "ridorer_fixtures.hpp"

namespace tormex::ridorer_crosscheck_test {
namespace {

// Sends one model down two independent roads and compares the amplitudes. The crystal data and
// atom file feed the pair routine, while the same cell, atoms and scattering tables go into
// model.txt for a Python script, together with the computed amplitudes. The script returns rows
// and a summary line, which carries the figures tested at the end. Crystal data must be loaded
// before the reflection list is made, because the cell and symmetry routines work from it.
struct ModelAtom {
    const char* element;
    const char* record;  // name x y z occupancy B (or B11 B22 B33 B23 B13 B12)
};
// S1 carries six anisotropic values instead of one B, and C2 is half occupied, so both features
// enter the comparison.
const ModelAtom kModel[] = {
    {"CL", "CL1 0.1210 0.2370 0.3190 1.0 3.1"},
    {"S", "S1 0.3320 0.0710 0.1530 1.0 2.6 3.1 2.2 0.4 -0.3 0.2"},
    {"C", "C1 0.4530 0.6110 0.2250 1.0 3.8"},
    {"C", "C2 0.5810 0.5170 0.2710 0.5 4.2"},
    {"N", "N1 0.2330 0.4190 0.6420 1.0 3.3"},
    {"O", "O1 0.6640 0.3570 0.4310 1.0 4.4"},
};

TEST(RidorerCrossCheck, PairAmplitudesAgreeWithCctbx) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 21 21 21", "9.5 11.2 13.7 90 90 90", "C 10 H 8 N 2 O 2 S 1 CL 1", "4");
    std::vector<std::string> atoms;
    for (const ModelAtom& a : kModel) atoms.push_back(a.record);
    test::write_atoms(atoms);

    std::vector<std::array<int, 3>> hkls;
    // Negative l is included: in point group 222, (h,k,-l) is equivalent to (-h,-k,-l), so such a
    // triple tests the pair with its two members exchanged.
    for (int h = 0; h <= 8; ++h)
        for (int k = 0; k <= 8; ++k)
            for (int l = -9; l <= 9; ++l) {
                FArray<float, 3> x = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                float stl = 0.0f, stl2 = 0.0f;
                int32_t absent = 0;
                HKLSTL(x, stl, stl2);
                HKLEXT(x, absent);
                // Drops the origin, systematic absences (negative code) and anything beyond 0.55,
                // the same limit given to the amplitude set-up below.
                if ((h == 0 && k == 0 && l == 0) || absent < 0 || stl > 0.55f) continue;
                hkls.push_back({h, k, l});
            }
    const auto fc = test::model_pair_amplitudes(hkls, 0.55f);

    std::ofstream m("model.txt");
    // Nine significant digits let a float survive the trip through text unchanged.
    m << std::setprecision(9);
    m << "CELL 9.5 11.2 13.7 90 90 90\nSPGR P 21 21 21\n";
    // The factors come from the program's own tables, so a difference in the result cannot stem
    // from different scattering data.
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        m << "SFAC " << CRYSB.CELATY(t).trimmed();
        for (int i = 1; i <= 11; ++i) m << " " << FCALX.SFAC(i, t);
        m << "\n";
    }
    for (const ModelAtom& a : kModel) {
        std::istringstream in(a.record);
        std::string name;
        std::vector<std::string> v;
        in >> name;
        for (std::string s; in >> s;) v.push_back(s);
        // An isotropic record has five values after the name (x, y, z, occupancy, B) and the
        // anisotropic one has ten.
        m << (v.size() > 5 ? "ATOMA " : "ATOM ") << a.element;
        for (const std::string& s : v) m << " " << s;
        m << "\n";
    }
    for (const auto& p : fc) m << "HKL " << p.h << " " << p.k << " " << p.l << " " << p.fp << " " << p.fm << "\n";
    // Closing flushes the file before the script opens it.
    m.close();

    const auto out = test::run_python_reference(
        std::filesystem::path(TORMEX_SOURCE_DIR) / "tests" / "utilities" / "anomalous_pairs_crosscheck.py", {"model.txt"});
    // Without reference output the test ends here and compares nothing.
    if (!out) return;
    std::istringstream in(*out);
    std::string line, summary;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        if (line.rfind("MAXREL", 0) == 0) summary = line;
        else rows.push_back(line);
    }
    ASSERT_FALSE(summary.empty()) << *out;
    double maxrel = 0, maxdiff = 0, fmax = 0;
    int n = 0;
    ASSERT_EQ(std::sscanf(summary.c_str(), "MAXREL %lf MAXDIFF %lf FMAX %lf N %d", &maxrel, &maxdiff, &fmax, &n), 4);
    std::printf("%-5s %-5s %-5s %10s %10s %10s %10s\n", "h", "k", "l", "Fc(h)", "Fc(-h)", "cctbx(h)", "cctbx(-h)");
    for (std::size_t i = 0; i < rows.size() && i < 8; ++i) std::printf("%s\n", rows[i].c_str());
    std::printf("%s  (relative to max(Fc(h), Fc(-h)))\n", summary.c_str());
    // The script must have compared every reflection sent, and the lower bound of 500 keeps a
    // nearly empty list from passing.
    EXPECT_EQ(n, static_cast<int>(fc.size()));
    EXPECT_GT(n, 500);
    EXPECT_LT(maxrel, 1e-3);
    EXPECT_LT(maxdiff, 1e-3);
}

}  // namespace
}  // namespace tormex::ridorer_crosscheck_test

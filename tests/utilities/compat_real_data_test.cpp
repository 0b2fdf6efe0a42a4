// The comparison on every structure of the shared data: the published model (non-H atoms) as the
// reference set, compared with itself moved by every permitted origin shift of its space group,
// inverted where the group is not centrosymmetric, and shifted along the polar axis where there
// is one. Every atom must find its own partner within 0.05 A. One comparison per structure runs
// from the real entry ("code ZEBO COMPAT"); the others run in this process. One case per
// structure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "utilities/compat.hpp"
#include "utility_fixtures.hpp"

namespace fs = std::filesystem;

namespace tormex::compat_real_data_test {
namespace {

using Lines = std::vector<std::string>;

// The folder keeps the hyphens of the shared data, while name replaces them with underscores:
// GoogleTest accepts only letters, digits and underscores in a parameter name.
struct Structure {
    const char* name;
    const char* folder;
    const char* code;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
};

// rest is the tail of the record after the coordinates, kept as text so that write_model puts it
// back unchanged, leading blank included.
struct SiteRecord {
    std::string name, rest;
    double x[3];
};

std::vector<SiteRecord> read_sites(const Lines& atoms) {
    std::vector<SiteRecord> v;
    for (const std::string& l : atoms) {
        // The blank after ATOM matters: it keeps the ATOMS header from being read as a site.
        if (l.rfind("ATOM ", 0) != 0) continue;
        std::istringstream in(l.substr(5));
        SiteRecord s;
        in >> s.name >> s.x[0] >> s.x[1] >> s.x[2];
        std::getline(in, s.rest);
        v.push_back(s);
    }
    return v;
}

void write_model(const std::string& code, const std::vector<SiteRecord>& sites, const Vec3f& o, bool invert,
                 int polar_axis, double polar_shift) {
    Lines r = {"ATOMS " + code + " moved published model"};
    char buf[160];
    for (const SiteRecord& s : sites) {
        double x[3];
        for (int i = 0; i < 3; ++i) {
            // Undoes what the comparison's candidate will do. With x = 0.2 and o = 0.5 the plain
            // model atom is at -0.3, and -0.3 + 0.5 = 0.2; the inverted one is at -0.7, and 0.7 -
            // 0.5 = 0.2. Vec3f counts from 1, hence i + 1.
            x[i] = invert ? -s.x[i] - o(i + 1) : s.x[i] - o(i + 1);
            if (i + 1 == polar_axis) x[i] += polar_shift;
        }
        std::snprintf(buf, sizeof buf, "ATOM %-6s %10.6f %10.6f %10.6f%s", s.name.c_str(), x[0], x[1], x[2],
                      s.rest.c_str());
        r.emplace_back(buf);
    }
    r.emplace_back("END");
    test::write_records("atoms", r);
}

class CompatRealDataEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(CompatRealDataEndToEnd, PublishedModelMovedByEveryPermittedOriginMatchesItself) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / s.folder, s.code)) return;
    // The crystal-data program runs in this process on shared global records and units, so they
    // are reset before it and again after it; the compound code and the unit numbers then have to
    // be set anew.
    reset_process_state();
    Units::instance().reset();
    test::write_file("qmjob", std::string(s.code) + " CRYSDA\n");
    {
        test::ScriptedConsole console("");
        ASSERT_EQ(run_program(&TORMEX), 0) << console.output();
    }
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = s.code;
    SYSTB.CCODER = s.code;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;

    // Read before write_model overwrites atoms. The reference set differs from it only in the
    // header and stays fixed through all comparisons.
    const Lines published = test::file_records("atoms");
    const std::vector<SiteRecord> sites = read_sites(published);
    Lines atlit = published;
    atlit[0] = "ATLIT " + std::string(s.code) + " published model";
    test::write_records("atlit", atlit);

    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    // The model is still unmoved here. The call is needed before the loop because NORIG, ORGVEC
    // and IP, from which the moved models are built, are filled by it.
    COMPAT();  // the first comparison reads the crystal data and the origin shifts
    const Blank7Record& B = BLANK7;
    const int norig = B.NORIG;
    // In a centrosymmetric group the inversion is already a symmetry operation, so a second hand
    // would add no new case.
    const int hands = CRYSA.ICENT == 1 ? 2 : 1;
    // Stays 0 without a polar axis; write_model compares it with 1 to 3, so no coordinate is then
    // shifted.
    int polar_axis = 0;
    for (int i = 1; i <= 3; ++i)
        if (B.IP(i) == 1) polar_axis = i;
    ASSERT_GE(norig, 1);
    // Starts above any possible atom count, so the first comparison sets the minimum.
    int comparisons = 0, worst_matched = 1 << 30;
    float worst_dev = 0.0f;
    for (int k = 1; k <= norig; ++k) {
        for (int hand = 1; hand <= hands; ++hand) {
            const Vec3f o = {B.ORGVEC(1, k), B.ORGVEC(2, k), B.ORGVEC(3, k)};
            // 0.2371 of the axis is no simple fraction such as 1/4 or 1/2, so an origin shift
            // alone does not make up for it.
            write_model(s.code, sites, o, hand == 2, polar_axis, 0.2371);
            COMPAT();
            ++comparisons;
            const int32_t nat = static_cast<int32_t>(sites.size());
            // Works on the pair tables the last COMPAT left behind, so it must come before the
            // next call; JBEST is the candidate whose row is examined below.
            const CompareFigures f = compare_figures(32, B.NSUM, B.ISC, B.DSC, COMPARE_ATOMS.IZOT,
                                                     COMPARE_ATOMS.OTXYZ, COMPX.NOT, nat, B.ZSUMA, B.ZFAMA, B.ZFAMB);
            // Every model atom paired within 0.05 A with the reference atom it came from, or
            // with one of the same element on the same site (disorder components).
            int own = 0;
            for (int IO = 1; IO <= COMPX.NOT; ++IO) {
                const int IA = B.ISC(f.JBEST, IO);
                // IA is 0 for an atom without partner and is tested first, since it then serves as
                // index into IZAT.
                if (IA > 0 && COMPARE_ATOMS.IZAT(IA) == COMPARE_ATOMS.IZOT(IO) && B.DSC(f.JBEST, IO) <= 0.05f) ++own;
            }
            EXPECT_EQ(COMPX.NOT, nat);
            EXPECT_EQ(own, nat) << "shift " << k << " hand " << hand;
            EXPECT_LE(f.DBEST, 0.05f) << "shift " << k << " hand " << hand;
            worst_matched = std::min(worst_matched, own);
            worst_dev = std::max(worst_dev, f.DBEST);
        }
    }
    // The listings are written back and closed before the separate process below works in the same
    // directory.
    WR24();
    Units::instance().sync_all();
    for (int u : {7, 8, 25, 26}) Units::instance().close(u, true);

    // From the real entry: the last origin shift, inverted where allowed.
    const Vec3f o = {B.ORGVEC(1, norig), B.ORGVEC(2, norig), B.ORGVEC(3, norig)};
    // BLANK7 has not been reset since the loop, so the shifts are still at hand.
    write_model(s.code, sites, o, hands == 2, polar_axis, 0.2371);
    // With empty input, a question from the program meets end of file instead of waiting at the
    // terminal.
    test::write_file("answers.txt", "");
    const std::string command = "'" + std::string(TORMEX_BIN_DIR) + "/tormex' " + s.code +
                                " ZEBO COMPAT < answers.txt > console.txt 2>&1";
    // std::system gives a wait status, not the exit code, so it is taken apart with the WIFEXITED
    // and WEXITSTATUS macros.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << test::file_bytes("console.txt");
    const std::string lis1 = test::file_bytes("lis1");
    char want[100];
    // Counts are three wide: 24 sites give "ATOMS 24 of 24". The text ends before the ATLIT count
    // and the deviation, so these are not checked here.
    std::snprintf(want, sizeof want, " COMPAT RESULT IPAT= 0: paired ATOMS%3zu of%3zu", sites.size(),
                  sites.size());
    const bool entry_ok = lis1.find(want) != std::string::npos;
    EXPECT_TRUE(entry_ok) << lis1;
    EXPECT_NE(test::file_bytes("lis5").find(" $TE COMPAT  IPAT= 0"), std::string::npos);
    std::printf("%-19s %-10s %5s %5s %5s %6s %8s %9s  %s\n", "structure", "group", "atoms", "NORIG", "hands",
                "compar", "matched", "max dev", "entry");
    // matched is the smallest count and max dev the largest deviation over the comparisons in this
    // process; only the last column concerns the separate run.
    std::printf("%-19s %-10s %5zu %5d %5d %6d %8d %9.5f  %s\n", s.folder, CRYSB.SPGR.trimmed().c_str(), sites.size(),
                norig, hands, comparisons, worst_matched, worst_dev, entry_ok ? "matched" : "FAILED");
}

INSTANTIATE_TEST_SUITE_P(
    SharedStructures, CompatRealDataEndToEnd,
    ::testing::Values(Structure{"gaal_p21c", "gaal-p21c", "GAAL"}, Structure{"cod2240189_r_3c", "cod2240189-r-3c", "COD224"},
                      Structure{"ntd51a_p21c", "ntd51a-p21c", "NTD51A"}, Structure{"ntd106c_p_1", "ntd106c-p-1", "NTD106"},
                      Structure{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19"}, Structure{"p31c", "p31c", "P31C"},
                      Structure{"i_43d", "i-43d", "I43D"}),
    [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::compat_real_data_test

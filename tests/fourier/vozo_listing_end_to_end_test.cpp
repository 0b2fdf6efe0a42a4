// The listing lines of the Fourier program on one small shared structure (NTD106, P-1, cell
// 7.9492 8.9757 11.3745, indices up to 10 11 15): the default job from the real entry, and the
// grid cards of the VOZO block on the crystal data that the entry wrote. Expected values are worked
// by hand from the grid rules for this cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_setup.hpp"
#include "fourier/map_test_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::vozo_listing_end_to_end_test {
namespace {

std::string script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Whether `want` stands in `lines` as consecutive lines (trailing blanks ignored).
bool has_block(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    for (std::size_t i = 0; i + want.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t j = 0; j < want.size() && all; ++j) {
            std::string w = want[j];
            while (!w.empty() && w.back() == ' ') w.pop_back();
            all = lines[i + j] == w;
        }
        if (all) return true;
    }
    return false;
}

int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line ? 1 : 0;
    return n;
}

// The working files of NTD106 with its anisotropic model, and its crystal data from the entry.
bool prepare(const fs::path& data, const fs::path& program, const char* folder = "ntd106c-p-1",
             const char* code = "NTD106") {
    if (!test::write_model_files(data / folder, code)) return false;
    int status = 0;
    const std::string out = test::command_output("'" + program.string() + "' " + code + " CRYSDA </dev/null 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

const std::string kSpacing025 = " The GRID spacing is approximately 0.250 Angstrom";

// Default job: MH = 10 11 15; a quarter of the finest index spacing, 0.25 * 11.3745 / 15 = 0.190,
// is below 0.25, so the spacing stays; counts INT(cell / 0.25 + 0.5) = 32, 36, 45, z raised to its
// multiple 2 (46 = 2 * 23 fails) gives 48; 2 * MH + 2 = 22, 24, 32 fit.
TEST(VozoListingEndToEnd, DefaultJobListsGridLimitsAndSearchCriteria) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    if (!prepare(data, program)) return;
    const std::optional<std::string> aniso = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"aniso", (data / "ntd106c-p-1").string(), "atoms"});
    if (!aniso) return;
    int status = 0;
    const std::string out =
        test::command_output("printf 'Y\\nN\\nN\\nN\\n' | '" + program.string() + "' NTD106 VOZO 2>&1", status);
    // The run goes on into the peak interpretation, the recycling and the closing steps, and ends
    // normally.
    EXPECT_EQ(status, kExitNormal) << out;
    EXPECT_EQ(test::error_lines(out), "") << out;
    EXPECT_FALSE(test::file_exists("qmstop"));
    ASSERT_NE(test::file_bytes("lis2").find(" Peak list of the map:"), std::string::npos) << out;
    const std::vector<std::string> lis2 = lines_of(test::file_bytes("lis2"));
    // one map set-up and one peak search in every Fourier cycle of the recycling
    EXPECT_GE(count_of(lis2, " Option IMAP =  3"), 1) << out;
    EXPECT_EQ(count_of(lis2, " Option IMAP =  3"), count_of(lis2, " OPTION IMAP =  3")) << out;
    EXPECT_GE(count_of(lis2, kSpacing025), 1) << out;
    EXPECT_TRUE(has_block(lis2, {" Maximum indices allowed   h:  10    k:  11    l:  15",
                                 " Number of grid points    Nx:  32   Ny:  36   Nz:  48"}))
        << out;
    EXPECT_EQ(count_of(lis2, " Reset MAXHKL:"), 0);
    EXPECT_EQ(count_of(lis2, " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET."), 0);
    EXPECT_EQ(count_of(lis2, " NX GREATER THAN 250 (SEE SUBR. -OUTPUT-). RESET."), 0);
    // The transform of the 32 x 36 x 48 grid with MH 10 11 15: a work area of
    // INT(sqrt(0.25 * 32 * 36 * 48 * 32000)) = 21032 words holds 18 h-planes (21032 / (16 * 36 * 2))
    // and 13 sections (21032 / (32 * 48)), so 16 * 18 * 13 * 8 + 8 = 29960 bytes a record and one
    // announced pass (32 / 18): no pass lines. The scratch line comes with the first two maps only.
    EXPECT_EQ(count_of(lis2, " Scratch file has max. 29960 bytes per record"),
              std::min(2, count_of(lis2, " Option IMAP =  3")));
    for (const std::string& l : lis2) {
        EXPECT_EQ(l.find("Fourier-transform passes"), std::string::npos) << l;
        EXPECT_EQ(l.find("transform,  pass"), std::string::npos) << l;
    }
    // no PRIMAP card: no map print
    EXPECT_EQ(count_of(lis2, "1SECTION  Y =    0"), 0);
    // search defaults: DMINB 0.9, DMAXB 1.95, angles 80 and 145; two projections give no line
    EXPECT_TRUE(has_block(lis2, {" STEREOCHEMICAL CRITERIA",
                                 " For molecular clusters:               MINIMUM BONDING DISTANCE  =  0.90",
                                 " defaults, or                          MAXIMUM BONDING DISTANCE  =  1.95",
                                 " user-defined;                               MINIMUM BOND ANGLE  =  80.0",
                                 " may be modified later.                      MAXIMUM BOND ANGLE  = 145.0"}))
        << test::file_bytes("lis2");
    for (const std::string& l : lis2) EXPECT_EQ(l.find("NUMBER OF PROJECTIONS"), std::string::npos) << l;
}

// Cards of the VOZO block. The job from the entry writes the block itself (with no cards but
// NORECY), so the cards are given here by a control-data file of the test, on the crystal data
// that the entry wrote, with the index limits of the default job.
struct CardCase {
    const char* name;
    const char* cards;
    std::vector<std::string> lines;  // consecutive lines of the auxiliary listing
    int resets;                      // " Reset MAXHKL:" lines
    int nx, ny, nz, mh1, mh2, mh3;
    float xlmax1, xlmax2, xlmax3;
};

const std::vector<CardCase>& card_cases() {
    static const std::vector<CardCase> cases = {
        // 16, 18, 23 -> 24; then 22 > 16: h 7; 24 > 18: k 8; 32 > 24: l 11, each once
        {"GRID 0.5 resets every index limit",
         "GRID 0.5",
         {" The GRID spacing is approximately 0.500 Angstrom",
          " Maximum indices allowed   h:  10    k:  11    l:  15", " Number of grid points    Nx:  16   Ny:  18   Nz:  24",
          "", " Reset MAXHKL:", " Maximum indices allowed   h:   7    k:  11    l:  15",
          " Number of grid points    Nx:  16   Ny:  18   Nz:  24", "", " Reset MAXHKL:",
          " Maximum indices allowed   h:   7    k:   8    l:  15", " Number of grid points    Nx:  16   Ny:  18   Nz:  24",
          "", " Reset MAXHKL:", " Maximum indices allowed   h:   7    k:   8    l:  11",
          " Number of grid points    Nx:  16   Ny:  18   Nz:  24"},
         3, 16, 18, 24, 7, 8, 11, 1.0f, 1.0f, 1.0f},
        // 40, 45 (y multiple 1), 57 -> 58 = 2 * 29 -> 60
        {"GRID 0.2 keeps an odd y count",
         "GRID 0.2",
         {" The GRID spacing is approximately 0.200 Angstrom",
          " Maximum indices allowed   h:  10    k:  11    l:  15", " Number of grid points    Nx:  40   Ny:  45   Nz:  60"},
         0, 40, 45, 60, 10, 11, 15, 1.0f, 1.0f, 1.0f},
        // multiples 1 1 1 on a half map: y multiple 2, 45 -> 46 = 2 * 23 -> 48; z 1 is raised to 2
        {"GRIDMO 1 1 1 on a half map",
         "GRID 0.2\nGRIDMO 1 1 1",
         {" The GRID spacing is approximately 0.200 Angstrom",
          " Maximum indices allowed   h:  10    k:  11    l:  15", " Number of grid points    Nx:  40   Ny:  48   Nz:  60"},
         0, 40, 48, 60, 10, 11, 15, 1.0f, 1.0f, 1.0f},
        // x multiple 3: 32 -> 33 = 3 * 11 -> 36; 0 leaves y and z as they were
        {"GRIDMO 3 0 0",
         "GRIDMO 3 0 0",
         {kSpacing025, " Maximum indices allowed   h:  10    k:  11    l:  15",
          " Number of grid points    Nx:  36   Ny:  36   Nz:  48"},
         0, 36, 36, 48, 10, 11, 15, 1.0f, 1.0f, 1.0f},
        // 265 -> 270 points along x, more than 250: spacing 0.03 * 270 / 245 = 0.0331; 240 x 288 x 360
        // leaves a widened x-z plane of 242 * 362 points, beyond the peak search's 10000: spacing
        // times sqrt(87604 / 10000) * 1.02 = 0.0998, 80 x 90 x 120, plane 82 * 122 = 10004 still
        // beyond, so three more steps of 1.02: 0.102, 0.104 (both 80 x 90 x 120), 0.106: 75 x 90 x 108.
        {"GRID 0.03 passes both limits of the x count",
         "GRID 0.03",
         {" The GRID spacing is approximately 0.030 Angstrom", " NX GREATER THAN 250 (SEE SUBR. -OUTPUT-). RESET.", "",
          " The GRID spacing is approximately 0.033 Angstrom", " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.", "",
          " The GRID spacing is approximately 0.100 Angstrom", " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.", "",
          " The GRID spacing is approximately 0.102 Angstrom", " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.", "",
          " The GRID spacing is approximately 0.104 Angstrom", " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.", "",
          " The GRID spacing is approximately 0.106 Angstrom", " Maximum indices allowed   h:  10    k:  11    l:  15",
          " Number of grid points    Nx:  75   Ny:  90   Nz: 108"},
         0, 75, 90, 108, 10, 11, 15, 1.0f, 1.0f, 1.0f},
        {"MAXXYZ 2 0.5 1", "MAXXYZ 2 0.5 1", {" Number of grid points    Nx:  32   Ny:  36   Nz:  48"},
         0, 32, 36, 48, 10, 11, 15, 1.0f, 0.5f, 1.0f},
        {"MAXXYZ without numbers", "MAXXYZ", {" Number of grid points    Nx:  32   Ny:  36   Nz:  48"},
         0, 32, 36, 48, 10, 11, 15, 0.0f, 0.0f, 0.0f},
    };
    return cases;
}

TEST(VozoListingEndToEnd, GridCardsOfTheVozoBlock) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    if (!prepare(data, program)) return;
    for (const CardCase& c : card_cases()) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream conda("conda");
            conda << "CONDA NTD106\nPROGRAM VOZO\n" << c.cards << "\nSTOP\n";
        }
        reset_process_state();
        Units::instance().reset();
        SYSTB.CCODE = "NTD106";
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        for (int u : {7, 8, 9, 24}) Units::instance().open_scratch(u, Form::Formatted);
        SYSTA.kstat(StatusWord::IMAP) = kMapFourier;
        XDATX.HKLMAX(1) = 10.0f;
        XDATX.HKLMAX(2) = 11.0f;
        XDATX.HKLMAX(3) = 15.0f;
        FFTIN(kUser1);
        WR24();
        Units::instance().rewind(8);
        std::vector<std::string> lis2;
        std::string record;
        while (Units::instance().read_record(8, record)) lis2.push_back(record);
        for (std::string& l : lis2)
            while (!l.empty() && l.back() == ' ') l.pop_back();
        std::string all;
        for (const std::string& l : lis2) all += l + "\n";
        EXPECT_TRUE(has_block(lis2, c.lines)) << all;
        EXPECT_EQ(count_of(lis2, " Reset MAXHKL:"), c.resets) << all;
        EXPECT_EQ(FFTDA.NPP(1), c.nx);
        EXPECT_EQ(FFTDA.NPP(2), c.ny);
        EXPECT_EQ(FFTDA.NPP(3), c.nz);
        EXPECT_EQ(FFTDA.MH(1), c.mh1);
        EXPECT_EQ(FFTDA.MH(2), c.mh2);
        EXPECT_EQ(FFTDA.MH(3), c.mh3);
        EXPECT_FLOAT_EQ(FFTDA.XLMAX(1), c.xlmax1);
        EXPECT_FLOAT_EQ(FFTDA.XLMAX(2), c.xlmax2);
        EXPECT_FLOAT_EQ(FFTDA.XLMAX(3), c.xlmax3);
        EXPECT_EQ(SYSTA.key(KeyWord::IHALF), -1);  // centrosymmetric: half map
        Units::instance().reset();
    }
    // Cards that give no working grid are refused with their message before any pass (the
    // shortest edge is 7.9492 A). The error stop erases the crystal data of the run, as it does
    // at the end of every run, so each case starts from a copy.
    const std::string crysda = test::file_bytes("crysda");
    ASSERT_FALSE(crysda.empty());
    // Map type 5 is not made by this program (fatal 215); a map type of 0 ends the run with stop
    // code 302. A message is an error stop (status 1), a stop code status 2.
    const struct {
        const char* cards;
        int32_t imap;
        const char* message;
        int code;
    } refused[] = {
        {"GRID 0", kMapFourier, "GRID must lie above 0 and below twice the shortest cell edge", 0},
        {"GRID -0.3", kMapFourier, "GRID must lie above 0 and below twice the shortest cell edge", 0},
        {"GRID 16", kMapFourier, "GRID must lie above 0 and below twice the shortest cell edge", 0},
        {"GRIDMO 5 1 2", kMapFourier, "BAD GRIDMO CARD", 0},
        {"GRID 0.3", 5, "IMAP=5 not accepted!", 0},
        {"GRID 0.3", 0, "", 302},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.cards);
        {
            std::ofstream conda("conda");
            conda << "CONDA NTD106\nPROGRAM VOZO\n" << c.cards << "\nSTOP\n";
        }
        test::write_file("crysda", crysda);
        reset_process_state();
        Units::instance().reset();
        SYSTB.CCODE = "NTD106";
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTA.kstat(StatusWord::IMAP) = c.imap;
        XDATX.HKLMAX(1) = 10.0f;
        XDATX.HKLMAX(2) = 11.0f;
        XDATX.HKLMAX(3) = 15.0f;
        test::ScriptedConsole console;
        try {
            FFTIN(kUser1);
            ADD_FAILURE() << "the set-up goes on";
        } catch (const RunEnd& e) {
            EXPECT_EQ(e.status, c.code != 0 ? kExitStopCode : kExitErrorStop);
            EXPECT_EQ(e.stop_code, c.code);
        }
        EXPECT_NE(console.output().find(c.message), std::string::npos) << console.output();
        EXPECT_EQ(FFTDA.NPP(1), 0);  // no grid was chosen
        Units::instance().reset();
    }
}

// The sharpened Patterson map of a large cell: gaal-p21c (V = 10.5086 x 20.9035 x 20.5072 x
// sin 94.13 = 4493 A^3) takes the spacing 0.3 (V / 4000)^(1/3) = 0.312 A before the resolution rule,
// which with the limits 13 27 27 (a quarter of 20.5072 / 27 is 0.190) leaves it: 33.7 -> 34 -> 36,
// 67 -> 72, 65.8 -> 66 -> 72 (z a multiple of 2). The map is centrosymmetric and, in 2/m with b
// unique, a half map.
TEST(VozoListingEndToEnd, PattersonSpacingFollowsTheCellVolume) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    if (!prepare(data, program, "gaal-p21c", "GAAL")) return;
    {
        std::ofstream conda("conda");
        conda << "CONDA GAAL\nPROGRAM VOZO\nSTOP\n";
    }
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = "GAAL";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    for (int u : {7, 8, 9, 24}) Units::instance().open_scratch(u, Form::Formatted);
    SYSTA.kstat(StatusWord::IMAP) = kMapPattersonOrient;
    XDATX.HKLMAX(1) = 13.0f;
    XDATX.HKLMAX(2) = 27.0f;
    XDATX.HKLMAX(3) = 27.0f;
    FFTIN(kUser1);
    WR24();
    Units::instance().rewind(8);
    std::vector<std::string> lis2;
    for (std::string r; Units::instance().read_record(8, r);) {
        while (!r.empty() && r.back() == ' ') r.pop_back();
        lis2.push_back(r);
    }
    std::string all;
    for (const std::string& l : lis2) all += l + "\n";
    EXPECT_TRUE(has_block(lis2, {" The GRID spacing is approximately 0.312 Angstrom",
                                 " Maximum indices allowed   h:  13    k:  27    l:  27",
                                 " Number of grid points    Nx:  36   Ny:  72   Nz:  72"}))
        << all;
    EXPECT_EQ(count_of(lis2, " PATOR: sharpened Patterson for program ORIENT"), 1) << all;
    EXPECT_EQ(CRYSA.ICENT, 2);
    EXPECT_EQ(SYSTA.key(KeyWord::IHALF), -1);
    EXPECT_EQ(FFTDA.NPP(1), 36);
    EXPECT_EQ(FFTDA.NPP(2), 72);
    EXPECT_EQ(FFTDA.NPP(3), 72);
    Units::instance().reset();
}

}  // namespace
}  // namespace tormex::vozo_listing_end_to_end_test

// The structure output of a Fourier cycle: the ATOMS file with its header and SC= scale (read back
// by the atom reader as the next cycle reads it), ATTEM, the plot file, Table 321 with the weak,
// tail and recycling-limit rules, the density check, the run-log entry and the self-joining
// clusters; the recycling note and peak renaming; and the small per-entry helpers. The geometric
// check and the unique-name routine of the other parts are stand-ins that record their calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kernel/crystal_fixtures.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "interpretation/structure_output.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::output_structure_output_test {
namespace {

TEST(OutputEntryHelpers, PeakIntegralHeightMarksAndClusterTexts) {
    EXPECT_EQ(peak_integral(0.25f, 60.0f), 900);
    EXPECT_EQ(peak_integral(0.25f, 20.125f), 101);
    EXPECT_EQ(peak_integral(0.25f, 20.0f), 100);
    EXPECT_EQ(peak_integral(0.25f, 0.5f), 0);
    EXPECT_EQ(peak_height(20.125f), 390);   // decimals 1250: 1250^2 / 4000
    EXPECT_EQ(peak_height(30.5f), 6250);
    EXPECT_EQ(peak_height(30.0f), 0);

    struct Mark {
        int32_t IMULT;
        float site;
        const char* mark;
    };
    for (const Mark& m : {Mark{8, 2.0f, " 4:R"}, Mark{24, 2.0f, " 12R"}, Mark{4, 2.0f, " 2:R"}, Mark{4, 4.0f, "    "},
                          Mark{4, 0.0f, "    "}, Mark{4, 0.3f, "    "}}) {
        EXPECT_EQ(symmetry_mark(m.IMULT, m.site), m.mark) << m.IMULT << " " << m.site;
    }

    EXPECT_EQ(cluster_text(0), "0");
    EXPECT_EQ(cluster_text(12), "12");
    EXPECT_EQ(cluster_text(150), "99");
    EXPECT_EQ(cluster_column(3), "   3        ");
    EXPECT_EQ(cluster_column(12), "          12");
    EXPECT_EQ(cluster_column(0), "0           ");
}

TEST(OutputRenaming, NameRuleOfTheLightElement) {
    struct Case {
        const char* old;
        const char* CAT;
        const char* renamed;
    };
    for (const Case& c : {Case{"CL12", "C ", "C12"}, Case{"S7", "C ", "C7"}, Case{"P103", "C ", "C103"},
                          Case{"S7", "LI", "LI7"}, Case{"CL12", "LI", "LI12"}, Case{"O12345", "N ", "N1234"},
                          Case{"Q5", "C ", "C5"}}) {
        EXPECT_EQ(renamed_with_symbol(FStr<6>(c.old), FStr<2>(c.CAT)), c.renamed) << c.old << " " << c.CAT;
    }
}

// ---------------------------------------------------------------------------------------------

struct Calls {
    std::vector<std::string> geofob;
    std::vector<std::string> atn24x;
    int32_t keys24 = 0;
};
Calls calls;

void fake_geofob(int32_t KEYGEO, int32_t IGEO, float ZSCAL) {
    calls.geofob.push_back(std::to_string(KEYGEO) + " " + std::to_string(IGEO) + " " + std::to_string(ZSCAL));
    SYSTA.key(KeyWord::rejected_carried_atoms) = calls.keys24;
}

void fake_atn24x(const FStr<6>& ATNAM, FSpan<const FStr<6>>, int32_t NAT, FStr<6>& ATNEW) {
    calls.atn24x.push_back(ATNAM.trimmed() + " " + std::to_string(NAT));
    ATNEW = ATNAM;
}

const OutputServices kFakes{&fake_geofob, &fake_atn24x};

// The P2_1/c compound ABC12 (types C H N O), its cell contents by type (O, N, C, H).
void set_up_compound() {
    calls = Calls{};
    test::load_p21c();
    SYSTB.CCODER = " ABC12";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    CELZAT(TORBFB.ACELTY, TORBFA.NCELTY, TORBFA.NCELLZ);
    SYSTA.key(KeyWord::NTYPEZ) = 4;
    SYSTA.kstat(StatusWord::IRUN) = 5;
    SYSTA.kstat(StatusWord::KPROG) = 2;
    SYSTA.kstat(StatusWord::IMAP) = 3;
    XDATX.BP = 2.5f;
    XDATX.BR = 3.5f;
    XDATX.SCALE = 0.8765f;
    XDATX.R2X = 0.1234f;
    SEARDA.IPRY = 8;
}

struct Entry {
    const char* name;
    int32_t Z;
    float x, y, z, occ, B, h, site;
    int32_t frag;
};

void set_list(const std::vector<Entry>& entries, int32_t NATSN) {
    int32_t I = 0;
    // The fragment numbers as the clustering leaves them.
    const FSpan<int32_t> IFRAG = ClusterView{}.fragment_numbers;
    const AtomSites sites = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    for (const Entry& e : entries) {
        ++I;
        ATNAMA.ATNAME(I) = e.name;
        ATOMX.IZAT(I) = e.Z;
        sites.set_position(I, Fractional(e.x, e.y, e.z));
        sites.occupancy(I) = e.occ;
        sites.b(I) = e.B;
        cycle_atom_values.images(I) = e.site;
        // The clustering moved atom 2 to a symmetry image: the peak list differs from the atom.
        if (I == 2) peaks.set_position(I, Fractional(1.0f - e.x, 0.5f + e.y, 1.0f - e.z));
        else peaks.set_position(I, Fractional(e.x, e.y, e.z));
        peaks.value(I) = e.h;
        IFRAG(I) = e.frag;
    }
    XDATX.NAT = I;
    SEARDA.NATSN = NATSN;
}

// The lines of the auxiliary listing from line `from` (0-based) on.
std::vector<std::string> aux_lines(std::size_t from = 0) {
    WR24();
    std::vector<std::string> all = test::unit_records(unit::kLis2);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(OutputStructure, FirstCycleFilesAndTheirReadBack) {
    test::TempWorkDir dir;
    set_up_compound();
    RECYXX.NRECY = 0;
    RECYXX.NRECYR = 1;
    SEARDA.NATREC = 0;
    XDATX.NATS = 2;
    set_list({{"C1", 6, 0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 60.0f, 4.0f, 1},
              {"N2", 7, 0.2f, 0.3f, 0.4f, 1.0f, 0.0f, 2.0f, 4.0f, 1},
              {"O3", 8, 0.5f, 0.0f, 0.5f, 0.5f, 3.0f, 0.5f, 2.0f, 0},
              {"C4", 6, 0.3f, 0.6f, 0.7f, 1.0f, 0.0f, 20.125f, 4.0f, 12},
              {"C5", 6, 0.7f, 0.1f, 0.2f, 1.0f, 0.0f, 20.0f, 4.0f, 3}},
             3);
    write_structure_output(0.12345678f, 0.25f, kFakes);

    const std::vector<std::string> atoms = test::file_records("atoms");
    const std::vector<std::string> want = {
        "ATOMS ABC12  < VOZO 0  RUN   5 CY=  1 R2X= 0.123  SC=  0.12345678",
        "REMARK OUTPUT FOURIER CYCLE  1 [ R2X = R2(input) ]",
        "ATOM   C1      0.10000  0.20000  0.30000  1.00000  2.00000      900$1",
        "ATOM   N2      0.80000  0.80000  0.60000  1.00000  2.50000        1$1",
        "ATOM   C4      0.30000  0.60000  0.70000  1.00000  3.50000      101$12",
        "END"};
    EXPECT_EQ(atoms, want);
    // The history holds the model after its header; the plot file the atoms at their unmoved
    // positions; the carried-over atom with integral 0 is in neither, nor the peak of 100.
    const std::vector<std::string> attem = test::file_records("attem");
    ASSERT_GE(attem.size(), 8u);
    EXPECT_TRUE(test::has_run(attem, want));
    EXPECT_EQ(attem.back(), "FINISH");
    const std::vector<std::string> spf = test::file_records("abc12.spf");
    const std::vector<std::string> spf_want = {
        "TITL  : TORMEX output for : ABC12",
        "CELL    10.12300   8.45600  15.78900  90.00000  98.76000  90.00000",
        "SPGR  P 21/C",
        "C1         0.10000   0.20000   0.30000",
        "N2         0.20000   0.30000   0.40000",
        "C4         0.30000   0.60000   0.70000"};
    EXPECT_EQ(spf, spf_want);

    const std::vector<std::string> lines = aux_lines();
    EXPECT_TRUE(has(lines, " Output atoms:"));
    EXPECT_TRUE(has(lines, " ATOMS ABC12  < VOZO 0  RUN   5 CY=  1 R2X= 0.123  SC=  0.12345678"));
    EXPECT_TRUE(has(lines, " Output atomic parameter file abc12.spf  for PLUTON"));
    EXPECT_TRUE(has(lines, " Table 321   COORDINATES of atoms and (interpreted) peaks"));
    EXPECT_TRUE(has(lines, "   1 C1       900     0      0.10000  0.20000  0.30000 2.00  1"));
    EXPECT_TRUE(has(lines, "   3 O3         0  6250 2:R  0.50000  0.00000  0.50000 3.00 0"));
    EXPECT_TRUE(has(lines, "   4 C4       101   390      0.30000  0.60000  0.70000 3.50           12"));
    EXPECT_TRUE(has(lines, "        C5     <---- not output ----"));
    EXPECT_FALSE(has(lines, "        C4     <---- not output ----"));
    EXPECT_TRUE(has(lines, " :R = symmetry reduction factor for  1 atoms at special positions"));
    EXPECT_FALSE(has(lines, " Following peaks not output for recycling"));
    // Density: 4 + 4 + 2 x 0.5 + 4 + 4 = 17 atoms in a cell of 1335.8 A^3 (limit 79).
    EXPECT_TRUE(has(lines, " $TE NAT, Volume/atom:   5 78.6"));
    ASSERT_EQ(calls.geofob.size(), 1u);
    EXPECT_EQ(calls.geofob[0], "-1 0 0.250000");
    // Atom count: NATSN 3 differs from NATS 2: one run-log entry.
    EXPECT_EQ(XDATX.NATS, 3);
    const std::vector<std::string> log = test::file_records("qmlog");
    bool logged = false;
    for (const std::string& l : log) logged = logged || l.find("RUN   5 NEW   NAT=    3 KPROG   2") != std::string::npos;
    EXPECT_TRUE(logged);

    // The next cycle reads the file back with the atom reader; the header's scale is the last
    // number after the last word SC=, as the peak search takes it.
    int32_t KINQ = 0;
    FILINQ(1, "ATOMS", Form::Formatted, Access::Input, KINQ);
    ASSERT_EQ(KINQ, 0);
    int32_t NAT = 0, KEYT = 0;
    ATOMIN(1, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, NAT, KEYT);
    ASSERT_EQ(NAT, 3);
    EXPECT_EQ(ATNAMA.ATNAME(3), "C4");
    const ConstAtomSites sites = ATOMX.ATXYZ;
    EXPECT_FLOAT_EQ(sites.b(3), 3.5f);
    EXPECT_LT(sites.bij(Bij::b22, 3), 0.0f);  // isotropic: the annotation is no parameter
    EXPECT_EQ(KEYT, 2);
    EXPECT_EQ(SYSTB.LIT(SYSTA.NLIT), "SC=");
    EXPECT_FLOAT_EQ(SYSTA.FNUM(SYSTA.NFNUM), 0.12345678f);
}

TEST(OutputStructure, RecyclingCycleRulesAndClusterPairs) {
    test::TempWorkDir dir;
    set_up_compound();
    SYSTC.set(RunSwitch::SWRECY, true);
    RECYXX.NRECY = 2;
    RECYXX.NRECYR = 3;
    calls.keys24 = 1;
    XDATX.NATS = 3;
    // Twenty entries: three carried-over atoms (one weak), peaks; the last peak is a strong Q.
    std::vector<Entry> e = {{"C1", 6, 0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 60.0f, 4.0f, 1},
                            {"OW5", 8, 0.2f, 0.3f, 0.4f, 1.0f, 2.0f, 28.25f, 4.0f, 1},
                            {"C3", 6, 0.5f, 0.1f, 0.5f, 1.0f, 3.0f, 60.0f, 4.0f, 2}};
    const char* peak_names[] = {"C4", "C5", "C6", "C7", "C8", "OX9", "C10", "C11", "C12", "C13",
                                "C14", "C15", "C16", "C17", "C18", "Q19", "Q20"};
    for (int i = 0; i < 17; ++i) {
        const float t = 0.03f * static_cast<float>(i + 4);
        e.push_back({peak_names[i], peak_names[i][0] == 'Q' ? 1 : 6, t, 0.5f * t, 0.25f + t, 1.0f, 0.0f,
                     i == 16 ? 21.5f : 40.0f, 4.0f, 2});
    }
    set_list(e, 3);
    SEARDA.NATREC = 12;
    // Self-joining codes of clusters 2 and 1 (sorted before use); pair (4, 9) repeats b 9.
    SIZEX.NNA = 9;
    const int32_t codes[] = {2 * 250000 + 4 * 500 + 9, 1 * 250000 + 1 * 500 + 2, 2 * 250000 + 5 * 500 + 9,
                             2 * 250000 + 6 * 500 + 10, 2 * 250000 + 7 * 500 + 11, 2 * 250000 + 8 * 500 + 12,
                             2 * 250000 + 9 * 500 + 13, 2 * 250000 + 10 * 500 + 14, 2 * 250000 + 11 * 500 + 15};
    const FSpan<int32_t> ISYM = ClusterView{}.self_bond_codes;
    for (int k = 0; k < 9; ++k) ISYM(k + 1) = codes[k];

    write_structure_output(0.0f, 0.25f, kFakes);
    const std::vector<std::string> lines = aux_lines();
    // Weak carried-over oxygen: Q05, Z 1, still written (integral 199).
    EXPECT_TRUE(has(lines, " Following weak atom OW5    denoted Q !!!"));
    EXPECT_EQ(ATNAMA.ATNAME(2), "Q05");
    EXPECT_EQ(ATOMX.IZAT(2), 1);
    // The recycling limit: after 12 non-Q entries every further entry is a Q peak; OX9 stays,
    // C13 (entry 13) is the twelfth non-Q one, C14 on become Q.
    EXPECT_EQ(ATNAMA.ATNAME(9), "OX9");
    EXPECT_EQ(ATNAMA.ATNAME(13), "C13");
    EXPECT_EQ(ATNAMA.ATNAME(14), "Q14");
    EXPECT_EQ(ATOMX.IZAT(14), 1);
    EXPECT_EQ(ATNAMA.ATNAME(16), "Q16");
    EXPECT_TRUE(has(lines, " Following peaks not output for recycling"));
    // Tail: Q20 (entry 20, integral 115) becomes carbon, then the limit turns it back to Q.
    EXPECT_TRUE(has(lines, " Following tail (Q) atom accepted  !!!"));
    EXPECT_EQ(ATNAMA.ATNAME(20), "Q20");
    // Q19 (entry 19, integral 400) is a tail peak too; both pass through C and back.
    EXPECT_EQ(ATNAMA.ATNAME(19), "Q19");
    // B of peaks filled from BR, of carried-over atoms from their own values.
    EXPECT_FLOAT_EQ(ConstAtomSites(ATOMX.ATXYZ).b(4), 3.5f);
    // Header with the scale of the data once the recycling bookkeeping runs.
    const std::vector<std::string> atoms = test::file_records("atoms");
    ASSERT_FALSE(atoms.empty());
    EXPECT_EQ(atoms[0], "ATOMS ABC12  < VOZO 0  RUN   5 CY=  3 R2X= 0.123  SC=  0.87650001");
    // Recycling count and geometric rejections.
    EXPECT_EQ(SEARDA.NATREC, 12);
    EXPECT_EQ(SEARDA.NATSN, 2);
    EXPECT_EQ(XDATX.NATS, 2);
    EXPECT_TRUE(has(lines, " Number of atoms output  for Fourier recycling :  12"));
    // Cluster lines: one line for cluster 1, six pairs and one for cluster 2; (5, 9) dropped.
    EXPECT_TRUE(has(lines, " Cluster  1  joins to itself through the peakpairs)"));
    EXPECT_TRUE(has(lines, "       1,  2"));
    EXPECT_TRUE(has(lines, " Cluster  2  joins to itself through the peakpairs)"));
    EXPECT_TRUE(has(lines, "       4,  9      6, 10      7, 11      8, 12      9, 13     10, 14"));
    EXPECT_TRUE(has(lines, "      11, 15"));
}

// The clustering leaves each atom's fragment number and the codes of the bonds of a fragment to its
// own translate in the blank record, and the structure output reads them there: a chain of six
// atoms endless along b (1.41 A bonds) and a separate pair come out as clusters 1 and 2, and the
// chain's bond to its translate as the pair that joins cluster 1 to itself.
TEST(OutputStructure, FragmentsOfTheClusteringReachTheOutput) {
    test::TempWorkDir dir;
    set_up_compound();
    RECYXX.NRECYR = 1;
    SEARDA.NATREC = 0;
    XDATX.NATS = 0;
    SEARDA.DMAXB = 1.95f;
    std::vector<Entry> e;
    for (int k = 0; k < 6; ++k) e.push_back({"C", 6, 0.1f, static_cast<float>(k) / 6.0f, 0.3f, 1, 2, 60, 4, 0});
    e.push_back({"C", 6, 0.35f, 0.25f, 0.75f, 1, 2, 60, 4, 0});
    e.push_back({"C", 6, 0.48f, 0.25f, 0.75f, 1, 2, 60, 4, 0});
    set_list(e, 0);
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        ATNAMA.ATNAME(I) = "C" + std::to_string(I);
        peaks.set_position(I, ConstAtomSites(ATOMX.ATXYZ).position(I));  // undo set_list's moved atom 2
        cycle_atom_values.radius(I) = 0.77f;
    }
    SEARDA.NPIC = XDATX.NAT;
    SIZEX.NNA = 0;
    CLSTRS();
    ASSERT_EQ(SIZEX.NFRAG, 2);
    ASSERT_EQ(SIZEX.NNA, 1);

    write_structure_output(0.0f, 0.25f, kFakes);
    const std::vector<std::string> atoms = test::file_records("atoms");
    std::vector<std::string> clusters;
    for (const std::string& l : atoms) {
        if (l.rfind("ATOM ", 0) == 0) clusters.push_back(l.substr(l.find('$')));
    }
    const std::vector<std::string> want = {"$1", "$1", "$1", "$1", "$1", "$1", "$2", "$2"};
    EXPECT_EQ(clusters, want);
    const std::vector<std::string> lines = aux_lines();
    EXPECT_TRUE(has(lines, " Cluster  1  joins to itself through the peakpairs)"));
    EXPECT_TRUE(has(lines, "       5,  6"));
    EXPECT_FALSE(has(lines, " Cluster  2  joins to itself through the peakpairs)"));
}

TEST(OutputRecyclingNote, NoteOncePerProcessAndFirstCycleRenaming) {
    test::TempWorkDir dir;
    set_up_compound();
    RECYXX.NRECYR = 1;
    // Entries 3 to 8 are new peaks: an S peak with a low integral starts the renaming.
    set_list({{"C1", 6, 0, 0, 0, 1, 2, 60, 4, 1},
              {"C2", 6, 0, 0, 0, 1, 2, 60, 4, 1},
              {"O3", 8, 0, 0, 0, 1, 2, 60, 4, 1},
              {"S4", 16, 0, 0, 0, 1, 2, 60, 4, 1},
              {"CL5", 17, 0, 0, 0, 1, 2, 60, 4, 1},
              {"BR6", 35, 0, 0, 0, 1, 2, 60, 4, 1},
              {"N7", 7, 0, 0, 0, 1, 2, 60, 4, 1},
              {"S8", 16, 0, 0, 0, 1, 2, 60, 4, 1}},
             2);
    const float integrals[] = {600, 600, 800, 1600, 8.5f, 3500, 700, 1600};
    for (int i = 1; i <= 8; ++i) cycle_atom_values.integral(i) = integrals[i - 1];
    cycle_atom_values.integral(4) = 8.0f;  // exactly half of 16: starts the renaming
    SEARDA.NATREC = 7;
    recycling_note_and_renaming(kFakes);
    const std::vector<std::string> lines = aux_lines();
    EXPECT_TRUE(has(lines, " NOTE about the RECYCLING procedure with GELMOR and VOZO."));
    EXPECT_TRUE(has(lines, " unit cell contents, and continue with:  TORMEX CCODE VOZO"));
    EXPECT_TRUE(has(lines, " $TEMP .... P .. S .. CL  low peak >?"));
    EXPECT_TRUE(has(lines, " Starting from peak number  4 all peaks have been named C"));
    const char* names[] = {"C1", "C2", "O3", "C4", "C5", "C6", "C7", "S8"};
    const int32_t Z[] = {6, 6, 8, 6, 6, 6, 6, 16};
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(ATNAMA.ATNAME(i), names[i - 1]) << i;
        EXPECT_EQ(ATOMX.IZAT(i), Z[i - 1]) << i;
    }
    // Every rename went through the unique-name routine over the first NATREC names.
    EXPECT_EQ(calls.atn24x, (std::vector<std::string>{"C4 7", "C5 7", "C6 7", "C7 7"}));

    // A second call in the same process writes no note.
    const std::size_t seen = aux_lines().size();
    recycling_note_and_renaming(kFakes);
    EXPECT_FALSE(has(aux_lines(seen), " NOTE about the RECYCLING procedure with GELMOR and VOZO."));
    EXPECT_EQ(qmrecy_state.NCALL, 2);
}

TEST(OutputRecyclingNote, LaterCycleRenamingAndItsLimits) {
    test::TempWorkDir dir;
    set_up_compound();
    RECYXX.NRECYR = 2;
    qmrecy_state.NCALL = 1;
    // 30 new peaks at cycle 2: the later-cycle mode. Five light peaks (O, N, O, O, NE), mean
    // integral 700; heavy peaks at or below 1050 take the symbol of the highest light peak.
    std::vector<Entry> e = {{"C1", 6, 0, 0, 0, 1, 2, 60, 4, 1}};
    for (int i = 0; i < 30; ++i) e.push_back({"C", 6, 0, 0, 0, 1, 2, 60, 4, 1});
    set_list(e, 1);
    const struct {
        int32_t I;
        const char* name;
        int32_t Z;
        float integral;
    } peaks[] = {{2, "O2", 8, 800}, {3, "N3", 7, 700}, {4, "S4", 16, 1050}, {5, "O5", 8, 600},
                 {6, "CL6", 17, 1051}, {7, "O7", 8, 700}, {8, "NE8", 10, 700}, {9, "P9", 15, 300}};
    for (const auto& p : peaks) {
        ATNAMA.ATNAME(p.I) = p.name;
        ATOMX.IZAT(p.I) = p.Z;
        cycle_atom_values.integral(p.I) = p.integral;
    }
    for (int i = 10; i <= 31; ++i) {
        ATNAMA.ATNAME(i) = "C" + std::to_string(i);
        ATOMX.IZAT(i) = 6;
        cycle_atom_values.integral(i) = 600;
    }
    // Carbon peaks are light too (Z 2 to 10): count them out of the window.
    SEARDA.NATREC = 9;
    recycling_note_and_renaming(kFakes);
    EXPECT_EQ(ATNAMA.ATNAME(4), "O4");       // S at 1.5 x 700 exactly
    EXPECT_EQ(ATOMX.IZAT(4), 8);
    EXPECT_EQ(ATNAMA.ATNAME(6), "CL6");      // above 1050
    EXPECT_EQ(ATNAMA.ATNAME(8), "O8");       // NE counts as light and is renamed too
    EXPECT_EQ(ATNAMA.ATNAME(9), "O9");
    EXPECT_EQ(ATOMX.IZAT(9), 8);
    EXPECT_TRUE(calls.atn24x.empty());
    EXPECT_TRUE(has(aux_lines(), " Starting from peak number  4 all peaks have been named O"));

    // Four light peaks: nothing changes.
    const std::size_t seen = aux_lines().size();
    ATNAMA.ATNAME(4) = "S4";
    ATOMX.IZAT(4) = 16;
    ATOMX.IZAT(8) = 16;
    ATOMX.IZAT(9) = 15;
    recycling_note_and_renaming(kFakes);
    EXPECT_EQ(ATNAMA.ATNAME(4), "S4");
    EXPECT_FALSE(has(aux_lines(seen), " Note about the recycling strategy:"));

    // Cycle 2 with 31 new peaks: the first-cycle mode (no S peak qualifies: nothing changes).
    SEARDA.NATREC = 32;
    XDATX.NAT = 32;
    ATNAMA.ATNAME(32) = "C32";
    ATOMX.IZAT(32) = 6;
    recycling_note_and_renaming(kFakes);
    EXPECT_EQ(ATNAMA.ATNAME(4), "S4");
    // A compound whose lightest non-hydrogen element is N: nothing is renamed in any mode.
    TORBFA.NCELLZ(3) = 7;
    cycle_atom_values.integral(4) = 1.0f;
    recycling_note_and_renaming(kFakes);
    EXPECT_EQ(ATNAMA.ATNAME(4), "S4");
}

}  // namespace
}  // namespace tormex::output_structure_output_test

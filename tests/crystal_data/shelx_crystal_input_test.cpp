// Crystal data from a SHELX instruction or result file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/shelx_crystal_input.hpp"
#include "kernel/crystal_data_record.hpp"
#include "outside_files_test_support.hpp"
#include "runtime/registers.hpp"

namespace tormex::shelx_crystal_input_test {
namespace {

using test::CrystalRun;
using test::kScreenSpool;
using test::spooled;
using Lines = std::vector<std::string>;

// Reads abc.ins with the given text; the screen lines it wrote come back.
Lines read_ins(const CrystalRun& run, const std::string& text, int32_t& KEYCEL) {
    run.write("abc.ins", text);
    RESRD(KEYCEL);
    return spooled(kScreenSpool);
}

std::vector<std::string> symbols() {
    std::vector<std::string> v;
    for (int32_t i = 1; i <= CRYSA.NTYPE; ++i) v.push_back(CRYSB.CELATY(i).str());
    return v;
}

// A whole instruction file: only its TITL, CELL, ZERR, SFAC and UNIT records count, a REM record
// that holds a cell is passed over, and the reading goes on past HKLF to the end.
TEST(ShelxCrystalInput, ReadsTheCrystalDataOfAnInstructionFile) {
    CrystalRun run("tx17");
    std::filesystem::copy_file(TORMEX_SOURCE_DIR "/tests/data/shelx_sample.ins", run.dir() / "tx17.ins");
    int32_t KEYCEL = 0;
    RESRD(KEYCEL);
    EXPECT_EQ(spooled(kScreenSpool), Lines{});
    EXPECT_EQ(KEYCEL, 1);
    EXPECT_EQ(SYSTB.TITLE.trimmed(), "tx17 in P2(1)/n");
    EXPECT_FLOAT_EQ(CRYSA.WAVE, 0.71073f);
    EXPECT_EQ(CRYSB.WAVEAT, "MO");
    EXPECT_EQ(WAVETT.IWAVE, 2);
    EXPECT_FLOAT_EQ(WAVETT.RLAMB1, 0.7093f);
    const float cell[6] = {10.6456f, 11.0330f, 19.9214f, 90.0f, 98.938f, 90.0f};
    const float sd[6] = {0.0009f, 0.0009f, 0.0016f, 0.0f, 0.001f, 0.0f};
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_FLOAT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
        EXPECT_FLOAT_EQ(CRYSA.CELLSD(i), sd[i - 1]) << i;
    }
    EXPECT_FLOAT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(symbols(), (std::vector<std::string>{"C ", "H ", "N ", "O ", "SI"}));
    const float cellall[5] = {104, 132, 4, 12, 4};
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_FLOAT_EQ(CRYSA.CELALL(i), cellall[i - 1]);
        EXPECT_FLOAT_EQ(ATOMS.ATCNT(i), cellall[i - 1] / 4.0f);
    }
    EXPECT_TRUE(CRYSB.SPGR.is_blank());  // never from this file
    EXPECT_TRUE(test::file_exists(run.dir() / "tx17.ins"));
}

// Only one file is read: the instruction file before the result file before XYZN. XYZN is read
// after its warning, which comes before anything else the reader writes.
TEST(ShelxCrystalInput, ChoiceOfTheFile) {
    {
        CrystalRun run;
        run.write("abc.ins", "TITL from ins\n");
        run.write("abc.res", "TITL from res\nCELL 1.5418 1 2 3 90 90 90\n");
        run.write("xyzn", "TITL from xyzn\n");
        int32_t KEYCEL = 0;
        RESRD(KEYCEL);
        EXPECT_EQ(SYSTB.TITLE.trimmed(), "from ins");
        EXPECT_EQ(KEYCEL, 0);
    }
    {
        CrystalRun run;
        run.write("abc.res", "TITL from res\n");
        run.write("xyzn", "TITL from xyzn\n");
        int32_t KEYCEL = 0;
        RESRD(KEYCEL);
        EXPECT_EQ(SYSTB.TITLE.trimmed(), "from res");
    }
    {
        CrystalRun run;
        run.write("xyzn", "TITL from xyzn\nZERR 0.05 0 0 0 0 0 0\n");
        int32_t KEYCEL = 0;
        RESRD(KEYCEL);
        EXPECT_EQ(SYSTB.TITLE.trimmed(), "from xyzn");
        EXPECT_EQ(spooled(kScreenSpool), (Lines{" warning: file xyzn will become obsolete",
                                                " Warning, ZET from INS/RES reset to 1.0; was:  0.05"}));
    }
}

// No file at all changes nothing; an empty file sets only the species count and Z, and is kept.
TEST(ShelxCrystalInput, MissingAndEmptyFiles) {
    {
        CrystalRun run;
        CRYSA.ZET = 7.0f;
        CRYSA.NTYPE = 3;
        int32_t KEYCEL = 5;
        RESRD(KEYCEL);
        EXPECT_EQ(KEYCEL, 5);
        EXPECT_EQ(CRYSA.ZET, 7.0f);
        EXPECT_EQ(CRYSA.NTYPE, 3);
        EXPECT_EQ(spooled(kScreenSpool), Lines{});
    }
    {
        CrystalRun run;
        CRYSA.ZET = 7.0f;
        CRYSA.NTYPE = 3;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_ins(run, "", KEYCEL), Lines{});
        EXPECT_EQ(KEYCEL, 0);
        EXPECT_EQ(CRYSA.ZET, 1.0f);
        EXPECT_EQ(CRYSA.NTYPE, 0);
        EXPECT_TRUE(test::file_exists(run.dir() / "abc.ins"));
    }
}

// The radiation is the one whose mean K-alpha wavelength is nearest, without tolerance; the
// wavelength stays as read.
TEST(ShelxCrystalInput, RadiationFromTheWavelength) {
    struct Case {
        const char* wave;
        float value;
        const char* symbol;
        int32_t index;
    };
    const Case cases[] = {
        {"0.71073", 0.71073f, "MO", 2}, {"1.5406", 1.5406f, "CU", 3}, {"1.0", 1.0f, "MO", 2},
        {"0", 0.0f, "AG", 1},           {"1.9373", 1.9373f, "FE", 4}, {"2.29", 2.29f, "CR", 5},
        {"150", 150.0f, "AG", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_ins(run, std::string("CELL ") + c.wave + " 10 11 12 90 100 90\n", KEYCEL);
        EXPECT_EQ(KEYCEL, 1);
        EXPECT_EQ(CRYSA.WAVE, c.value);
        EXPECT_EQ(CRYSB.WAVEAT, c.symbol);
        EXPECT_EQ(WAVETT.IWAVE, c.index);
        const float cell[6] = {10, 11, 12, 90, 100, 90};
        for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]);
    }
}

// Missing numbers read as 0; the keyword is found in any case but only as a whole first word;
// the title is always columns 6 to 69.
TEST(ShelxCrystalInput, RecordForms) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    read_ins(run,
             "  TITL  shifted title\n"
             "cell 0.71073 10 11 12 90 95 90\n"
             "CELLS 1.5418 5 5 5 90 90 90\n"
             "REM CELL 1.5418 5 5 5 90 90 90\n"
             "ZERR 2 0.001\n",
             KEYCEL);
    EXPECT_EQ(SYSTB.TITLE.str(), std::string("L  shifted title") + std::string(48, ' '));
    EXPECT_EQ(CRYSB.WAVEAT, "MO");
    const float cell[6] = {10, 11, 12, 90, 95, 90};
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]);
    EXPECT_EQ(CRYSA.ZET, 2.0f);
    EXPECT_FLOAT_EQ(CRYSA.CELLSD(1), 0.001f);
    EXPECT_EQ(CRYSA.CELLSD(2), 0.0f);
}

// A Z below 0.1 is reset to 1.0 with a warning that shows the value read.
TEST(ShelxCrystalInput, ZBelowOneTenth) {
    struct Case {
        const char* z;
        float zet;
        const char* warning;
    };
    const Case cases[] = {
        {"4", 4.0f, nullptr},
        {"0.05", 1.0f, " Warning, ZET from INS/RES reset to 1.0; was:  0.05"},
        {"0", 1.0f, " Warning, ZET from INS/RES reset to 1.0; was:  0.00"},
        {"-2", 1.0f, " Warning, ZET from INS/RES reset to 1.0; was: -2.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        CrystalRun run;
        int32_t KEYCEL = 0;
        const Lines screen = read_ins(run, std::string("ZERR ") + c.z + " 0 0 0 0 0 0\n", KEYCEL);
        EXPECT_EQ(CRYSA.ZET, c.zet);
        EXPECT_EQ(screen, c.warning ? Lines{c.warning} : Lines{});
    }
}

// Species symbols: two characters when the second is a letter, stored in upper case.
TEST(ShelxCrystalInput, SpeciesSymbols) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    EXPECT_EQ(read_ins(run, "SFAC C H N O Cl Br\nSFAC C1 H' Fe 2.31 20.84\n", KEYCEL), Lines{});
    EXPECT_EQ(symbols(), (std::vector<std::string>{"C ", "H ", "N ", "O ", "CL", "BR", "C ", "H ", "FE"}));
}

// SFAC records add up; UNIT counts the species of all of them and divides by the Z in force.
TEST(ShelxCrystalInput, CellContents) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<float> cellall;
        std::vector<float> atcnt;
        bool mismatch;
    };
    const Case cases[] = {
        {"TwoSfacRecords", "SFAC C H\nSFAC N O\nUNIT 24 30 2 4\n", {24, 30, 2, 4}, {24, 30, 2, 4}, false},
        {"TooFewCounts", "SFAC C H N\nUNIT 24 30\n", {24, 30, 0}, {24, 30, 0}, true},
        {"TooManyCounts", "SFAC C H\nUNIT 24 30 5\n", {24, 30, 0}, {24, 30}, true},
        {"ZerrBeforeUnit", "SFAC C H\nZERR 4\nUNIT 24 48\n", {24, 48}, {6, 12}, false},
        {"ZerrAfterUnit", "SFAC C H\nUNIT 24 48\nZERR 4\n", {24, 48}, {24, 48}, false},
        {"TenSpeciesElevenCounts", "SFAC C H N O F S P CL BR I\nUNIT 1 2 3 4 5 6 7 8 9 10 11\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        // A Z below 1 is never divided by: the counts per formula unit wait for Z to be settled.
        {"ZBelowOne", "SFAC C H\nZERR 0.5\nUNIT 24 48\n", {24, 48}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalRun run;
        int32_t KEYCEL = 0;
        const Lines screen = read_ins(run, c.text, KEYCEL);
        EXPECT_EQ(screen, c.mismatch ? Lines{" Warning, SFAC and UNIT do not match on INS/RES file"} : Lines{});
        for (std::size_t i = 0; i < c.cellall.size(); ++i) {
            EXPECT_EQ(CRYSA.CELALL(static_cast<int32_t>(i + 1)), c.cellall[i]) << i;
        }
        for (std::size_t i = 0; i < c.atcnt.size(); ++i) {
            EXPECT_EQ(ATOMS.ATCNT(static_cast<int32_t>(i + 1)), c.atcnt[i]) << i;
        }
    }
}

// A UNIT record before any SFAC record stores no count.
TEST(ShelxCrystalInput, UnitBeforeSfac) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    const Lines screen = read_ins(run, "UNIT 24 30\nSFAC C H\n", KEYCEL);
    EXPECT_EQ(screen, Lines{" Warning, SFAC and UNIT do not match on INS/RES file"});
    EXPECT_EQ(CRYSA.NTYPE, 2);
    EXPECT_EQ(CRYSA.CELALL(1), 0.0f);
    EXPECT_EQ(CRYSA.CELALL(2), 0.0f);
}

// The species table has ten slots over all SFAC records together: symbols beyond them are
// dropped with the ten-species warning, once per record, and UNIT counts the species kept.
TEST(ShelxCrystalInput, AtMostTenSpecies) {
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        const Lines screen = read_ins(run, "SFAC C H N O F S P CL BR I SI SE\n", KEYCEL);
        EXPECT_EQ(screen, Lines{" Warning, more than ten atom species on INS/RES file"});
        EXPECT_EQ(symbols(), (std::vector<std::string>{"C ", "H ", "N ", "O ", "F ", "S ", "P ", "CL", "BR", "I "}));
    }
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        const Lines screen =
            read_ins(run, "SFAC C H N O F S\nSFAC P CL BR I SI SE\nSFAC AU\nUNIT 1 2 3 4 5 6 7 8 9 10 11 12 13\n",
                     KEYCEL);
        EXPECT_EQ(screen, (Lines{" Warning, more than ten atom species on INS/RES file",
                                 " Warning, more than ten atom species on INS/RES file"}));
        EXPECT_EQ(CRYSA.NTYPE, 10);
        EXPECT_EQ(CRYSB.CELATY(10), "I ");
        for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(CRYSA.CELALL(i), static_cast<float>(i));
    }
}

// The last record of each kind decides; HKLF and END do not end the reading.
TEST(ShelxCrystalInput, LaterRecordsWin) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    read_ins(run,
             "TITL first\nCELL 1.5418 5 6 7 90 90 90\nHKLF 4\nEND\n"
             "TITL second\nCELL 0.71073 8 9 10 90 91 90\n",
             KEYCEL);
    EXPECT_EQ(SYSTB.TITLE.trimmed(), "second");
    EXPECT_EQ(CRYSB.WAVEAT, "MO");
    EXPECT_EQ(CRYSA.CELL(5), 91.0f);
}

}  // namespace
}  // namespace tormex::shelx_crystal_input_test

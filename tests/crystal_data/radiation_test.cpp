// Radiation look-up: the five radiations with their four wavelengths, and symbols that are none.
#include <gtest/gtest.h>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/radiation.hpp"

namespace tormex::radiation_test {
namespace {

TEST(Radiation, TableOfTheFiveRadiations) {
    // The wavelengths stand in the order of RLAMB1 to RLAMB4. For CU the mean is (2 x 1.540562 +
    // 1.54439) / 3 = 1.541838.
    struct Row { const char* sym; int32_t index; float ka1, ka2, mean, kb; };
    const Row rows[] = {
        {"AG", 1, 0.5594075f, 0.563798f, 0.560871f, 0.497069f},
        {"MO", 2, 0.7093f, 0.71359f, 0.71073f, 0.632288f},
        {"CU", 3, 1.540562f, 1.54439f, 1.541838f, 1.392218f},
        {"FE", 4, 1.936042f, 1.93998f, 1.937355f, 1.75661f},
        {"CR", 5, 2.2897f, 2.293606f, 2.291002f, 2.08487f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sym);
        // Cleared for each row, so that values left by the row before cannot satisfy the checks.
        WAVETT = WavettRecord{};
        FStr<2> symbol = row.sym;
        // 99 is neither the 0 of a symbol found nor the -1 of one refused, so WAVELN must set it
        // itself.
        int32_t nend = 99;
        WAVELN(symbol, nend);
        EXPECT_EQ(nend, 0);
        EXPECT_EQ(symbol, row.sym);
        EXPECT_EQ(WAVETT.IWAVE, row.index);
        EXPECT_EQ(WAVETT.RLAMB1, row.ka1);
        EXPECT_EQ(WAVETT.RLAMB2, row.ka2);
        EXPECT_EQ(WAVETT.RLAMB3, row.mean);
        EXPECT_EQ(WAVETT.RLAMB4, row.kb);
        // the mean is the weighted mean of the two alpha lines, to six decimals
        EXPECT_NEAR(row.mean, (2.0 * row.ka1 + row.ka2) / 3.0, 6e-7);
    }
}

TEST(Radiation, UnknownSymbolsLeaveEverythingAsItWas) {
    // Copper is loaded first to give the record known contents; the refused symbols below must
    // leave its index 3 and mean wavelength in place.
    FStr<2> cu = "CU";
    int32_t nend = 99;
    WAVELN(cu, nend);
    ASSERT_EQ(nend, 0);
    // Both characters must match, case included: "C " shares its first letter with CU and CR and
    // is still refused.
    for (const char* sym : {"Cu", "cu", "W ", "  ", "C "}) {
        SCOPED_TRACE(sym);
        FStr<2> symbol = sym;
        nend = 99;
        WAVELN(symbol, nend);
        EXPECT_EQ(nend, -1);
        EXPECT_EQ(symbol, sym);
        EXPECT_EQ(WAVETT.IWAVE, 3);
        EXPECT_EQ(WAVETT.RLAMB3, 1.541838f);
    }
}

}  // namespace
}  // namespace tormex::radiation_test

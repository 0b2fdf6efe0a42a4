// The records of a run of the verification: their capacities.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/farray.hpp"
#include "translation/verification_records.hpp"

namespace tormex::verification_records_test {
namespace {

TEST(VerificationRecords, AModelOf213AtomsFillsTheModelRecord) {
    const auto run = std::make_unique<DunselRun>();
    CaratpRecord& CARATP = run->scoring.CARATP;
    for (int32_t n = 1; n <= MAXAA; ++n) {
        CARATP.IZATOM(n) = 6;
        for (int32_t i = 1; i <= 3; ++i) CARATP.CARXYZ(i, n) = static_cast<float>(n);
    }
    EXPECT_EQ(CARATP.CARXYZ(3, 213), 213.0f);
    EXPECT_THROW(CARATP.CARXYZ(1, 214), InternalError);
    EXPECT_THROW(CARATP.IZATOM(214), InternalError);
    EXPECT_THROW(run->scoring.CONVAR.ifomx(ModelRow::IFOM, 198), InternalError);
    EXPECT_THROW(run->scoring.VCTSET.VECT(SearchVectorRow::x, 961), InternalError);
}

// The table of equivalent vector sets holds every group of the largest space group at its largest.
TEST(VerificationRecords, EquivalenceTableHoldsTheWorstCase) {
    EXPECT_EQ(equivalence_table_room(2, 1), 1 + 2 + 2);
    EXPECT_EQ(equivalence_table_room(1, 1), 1);
    EXPECT_EQ(MAXEQT, 54239);
    EXPECT_EQ(static_cast<int32_t>(decltype(VctsetRecord::IQTRVS)::size()), MAXEQT);
}

// The codes in thousandths keep the rounding of their sites: DUNSEL's take the product in double,
// the R2 status word in float, and the SUMZ row multiplies before it divides. Each case sits on a half where another order gives the other integer.
TEST(VerificationRecords, ThousandthsCodesKeepTheirRoundings) {
    // 0.0025f is 0.00249999994... in double, and 1000 x it is 2.5 exactly in float
    EXPECT_EQ(encode_thousandths(0.0025f), 2);
    EXPECT_EQ(encode_thousandths_in_float(0.0025f), 3);
    EXPECT_EQ(encode_r2_thousandths(0.0025f), 3);
    // 1000 x 323 / 80 is 4037.5; 1000 x (323 / 80) is 4037.4999...
    EXPECT_EQ(encode_sumz_thousandths(323, 80.0f), 4038);
    EXPECT_EQ(encode_sumz_thousandths(80, 80.0f), 1000);

    const auto run = std::make_unique<DunselRun>();
    ConvarRecord& C = run->scoring.CONVAR;
    C.ifomx(ModelRow::R2, 1) = encode_thousandths(0.347f);
    EXPECT_EQ(C.ifomx(ModelRow::R2, 1), 347);
    EXPECT_EQ(C.decoded(ModelRow::R2, 1), 0.347f);
    EXPECT_EQ(decode_r2_thousandths(encode_r2_thousandths(0.347f)), 0.347f);
}

}  // namespace
}  // namespace tormex::verification_records_test

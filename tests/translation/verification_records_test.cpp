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

}  // namespace
}  // namespace tormex::verification_records_test

// The work records of the verification: their capacities, and that they are process state that a
// fresh process finds at zero.
#include <gtest/gtest.h>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "translation/verification_records.hpp"

namespace tormex::verification_records_test {
namespace {

TEST(VerificationRecords, AModelOf213AtomsFillsTheModelRecord) {
    reset_process_state();
    for (int32_t n = 1; n <= MAXAA; ++n) {
        CARATP.IZATOM(n) = 6;
        for (int32_t i = 1; i <= 3; ++i) CARATP.CARXYZ(i, n) = static_cast<float>(n);
    }
    EXPECT_EQ(CARATP.CARXYZ(3, 213), 213.0f);
#ifdef TORMEX_CHECK_BOUNDS
    EXPECT_THROW(CARATP.CARXYZ(1, 214), InternalError);
    EXPECT_THROW(CARATP.IZATOM(214), InternalError);
    EXPECT_THROW(CONVAR.IFOMX(1, 198), InternalError);
    EXPECT_THROW(VCTSET.VECT(1, 961), InternalError);
#endif
}

// The table of equivalent vector sets holds every group of the largest space group at its largest.
TEST(VerificationRecords, EquivalenceTableHoldsTheWorstCase) {
    EXPECT_EQ(equivalence_table_room(2, 1), 1 + 2 + 2);
    EXPECT_EQ(equivalence_table_room(1, 1), 1);
    EXPECT_EQ(MAXEQT, 54239);
    EXPECT_EQ(static_cast<int32_t>(decltype(VCTSET.IQTRVS)::size()), MAXEQT);
}

TEST(VerificationRecords, AFreshProcessStartsAtZero) {
    VCTSET.NVV = 12;
    VCTSET.IPOASV(48) = 3600;
    CONVAR.ifomx(ModelRow::SUMZ, 197) = 1000;
    IMSEFU.MSUM = 200;
    DUNSDA.MM = -1;
    TIFMAP.ISM(3, 3, 48) = 2;
    EXPECT_EQ(CONVAR.IFOMX(7, 197), 1000);
    reset_process_state();
    EXPECT_EQ(VCTSET.NVV, 0);
    EXPECT_EQ(VCTSET.IPOASV(48), 0);
    EXPECT_EQ(CONVAR.IFOMX(7, 197), 0);
    EXPECT_EQ(IMSEFU.MSUM, 0);
    EXPECT_EQ(DUNSDA.MM, 0);
    EXPECT_EQ(TIFMAP.ISM(3, 3, 48), 0);
}

}  // namespace
}  // namespace tormex::verification_records_test

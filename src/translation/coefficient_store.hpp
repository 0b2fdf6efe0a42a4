// The store of the translation-function coefficients: the terms that the coefficient step forms
// (an index triple, an amplitude and a phase) are summed per index before the map stages use
// them, within two sum arrays of 20671 reals; what does not fit goes to the scratch file SCRA14
// and is summed in further passes of 20671 addresses each. The sums leave as items of BINFFT
// (h, k, l, amplitude, phase) for the 3-D map, or as records of the scan file SCRA15 for the line
// and plane sums of a polar group.
//
// When the whole index box does not fit, the three 2-D sections h = 0 (BC), k = 0 (AC) and l = 0
// (AB) stay in memory, and for the classes above mmm up to four more along h = k, h = -k,
// k = -2h and h = -2k: there the terms of many reflections meet. For the classes 1bar, 2/m and mmm
// a general index (no component 0) is met by one term only, so such terms go to BINFFT unsummed.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/farray.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

inline constexpr int32_t KFA = 20671;        // length of each sum array
inline constexpr int32_t KFA1 = KFA - 100;   // limit of the 2-D sections and of each extra section
inline constexpr int32_t kScanEndIndex = 999;  // end mark of the scan file SCRA15

// The two sum arrays of the store, its own (the map stages that follow lay their own work over
// nothing of it).
struct CoefficientSums {
    FArray<float, KFA> FA;  // sums of A cos(phi)
    FArray<float, KFA> FB;  // sums of A sin(phi)
};

// Storage modes: where a prepared term goes.
enum StoreMode : int32_t {
    kModeLine = 1,       // polar, two polar axes: the 3-D address
    kModePlane = 2,      // polar, one polar axis: the 3-D address
    kModeSections = 3,   // non-polar, box too large: sections in memory, the rest as far as it fits
    kModeDirect = 4,     // class 1bar: every term straight to BINFFT
    kModeBox = 5,        // non-polar, the whole box fits: the 3-D address
    kModeLaterPass = 6,  // passes 2, 3, ... of mode 3
};

// The geometry of the index box of the limits M3D: the address of (h, k, l) on the stored half
// (first non-zero component positive) is h M1 + k M2 + l, from 1 to NEED. Products are formed in
// 64 bits: the limits may be far too large before the plan lowers them.
struct StoreBox {
    Vec3i M3D;
    int64_t M2 = 0, M1 = 0, M3 = 0, M5 = 0, NEED = 0;
    int64_t MS1 = 0, MS2 = 0, MS3 = 0, MS12 = 0, MS123 = 0;
    FArray<int64_t, 4> MSS;  // ends of the extra sections h = k, h = -k, k = -2h, h = -2k
};
StoreBox store_box(const Vec3i& M3D);
// The index of a 3-D address (1 .. NEED).
void decode_address(const StoreBox& b, int64_t a, int32_t& h, int32_t& k, int32_t& l);

// The store of one call of the coefficient step, on the COTRA of its pass (whose coefficient_limits grow
// with the terms and whose INDX orders the scan records). Its operations come in this order:
// plan, prepare and route every term, the reports of the pass, write, delete the scratch file.
class CoefficientStore {
public:
    // scra14 and scra15: the units of the scratch files of the passes and of a polar group.
    CoefficientStore(CotraRecord& cotra, const KimbraUnits& units)
        : cotra_(cotra), scra14_(units.scra14), scra15_(units.scra15), sums_(std::make_unique<CoefficientSums>()) {}

    // Fixes the storage from the limits of the map (which it may lower: below the end mark of the
    // scan file first, then in up to four steps until the 2-D sections fit) and the mode; clears
    // the sums; opens SCRA14 when the box needs passes. Sections that still do not fit end the run.
    void plan(Vec3i& M3D, int32_t IDIMF, int32_t ILAUE);
    // A term with index d and phase phi (degrees, -360 < phi < 360): false when it is dropped
    // (outside the limits: counted; the index 0: not counted). Otherwise d and phi are on the
    // stored half (phi negated with d), phi lies in 0..360, IADD is the 3-D address, and
    // COTRA.coefficient_limits have grown to hold d.
    bool prepare(Vec3i& d, float& phi, int32_t& IADD);
    // Sums the prepared term or writes it where its mode sends it.
    void route(const Vec3i& d, float A, float phi, int32_t IADD);

    // The reports at the end of the reflection pass, placed by the coefficient step among its
    // own lines: the terms outside the limits; the terms sent to SCRA14 (NEED becomes the largest
    // address met); the estimate of the passes.
    void report_terms_outside();
    void report_scratch_terms();
    void report_passes();

    // Writes the sums (in passes over SCRA14 when needed), the end records of BINFFT or SCRA15,
    // and the count of sums too small to write.
    void write_coefficients();
    // Deletes SCRA14 when the plan opened it.
    void delete_scratch();

    // Coefficients written (the "terms that contributed to the Fourier map").
    int32_t NFOUR() const { return NFOUR_; }
    int32_t mode() const { return IDIMFX_; }
    const StoreBox& box() const { return box_; }
    int64_t MSTOT() const { return MSTOT_; }
    int32_t NPASS() const { return NPASS_; }
    int32_t IPASS() const { return IPASS_; }
    int32_t NREF14() const { return NREF14_; }
    int64_t NEED() const { return NEED_; }
    const FArray<bool, 4>& LMSS() const { return LMSS_; }

private:
    void accumulate(int64_t at, float A, float phi);
    void write_scratch_record(int32_t IADD, float A, float phi);
    void output_loop();
    void later_pass();
    void index_of_place(int64_t J, int32_t& h, int32_t& k, int32_t& l) const;
    void write_sum(int32_t h, int32_t k, int32_t l, float FA, float FB, float F);

    CotraRecord& cotra_;
    int32_t scra14_ = 0;
    int32_t scra15_ = 0;
    std::unique_ptr<CoefficientSums> sums_;
    StoreBox box_;
    int32_t IDIMF_ = 0, ILAUE_ = 0, IDIMFX_ = 0;
    int64_t NEED_ = 0, MSTOT_ = 0, KBOT_ = 1, KTOP_ = 0, IADDM_ = -9999;
    int32_t NKFA_ = 0, NPASS_ = 1, IPASS_ = 0, NREF14_ = 0, NREFFO_ = 0, ITREF_ = 0, NFOUR_ = 0;
    FArray<bool, 4> LMSS_;
    bool scratch_open_ = false;
};

}  // namespace tormex

#include "translation/verification_control.hpp"

#include "kernel/control_data.hpp"
#include "orientation/orientation_control.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

constexpr float kScadek = 0.2f;
constexpr float kVmin = 0.7f;
constexpr float kVmax = 10.0f;
constexpr float kFracm = 0.3f;
constexpr int32_t kMsum = 200;

}  // namespace

int32_t verification_symmetry_code(int32_t ILAUE, int32_t IUNIQ) {
    // the same code as the orientation search's: both read the map that the Fourier program wrote
    // for the orientation search
    return orientation_symmetry_code(ILAUE, IUNIQ);
}

void PRETRA(const DunselSettings& settings, ImsefuRecord& IMSEFU) {
    const int32_t ICOND = settings.units.control_data;
    // the unit still holds ATTRA, left open by the copy of the main program
    FILCLO(ICOND, Disposition::Keep);
    const FArray<FStr<6>, 1> LITA = {FStr<6>("DUNSEL")};
    int32_t KEND = 0;
    do {
        RDCOND(ICOND, LITA, 1, KEND);
    } while (KEND > 0);
    FILCLO(ICOND, Disposition::Keep);
    IMSEFU.MSUM = kMsum;
}

void CONTRA(VerificationMapScale& map, ConvarRecord& CONVAR) {
    aux(" DUNSEL calculates AMINM for all input models,");
    aux(" AMINM = maximum of image seeking function (ISFT) ");
    aux("");
    aux(" Values and effects of control variables:");
    aux("");
    map.SCADEK = kScadek;
    ConvarRecord& c = CONVAR;
    c.VMIN = kVmin;
    c.VMAX = kVmax;
    aux(" Intra-model vectors with length > than VMAX =" + edit_F(c.VMAX, 5, 1));
    aux(" do not contribute to ISFT. Minimum length is VMIN =" + edit_F(c.VMIN, 5, 1));
    c.FRACM = kFracm;
    aux(" Fraction of search-vectors which contributes    to minM is" + edit_F(c.FRACM, 5, 2));
}

}  // namespace tormex

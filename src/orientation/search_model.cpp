/*
 * Reads one model per call from a file that stays open between calls, so each call goes on where
 * the last one stopped. READAT skips blank records, lets read_search_model fill the model, checks
 * the atom count, derives the C range from the header and lists the atoms.
 */
#include "orientation/search_model.hpp"

#include <string>

#include "kernel/search_model.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr const char* kReadatName = "READAT";

// An empty record counts as blank too.
bool blank(const std::string& record) { return record.find_first_not_of(' ') == std::string::npos; }

}  // namespace

int32_t READAT(int32_t unit, bool& file_open, SearchModel& m, ScandaRecord& s) {
    if (!file_open) {
        int32_t KINQ = 0;
        FILINQ(unit, "ATMOD", Form::Formatted, Access::Input, KINQ);
        if (KINQ != 0) KERROR("Error on file ATMOD", -1, kReadatName);
        file_open = true;
    }

    // Blank records may stand between models; the reader starts at the next header.
    Units& u = Units::instance();
    std::string record;
    for (;;) {
        if (!u.read_record(unit, record)) {
            // Only blank records were left: no further model.
            m.NAT = 0;
            // CMAX is not touched on this path and keeps its former value.
            return -1;
        }
        if (!blank(record)) break;
    }
    // The record just tested is the model's header, so the unit steps back for read_search_model
    // to read it again.
    u.backspace(unit);

    const SearchModelRead read = read_search_model(unit, m);
    const int32_t NAT = m.NAT;
    if (NAT < 2) KERROR("Only one atom", -1, kReadatName);
    if (NAT > kMaxModelAtoms) KERROR("Search model has more than 510 atoms", -1, kReadatName);

    // The order of the model's axis along x stands as the last number after the last word SYMX.
    const ParsedRecord& h = read.header;
    // Set afresh for each model, so the symmetry of the one before cannot carry over; an order of
    // 1 or less keeps the full turn.
    s.CMAX = 360.0f;
    int32_t ISM = 0;
    if (h.NLIT >= 1 && h.LIT(h.NLIT) == "SYMX" && h.NFNUM >= 1) ISM = NINT(h.FNUM(h.NFNUM));
    if (ISM > kMaxModelSymmetryOrder) KERROR("Model symmetry order too high", -1, kReadatName);
    // An order of 4 gives 90 degrees, from which PARAMS makes INT(90 / 9.9) = 9 points of C. Order
    // 36 still gives one point, while 37 would give INT(9.73 / 9.9) = 0.
    if (ISM > 1) s.CMAX = 360.0f / static_cast<float>(ISM);

    listing(" Starting Cartesian coordinates for rotation search");
    listing(" (model with angles A B C = 0 0 0  from file ATMOD)");
    listing("   Nr  atomnm     x       y       z      Z(At.nr.)");
    const ConstCartesianSites x = m.sites();
    for (int32_t i = 1; i <= NAT; ++i) {
        const std::string line = edit_I(i, 5) + edit_X(2) + edit_A(m.ATNAME(i).view(), 6) + edit_F(x.x(i), 8, 3) +
                                 edit_F(x.y(i), 8, 3) + edit_F(x.z(i), 8, 3);
        listing(line + edit_I(m.IZAT(i), 5));
    }
    WR24();
    return read.end;
}

}  // namespace tormex

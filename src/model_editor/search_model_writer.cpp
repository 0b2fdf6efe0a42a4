/*
 * Formats one model as fixed-column text records, in two passes over the atoms. The first pass
 * only tests that every coordinate can be printed; the second writes, so a bad atom cannot leave a
 * half-written model behind.
 */
#include "model_editor/search_model_writer.hpp"

#include <cmath>
#include <string>

#include "runtime/error_report.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// "REMARK " takes 7 columns, so 65 characters of text fill the line to column 72.
constexpr int32_t kRemarkText = 65;

// A coordinate field: F9.5, which holds -99.99999 to 999.99999 as they round.
std::string coordinate(float v) { return edit_F(v, 9, 5); }
bool fits(float v) { return std::isfinite(v) && coordinate(v).find('*') == std::string::npos; }

}  // namespace

void write_search_model(int32_t IATMOD, const SearchModelHeader& head, ConstAtomListCartesianSites ATXYZ,
                        FSpan<const FStr<6>> ATNAME, int32_t NAT) {
    for (int32_t I = 1; I <= NAT; ++I) {
        if (!fits(ATXYZ.x(I)) || !fits(ATXYZ.y(I)) || !fits(ATXYZ.z(I))) {
            stop_with_report(" Atom " + ATNAME(I).trimmed() + " lies too far from the centre of the model",
                             "Model coordinate too large for the ATMOD file", 0, "ATOMWO");
        }
    }
    const std::string header = "ATMOD " + head.code.str() + " CART " + edit_I(0, 7) + " RUN" + edit_I(head.run, 4) +
                               " MOD" + edit_I(head.model, 3) + " SYMX" + edit_I(head.symmetry, 2);
    put_line(IATMOD, header);
    if (!head.remark.is_blank()) put_line(IATMOD, "REMARK " + std::string(head.remark.sub(1, kRemarkText)));
    listing("");
    listing(" Leading record (header) of output ATMOD file is:");
    listing(" " + header);
    listing("");
    for (int32_t I = 1; I <= NAT; ++I) {
        // With a six-character name, x, y and z start at columns 15, 24 and 33.
        put_line(IATMOD, "ATOM  " + ATNAME(I).str() + "  " + coordinate(ATXYZ.x(I)) + coordinate(ATXYZ.y(I)) + coordinate(ATXYZ.z(I)));
    }
    put_line(IATMOD, "END");
}

}  // namespace tormex

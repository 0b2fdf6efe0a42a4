/*
 * Reports a numbered error of the space-group interpretation on the screen spool: one line with
 * the number and the symbol, then an explanation where the table has one. It only writes and
 * returns, so the caller has to decide what follows the error.
 */
#include "crystal_data/space_group_errors.hpp"

#include <string>
#include <string_view>

#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Explanation of error number n = 0..23 at index n + 1; an empty text means no second line.
constexpr FArray<std::string_view, 24> kMessages = {
    " Either a 5-axis anywhere of a 3-axis in field 4",
    "",
    "",
    "",
    "",
    " Lattice subroutine found an error",
    "",
    " I for computed GOTO out of range",
    " An a-glide mirror normal to A",
    " A b-glide mirror normal to B",
    " A c-glide mirror normal to C",
    " D-glide in a primitive lattice",
    " A 4-axis not in the 2nd operator field",
    " A 6-axis not in the 2nd operator field",
    " More than 24 matrices needed to define the group",
    " More than 24 matrices needed to define the group",
    " Improper construction of a rotation operator",
    " No mirror following a /",
    " A translation conflict between operators",
    "",
    " 3 fields are legal only in R-lattices and m3 cubic",
    " Syntax error. Expected I-43d at this point",
    " Error unknown",
    " A or B centered tetragonal?  Impossible!!!!",
};

}  // namespace

void SGERRS(const FStr<30>& SGP, int32_t IER) {
    screen(" Error no." + edit_I(IER, 3) + " in processing space group symbol " + edit_A(SGP.view(), 30));
    // A number outside 0..23 takes the text of entry 0, which keeps the index inside the table;
    // the line above still shows the number as it was passed.
    const int32_t k = (IER < 0 || IER > 23) ? 0 : IER;
    // The table counts from 1, so error 5 reads entry 6, the lattice subroutine text.
    const std::string_view text = kMessages(k + 1);
    if (!text.empty()) screen(text);
}

}  // namespace tormex

/*
 * Reports the surroundings of one named atom: its bonded neighbours, the distances to them and the
 * angles between them. CFGEOM checks the command, looks the atom up in the fragment and uses that
 * number in the connectivity record, so both must number the atoms alike. Values become
 * six-character fields that write_fields wraps into lines. Each early exit prints its reason and
 * calls question_asked_again; the full report does not.
 */
#include "model_editor/geometry_report.hpp"

#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxAngles = 10;
// 21 + 8 * 6 is 69 columns; a ninth name would reach 75, while 18 + 9 * 6 for the values ends at
// 72.
constexpr int32_t kReportNamesPerLine = 8;   // behind 21 columns of lead
constexpr int32_t kValuesPerLine = 9;  // fields of 6 behind 18 columns of lead

// Writes the fields behind the lead, per_line at a time; continuation lines are indented to the
// fields of the first.
void write_fields(const std::string& lead, const std::vector<std::string>& fields, int32_t per_line) {
    std::string line = lead;
    int32_t on_line = 0;
    for (const std::string& f : fields) {
        // The line is broken only when a further field is waiting, so an exactly full line leaves
        // no empty continuation.
        if (on_line == per_line) {
            screen(line);
            line = std::string(lead.size(), ' ');
            on_line = 0;
        }
        line += f;
        ++on_line;
    }
    screen(line);
}

}  // namespace

void CFGEOM(const EditCommand& cmd, const EditFragment& frag, const CfcomRecord& c) {
    const EditCommand& t = cmd;
    const FStr<6>& TEMPAT = cmd.AT2;
    if (cmd.line.NFNUM != 0 || t.AT2.is_blank()) {
        screen(" G must be followed by one atom-name only");
        question_asked_again();
        return;
    }
    if (!t.AT3.is_blank()) {
        screen(" Option G must be followed by one atom-name only");
        question_asked_again();
        return;
    }
    const int32_t I = find_atom(frag, TEMPAT);
    if (I == 0) {
        screen(" " + TEMPAT.str() + ": Unknown atom identification");
        question_asked_again();
        return;
    }
    const int32_t NB = c.NBATOM(I);
    if (NB == 0) {
        screen(" No bonds to atom " + TEMPAT.str());
        question_asked_again();
        return;
    }
    std::vector<std::string> names;
    std::vector<std::string> lengths;
    for (int32_t J = 1; J <= NB; ++J) {
        names.push_back(frag.ATNAME(c.neighbour(I, J)).str());
        lengths.push_back(edit_F(c.BONDIS(c.neighbour_bond(I, J)), 6, 3));
    }
    write_fields(" " + TEMPAT.str() + "is bonded to: ", names, kReportNamesPerLine);
    // Wrapped at the count used for names, not values, so that each distance stands in the same
    // row of the list as its atom.
    write_fields(" with distances:  ", lengths, kReportNamesPerLine);
    if (NB == 1) {
        screen(" No angles on this atom");
        question_asked_again();
        return;
    }
    std::vector<std::string> angles;
    bool cut = false;
    for (int32_t J = 1; J <= NB - 1 && !cut; ++J) {
        for (int32_t K = J + 1; K <= NB; ++K) {
            // The cut is noted only when an eleventh angle is due: 5 neighbours give exactly 10
            // pairs and no cut, 6 give 15 and stop at neighbours 3 and 5.
            if (static_cast<int32_t>(angles.size()) == kMaxAngles) {
                cut = true;
                break;
            }
            float ANG = 0.0f;
            CALANG(frag, I, c.neighbour(I, J), c.neighbour(I, K), ANG);
            angles.push_back(edit_F(ANG, 6, 1));
        }
    }
    // Both leads are 18 characters wide, and the 10 in the text has to follow kMaxAngles.
    write_fields(cut ? "First 10 angles:  " : "      and angles: ", angles, kValuesPerLine);
}

}  // namespace tormex

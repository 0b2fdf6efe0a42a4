// Helpers of the fragment editor's tests: a fragment typed into the current atom list, a run of
// editor routines in a fresh process state with open listings and a scripted console, a model of
// the system library read as the model preparation reads it, and reading the screen lines back.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/command_loop.hpp"
#include "model_editor/editor_state.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/search_model_selection.hpp"
#include "test_support.hpp"

namespace tormex::test::editor {

using Lines = std::vector<std::string>;

struct FragmentAtom {
    std::string name;
    int32_t element;
    float x;
    float y;
    float z;
};

// Replaces the current atom list by the atoms given (Cartesian, Angstrom); the other values of
// every slot are cleared.
inline void set_fragment(const std::vector<FragmentAtom>& atoms) {
    ATOMX.ATXYZ.fill(0.0f);
    ATOMX.IZAT.fill(0);
    int32_t n = 0;
    for (const FragmentAtom& a : atoms) {
        ++n;
        ATNAMA.ATNAME(n) = a.name;
        ATOMX.IZAT(n) = a.element;
        ATOMX.ATXYZ(1, n) = a.x;
        ATOMX.ATXYZ(2, n) = a.y;
        ATOMX.ATXYZ(3, n) = a.z;
    }
    XDATX.NAT = n;
}

// The atom list into the session's fragment, as an edit begins, and the session's fragment back
// into the atom list, as an edit ends: the routines of an edit work on the session's fragment,
// and the checks below read the atom list.
inline void take_fragment(EditSession& ed) { read_edit_fragment(ed.fragment); }
inline void give_back(const EditSession& ed) { hand_over_edit_fragment(ed.fragment, ed.fragment.NAT); }
// The atoms given as the atom list and as the session's fragment.
inline void set_fragment(EditSession& ed, const std::vector<FragmentAtom>& atoms) {
    set_fragment(atoms);
    take_fragment(ed);
}

inline float x_of(int i) { return ATOMX.ATXYZ(1, i); }
inline float y_of(int i) { return ATOMX.ATXYZ(2, i); }
inline float z_of(int i) { return ATOMX.ATXYZ(3, i); }
inline double distance(int i, int j) {
    const double dx = double(x_of(i)) - x_of(j), dy = double(y_of(i)) - y_of(j), dz = double(z_of(i)) - z_of(j);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline std::string name_of(int i) { return ATNAMA.ATNAME(i).trimmed(); }
inline Lines names() {
    Lines v;
    for (int i = 1; i <= XDATX.NAT; ++i) v.push_back(name_of(i));
    return v;
}

// What a run left: its exit status, the console and both listings; `outcome` when DOVARA returned.
struct EditRun : ListedRun {
    bool returned = false;
    EditOutcome outcome = EditOutcome::bad_model;
};

// Runs body in a fresh process state, in a temporary folder, with both listings open and the
// console answering `answers`.
inline EditRun run_in_editor(const std::string& answers, const std::function<void()>& body) {
    TempWorkDir dir;
    EditRun r;
    static_cast<ListedRun&>(r) = run_listed(answers, body);
    return r;
}

// One edit of the fragment that `setup` types in, with the console answering `answers`.
inline EditRun run_edit(const std::vector<FragmentAtom>& fragment, const std::string& answers) {
    EditRun r;
    EditRun run = run_in_editor(answers, [&] {
        set_fragment(fragment);
        r.outcome = DOVARA();
        r.returned = true;
    });
    run.outcome = r.outcome;
    run.returned = r.returned;
    return run;
}

// Parses a command line as the command loop does: the parser registers, the command word and the
// three words after it, into the session.
inline void command(EditSession& ed, const std::string& line) {
    SYSTB.CHIN = line;
    KERINB(SYSTB.LIT, 1);
    ed.command = edit_command(parsed_registers());
}

// The system library of the source tree.
inline std::string source_library() { return std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase"; }

// A model of the system library, chosen at the console as the model preparation chooses it (the
// first answer must be its code) and read into the current atom list.
inline void read_library_model() {
    model_selection_state.installed_library = source_library();
    SELORB();
    ATOMIN(SYSTA.IFILE(unit::kAtoms), ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
}

// One edit of a library model: `answers` begins with the model's code.
inline EditRun run_library_edit(const std::string& answers) {
    EditRun r;
    EditRun run = run_in_editor(answers, [&] {
        read_library_model();
        r.outcome = DOVARA();
        r.returned = true;
    });
    run.outcome = r.outcome;
    run.returned = r.returned;
    return run;
}

inline bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline long count(const Lines& lines, const std::string& line) { return std::count(lines.begin(), lines.end(), line); }
inline bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
// The lines of `lines` from the first that equals `first` on (empty when there is none).
inline Lines from_line(const Lines& lines, const std::string& first) {
    auto it = std::find(lines.begin(), lines.end(), first);
    return Lines(it, lines.end());
}
// The listing lines that record the edit (" $$$-edit: ...").
inline Lines echo_lines(const Lines& lis1) {
    Lines v;
    for (const std::string& l : lis1) {
        if (l.rfind(" $$$-edit:", 0) == 0) v.push_back(l);
    }
    return v;
}
// The screen lines as they stand in the listings (behind "! ").
inline Lines screen_lines(const Lines& lis1) {
    Lines v;
    for (const std::string& l : lis1) {
        if (l.rfind("! ", 0) == 0) v.push_back(l.substr(2));
    }
    return v;
}

// Fragments typed for the tests.
inline std::vector<FragmentAtom> benzene() {
    return {{"C1", 6, 1.39f, 0.0f, 0.0f},    {"C2", 6, 0.695f, 1.20378f, 0.0f},   {"C3", 6, -0.695f, 1.20378f, 0.0f},
            {"C4", 6, -1.39f, 0.0f, 0.0f},   {"C5", 6, -0.695f, -1.20378f, 0.0f}, {"C6", 6, 0.695f, -1.20378f, 0.0f}};
}

}  // namespace tormex::test::editor

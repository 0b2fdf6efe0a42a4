// The commands D, DEL and R, the default bond distance and the names of new atoms.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/delete_replace.hpp"
#include "model_editor/new_atom_names.hpp"

namespace tormex::delete_replace_test {
namespace {

using namespace test::editor;

// Toluene with its methyl hydrogens and one ring hydrogen: C1..C6 ring, C7 methyl on C1, H1..H3
// on C7, H4 on C4.
std::vector<FragmentAtom> toluene() {
    // The order fixes the numbers used later: ring 1 to 6, methyl carbon 7, its hydrogens 8 to 10,
    // and H4 as 11. The methyl hydrogens are placed 1.09 A from C7, so the bond scheme finds them
    // without being told.
    std::vector<FragmentAtom> v = benzene();
    v.push_back({"C7", 6, 2.89f, 0, 0});
    v.push_back({"H1", 1, 3.253f, 1.028f, 0});
    v.push_back({"H2", 1, 3.253f, -0.514f, 0.890f});
    v.push_back({"H3", 1, 3.253f, -0.514f, -0.890f});
    v.push_back({"H4", 1, -2.47f, 0, 0});
    return v;
}

// One command carried out on the fragment after its bond scheme was built.
EditRun one_command(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::string& line, void (*routine)(const EditCommand&, EditFragment&, CfcomRecord&, EditScreen&)) {
    // The bond scheme has to stand before the routine runs, because deletion and replacement both
    // decide by the neighbours and atom types in CFCOM. CFDELE and CFREPL take the same arguments,
    // so one pointer type serves both. give_back comes last: the checks read the atom list after
    // the run, and it must show what the command did.
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        command(ed, line);
        routine(ed.command, ed.fragment, ed.CFCOM, ed.display);
        give_back(ed);
    });
}

TEST(Delete, WhatEachCommandRemoves) {
    EditSession ed;
    struct Case {
        const char* line;
        std::vector<FragmentAtom> atoms;
        Lines messages;
        Lines left;  // names left; empty: refused, nothing changed
    };
    // Despite the name it has one hydrogen, which makes O1 an end-of-chain atom with a hydrogen as
    // its only neighbour.
    const std::vector<FragmentAtom> water_like = {{"O1", 8, 0, 0, 0}, {"H1", 1, 0.96f, 0, 0}};
    const std::vector<FragmentAtom> methane = {{"C1", 6, 0, 0, 0},         {"H1", 1, 0.63f, 0.63f, 0.63f},
                                               {"H2", 1, -0.63f, -0.63f, 0.63f}, {"H3", 1, -0.63f, 0.63f, -0.63f},
                                               {"H4", 1, 0.63f, -0.63f, -0.63f}};
    // D accepts an atom with at most one neighbour besides hydrogens: C7 goes and takes H1 to H3
    // along, while C1, with two ring neighbours and C7, needs DEL. DEL C1 leaves the hydrogens of
    // C7, since they are not bonded to C1. The refusal for the last atom looks at the size before
    // the deletion: a lone carbon stays, yet methane, with five atoms, may vanish entirely.
    const Case cases[] = {
        {"D", toluene(), {" D or DEL must be followed by a single atom-name"}, {}},
        {"D C7 1", toluene(), {" D or DEL must be followed by a single atom-name"}, {}},
        {"DEL C7 C1", toluene(), {" D or DEL must be followed by one atom-name only"}, {}},
        {"D XX", toluene(), {" XX    : Unknown atom identification"}, {}},
        {"D C1", toluene(),
         {" Atom C1        is not an end-of-chain atom: not deleted", " Use option DEL to delete this atom anyway. Watch out!!!"},
         {}},
        {"D C1", {{"C1", 6, 0, 0, 0}}, {" Deletion impossible, you have only one atom left!"}, {}},
        {"D H4", toluene(), {" Atom H4     has been deleted"}, {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "H1", "H2", "H3"}},
        {"D C7", toluene(), {" Atom C7     has been deleted, including hydrogen"}, {"C1", "C2", "C3", "C4", "C5", "C6", "H4"}},
        {"d c7", toluene(), {" Atom C7     has been deleted, including hydrogen"}, {"C1", "C2", "C3", "C4", "C5", "C6", "H4"}},
        {"DEL C1", toluene(),
         {" Atom C1     has been deleted", " DEL option was used for deletion. Check your model!"},
         {"C2", "C3", "C4", "C5", "C6", "C7", "H1", "H2", "H3", "H4"}},
        {"DELETE C4", toluene(),
         {" Atom C4     has been deleted, including hydrogen", " DEL option was used for deletion. Check your model!"},
         {"C1", "C2", "C3", "C5", "C6", "C7", "H1", "H2", "H3"}},
        // an end-of-chain atom goes alone, also when its neighbour is a hydrogen
        {"D O1", water_like, {" Atom O1     has been deleted"}, {"H1"}},
        // an atom with hydrogen neighbours only goes with all of them
        {"D C1", methane, {" Atom C1     has been deleted, including hydrogen"}, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditRun r = one_command(ed, c.atoms, c.line, &CFDELE);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        const Lines shown = from_line(r.console, c.messages.front());
        // from_line gives everything from the first message on, so the front part alone is
        // compared; the length check keeps the iterators below within the list.
        ASSERT_GE(shown.size(), c.messages.size()) << joined(r.console);
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + static_cast<long>(c.messages.size())), c.messages);
        if (c.left.empty()) {
            EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(c.atoms.size()));
            // A refused command must leave no echo, because the listing records the applied
            // commands only.
            EXPECT_TRUE(echo_lines(r.lis1).empty());
        } else {
            // An empty list already stands for a refusal, so a deletion that leaves no atoms is
            // written as "-" and turned into the empty list here.
            const Lines left = c.left.front() == "-" ? Lines{} : c.left;
            EXPECT_EQ(names(), left);
            // The echo is the line as typed: "d c7" stays in lower case although the message names
            // C7.
            EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: " + std::string(c.line)});
        }
    }
}

TEST(Delete, RemovedAtomsCloseUpAndTheSchemeIsRebuilt) {
    EditSession ed;
    EditRun r = run_in_editor("", [&] {
        // A chain C1-C2-C3-O1 in which only direct neighbours are within bonding distance.
        set_fragment(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.54f, 0, 0}, {"C3", 6, 2.05f, 1.45f, 0}, {"O1", 8, 3.5f, 1.8f, 0}});
        BSCHEM(ed.fragment, ed.CFCOM);
        command(ed, "D C2");
        CFDELE(ed.command, ed.fragment, ed.CFCOM, ed.display);  // refused: two neighbours
        command(ed, "D C1");
        CFDELE(ed.command, ed.fragment, ed.CFCOM, ed.display);
        // The same command was refused two steps earlier. It passes now only if CFDELE rebuilt the
        // scheme after removing C1; with the old neighbour lists C2 would still have two
        // neighbours.
        command(ed, "D C2");  // now at the end of the chain
        CFDELE(ed.command, ed.fragment, ed.CFCOM, ed.display);
        give_back(ed);
    });
    EXPECT_EQ(names(), (Lines{"C3", "O1"}));
    // Name, coordinates and element must move down together: C3 is now atom 1 with its own x, and
    // O1 is atom 2 with its own y and atomic number.
    EXPECT_FLOAT_EQ(x_of(1), 2.05f);
    EXPECT_FLOAT_EQ(y_of(2), 1.8f);
    EXPECT_EQ(ATOMX.IZAT(2), 8);
    EXPECT_EQ(ed.CFCOM.NBONDS, 1);
    // One D C2 for two attempts: the refused one is missing from the echo.
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: D C1", " $$$-edit: D C2"}));
    EXPECT_EQ(ed.CFCOM.NDEL(1), 1);  // the last deletion list: C2, then at place 1
}

// A phenol: benzene with O7 on C1 at 1.36 A.
std::vector<FragmentAtom> phenol() {
    // O7 becomes atom 7 and the only end-of-chain atom of the molecule; the ring atoms serve as
    // the cases that may not be moved.
    std::vector<FragmentAtom> v = benzene();
    v.push_back({"O7", 8, 2.75f, 0, 0});
    return v;
}

TEST(Replace, NamesElementsAndEndAtomDistances) {
    EditSession ed;
    struct Case {
        const char* line;
        std::vector<FragmentAtom> atoms;
        int atom;            // the atom replaced (0: refused)
        const char* name;    // its name afterwards
        int element;
        int neighbour;       // 0: not moved
        double distance;     // from the neighbour afterwards
        Lines messages;      // the screen lines of the command, in order
    };
    // Both atoms are ends, so replacing C1 moves it relative to C2, which stays at 1.54 on the x
    // axis.
    const std::vector<FragmentAtom> ethane = {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.54f, 0, 0}};
    // Two atoms in one place give no bond direction to move along, which is why this row keeps its
    // position even with a distance supplied.
    const std::vector<FragmentAtom> stacked = {{"C1", 6, 0, 0, 0}, {"C2", 6, 0, 0, 0}};
    // A distance counts from 0.1 on; a missing, zero or negative one, or 0.05, gives the default
    // for the pair. A bare symbol gets a number when the atom is end-of-chain (O becomes O1),
    // while the ring atom C1 replaced by N keeps the plain name N. A new name equal to the atom's
    // own is allowed, so C1 may be replaced by C1 just to set a distance, but the name of another
    // atom is refused.
    const Case cases[] = {
        {"R C1 C1 1.30", ethane, 1, "C1", 6, 2, 1.30, {" End-of-chain atom replaced: distance is 1.30"}},
        {"R C1 C1", ethane, 1, "C1", 6, 2, 1.54, {" End-of-chain atom replaced: distance is 1.54"}},
        {"R C1 C1 0", ethane, 1, "C1", 6, 2, 1.54, {" End-of-chain atom replaced: distance is 1.54"}},
        {"R C1 C1 -1.2", ethane, 1, "C1", 6, 2, 1.54, {" End-of-chain atom replaced: distance is 1.54"}},
        {"R C1 C1 0.05", ethane, 1, "C1", 6, 2, 1.54, {" End-of-chain atom replaced: distance is 1.54"}},
        {"R C1 C1 0.1", ethane, 1, "C1", 6, 2, 0.10, {" End-of-chain atom replaced: distance is 0.10"}},
        {"R C1 O", ethane, 1, "O1", 8, 2, 1.43,
         {" Atom name for replacing element is O1", " End-of-chain atom replaced: distance is 1.43"}},
        {"R O7 N", phenol(), 7, "N1", 7, 1, 1.45,
         {" Atom name for replacing element is N1", " End-of-chain atom replaced: distance is 1.45"}},
        {"R O7 CL9 1.7", phenol(), 7, "CL9", 17, 1, 1.70, {" End-of-chain atom replaced: distance is 1.70"}},
        {"R C1 N", phenol(), 1, "N", 7, 0, 0, {" Done. Atom is not end-of-chain: distance NOT changed !"}},
        {"R C1 N 1.4", phenol(), 1, "N", 7, 0, 0,
         {" Done. Atom is not end-of-chain: distance NOT changed !", " Supplied distance ignored !"}},
        {"R C2 C12", phenol(), 2, "C12", 6, 0, 0, {}},
        {"R C1 C1 1.2", stacked, 1, "C1", 6, 0, 0, {" End-of-chain atom lies on its neighbour: distance NOT changed !"}},
        {"R C1", phenol(), 0, "", 0, 0, 0,
         {" Option R must be followed by two atom-names and, optionnally,", " a new distance"}},
        {"R C1 C8 1 2", phenol(), 0, "", 0, 0, 0,
         {" Option R must be followed by two atom-names and, optionnally,", " a new distance"}},
        {"R C1 C8 N", phenol(), 0, "", 0, 0, 0,
         {" Option R must be followed by two atom-names and, optionnally,", " a new distance"}},
        {"R XX C9", phenol(), 0, "", 0, 0, 0, {" XX    : unknown atom identification, nothing done"}},
        {"R C1 C2", phenol(), 0, "", 0, 0, 0, {"C2     : atom name exists already: nothing done"}},
        {"R C1 XY1", phenol(), 0, "", 0, 0, 0, {" XY1   : incorrect atomic symbol"}},
        {"R C1 C#1", phenol(), 0, "", 0, 0, 0, {" C#1   : atomic symbol followed by illegal character"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditRun r = one_command(ed, c.atoms, c.line, &CFREPL);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        Lines shown;
        if (!c.messages.empty()) {
            shown = from_line(r.console, c.messages.front());
            // Cut to the expected number of lines. If fewer came out, the list stays short and the
            // comparison below fails instead of reading past its end.
            shown.resize(std::min(shown.size(), c.messages.size()));
        }
        EXPECT_EQ(shown, c.messages) << joined(r.console);
        if (c.atom == 0) {
            EXPECT_TRUE(echo_lines(r.lis1).empty());
            // A refusal must leave the atoms alone, even when it comes late, as for a name already
            // in use.
            for (std::size_t i = 0; i < c.atoms.size(); ++i) {
                EXPECT_EQ(name_of(static_cast<int>(i) + 1), c.atoms[i].name);
                EXPECT_EQ(x_of(static_cast<int>(i) + 1), c.atoms[i].x);
            }
            // The checks below need a replaced atom: with atom 0 the index c.atom - 1 would lie
            // outside the list.
            continue;
        }
        EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: " + std::string(c.line)});
        EXPECT_EQ(name_of(c.atom), c.name);
        EXPECT_EQ(ATOMX.IZAT(c.atom), c.element);
        const FragmentAtom& was = c.atoms[static_cast<std::size_t>(c.atom - 1)];
        if (c.neighbour == 0) {
            EXPECT_EQ(x_of(c.atom), was.x);
            EXPECT_EQ(y_of(c.atom), was.y);
        } else {
            // The coordinates are single precision, so the distance is met only to about 1e-6 A.
            // It is measured to the neighbour's place after the command.
            EXPECT_NEAR(distance(c.atom, c.neighbour), c.distance, 2e-6);
            // along the old bond: the neighbour, the old and the new place on one line
            const FragmentAtom& k = c.atoms[static_cast<std::size_t>(c.neighbour - 1)];
            // Cross product in the x-y plane of the old and the new vector from the neighbour. It
            // is zero exactly when both lie on one line, so a move that gets the length right but
            // turns the bond is caught.
            EXPECT_NEAR((y_of(c.atom) - k.y) * (was.x - k.x) - (x_of(c.atom) - k.x) * (was.y - k.y), 0.0, 1e-6);
        }
        // the bond scheme is of the new fragment
        if (c.neighbour != 0) {
            // A moved atom was an end before, and a new length within reach leaves it with its one
            // bond, so the type must come out the same from the rebuilt scheme.
            EXPECT_EQ(ed.CFCOM.IATYP(c.atom), atom_type::end_of_chain);
        }
        // Reached by the two rows that turn the ring atom C1 into nitrogen.
        if (c.element == 7 && c.neighbour == 0) {
            EXPECT_EQ(ed.CFCOM.IHTYP(c.atom), hybrid::sp2);
        }
    }
}

TEST(Replace, DefaultDistancesOfNewNeighbours) {
    EditSession ed;
    struct Case {
        const char* what;
        int target;  // atom of the phenol (1 aromatic carbon, 7 oxygen) or of a chain (9 carbon)
        int element;
        float distance;
    };
    // The default depends on which atom is already there. The values for a chain carbon or an
    // oxygen are the sums of the covalent radii, for example 0.77 + 0.75 = 1.52 for N on C, except
    // O on a carbon with 1.43 instead of 1.50. An aromatic carbon shortens C, N and O to 1.50,
    // 1.45 and 1.37 and leaves H at 1.09. The pair is not symmetric: C on an oxygen gets 1.50.
    const Case cases[] = {
        {"H on a carbon", 9, 1, 1.09f},        {"C on a carbon", 9, 6, 1.54f},       {"N on a carbon", 9, 7, 1.52f},
        {"O on a carbon", 9, 8, 1.43f},        {"Cl on a carbon", 9, 17, 1.76f},     {"C on an aromatic carbon", 1, 6, 1.50f},
        {"N on an aromatic carbon", 1, 7, 1.45f}, {"O on an aromatic carbon", 1, 8, 1.37f},
        {"H on an aromatic carbon", 1, 1, 1.09f}, {"C on an oxygen", 7, 6, 1.50f},  {"O on an oxygen", 7, 8, 1.46f},
    };
    std::vector<FragmentAtom> atoms = phenol();
    // C8 and C9 form a separate pair 1.54 A apart, 5 A above the ring centre. As atoms 8 and 9
    // they leave the numbers of the phenol unchanged, and C9 serves as the carbon that is not
    // aromatic.
    atoms.push_back({"C8", 6, 0, 5, 0});
    atoms.push_back({"C9", 6, 1.54f, 5, 0});
    // One bond scheme serves the whole table. It has to be built first, since the aromatic cases
    // differ from the chain cases only by what the scheme found.
    run_in_editor("", [&] {
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
    });
    for (const Case& c : cases) {
        float d = 0.0f;
        NEWDIS(ed.fragment, ed.CFCOM, c.target, c.element, d);
        EXPECT_FLOAT_EQ(d, c.distance) << c.what;
    }
}

TEST(NewAtomNames, SmallestFreeNumberBehindTheSymbol) {
    struct Case {
        const char* symbol;
        Lines in_use;
        const char* expected;
    };
    // A name without a number takes no number: with N and N2 in use, N1 is still free. Gaps are
    // filled before the count goes on, so C1, C2, C4 gives C3, and the number grows to two digits
    // when 1 to 9 are taken.
    const Case cases[] = {
        {"C", {"C1", "C2", "C4"}, "C3"},
        {"CL", {"CL1"}, "CL2"},
        {"N", {"N", "N2", "C1"}, "N1"},
        {"C", {"c1", "C01"}, "C1"},  // case counts, and so do leading zeros
        {"O", {"C1"}, "O1"},
        {"H", {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9"}, "H10"},
        {"C", {}, "C"},  // no names in use: the symbol itself
    };
    for (const Case& c : cases) {
        FArray<FStr<6>, 20> list;
        // The list counts from 1 and has room for 20 names; the number passed to ATN4C tells how
        // many of them are filled.
        for (std::size_t k = 0; k < c.in_use.size(); ++k) list(static_cast<int>(k + 1)) = c.in_use[k];
        FStr<6> name;
        ATN4C(c.symbol, list, static_cast<int32_t>(c.in_use.size()), name);
        EXPECT_EQ(name.trimmed(), c.expected) << c.symbol;
    }
    // the symbol and the result may be one field
    FArray<FStr<6>, 2> list = {"N1", "N2"};
    FStr<6> same = "N";
    // Because the result overwrites the symbol here, the routine must be done with the symbol
    // before it stores a name. Were N1 written as a first trial, the next one would no longer
    // start from N.
    ATN4C(same, list, 2, same);
    EXPECT_EQ(same.trimmed(), "N3");
}

}  // namespace
}  // namespace tormex::delete_replace_test

// The state of the fragment editor: the session of one edit in its parts (the fragment, the command
// line, the bond scheme CFCOM, the saved copy, the screen), the code tables of atom types, bond
// types and hybridisations, and the edit echo that records every applied command in the listing.
//
// The fragment is the session's copy of the atom list (EditFragment): names ATNAME, Cartesian x, y,
// z in Angstrom in the first three parameters of ATXYZ, atomic numbers IZAT, count NAT. Atoms are
// known by their index 1..NAT and by their six-character names, compared in all six characters
// (case counts), the first equal name of the list counting.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/search_model.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// Capacities of the editor.
// Atomic numbers of the elements the editor builds with.
inline constexpr int32_t kHydrogen = 1;
inline constexpr int32_t kCarbon = 6;
inline constexpr int32_t kNitrogen = 7;
inline constexpr int32_t kOxygen = 8;

inline constexpr int32_t kEditorAtoms = 123;     // atoms in an edit
inline constexpr int32_t kEditorBonds = 321;     // bonds in the bond list
inline constexpr int32_t kMaxNeighbours = 11;    // neighbour entries per atom
inline constexpr int32_t kMaxRings = 100;        // recorded rings
inline constexpr int32_t kMaxRingAtoms = 7;      // atoms of the largest ring perceived
inline constexpr int32_t kMaxDeleted = 11;       // atoms one delete command removes
inline constexpr int32_t kAdditionLimit = 117;   // A and F are refused above this many atoms
inline constexpr int32_t kBestViewLimit = 20;    // the best view is made for at most this many
inline constexpr int32_t kScreenLines = 19;
inline constexpr int32_t kScreenWidth = 78;

// Atom types (IATYP).
namespace atom_type {
inline constexpr int32_t aliph_cyclic = 1;
inline constexpr int32_t end_of_chain = 2;
inline constexpr int32_t side_chain = 3;
inline constexpr int32_t connecting = 4;  // no rule sets it
inline constexpr int32_t aromatic = 5;
inline constexpr int32_t isolated = 6;
inline constexpr int32_t undetermined = 7;
}  // namespace atom_type

// Bond types (IBTYP); the hybridisation step sums these codes as numbers.
namespace bond_type {
inline constexpr int32_t single = 1;
inline constexpr int32_t double_bond = 2;
inline constexpr int32_t triple = 3;
inline constexpr int32_t metal_pi = 4;  // no rule sets it
inline constexpr int32_t aromatic = 5;
inline constexpr int32_t undetermined = 6;  // no rule sets it
inline constexpr int32_t delocalized_no = 7;
}  // namespace bond_type

// Hybridisations (IHTYP).
namespace hybrid {
inline constexpr int32_t none = 1;  // "---": not C, N or O, or not classified
inline constexpr int32_t sp = 2;
inline constexpr int32_t sp2 = 3;
inline constexpr int32_t sp3 = 4;
inline constexpr int32_t und = 5;  // no rule sets it
}  // namespace hybrid

// The names the connectivity and bond tables print, by code.
inline const FArray<FStr<15>, 7> ATOM_TYPE_NAMES = {"Aliph. cyclic", "End-of-chain", "Side-chain", "Connecting",
                                                    "Aromatic",      "Isolated",     "Undetermined"};
inline const FArray<FStr<15>, 7> BOND_TYPE_NAMES = {"Single",   "Double",       "Triple",         "Metal pi",
                                                    "Aromatic", "Undetermined", "Delocalized N:O"};
inline const FArray<FStr<3>, 5> HYBRID_NAMES = {"---", "sp", "sp2", "sp3", "Und"};

// The numbers and flags of the bond scheme of the last BSCHEM and its rings, with the atoms of
// the last delete. Words that nothing reads (a spare matrix, a flag no routine tests) are not kept.
struct CfcomRecord {
    FArray<int32_t, kEditorBonds, 2> IBOND;                     // atoms of bond K, lower first
    FArray<int32_t, kEditorAtoms> NBATOM;                       // neighbour entries of atom I
    FArray<int32_t, kEditorAtoms, kMaxNeighbours, 2> IBON2;     // the neighbour table, see neighbour()
    FArray<int32_t, kEditorAtoms> IATYP;                        // atom type
    FArray<int32_t, kEditorBonds> IBTYP;                        // bond type
    FArray<int32_t, kEditorAtoms> IHTYP;                        // hybridisation
    FArray<float, kEditorBonds> BONDIS;                         // bond length, Angstrom
    FArray<int32_t, kEditorAtoms> NHADD;                        // hydrogens still lacking; -1 unknown
    FArray<int32_t, kMaxDeleted> NDEL;                          // the atoms of the last delete
    int32_t NRING = 0;                                          // recorded rings
    int32_t NBONDS = 0;                                         // bonds in the bond list
    FArray<float, 8, kMaxRings> RINGAT;                         // the rings, see ring_size()
    bool RINGED = false;                                        // the rings are current

    // Entry J (1..NBATOM(I)) of atom I's neighbour table: the neighbour, and the bond of the
    // bond list that joins them. The table is reached through these two only.
    int32_t& neighbour(int32_t I, int32_t J) { return IBON2(I, J, 1); }
    int32_t neighbour(int32_t I, int32_t J) const { return IBON2(I, J, 1); }
    int32_t& neighbour_bond(int32_t I, int32_t J) { return IBON2(I, J, 2); }
    int32_t neighbour_bond(int32_t I, int32_t J) const { return IBON2(I, J, 2); }

    // Ring K of the ring record: its size, and its atom J (1..size), held as reals.
    int32_t ring_size(int32_t K) const { return NINT(RINGAT(1, K)); }
    int32_t ring_atom(int32_t K, int32_t J) const { return NINT(RINGAT(J + 1, K)); }
    float& ring_size_word(int32_t K) { return RINGAT(1, K); }
    float& ring_atom_word(int32_t K, int32_t J) { return RINGAT(J + 1, K); }
};

// The screen of an edit: its lines and the scale of its picture. The picture's scale is chosen
// afresh at a drawing while SCALED is false and kept while it holds.
struct EditScreen {
    FArray<FStr<kScreenWidth>, kScreenLines> AL;  // 1 title, 2..14 picture, 15..16 prompt,
                                                  // 17 repaint hint, 18..19 messages
    float SCALEF = 0.0f;                          // the scale of the last picture
    bool SCALED = false;                          // the picture's scale holds
};

// The saved copy of the fragment (commands S and U): names, atomic numbers and x, y, z.
struct SavedFragment {
    int32_t NATSAV = 0;                     // atoms of the saved copy
    FArray<FStr<6>, kEditorAtoms> ATNSAV;   // names
    FArray<float, 3, kEditorAtoms> XYZSAV;  // x, y, z
    FArray<int32_t, kEditorAtoms> IZTSAV;   // atomic numbers
};

// The items of a command line by their place: the command word, the three words after it (atom
// names, an element or a group, a hybridisation) and the one number some commands take (a
// distance, a ring size, an angle).
namespace command_item {
inline constexpr int32_t command = 1;
inline constexpr int32_t first_word = 2;   // At, At1
inline constexpr int32_t second_word = 3;  // At2: an atom, an element or a group
inline constexpr int32_t third_word = 4;   // Hy
inline constexpr int32_t number = 1;
}  // namespace command_item

// The command line last read: as parsed, and its command word (its first three characters) and
// the three words after it, which a command reads and never changes.
struct EditCommand {
    ParsedRecord line;
    FStr<3> EDOPT;  // first three characters of the command word
    FStr<6> AT2;    // second word (At, At1)
    FStr<6> AT3;    // third word (At2, an element or a group)
    FStr<6> AT4;    // fourth word (Hy)
};

// The command of a parsed line.
EditCommand edit_command(const ParsedRecord& line);

// The fragment of one edit, a value of its own: read from the atom list when the edit begins and
// handed back when it ends, with the count that tells the edit's outcome. NAT atoms (always the
// count), their names, their ten parameters (x, y, z in Angstrom the first three; the editor
// changes no other, and a new atom's row starts cleared), atomic numbers and atom types (a new
// atom's 0).
struct EditFragment {
    int32_t NAT = 0;
    FArray<FStr<6>, kEditorAtoms> ATNAME;
    FArray<float, kAtomParams, kEditorAtoms> ATXYZ;
    FArray<int32_t, kEditorAtoms> IZAT;
    FArray<int32_t, kEditorAtoms> ITAT;
};

// One edit's work, in its parts: the fragment, the command line last read, the bond scheme, the
// saved copy and the screen. DOVARA makes one for each edit; its command loop hands each command
// the parts it reads (const) and those it writes. Nothing of it outlives the edit. It is a few ten
// kilobytes: make it on the heap.
struct EditSession {
    EditFragment fragment;
    EditCommand command;
    CfcomRecord CFCOM;
    SavedFragment saved;
    EditScreen display;
};

// The fragment's sites: Cartesian, Angstrom, the first three parameters of each atom.
using FragmentSites = AtomListCartesianSites;
using ConstFragmentSites = ConstAtomListCartesianSites;
inline FragmentSites fragment_sites(EditFragment& frag) { return FragmentSites(frag.ATXYZ); }
inline ConstFragmentSites fragment_sites(const EditFragment& frag) { return ConstFragmentSites(frag.ATXYZ); }
// x, y, z of atom I as a view of three values, for the vector routines.
inline FSpan<float> xyz(EditFragment& frag, int32_t I) { return fragment_sites(frag).xyz(I); }
inline FSpan<const float> xyz(const EditFragment& frag, int32_t I) { return fragment_sites(frag).xyz(I); }
// All the parameters of atom I, for clearing a new atom's row.
inline FSpan<float> atom_row(EditFragment& frag, int32_t I) { return AtomSites(frag.ATXYZ).params(I); }

// The first atom of the fragment whose name equals NAME in all six characters; 0 when none does.
int32_t find_atom(const EditFragment& frag, const FStr<6>& NAME);

// Reads one console line into `line`: false at the end of the console input; a blank line, or
// one without a word, leaves no word (NLIT 0).
bool read_console_line(ParsedRecord& line);

// The edit echo: " $$$-edit: " and the command record, to the listing spool. The spool carries 72
// characters, so a record longer than 61 characters goes on in further lines, indented, and none
// of it is lost.
void edit_echo(const FStr<80>& record);

// Moves atom FROM to place TO: its name, x, y, z and atomic number, the only values the editor
// keeps of an atom.
void move_atom(EditFragment& frag, int32_t FROM, int32_t TO);

}  // namespace tormex

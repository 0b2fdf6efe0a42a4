// The space group that the LATT and SYMM records of the compound's SHELX file give, and the check
// that the symbol given for the compound (typed, or from a file) gives the same operators: a
// symbol that contradicts them would have the whole solution run in the wrong group.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "crystal_data/cif_crystal_input.hpp"

namespace tormex {

// One operator of a full group: the rotation R(i, j) row by row (coefficient of old coordinate j
// in new coordinate i) and the translation in 24ths of the cell edges, 0..23.
struct GroupOperator {
    std::array<int32_t, 9> R{};
    std::array<int32_t, 3> t{};
    auto operator<=>(const GroupOperator&) const = default;
};

// A full group: every operator with every centring vector and, when the group is
// centrosymmetric, also with the inversion; translations modulo the lattice translations.
using OperatorSet = std::set<GroupOperator>;

// The group of the SHELX file's symmetry records.
struct FileGroup {
    bool usable = false;  // the file gives a group to check the symbol against
    std::string file;     // the file's disk name
    int32_t LATT = 1;     // SHELX lattice code: 1 P, 2 I, 3 R (obverse), 4 F, 5 A, 6 B, 7 C; > 0 centric
    bool latt_given = false;
    bool from_records = false;      // the group is that of LATT and SYMM records
    std::vector<std::string> SYMM;  // each SYMM record's operator, blanks removed
    OperatorSet ops;
    // What gives the group when it is not the file's own LATT and SYMM records (an item of a
    // CIF: "_space_group_name_Hall '-P 2ybc'"), for the messages.
    std::string described;
};

// The group the operators generate: all their products, translations modulo the lattice. Empty
// when it would hold more than 192 operators.
OperatorSet group_closure(const std::vector<GroupOperator>& generators);

// Reads one SYMM operator ("-X, 0.5+Y, 1/2-Z"); false when the text is no such operator or a
// translation is not a multiple of 1/24.
bool read_symm_operator(std::string_view text, GroupOperator& op);

// The group of SHELX_SYMMETRY (as RESRD left it). A file without LATT and SYMM records gives none;
// a record that cannot be read, or records that make no group, give a warning on the screen
// spool, and the symbol is then not checked.
FileGroup shelx_file_group();

// The group of the CIF's space-group items (as CIFCRY read them), the one they all
// give; none when the CIF gives no item that makes a group. An item that cannot be read gives a
// warning on the screen spool and is left out. Two items that give different groups end the run
// through the error stop, after lines that show each item with the group it gives (a group the
// same but for the origin, or the enantiomorph, counts as the same, as it does for a symbol).
FileGroup cif_file_group(const CifBlockRead& cif);

// The full group of the space-group record SPACE (as the interpreter or SETRSG leave it).
OperatorSet space_record_group();

// The same operators, the same after moving the origin, or a different group.
enum class GroupMatch { Same, SameAfterOriginShift, Different };
GroupMatch compare_groups(const OperatorSet& a, const OperatorSet& b);

// The symbol, in the form the syntax check leaves it, that gives the file's group: the symbols of
// its crystal system with its lattice letter are interpreted on trial, in all the settings of the
// symbol grammar, and the first that gives the same operators (else the first that gives them with
// the origin moved) is taken. Empty when none does. SPACE and the screen stay as they were.
std::string symbol_of_group(const FileGroup& g);

// The symbol that gives the group in the file's own setting, its origin included: the group the
// file settles, which the crystal data then take without a question. Empty when no symbol does,
// and for a SHELX file whose LATT record gives a centring without any SYMM record (its SYMM
// records are missing rather than the group triclinic); LATT 1 alone gives P -1, LATT -1 P 1.
std::string symbol_in_setting(const FileGroup& g);

// Whether the group is that of a LATT record of a centring (|LATT| other than 1) without any SYMM
// record: a file whose SYMM records are missing, against which a symbol is checked for the
// lattice and the centre only.
bool lattice_only(const FileGroup& g);

// Whether the group in SPACE, interpreted from CRYSB.SPGR, is the file's; true when the file gives
// no group to check against; for a file of a lattice only, whether it has its lattice and centre. A group the same but for the origin, or the enantiomorph of the file's
// (which the inversion of a solved structure may choose), passes with a note. Otherwise two lines
// on the screen spool say so, naming the symbol that gives the file's group when one is found, and
// the symbol is refused (false); when the symbol is not `binding` (the crystal input's own, which
// prevails over the other sources) a third line says that it stands, and the result is true.
// right_symbol: the symbol named as giving the file's group, when the symbol did not (else empty).
bool symbol_gives_file_group(const FileGroup& g, bool binding, std::string& right_symbol);

// The Laue group of a full group with its lattice: each of its rotations and their negatives,
// each with every pure translation (centring vector) of the group.
OperatorSet laue_group_of(const OperatorSet& g);

// Whether two groups are each other's enantiomorphs (P 41 and P 43) or the same but for the
// origin: groups the intensities cannot tell apart.
bool enantiomorphic(const OperatorSet& a, const OperatorSet& b);

// One space group of a Laue class: the symbol that gives it in the cell's setting, in the form the
// syntax check leaves it ("P 21/C", "P 1 1 21/A"), and its full group.
struct GroupOfClass {
    std::string symbol;
    OperatorSet ops;
};

// The space groups whose Laue group with lattice (laue_group_of) is `laue`, in the settings of the
// symbol grammar whose axes are the cell's as it stands (monoclinic unique axes and cell choices,
// orthorhombic axis permutations, origin choices), each group once whatever its origin, under the
// symbol of most glide and mirror planes that gives it (the first tried of those). SPACE and the
// screen stay as they were.
std::vector<GroupOfClass> groups_of_laue_class(const OperatorSet& laue);

// The lattice letters the symbols of the Laue group's crystal family take, P first ("PABCIF" for
// the monoclinic and orthorhombic groups, "PR" for the trigonal ones on hexagonal axes, "P" where
// the rotations make a family of their own only on rhombohedral axes, or none fits).
std::string lattice_letters_of(const OperatorSet& laue);

// The centring vectors of a lattice letter P, A, B, C, I, F or R (obverse, on hexagonal axes), in
// 24ths, the null vector first; only the null vector for another letter.
std::vector<std::array<int32_t, 3>> centring_of_letter(char L);

}  // namespace tormex

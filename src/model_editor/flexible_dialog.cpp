#include "model_editor/flexible_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kernel/atom_list.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "model_editor/flexible_records.hpp"
#include "model_editor/torsion_geometry.hpp"
#include "runtime/conversions.hpp"
#include "runtime/error_report.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kYes = 35;            // KETERM's code of Y or y
constexpr int32_t kNo = 24;             // of N or n
constexpr int32_t kEmpty = -1;          // an empty answer
constexpr int32_t kWrongCounts = -3;    // an answer with other counts of words and numbers
constexpr float kCartesianTest = 1.0f;  // mean spread of Cartesian coordinates (Angstrom)
constexpr float kShortestBond = 0.1f;   // two atoms closer than this give no axis
constexpr float kFarthestPair = 1000.0f;  // atoms farther apart take no side from each other
constexpr float kFullTurn = 360.0f;     // degrees
constexpr float kNoRotation = 0.001f;   // a total rotation below this means a full turn

std::string model_atom_name(const MolecaRecord& moleca, int32_t n) { return std::string(moleca.ATNAME(n).view()); }

float distance(const MolecRecord& m, int32_t a, int32_t b) {
    const float dx = m.XO(1, a) - m.XO(1, b);
    const float dy = m.XO(2, a) - m.XO(2, b);
    const float dz = m.XO(3, a) - m.XO(3, b);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Answers ---------------------------------------------------------------------------------

// One console answer, as parsed. At the end of the input no question but the atom question can
// go on.
ParsedRecord answer(int32_t KNUM, int32_t KLIT, int32_t& KEND) {
    const ParsedRecord record = read_answer(KNUM, KLIT, KEND);
    if (console_input_ended()) KERROR("The console input ended inside the ORFLEX dialog", 0, "PREMOD");
    return record;
}

bool yes_or_no(const char* question) {
    screen(question);
    for (;;) {
        int32_t KEND = 0;
        answer(0, 1, KEND);
        if (KEND == kYes) return true;
        if (KEND == kNo) return false;
        screen(" Give Y or N");
        question_asked_again();
    }
}

float own_value() {
    for (;;) {
        int32_t KEND = 0;
        const ParsedRecord a = answer(1, 0, KEND);
        if (KEND >= 0) return a.FNUM(kAnswerNumber);
    }
}

// A step or a total rotation: at most one number, none counting as 0; `ask` shows the question.
// A word is no number of degrees: "NaN" or "full" would otherwise count as 0, a full turn.
template <class Ask>
float step_answer(Ask ask) {
    for (;;) {
        ask();
        int32_t KEND = 0;
        const ParsedRecord a = answer(-1, -1, KEND);
        if (KEND < 0) continue;
        if (a.NFNUM > 1) {
            question_asked_again();
            continue;
        }
        if (a.NLIT > 0) {
            std::string word = word_as_given(kKeywordWord);
            if (word.size() > 20) word = word.substr(0, 20) + "...";
            screen(" " + word + " is not a number of degrees");
            question_asked_again();
            continue;
        }
        return a.NFNUM == 1 ? a.FNUM(kAnswerNumber) : 0.0f;
    }
}

// The atom named in answer to the question for atom `which` (1 or 2) of bond NB; 0 for Q, and
// for the end of the console input.
int32_t atom_answer(const MolecRecord& m, const MolecaRecord& moleca, int32_t which, int32_t NB) {
    for (;;) {
        if (which == 1) {
            screen("");
            screen("");
            screen(" Give the first atom of rotation bond " + edit_I(NB, 2));
        } else {
            screen(" Give the second atom of rotation bond " + edit_I(NB, 2));
        }
        screen(" (or Q if bond" + edit_I(NB - 1, 2) + " was the last one)");
        int32_t KEND = 0;
        const ParsedRecord record = read_answer(0, 1, KEND);
        if (console_input_ended()) return 0;
        if (KEND == kEmpty || KEND == kWrongCounts) continue;
        const FStr<6> word = record.keyword();
        if (word == "Q") return 0;
        for (int32_t N = 1; N <= m.NATOMS; ++N) {
            if (moleca.ATNAME(N) == word) return N;
        }
        screen(" Atom " + std::string(word.view()) + " not present on atom file. Please try again");
        question_asked_again();
    }
}

// ---- Sides of a bond ---------------------------------------------------------------------------

// One pass of the side search of bond NB from `start`, never through `barred`: every atom reached
// gets `mark`. False when the pass with mark 0 reaches an atom that the pass with mark 1 reached:
// the bond's atoms are joined by another path as well.
bool side_pass(MolecRecord& m, int32_t NB, int32_t start, int32_t barred, int32_t mark) {
    FArray<int32_t, kFlexAtoms> visited, NSR, NSR1;
    visited(start) = 1;
    m.IAPRT(start, NB) = mark;
    NSR(1) = start;
    int32_t n = 1;
    while (n > 0) {
        int32_t n1 = 0;
        for (int32_t f = 1; f <= n; ++f) {
            const int32_t F = NSR(f);
            for (int32_t M = 1; M <= m.NATOMS; ++M) {
                if (visited(M) == 1 || M == barred || !(distance(m, F, M) < m.BONDMX)) continue;
                visited(M) = 1;
                if (mark == 0 && m.IAPRT(M, NB) == 1) return false;
                m.IAPRT(M, NB) = mark;
                NSR1(++n1) = M;
            }
        }
        KERNAI(NSR1, NSR, n1);
        n = n1;
    }
    return true;
}

// Atoms that neither pass reached (another molecule) take, one at a time, the side of the nearest
// atom that has one.
void place_unreached(MolecRecord& m, int32_t NB) {
    for (;;) {
        int32_t near = 0, placed = 0;
        float dmin = kFarthestPair;
        for (int32_t N = 1; N <= m.NATOMS; ++N) {
            if (m.IAPRT(N, NB) != -1) continue;
            for (int32_t M = 1; M <= m.NATOMS; ++M) {
                if (m.IAPRT(M, NB) == -1) continue;
                const float d = distance(m, N, M);
                if (d <= dmin) {
                    dmin = d;
                    near = N;
                    placed = M;
                }
            }
        }
        if (near == 0) return;
        m.IAPRT(near, NB) = m.IAPRT(placed, NB);
    }
}

// The sides of bond NB; false for a bond within a ring.
bool find_sides(MolecRecord& m, int32_t NB) {
    for (int32_t N = 1; N <= m.NATOMS; ++N) m.IAPRT(N, NB) = -1;
    side_pass(m, NB, m.first_end(NB), m.second_end(NB), 1);
    if (!side_pass(m, NB, m.second_end(NB), m.first_end(NB), 0)) return false;
    place_unreached(m, NB);
    return true;
}

// ---- The bonds ---------------------------------------------------------------------------------

// Why bond NB as named cannot be a rotation bond (empty when it can), before it is confirmed.
std::string refusal(const MolecRecord& m, const MolecaRecord& moleca, int32_t NB) {
    const int32_t a = m.first_end(NB), b = m.second_end(NB);
    if (a == b || distance(m, a, b) < kShortestBond) return " The two atoms of a rotation bond must be apart";
    for (int32_t L = 1; L < NB; ++L) {
        if ((m.first_end(L) == a && m.second_end(L) == b) || (m.first_end(L) == b && m.second_end(L) == a)) {
            return " This bond is rotation bond" + edit_I(L, 2) + " already";
        }
    }
    for (const int32_t atom : {a, b}) {
        int32_t ends = 0;
        for (int32_t L = 1; L < NB; ++L) ends += (m.first_end(L) == atom ? 1 : 0) + (m.second_end(L) == atom ? 1 : 0);
        if (ends >= kMaxBondsAtAtom) return " Atom " + model_atom_name(moleca, atom) + " ends three rotation bonds already";
    }
    return "";
}

// The step of bond NB: given in degrees, or left to ROTSTP.
void ask_step(MolecRecord& m, const MolecaRecord& moleca, FlexibleDialogState& s, int32_t NB) {
    const std::string names = model_atom_name(moleca, m.first_end(NB)) + "and " + model_atom_name(moleca, m.second_end(NB));
    if (s.FIRST) {
        screen(" ");
        screen(" The size of the rotation steps can now be given in degrees");
        screen(" for each rotation-bond");
        screen(" Or the rotation steps can be calculated by the program.");
        s.CALROT = yes_or_no(" Do you want calculation of stepsize? (Y/N)");
    }
    if (!s.CALROT) {
        float step = 0.0f;
        for (;;) {
            step = step_answer([] {
                screen(" Give the stepsize (in degrees) for rotation around");
                screen(" this bond");
            });
            if (step > 0.0f) break;
            screen(" The step must be positive: rotation bond" + edit_I(NB, 2) + " (" + model_atom_name(moleca, m.first_end(NB)) + "-" +
                   model_atom_name(moleca, m.second_end(NB)) + ")");
            question_asked_again();
        }
        listing(" The rotation stepsize around the bond between atoms " + names);
        listing(" is" + edit_F(step, 6, 1) + " degrees");
        m.DROT(NB) = step * kTorsionRadiansPerDegree;
        m.ISEQR(NB) = NB;
    } else if (s.FIRST) {
        s.FIRST = false;
        screen(" ");
        screen(" The DEFAULT value for the maximal displacement in Angstrom");
        screen(" of an atom due to rotation around given bonds is" + edit_F(m.DISPMX, 5, 2) + " A");
        if (!yes_or_no(" Do you want to use the DEFAULT value? (Y/N)")) {
            for (;;) {
                screen(" Give your own value");
                m.DISPMX = own_value();
                if (m.DISPMX > 0.0f) break;
                screen(" The maximal displacement must be positive");
                question_asked_again();
            }
        }
        listing(" Rotation stepsizes are calculated such that the maximal displacement");
        listing(" of an atom by one step is not more than" + edit_F(m.DISPMX, 5, 2) + " Angstrom");
    }
}

// The total rotation of bond NB.
void ask_total_rotation(MolecRecord& m, const MolecaRecord& moleca, const FlexibleDialogState& dialog, int32_t NB) {
    float value = 0.0f;
    for (;;) {
        value = step_answer([] {
            screen(" ");
            screen(" Give the total rotation in degrees(or 0 for 360.)");
        });
        if (value >= 0.0f) break;
        // a negative total is no turn the generator makes: taken as a full turn it was unsaid
        screen(" The total rotation must be 0 (a full turn) or positive: rotation bond" + edit_I(NB, 2));
        question_asked_again();
    }
    if (value < kNoRotation) value = kFullTurn;
    listing(" The total rotation around the bond between atoms " + model_atom_name(moleca, m.first_end(NB)) + "and " +
            model_atom_name(moleca, m.second_end(NB)));
    listing(" is" + edit_F(value, 6, 1) + " degrees");
    // More than a full turn only comes back to conformers made already.
    const float turn = std::min(value, kFullTurn) * kTorsionRadiansPerDegree;
    m.total_rotation(NB) = turn;
    m.TRANGL(NB) = turn;
    if (!dialog.CALROT && value >= kFullTurn) m.TRANGL(NB) = turn - 0.5f * m.DROT(NB);
}

// Asks for the rotation bonds; gives their number.
int32_t ask_bonds(MolecRecord& m, const MolecaRecord& moleca, FlexibleDialogState& s) {
    int32_t NB = 1;
    // A bond is asked by two answers and confirmed by more; the bonds refused in a row are
    // counted here, since each answer alone was taken.
    int32_t refused = 0;
    const auto refuse = [&refused] {
        if (++refused >= kMaxAnswersNotUnderstood) too_many_answers_not_understood();
    };
    for (;;) {
        if (NB > kMaxRotationBonds) {
            screen(" At most 10 rotation bonds");
            break;
        }
        const int32_t first = atom_answer(m, moleca, 1, NB);
        if (first == 0) break;
        const int32_t second = atom_answer(m, moleca, 2, NB);
        if (second == 0) break;
        m.first_end(NB) = first;
        m.second_end(NB) = second;
        const std::string why = refusal(m, moleca, NB);
        if (!why.empty()) {
            screen(why);
            refuse();
            continue;
        }
        screen(" Rotation-bond" + edit_I(NB, 2) + " : " + model_atom_name(moleca, first) + "-" + model_atom_name(moleca, second));
        if (!yes_or_no(" Is it OK? (Y/N)")) {
            refuse();
            continue;
        }
        const float D = distance(m, first, second);
        if (D > m.BONDMX) {
            screen(" The distance between atom " + model_atom_name(moleca, first) + " and atom " + model_atom_name(moleca, second) + " is:" +
                   edit_F(D, 6, 2));
            if (!yes_or_no(" This is rather long. Is it OK? (Y/N)")) {
                refuse();
                continue;
            }
        }
        if (!find_sides(m, NB)) {
            screen(" Rotation bond within a ring system");
            screen(" This rotation bond between atom " + model_atom_name(moleca, first) + " and atom " + model_atom_name(moleca, second));
            screen(" cannot be used by ORFLEX");
            refuse();
            continue;
        }
        refused = 0;
        ask_step(m, moleca, s, NB);
        ask_total_rotation(m, moleca, s, NB);
        ++NB;
    }
    return NB - 1;
}

// ---- Fragments ---------------------------------------------------------------------------------

[[noreturn]] void not_rigid_parts() {
    stop_with_report(" Each rotation bond must join two parts that no other path joins",
                     " Rotation bonds do not cut the model into rigid parts", 0, "PREMOD");
}

// The code of each atom's side pattern: one bit per bond on whose first-named side it lies.
void side_codes(const MolecRecord& m, int32_t NB, FArray<int32_t, kFlexAtoms>& NSETA) {
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        int32_t code = 1;
        for (int32_t L = 1; L <= NB; ++L) code += m.IAPRT(N, L) == 1 ? (1 << (L - 1)) : 0;
        NSETA(N) = code;
    }
}

// The pieces of equal side pattern (each atom's piece, by the piece's first atom) and the depth
// of each piece from the one beyond the second atom of the first bond. They must form a tree
// joined by the bonds; anything else ends the run.
void piece_tree(const MolecRecord& m, int32_t NB, const FArray<int32_t, kFlexAtoms>& NSETA,
                FArray<int32_t, kFlexAtoms>& piece, FArray<int32_t, kFlexAtoms>& depth) {
    FArray<int32_t, kFlexAtoms> piece_code;
    int32_t npieces = 0;
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        int32_t p = 0;
        for (int32_t q = 1; q <= npieces && p == 0; ++q) p = piece_code(q) == NSETA(N) ? q : 0;
        if (p == 0) {
            p = ++npieces;
            piece_code(p) = NSETA(N);
        }
        piece(N) = p;
    }
    if (npieces != NB + 1) not_rigid_parts();
    depth.fill(-1);
    const int32_t root = piece(m.second_end(1));
    depth(root) = 0;
    for (int32_t level = 0, reached = 1; reached > 0; ++level) {
        reached = 0;
        for (int32_t L = 1; L <= NB; ++L) {
            const int32_t p1 = piece(m.first_end(L)), p2 = piece(m.second_end(L));
            if (depth(p1) == level && depth(p2) == -1) {
                depth(p2) = level + 1;
                ++reached;
            }
            if (depth(p2) == level && depth(p1) == -1) {
                depth(p1) = level + 1;
                ++reached;
            }
        }
    }
    for (int32_t p = 1; p <= npieces; ++p) {
        if (depth(p) == -1) not_rigid_parts();
    }
}

// Every atom's fragment (fragment_of): bond by bond, the piece of its first atom (or of the
// other, when that is numbered) becomes the bond's fragment, the bond's ends ordered to match;
// the atoms left over make fragment NB + 1.
void assign_fragments(MolecRecord& m, int32_t NB, const FArray<int32_t, kFlexAtoms>& NSETA,
                      const FArray<int32_t, kFlexAtoms>& piece, const FArray<int32_t, kFlexAtoms>& depth) {
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t r = 1; r <= 4; ++r) m.MPRT(r, N) = 0;
    }
    const FArray<int32_t, 2, kMaxRotationBonds> named = m.NT;
    FArray<int32_t, kFlexAtoms> code = NSETA;
    bool stuck = false;
    for (int32_t L = 1; L <= NB && !stuck; ++L) {
        if (code(m.first_end(L)) == 0) std::swap(m.first_end(L), m.second_end(L));
        const int32_t c = code(m.first_end(L));
        stuck = c == 0;
        for (int32_t N = 1; N <= m.NATOMS && !stuck; ++N) {
            if (code(N) == c) {
                m.fragment_of(N) = L;
                code(N) = 0;
            }
        }
    }
    if (stuck) {
        // Taken in their order the bonds met two numbered pieces: every bond's fragment is then
        // its piece farther from the piece beyond the second atom of the first bond.
        m.NT = named;
        code = NSETA;
        for (int32_t L = 1; L <= NB; ++L) {
            if (depth(piece(m.second_end(L))) > depth(piece(m.first_end(L)))) std::swap(m.first_end(L), m.second_end(L));
            const int32_t p = piece(m.first_end(L));
            for (int32_t N = 1; N <= m.NATOMS; ++N) {
                if (piece(N) == p) {
                    m.fragment_of(N) = L;
                    code(N) = 0;
                }
            }
        }
    }
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        if (code(N) != 0) m.fragment_of(N) = NB + 1;
    }
}

// The rigid fragments of NB bonds: every atom's fragment (fragment_of), the bonds' end atoms
// ordered so that first_end(L) lies in fragment L, and the links in rows 2 to 4.
void number_fragments(MolecRecord& m, int32_t NB) {
    FArray<int32_t, kFlexAtoms> NSETA;
    side_codes(m, NB, NSETA);
    FArray<int32_t, kFlexAtoms> piece;
    FArray<int32_t, kFlexAtoms> depth;
    piece_tree(m, NB, NSETA, piece, depth);
    assign_fragments(m, NB, NSETA, piece, depth);
    // The links: the fragments across the bonds that end at each atom, in bond order.
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        int32_t row = 1;
        for (int32_t L = 1; L <= NB; ++L) {
            if (N == m.first_end(L)) m.MPRT(++row, N) = m.fragment_of(m.second_end(L));
            if (N == m.second_end(L)) m.MPRT(++row, N) = m.fragment_of(m.first_end(L));
        }
    }
}

// ---- Reading ---------------------------------------------------------------------------------

[[noreturn]] void kept_model_unreadable() {
    stop_with_report(" The kept models are written and read back by this run only",
                     "A kept flexible model cannot be read back", 0, "PREMOD");
}

// The fixed-bond count, the fixing sequence and the torsions of a kept model.
void read_kept_records(MolecRecord& m, int32_t IUNIT) {
    Units& u = Units::instance();
    std::string count, sequence, torsions;
    if (!u.read_record(IUNIT, count) || !u.read_record(IUNIT, sequence) || !u.read_record(IUNIT, torsions)) {
        kept_model_unreadable();
    }
    const int32_t nbonds = m.NFRAGS - 1;
    int NBF = 0;
    if (!read_I(columns(count, 1, 2), NBF) || NBF < 1 || NBF > nbonds) kept_model_unreadable();
    for (int32_t k = 1; k <= NBF; ++k) {
        int bond = 0;
        if (!read_I(columns(sequence, 2 * k - 1, 2 * k), bond) || bond < 1 || bond > nbonds) kept_model_unreadable();
        m.ISEQR(k) = bond;
    }
    for (int32_t k = 1; k <= nbonds; ++k) {
        float t = 0.0f;
        if (!read_F(columns(torsions, 6 * k - 5, 6 * k), 1, t)) kept_model_unreadable();
        m.TORSI(k) = t;
    }
    m.NBFIXD = NBF;
}

// The atom set at the unit's position into MOLEC and MOLECA, checked for Cartesian coordinates.
void read_model(MolecRecord& m, MolecaRecord& moleca, int32_t IUNIT) {
    FArray<float, 10, kFlexAtoms> params;
    FArray<int32_t, kFlexAtoms> IZAT;
    int32_t KEYT = 0;
    ATOMIN(IUNIT, params, moleca.ATNAME, IZAT, kFlexAtoms, m.NATOMS, KEYT);
    if (m.NATOMS < 2) KERROR(" A flexible model needs at least two atoms", 0, "PREMOD");
    Vec3f c;
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) c(i) = c(i) + params(i, N);
    }
    for (int32_t i = 1; i <= 3; ++i) c(i) = c(i) / static_cast<float>(m.NATOMS);
    float S = 0.0f;
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) S = S + std::fabs(params(i, N) - c(i));
    }
    if (S / static_cast<float>(m.NATOMS - 1) < kCartesianTest) KERROR(" No Cartesian coordinates", 0, "PREMOD");
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) m.XO(i, N) = params(i, N);
    }
}

// The minimum non-bonded distance: the default or the user's own.
void ask_contact_limit(MolecRecord& m) {
    screen(" Program ORFLEX generates a number of models,");
    screen(" by variing torsion angles of specified bonds.");
    screen(" These rotation-bonds must be given by the names of");
    screen(" the two atoms forming the bond.");
    screen(" ");
    screen(" The DEFAULT value for the minimum distance between");
    screen(" nonbonded atoms (which are not involved in a bond-angle)");
    screen(" is " + edit_F(m.DLIM, 4, 2) + " Angstrom)");
    if (!yes_or_no(" Do you want to use the DEFAULT value? (Y/N)")) {
        screen(" Give your own value");
        m.DLIM = own_value();
    }
    listing(" The minimum distance between nonbonded atoms (which are not involved");
    listing(" in a bond-angle) is " + edit_F(m.DLIM, 4, 2) + " Angstrom)");
    listing("     ");
}

}  // namespace

void PREMOD(MolecRecord& m, MolecaRecord& moleca, FlexibleDialogState& s, int32_t IUNIT) {
    const bool dialog = IUNIT == unit::kFlexibleModel;
    if (dialog) {
        int32_t KINQ = 0;
        FILINQ(IUNIT, "ATMOD", Form::Formatted, Access::Input, KINQ);
        if (KINQ == -1) KERROR("atmod not found", 0, "MODGEN");
        m.NBFIXD = 0;
        KERNZA(0.0f, m.TORSI, kMaxRotationBonds);
    } else {
        read_kept_records(m, IUNIT);
    }
    read_model(m, moleca, IUNIT);

    if (dialog) {
        s.CALROT = false;
        ask_contact_limit(m);
        const int32_t NB = ask_bonds(m, moleca, s);
        if (NB == 0) {
            job_missing("no rotation bond was given: no flexible models made");
            KEPROX();
            throw InternalError("the end step came back after the flexible-model dialog");
        }
        m.NFRAGS = NB + 1;
        number_fragments(m, NB);
    }

    if (m.NBFIXD != m.NFRAGS - 1) {
        if (s.CALROT) {
            ROTSTP(m);
        } else {
            m.NBFIXD = m.NBFIXD + 1;
        }
    }
}

}  // namespace tormex

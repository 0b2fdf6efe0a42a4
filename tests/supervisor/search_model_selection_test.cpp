// Selection of a search model from the model libraries, and the shipped model library itself.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_data/element_tables.hpp"
#include "dialog_test_support.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/search_model_selection.hpp"

namespace tormex::search_model_selection_test {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;
using test::DialogTest;

// The library in the source tree. The tests take their expected models from it, and SelectionTest
// points the selection at it, so a run does not depend on an installed copy except in the test
// that compares the two.
const fs::path kSourceLibrary = fs::path(TORMEX_SOURCE_DIR) / "share" / "tormex" / "orbase";

struct Atom {
    std::string name;
    double x, y, z;
};
struct Model {
    std::string code;
    double number = 0;
    std::vector<Atom> atoms;
};

// The entries of a library file, read plainly (header words and numbers, ATOM records).
std::vector<Model> library_models(const fs::path& p) {
    std::vector<Model> models;
    // True only between a header and its END. ATOM lines are added to models.back(), so without
    // this flag such a line ahead of the first header would reach into an empty vector.
    bool inside = false;
    for (const std::string& line : test::read_lines(p)) {
        if (line.rfind("ATMOD ", 0) == 0) {
            std::istringstream s(line.substr(6));
            Model m;
            // Code and number are taken in this order, so this reader suits headers that carry
            // both. Of "ATMOD 42.0" it would make a code "42.0" and leave the number 0.
            s >> m.code >> m.number;
            models.push_back(m);
            inside = true;
        } else if (inside && line.rfind("ATOM ", 0) == 0) {
            // Six characters are dropped although the test above matches five: the records have
            // two blanks after ATOM. A name directly after the first blank would lose its first
            // letter.
            std::istringstream s(line.substr(6));
            Atom a;
            s >> a.name >> a.x >> a.y >> a.z;
            models.back().atoms.push_back(a);
        } else if (line.rfind("END", 0) == 0) {
            // Also met for END lines outside an entry, where it changes nothing. A new ATMOD
            // header starts the next model even when no END came before it.
            inside = false;
        }
    }
    return models;
}

// The ATOM records of atmod, as the selection wrote them.
std::vector<Atom> atmod_atoms() {
    std::vector<Atom> atoms;
    // The relative name is resolved in the working directory at the time of the call. Records of
    // all sets in the file go into one list, so the result is one model only while atmod holds a
    // single set.
    for (const std::string& line : test::read_lines("atmod")) {
        if (line.rfind("ATOM ", 0) != 0) continue;
        std::istringstream s(line.substr(6));
        Atom a;
        s >> a.name >> a.x >> a.y >> a.z;
        atoms.push_back(a);
    }
    return atoms;
}

float covalent_radius(const std::string& name) {
    int32_t NLET = 0, IZ = 0;
    // The first two characters go in as they are, so C1 is passed with its digit and ATOMIZ has to
    // tell the element from it. The atomic number comes back in IZ.
    ATOMIZ(FStr<2>(name.substr(0, 2)), NLET, IZ);
    EXPECT_GE(IZ, 1) << name;
    // EXPECT_GE does not stop the test, so a name without an element still gets here. The zero
    // keeps COVR from being asked for an index below 1.
    return IZ >= 1 ? element_data::COVR(IZ) : 0.0f;
}

struct SelectionTest : DialogTest {
    void SetUp() override {
        DialogTest::SetUp();
        // Set after the base SetUp and before any SELORB call, so searches that reach the system
        // library read the source copy. A test that wants another library overrides this value in
        // its own body.
        model_selection_state.installed_library = kSourceLibrary.string();
    }
};

TEST(ModelLibrary, IsInstalledBesideTheProgram) {
    const fs::path installed = fs::path(TORMEX_BIN_DIR).parent_path() / "share" / "tormex" / "orbase";
    ASSERT_TRUE(test::file_exists(installed));
    // Compared line by line, so an installed copy left behind by an edit of the source library
    // fails here.
    EXPECT_EQ(test::read_lines(installed), test::read_lines(kSourceLibrary));
    EXPECT_EQ(fs::path(installed_model_library()).filename(), "orbase");
}

TEST(ModelLibrary, EveryBondedDistanceAgreesWithCovalentRadii) {
    const std::vector<Model> models = library_models(kSourceLibrary);
    // Keeps the loop below from passing on an empty or barely readable library.
    ASSERT_GE(models.size(), 10u);
    std::set<std::string> codes;
    std::set<double> numbers;
    for (const Model& m : models) {
        SCOPED_TRACE(m.code);
        // Only six letters count because the selection compares codes on their first six: BENZENE
        // finds BENZEN. Two codes that differ from the seventh letter on would be the same to it.
        EXPECT_TRUE(codes.insert(m.code.substr(0, 6)).second) << "code twice";
        EXPECT_TRUE(numbers.insert(m.number).second) << "number twice";
        // Fatal for the test, unlike the checks around it: the search below starts from atom 0 and
        // the centroid divides by n, so an empty model must not get that far.
        ASSERT_GE(m.atoms.size(), 3u);
        const int n = static_cast<int>(m.atoms.size());
        // bonded: within 15 % above the sum of the covalent radii; no pair may come closer than
        // 80 % of it (double and aromatic bonds are shorter than the single-bond sum)
        std::vector<std::vector<int>> bonded(n);
        int bonds = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const Atom& a = m.atoms[i];
                const Atom& b = m.atoms[j];
                const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
                const double sum = covalent_radius(a.name) + covalent_radius(b.name);
                // With radii adding up to 1.50, a distance below 1.20 fails, one up to 1.725
                // counts as a bond, and a longer one is simply not bonded.
                EXPECT_GE(d, 0.80 * sum) << a.name << "-" << b.name << " " << d;
                if (d <= 1.15 * sum) {
                    bonded[i].push_back(j);
                    bonded[j].push_back(i);
                    ++bonds;
                }
            }
        }
        // Connecting n atoms takes at least n - 1 bonds, and each ring adds one. The count alone
        // does not prove a single fragment, since a ring in one part can make up for a gap
        // elsewhere; the walk below settles that.
        EXPECT_GE(bonds, n - 1);
        // one connected fragment
        std::vector<bool> seen(n, false);
        // Depth-first walk over the bonds from atom 0. An atom is marked when it is pushed, not
        // when it is popped, so one reached from two sides of a ring is counted once.
        std::vector<int> stack{0};
        seen[0] = true;
        int reached = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            for (int j : bonded[i]) {
                if (!seen[j]) {
                    seen[j] = true;
                    ++reached;
                    stack.push_back(j);
                }
            }
        }
        EXPECT_EQ(reached, n);
        // Cartesian about the centroid
        double cx = 0, cy = 0, cz = 0;
        for (const Atom& a : m.atoms) {
            cx += a.x;
            cy += a.y;
            cz += a.z;
        }
        EXPECT_NEAR(cx / n, 0.0, 1e-4);
        EXPECT_NEAR(cy / n, 0.0, 1e-4);
        EXPECT_NEAR(cz / n, 0.0, 1e-4);
    }
}

TEST(ModelLibrary, ExpectedBondCountsOfTheRings) {
    // benzene 6, naphthalene 11, the chair 6, the steroid nucleus 20 bonds
    const std::map<std::string, int> expected = {{"BENZEN", 6}, {"NAPHTH", 11}, {"CYHEXC", 6}, {"STEROI", 20},
                                                 {"BIPHEN", 13}, {"PO4", 4},    {"MX6", 6}};
    for (const Model& m : library_models(kSourceLibrary)) {
        auto it = expected.find(m.code);
        // Only the models in the table are counted; the others are left to the general checks of
        // the test above.
        if (it == expected.end()) continue;
        // For one connected fragment the count is atoms - 1 + rings. Naphthalene with ten atoms
        // and two rings gives 10 - 1 + 2 = 11, and PO4 with five atoms and no ring gives 4.
        int bonds = 0;
        for (std::size_t i = 0; i < m.atoms.size(); ++i) {
            for (std::size_t j = i + 1; j < m.atoms.size(); ++j) {
                const Atom& a = m.atoms[i];
                const Atom& b = m.atoms[j];
                const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
                // The same 15 % limit as in the test of the bonded distances; the two must be
                // changed together.
                if (d <= 1.15 * (covalent_radius(a.name) + covalent_radius(b.name))) ++bonds;
            }
        }
        EXPECT_EQ(bonds, it->second) << m.code;
    }
}

TEST_F(SelectionTest, EveryLibraryModelIsSelectedByItsCodeAndByItsNumber) {
    const std::vector<Model> models = library_models(kSourceLibrary);
    std::string text;
    for (const Model& m : models) {
        std::ostringstream n;
        // The stream prints six significant digits, so 17.5 becomes "17.5". A library number with
        // more digits would be typed rounded.
        n << m.number;
        text += m.code + "\n" + n.str() + "\n";
    }
    // All answers are queued at once, code then number for each model, and each SELORB call below
    // takes one. The loops must therefore run in this same order.
    answers(text);
    for (const Model& m : models) {
        for (int by_number = 0; by_number < 2; ++by_number) {
            SCOPED_TRACE(m.code + (by_number ? " by number" : " by code"));
            SELORB();
            const Records atmod = test::disk_records("atmod");
            ASSERT_FALSE(atmod.empty());
            std::istringstream head(atmod[0].substr(6));
            std::string code;
            double number = 0;
            head >> code >> number;
            // The whole code is compared, while the header written to atmod holds six letters, so
            // a longer code in the library would fail here.
            EXPECT_EQ(code, m.code);
            EXPECT_DOUBLE_EQ(number, m.number);
            EXPECT_EQ(atmod.back(), "END");
            const std::vector<Atom> atoms = atmod_atoms();
            ASSERT_EQ(atoms.size(), m.atoms.size());
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                EXPECT_EQ(atoms[i].name, m.atoms[i].name);
                EXPECT_DOUBLE_EQ(atoms[i].x, m.atoms[i].x);
            }
            // left open at its start on IFILE(1) for the atom-file reader, which loads it
            EXPECT_EQ(Units::instance().position(SYSTA.IFILE(unit::kAtoms)), 0);
            EXPECT_FALSE(Units::instance().connected(IORB));
            // Reads on from the unit that SELORB left open, with no opening or rewinding in
            // between. This is why the position must be 0 above.
            ATOMIN(SYSTA.IFILE(unit::kAtoms), ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
            ASSERT_EQ(XDATX.NAT, static_cast<int32_t>(m.atoms.size()));
                    const ConstAtomSites sites(ATOMX.ATXYZ);  // Cartesian: z in Angstrom
            for (int32_t i = 1; i <= XDATX.NAT; ++i) {
                // The atom tables count from 1 and the vector from 0, hence i - 1.
                EXPECT_TRUE(ATNAMA.ATNAME(i) == m.atoms[i - 1].name);
                EXPECT_NEAR(sites.z(i), m.atoms[i - 1].z, 1e-5);
                int32_t NLET = 0, IZ = 0;
                ATOMIZ(FStr<2>(m.atoms[i - 1].name.substr(0, 2)), NLET, IZ);
                EXPECT_EQ(ATOMX.IZAT(i), IZ);
            }
        }
    }
}

// Each entry serves a case: two share the code BENZEN, so file order decides; CELLED has the
// number 0.001 and a cell; one header has a number but no code; NONUMB has a code but no number,
// and ends at FINISH without an END. Changing an entry or their order affects several tests.
const Records kUserLibrary = {
    "some words ahead of the first entry",
    "ATMOD benzene  1.0 CARTX",
    "REMARK the user's own benzene",
    "ATOM  C1   9.0 0.0 0.0",
    "ATOM  C2   8.0 0.0 0.0",
    "ATOM  C3   7.0 0.0 0.0",
    "END",
    "ATMOD BENZEN 17.5",
    "ATOM  C1   1.0 0.0 0.0",
    "END",
    "ATMOD CELLED 0.001 MCELL 10 11 12 90 95.5 90",
    "ATOM  O1   0.1 0.2 0.3",
    "ATOM  O2   0.2 0.2 0.3",
    "ATOM  O3   0.3 0.2 0.3",
    "END",
    "ATMOD 42.0",
    "ATOM  C1   1.0 0.0 0.0",
    "END",
    "ATMOD NONUMB CART",
    "ATOM  C1   1.0 0.0 0.0",
    "ATOM  C2   2.0 0.0 0.0",
    "FINISH",
};

TEST_F(SelectionTest, UserLibraryFirstAndTheFirstMatchInFileOrder) {
    test::write_text_records("oruser", kUserLibrary);
    answers("BENZENE\n");  // seven letters: compared on the first six, whatever the case
    SELORB();
    const Records atmod = test::disk_records("atmod");
    // The header is written anew in fixed columns, with CARTX turned into CART and a cell of
    // zeros, while the remark and ATOM records are copied unchanged. The screen shows the header
    // as it stood in the library.
    EXPECT_EQ(atmod, (Records{"ATMOD BENZEN   1.000 CART     0.000   0.000   0.000   0.00   0.00   0.00",
                              "REMARK the user's own benzene", "ATOM  C1   9.0 0.0 0.0", "ATOM  C2   8.0 0.0 0.0",
                              "ATOM  C3   7.0 0.0 0.0", "END"}));
    const Records shown = screen();
    EXPECT_TRUE(test::holds_run(shown, {" Search model found in  orbase.  Header record:",
                                        " ATMOD benzene  1.0 CARTX", " REMARK the user's own benzene"}));
    EXPECT_TRUE(SYSTB.CHOUT == " Search model found in  orbase.  Header record:");
}

TEST_F(SelectionTest, ModelCellIsCopiedInItsFixedColumns) {
    test::write_text_records("oruser", kUserLibrary);
    // Lower case on purpose: the code is matched without regard to case, and atmod gets it in
    // capitals. Cell lengths are written with three decimals and angles with two.
    answers("celled\n");
    SELORB();
    EXPECT_EQ(test::disk_records("atmod").front(),
              "ATMOD CELLED   0.001 MCELL   10.000  11.000  12.000  90.00  95.50  90.00");
}

TEST_F(SelectionTest, NumbersAreMatchedInThousandths) {
    test::write_text_records("oruser", kUserLibrary);
    // 0.0001 and 999.9996 are refused; 0.0004 is 1 thousandth: the entry numbered 0.001
    answers("0.0001\n999.9996\n0.0004\n");
    // One call takes all three answers: a number out of range is refused and asked for again,
    // without ending the selection.
    SELORB();
    const Records shown = screen();
    int refused = 0;
    for (const std::string& l : shown) {
        // The comparison adds 1 for a matching line and 0 otherwise; the other counts over screen
        // lines work the same way.
        refused += l == " Number must be in the range 0.001 - 999.999, please, try again:";
    }
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(test::disk_records("atmod").front().substr(0, 12), "ATMOD CELLED");
    // a header with a number but no code is found by its number
    answers("42\n");
    SELORB();
    // The six code columns stay blank, so the number keeps its place in the header.
    EXPECT_EQ(test::disk_records("atmod").front().substr(0, 20), "ATMOD         42.000");
}

TEST_F(SelectionTest, AnswerOfCodeAndNumberGetsTheHelpText) {
    // The help names the libraries searched, where they are, and their models: it once sent the
    // user to a listing and a primer that no folder holds.
    test::write_text_records("oruser", kUserLibrary);
    // One call takes all four lines. The code with a number and the H each bring the help, the
    // empty line brings only its message, and the last answer selects.
    answers("BENZEN 1\nH\n\nBENZEN\n");
    SELORB();
    const Records shown = screen();
    int helps = 0;
    for (const std::string& l : shown) helps += l == " The models of your library file, number and code:";
    EXPECT_EQ(helps, 2);
    EXPECT_TRUE(test::holds_line(shown, "    oruser"));
    // Four entries fill the line, and the one without a code shows its number alone.
    EXPECT_TRUE(test::holds_line(shown, "   1.000 BENZEN  17.500 BENZEN   0.001 CELLED  42.000"));
    EXPECT_TRUE(test::holds_line(shown, " The models of the system's library file, number and code:"));
    EXPECT_TRUE(test::holds_line(shown, "    " + kSourceLibrary.string()));
    // every model of the shipped library by its number and code, four to a line
    std::string listed;
    // Joined with line ends, so that an entry split over two lines would not be found.
    for (const std::string& l : shown) listed += l + "\n";
    for (const Model& m : library_models(kSourceLibrary)) {
        char entry[32];
        // The same layout as the help: number 1 with the code BENZEN gives "   1.000 BENZEN".
        std::snprintf(entry, sizeof entry, "%8.3f %-6s", m.number, m.code.c_str());
        EXPECT_NE(listed.find(entry), std::string::npos) << entry << "\n" << listed;
    }
    EXPECT_TRUE(test::holds_line(shown, " Your input line is empty"));
    // the search goes on in the user's library from its start after the help: its first BENZEN
    EXPECT_EQ(test::disk_records("atmod").front().substr(0, 20), "ATMOD BENZEN   1.000");
    EXPECT_EQ(test::disk_records("atmod").at(1), "REMARK the user's own benzene");
}

TEST_F(SelectionTest, ThreeUnsuccessfulSearchesEndTheRun) {
    // no user library: the system library is searched; a number without a match never matches
    // a header without a number, a code never matches a header without one
    answers("NOSUCH\n77\n123.456\n");
    const int status = run([] { SELORB(); });
    EXPECT_EQ(status, kExitErrorStop);
    const Records shown = screen();
    int missing = 0, unsuccessful = 0, again = 0;
    for (const std::string& l : shown) {
        missing += l == " File oruser not found, read orbase";
        unsuccessful += l == " End of file: search unsuccesful";
        again += l == " Try again??";
    }
    // The message comes once for each search, so oruser is looked for anew every time.
    EXPECT_EQ(missing, 3);
    EXPECT_EQ(unsuccessful, 3);
    // One less than the searches: after the third failure the run ends instead of asking again.
    EXPECT_EQ(again, 2);
    EXPECT_TRUE(test::holds_line(shown, " ERROR : Too many trials"));
    EXPECT_FALSE(test::file_exists("atmod"));
}

TEST_F(SelectionTest, EntryRunningToTheEndOfTheFileIsClosed) {
    test::write_text_records("oruser", kUserLibrary);
    answers("NONUMB\n");
    SELORB();
    // FINISH ends the entry but is not copied; an END is written in its place. The missing number
    // and cell appear as zeros.
    EXPECT_EQ(test::disk_records("atmod"),
              (Records{"ATMOD NONUMB   0.000 CART     0.000   0.000   0.000   0.00   0.00   0.00",
                       "ATOM  C1   1.0 0.0 0.0", "ATOM  C2   2.0 0.0 0.0", "END"}));
}

TEST_F(SelectionTest, ForeignRecordInTheEntryLeavesTheOldModelFileAlone) {
    const Records old_atmod = {"ATMOD  CART   the old model", "ATOM  C1 1 0 0", "ATOM  C2 2 0 0",
                               "ATOM  C3 3 0 0", "END", "ATMOD  CART second", "ATOM  C1 1 0 0", "END"};
    test::write_text_records("atmod", old_atmod);
    // The foreign BIJ record comes after a good ATOM record, so the failure is met in the middle
    // of the entry.
    test::write_text_records("orbase", {"ATMOD ANISO 5.0 CART", "ATOM  C1 1 0 0", "BIJ   C1 1 1 1 0 0 0", "END"});
    answers("ANISO\n");
    const int status = run([] { SELORB(); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : Error on orbase file"));
    // The old file holds two sets, so the comparison shows that it survives whole, not just its
    // first set.
    EXPECT_EQ(test::disk_records("atmod"), old_atmod);
    EXPECT_FALSE(test::file_exists("atmod.new"));
}

TEST_F(SelectionTest, NewModelFileHoldsOneSetWhateverTheOldOneHeld) {
    test::write_text_records("atmod", {"ATMOD  CART a", "ATOM  C1 1 0 0", "END", "ATMOD  CART b", "ATOM  C1 1 0 0",
                                       "END", "FINISH"});
    answers("PO4\n");
    SELORB();
    const Records atmod = test::disk_records("atmod");
    int headers = 0;
    for (const std::string& l : atmod) headers += l.rfind("ATMOD", 0) == 0;
    // The old sets and the FINISH are gone: a selection replaces atmod and does not append to it.
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(atmod.size(), 1u + 3u + 5u + 1u);  // header, three remarks, five atoms, END
}

TEST_F(SelectionTest, WorkingDirectoryLibraryComesBeforeTheInstalledOne) {
    // The atoms are named N1 to N3 as a mark: the first name in atmod then tells which of the two
    // libraries the entry came from.
    test::write_text_records("orbase", {"ATMOD BENZEN 1.0 CART", "ATOM  N1 1 0 0", "ATOM  N2 2 0 0",
                                        "ATOM  N3 3 0 0", "END"});
    answers("BENZEN\n");
    SELORB();
    EXPECT_EQ(atmod_atoms().front().name, "N1");
}

// A quit ends the run through KEPROZ; the user's library in the working directory stays.
void expect_quit_keeps_library(SelectionTest& t, const char* answer) {
    // A library that could answer the question is present, so the run ends because of the quit and
    // not for want of a model.
    test::write_text_records("orbase", {"ATMOD BENZEN 1.0 CART", "ATOM  C1 1 0 0", "END"});
    t.answers(answer);
    const int status = test::DialogTest::run([] { SELORB(); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_TRUE(test::file_exists("orbase"));
    EXPECT_FALSE(test::file_exists("conda"));
    // The quit comes before a model is chosen, so no model file may be left behind.
    EXPECT_FALSE(test::file_exists("atmod"));
}

TEST_F(SelectionTest, QuitLeavesTheUsersLibraryInPlace) { expect_quit_keeps_library(*this, "Q\n"); }

// With no answers at all, the end of input at the first question must act like a typed Q, with the
// normal exit status.
TEST_F(SelectionTest, EndOfInputQuitsAtTheModelQuestion) { expect_quit_keeps_library(*this, ""); }

TEST_F(SelectionTest, MissingSystemLibraryEndsTheRun) {
    // Replaces the path set by SetUp, and must come before SELORB. The working directory has
    // neither oruser nor orbase, so no library is left to search.
    model_selection_state.installed_library = (dir.path() / "nowhere" / "orbase").string();
    answers("BENZEN\n");
    const int status = run([] { SELORB(); });
    EXPECT_EQ(status, kExitErrorStop);
    // where it was looked for, and the way without it
    EXPECT_TRUE(test::holds_line(screen(), " The model library orbase is in none of the places looked in:"));
    EXPECT_TRUE(test::holds_line(screen(), "  the library given:"));
    EXPECT_TRUE(test::holds_line(screen(), " A library of your own can be put in this folder as oruser"));
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : File orbase not found"));
}

}  // namespace
}  // namespace tormex::search_model_selection_test

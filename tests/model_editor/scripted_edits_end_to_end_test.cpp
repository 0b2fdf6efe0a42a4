// Scripted edits of library models through the real program: `tormex TEST ATMOD` with the answers
// piped in (S, the model's code, the edit commands, E and Y). The geometry of every addition is
// read back from the atmod the run wrote (centred and turned onto its symmetry axis, so only
// distances, angles and torsions are compared) and checked against the same construction done
// here in double precision from the library's own coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "geometry_check.hpp"
#include "test_support.hpp"

namespace tormex::scripted_edits_end_to_end_test {
namespace {

using namespace test;
namespace g = test::geometry;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

fs::path library() { return fs::path(TORMEX_SOURCE_DIR) / "share" / "tormex" / "orbase"; }
g::Model library_model(const std::string& code) { return g::read_model(library().string(), "ATMOD " + code); }

bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
long count(const Lines& lines, const std::string& line) { return std::count(lines.begin(), lines.end(), line); }
std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
// The lines from the first that begins with `head`, as many as `n`.
Lines lines_from(const Lines& lines, const std::string& head, std::size_t n) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    Lines v;
    for (; it != lines.end() && v.size() < n; ++it) v.push_back(*it);
    return v;
}

// One ATMOD job in a fresh folder of the compound TEST.
struct Job {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines atmod;       // the records of the file written
    g::Model model;    // its atoms
};
Job atmod_job(const std::string& answers) {
    Job j;
    TempWorkDir dir;
    write_file(dir.path() / "crysin", kGlucoseCrystalInput);
    j.status = run_tormex("TEST ATMOD", answers);
    j.console = read_lines(dir.path() / "console.txt");
    j.lis1 = read_lines(dir.path() / "lis1");
    if (file_exists(dir.path() / "atmod")) {
        j.atmod = read_lines(dir.path() / "atmod");
        j.model = g::read_model((dir.path() / "atmod").string());
    }
    return j;
}

// The header the preparation writes for the compound TEST in a fresh folder, and its code.
std::string header(int code) {
    std::ostringstream s;
    s << "ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX" << (code < 10 ? " " : "") << code;
    return s.str();
}

Lines echoes(const Lines& lis1) {
    Lines v;
    for (const std::string& l : lis1) {
        if (l.rfind(" $$$-edit:", 0) == 0) v.push_back(l);
    }
    return v;
}

bool program_built() { return !require_program("tormex").empty() && !require_program("tormex-run").empty(); }

// Two atoms on a carbon with two single bonds, as the tetrahedral placement builds them: in the
// plane through the carbon normal to the plane of its bonds, 54.5 degrees off their outward
// bisector, the first on the side the cross product of its first bond vector with its second
// points to; `d` from it.
std::pair<g::V3, g::V3> tetrahedral_pair(const g::V3& t, const g::V3& n1, const g::V3& n2, double d) {
    const g::V3 v1 = g::sub(t, n1), v2 = g::sub(t, n2);
    const g::V3 b = g::unit(g::add(v1, v2));
    const g::V3 c = g::unit(g::cross(v1, v2));
    const double a = std::atan(1.0 / 0.7132923);
    const g::V3 first = g::add(g::scale(b, std::cos(a)), g::scale(c, std::sin(a)));
    const g::V3 second = g::sub(g::scale(b, std::cos(a)), g::scale(c, std::sin(a)));
    return {g::add(t, g::scale(first, d)), g::add(t, g::scale(second, d))};
}

// The G report's values after its label ("1.540 1.090 ...").
std::vector<double> report_values(const std::string& line, std::size_t label) {
    std::istringstream s(line.substr(label));
    std::vector<double> v;
    double x = 0;
    while (s >> x) v.push_back(x);
    return v;
}

// Cyclohexane chair: a methyl on C1 (two carbons in tetrahedral geometry), then its hydrogens,
// staggered. The hydrogens go at the exit, so the job turns them into fluorine atoms (R moves an
// end atom along its bond, keeping its direction): the torsions and angles stay those of the
// hydrogens, and atmod keeps them.
TEST(ScriptedEditsEndToEnd, MethylOnCyclohexaneStaggered) {
    if (!program_built()) return;
    const Job j = atmod_job("S\nCYHEXC\nA C1 C\nA C7 H\nG C7\nR H1 F1\nR H2 F2\nR H3 F3\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    ASSERT_FALSE(j.atmod.empty());
    EXPECT_EQ(j.atmod.front(), header(2));
    EXPECT_EQ(j.model.names, (Lines{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "F1", "F2", "F3"}));
    EXPECT_TRUE(has(j.console, " Atoms C7    and C8    added to C1     in sp3; dist = 1.540")) << joined(j.console);
    EXPECT_TRUE(has(j.console, " Atoms H1    , H2    and H3    added to C7"));
    EXPECT_TRUE(has(j.console, " Atoms added in staggered conformation at dist = 1.090"));
    EXPECT_EQ(echoes(j.lis1), (Lines{" $$$-edit: A C1 C", " $$$-edit: A C7 H", " $$$-edit: R H1 F1", " $$$-edit: R H2 F2",
                                     " $$$-edit: R H3 F3", " $$$-edit: E", " $$$-edit: Q OK"}));

    // the methyl carbons, built here from the library chair (C-C of a non-aromatic carbon: the
    // covalent radii, 0.77 + 0.77)
    const g::Model lib = library_model("CYHEXC");
    const auto [c7, c8] = tetrahedral_pair(lib["C1"], lib["C2"], lib["C6"], 1.54);
    const g::Model& m = j.model;
    EXPECT_NEAR(g::dist(m["C1"], m["C7"]), 1.540, 1e-3);
    EXPECT_NEAR(g::dist(m["C1"], m["C8"]), 1.540, 1e-3);
    EXPECT_NEAR(g::angle(m["C7"], m["C1"], m["C8"]), 109.00, 0.05);
    for (const char* n : {"C2", "C6"}) {
        EXPECT_NEAR(g::angle(m[n], m["C1"], m["C7"]), g::angle(lib[n], lib["C1"], c7), 0.05) << n;
        EXPECT_NEAR(g::angle(m[n], m["C1"], m["C8"]), g::angle(lib[n], lib["C1"], c8), 0.05) << n;
        EXPECT_NEAR(g::angle(m[n], m["C1"], m["C7"]), 109.20, 0.05) << n;
    }
    // C7 on the side of (C1 - C2) x (C1 - C6): the sense survives the proper turn of atmod
    const g::V3 side = g::cross(g::sub(m["C1"], m["C2"]), g::sub(m["C1"], m["C6"]));
    EXPECT_GT(g::dot(g::sub(m["C7"], m["C1"]), side), 0.0);
    // the ring as the library has it
    for (const char* a : {"C2", "C3", "C4", "C5", "C6"}) EXPECT_NEAR(g::dist(m["C1"], m[a]), g::dist(lib["C1"], lib[a]), 1e-4);

    // the hydrogens: each anti to one of C1's other neighbours (C2, C6, C8 in list order), the
    // angle at C7 that at C1; G C7 reported them before they became fluorine
    const Lines g_report = lines_from(j.console, " C7    is bonded to:", 3);
    ASSERT_EQ(g_report.size(), 3u) << joined(j.console);
    EXPECT_EQ(g_report[0], " C7    is bonded to: C1    H1    H2    H3");
    EXPECT_EQ(g_report[1], " with distances:   1.540 1.090 1.090 1.090");
    const std::vector<double> shown = report_values(g_report[2], 18);
    const char* anti[] = {"C2", "C6", "C8"};
    const char* fluorine[] = {"F1", "F2", "F3"};
    ASSERT_EQ(shown.size(), 6u) << g_report[2];
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(std::fabs(g::torsion(m[anti[k]], m["C1"], m["C7"], m[fluorine[k]])), 180.0, 0.05) << fluorine[k];
        EXPECT_NEAR(g::angle(m["C1"], m["C7"], m[fluorine[k]]), g::angle(m["C7"], m["C1"], m[anti[k]]), 0.05);
        EXPECT_NEAR(shown[static_cast<std::size_t>(k)], g::angle(m["C7"], m["C1"], m[anti[k]]), 0.051);
    }
    EXPECT_NEAR(shown[0], 109.2, 0.051);
    EXPECT_NEAR(shown[2], 109.0, 0.051);
    // H-C7-H: the angles between C1's bonds
    EXPECT_NEAR(shown[3], g::angle(m["C2"], m["C1"], m["C6"]), 0.051);
    EXPECT_NEAR(shown[3], 111.0, 0.051);
    EXPECT_NEAR(shown[4], 109.2, 0.051);
    EXPECT_NEAR(shown[5], 109.2, 0.051);
}

// Benzene: a methyl (the aromatic default 1.50, or a typed distance), the refused hydrogens of
// that methyl (its neighbour C1 is planar), a nitro group and the refused carbonyl.
TEST(ScriptedEditsEndToEnd, MethylAndNitroOnBenzene) {
    if (!program_built()) return;
    const g::Model lib = library_model("BENZEN");
    // the outward bisector at C1 in the ring plane
    const g::V3 out = g::unit(g::add(g::sub(lib["C1"], lib["C2"]), g::sub(lib["C1"], lib["C6"])));

    for (const auto& [line, d] : {std::pair{"A C1 C", 1.500}, std::pair{"A C1 C 1.54", 1.540}}) {
        SCOPED_TRACE(line);
        const Job j = atmod_job(std::string("S\nBENZEN\n") + line + "\nA C7 H\nA C7 H -T\nE\nY\n");
        ASSERT_EQ(j.status, 0) << joined(j.console);
        ASSERT_FALSE(j.atmod.empty());
        EXPECT_EQ(j.atmod.front(), header(2));
        const g::Model& m = j.model;
        ASSERT_EQ(m.names.size(), 7u);
        EXPECT_NEAR(g::dist(m["C1"], m["C7"]), d, 1e-3);
        EXPECT_NEAR(g::angle(m["C2"], m["C1"], m["C7"]), 120.00, 0.05);
        EXPECT_NEAR(g::angle(m["C6"], m["C1"], m["C7"]), 120.00, 0.05);
        EXPECT_LT(g::off_plane(m["C7"], m["C1"], m["C3"], m["C5"]), 1e-3);
        EXPECT_EQ(count(j.console, " Undetermined sp3 orientation, no addition"), 2);
        EXPECT_EQ(echoes(j.lis1), (Lines{" $$$-edit: " + std::string(line), " $$$-edit: A C7 H", " $$$-edit: A C7 H -T",
                                         " $$$-edit: E", " $$$-edit: Q OK"}));
    }

    // -NO2: the nitrogen on the bisector at 1.47, each oxygen 1.22 from it parallel to one ring
    // bond at C1 (the first to C1 - C2), all in the ring plane
    const g::V3 n = g::add(lib["C1"], g::scale(out, 1.47));
    const g::V3 o1 = g::add(n, g::scale(g::unit(g::sub(lib["C1"], lib["C2"])), 1.22));
    Job j = atmod_job("S\nBENZEN\nA C1 -NO2\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    ASSERT_FALSE(j.atmod.empty());
    EXPECT_EQ(j.atmod.front(), header(2));
    const g::Model& m = j.model;
    EXPECT_EQ(m.names, (Lines{"C1", "C2", "C3", "C4", "C5", "C6", "N1", "O1", "O2"}));
    EXPECT_NEAR(g::dist(m["C1"], m["N1"]), 1.470, 1e-3);
    for (const char* o : {"O1", "O2"}) {
        EXPECT_NEAR(g::dist(m["N1"], m[o]), 1.220, 1e-3);
        EXPECT_NEAR(g::angle(m["C1"], m["N1"], m[o]), 120.00, 0.05);
        EXPECT_LT(g::off_plane(m[o], m["C1"], m["C3"], m["C5"]), 1e-3);
    }
    EXPECT_NEAR(g::angle(m["O1"], m["N1"], m["O2"]), 120.00, 0.05);
    EXPECT_NEAR(std::fabs(g::torsion(m["C2"], m["C1"], m["N1"], m["O1"])), 180.0, 0.05);
    EXPECT_NEAR(g::dist(m["O1"], m["C2"]), g::dist(o1, lib["C2"]), 1e-3);
    EXPECT_NEAR(g::dist(m["O1"], m["C2"]), 3.579, 1e-3);
    EXPECT_EQ(lines_from(j.console, " Atom N1    added to C1", 4),
              (Lines{" Atom N1    added to C1    in sp2; dist = 1.470", " Atoms O1    and O2    added to N1",
                     " Atoms added in planar conformation, dist = 1.220",
                     " Oxygens added to nitrogen in planar configuration"}));

    // =O on an aromatic carbon with one free orbital: refused, the ring written as it was
    j = atmod_job("S\nBENZEN\nA C1 =O\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    EXPECT_TRUE(has(j.console, " No addition: =O requires at least 2 'free' orbitals"));
    EXPECT_EQ(j.atmod.front(), header(6));
    EXPECT_EQ(j.model.names.size(), 6u);
}

// Ring fusion: benzene to naphthalene, a five-membered ring onto the new ring, and the shared
// bond of naphthalene, where every planned atom falls on one already there.
TEST(ScriptedEditsEndToEnd, RingFusion) {
    if (!program_built()) return;
    const g::Model lib = library_model("BENZEN");
    Job j = atmod_job("S\nBENZEN\nF C1 C2 6\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    ASSERT_FALSE(j.atmod.empty());
    EXPECT_EQ(j.atmod.front(), header(2));
    g::Model m = j.model;
    EXPECT_EQ(m.names, (Lines{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"}));
    // the shared bond halfway between 1.390 and 1.395, the new ring regular at 1.395, the other
    // atoms of the old ring as they were, all in one plane, the new ring across the shared bond
    EXPECT_NEAR(g::dist(m["C1"], m["C2"]), 1.3925, 1e-3);
    const char* ring2[] = {"C2", "C1", "C7", "C8", "C9", "C10"};
    for (int k = 1; k < 6; ++k) EXPECT_NEAR(g::dist(m[ring2[k]], m[ring2[(k + 1) % 6]]), 1.395, 2e-3) << ring2[k];
    for (const char* a : {"C3", "C4", "C5", "C6"}) {
        for (const char* b : {"C3", "C4", "C5", "C6"}) EXPECT_NEAR(g::dist(m[a], m[b]), g::dist(lib[a], lib[b]), 1e-3);
        EXPECT_GT(g::dist(m[a], m["C8"]), 3.0);
    }
    for (const std::string& a : m.names) EXPECT_LT(g::off_plane(m[a], m["C3"], m["C4"], m["C5"]), 1e-3) << a;
    EXPECT_EQ(lines_from(j.console, " 6-membered aromatic ring added,", 2),
              (Lines{" 6-membered aromatic ring added,   new atoms:", " C7     C8     C9     C10"}));

    // the new ring is recorded aromatic: a five-membered ring fuses onto its outer bond, regular
    // at 1.42 (the shared bond halfway to 1.42)
    j = atmod_job("S\nBENZEN\nF C1 C2 6\nF C8 C9 5\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    m = j.model;
    ASSERT_EQ(m.names.size(), 13u) << joined(j.console);
    EXPECT_NEAR(g::dist(m["C8"], m["C9"]), (1.395 + 1.42) / 2, 2e-3);
    EXPECT_NEAR(g::dist(m["C8"], m["C11"]), 1.42, 3e-3);
    EXPECT_NEAR(g::dist(m["C11"], m["C12"]), 1.42, 1e-3);
    EXPECT_NEAR(g::dist(m["C12"], m["C13"]), 1.42, 1e-3);
    EXPECT_NEAR(g::dist(m["C13"], m["C9"]), 1.42, 3e-3);
    EXPECT_NEAR(g::angle(m["C11"], m["C12"], m["C13"]), 108.0, 0.05);

    // naphthalene's shared bond
    j = atmod_job("S\nNAPHTH\nF C9 C10 6\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    EXPECT_EQ(count(j.console, " Warning, at least one original atom merged with new one"), 4);
    EXPECT_TRUE(has(j.console, " All (new) atoms will overlap, no atoms added"));
    EXPECT_TRUE(has(echoes(j.lis1), " $$$-edit: F C9 C10 6"));
    EXPECT_EQ(j.model.names.size(), 10u);
    EXPECT_EQ(j.atmod.front(), header(2));
}

// Refused additions change nothing and leave no echo; an addition undone leaves the model saved.
TEST(ScriptedEditsEndToEnd, RefusedAdditionsAndUndo) {
    if (!program_built()) return;
    const Job j = atmod_job("S\nBENZEN\nA C1 H -Q\nF C1 C3 6\nA C1 C2\nF C1 C2 7\nA C1 -NO2 1.2\nS\nA C1 C\nF C1 C2 6\nU\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    for (const char* message : {" -Q    : unacceptable parameter for adding an atom: nothing done",
                                " The two atoms are not bonded to each other", " C2    : atom name exists already: nothing done",
                                " Nothing done. Ring size must be 5 or 6", " Unacceptable number supplied...: nothing done",
                                " Previously saved model restored"}) {
        EXPECT_TRUE(has(j.console, message)) << message;
    }
    EXPECT_EQ(echoes(j.lis1), (Lines{" $$$-edit: S", " $$$-edit: A C1 C", " $$$-edit: F C1 C2 6", " $$$-edit: U",
                                     " $$$-edit: E", " $$$-edit: Q OK"}));
    ASSERT_FALSE(j.atmod.empty());
    EXPECT_EQ(j.atmod.front(), header(6));
    const g::Model lib = library_model("BENZEN");
    ASSERT_EQ(j.model.names, lib.names);
    for (const std::string& a : lib.names) {
        for (const std::string& b : lib.names) EXPECT_NEAR(g::dist(j.model[a], j.model[b]), g::dist(lib[a], lib[b]), 1e-4);
    }
}

// A model accepted after going back into the edit, and an edit the console input ends: that job
// fails and writes no atmod.
TEST(ScriptedEditsEndToEnd, ContinuedEditAndTheEndOfTheInput) {
    if (!program_built()) return;
    Job j = atmod_job("S\nBENZEN\nE\nN\nC\nA C1 C\nE\nY\n");
    ASSERT_EQ(j.status, 0) << joined(j.console);
    EXPECT_EQ(j.model.names.size(), 7u);
    EXPECT_TRUE(has(j.console, " Okay, continue..."));

    j = atmod_job("S\nBENZEN\nA C1 C\n");
    EXPECT_EQ(j.status, 1) << joined(j.console);
    EXPECT_TRUE(j.atmod.empty());
    EXPECT_TRUE(has(j.console, " Console input ended: no ATMOD file created")) << joined(j.console);
    EXPECT_TRUE(has(j.console, " ERROR : the job TEST ATMOD ended without its work:")) << joined(j.console);
}

}  // namespace
}  // namespace tormex::scripted_edits_end_to_end_test

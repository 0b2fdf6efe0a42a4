// The bond scheme: bonds and their types from the distances, the neighbour table, the atom types
// with the pruning of side chains, the hybridisations and the hydrogens lacking, the tables of the
// first run of a process, and the limits of the bond list and of the neighbour lists.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/bond_scheme.hpp"

namespace tormex::bond_scheme_test {
namespace {

using namespace test::editor;

// The bond scheme of the fragment, in a run of its own.
EditRun bond_scheme_of(EditSession& ed, const std::vector<FragmentAtom>& atoms) {
    // The session is replaced inside the run, so a test can hand over the same ed for case after
    // case without leftovers. It outlives the run: the tests read their results from ed.CFCOM
    // afterwards. The console input is empty because the scheme asks nothing.
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        give_back(ed);
    });
}

TEST(BondScheme, PairsTypedByElementsAndLength) {
    EditSession ed;
    // A lack of -1 stands for an atom that matched no row of the hybridisation table, as opposed
    // to 0, which is a matched atom with no hydrogen missing.
    struct Case {
        const char* what;
        int32_t z1, z2;
        float d;
        int32_t bond;                  // 0: no bond
        int32_t hyb1, lack1, hyb2, lack2;
    };
    using namespace hybrid;
    // About 1.771 A for two carbons. It has to be computed in float and in this form, because the
    // last two cases lie one float step apart: a rounding difference here would move the boundary
    // to the wrong side of one of them.
    const float at_limit = 1.15f * (0.77f + 0.77f);  // the limit as the bond scheme forms it
    // For a carbon with one bond the bond type settles the rest: single gives sp3 with 3 hydrogens
    // lacking, double sp2 with 2, triple sp with 1. The lengths 1.25 and 1.40 pin the side of the
    // C-C type limits on which they fall, and 1.30 shows that C-O turns single at a shorter length
    // than C-C, where 1.33 is still double.
    const Case cases[] = {
        {"C-C single", 6, 6, 1.54f, bond_type::single, sp3, 3, sp3, 3},
        {"C=C", 6, 6, 1.33f, bond_type::double_bond, sp2, 2, sp2, 2},
        {"C#C", 6, 6, 1.20f, bond_type::triple, sp, 1, sp, 1},
        {"C-C 1.25 is double", 6, 6, 1.25f, bond_type::double_bond, sp2, 2, sp2, 2},
        {"C-C 1.40 is single", 6, 6, 1.40f, bond_type::single, sp3, 3, sp3, 3},
        {"C-O 1.30 is single", 6, 8, 1.30f, bond_type::single, sp3, 3, sp2, 1},
        {"carbonyl", 6, 8, 1.22f, bond_type::double_bond, sp2, 2, sp, 0},
        {"nitrile", 6, 7, 1.16f, bond_type::triple, sp, 1, sp, 0},
        {"C-N single", 7, 6, 1.47f, bond_type::single, sp2, 2, sp3, 3},
        {"N-O delocalized", 7, 8, 1.22f, bond_type::delocalized_no, none, -1, none, -1},
        {"C-Cl", 6, 17, 1.76f, bond_type::single, sp3, 3, none, -1},
        {"at the limit", 6, 6, at_limit, bond_type::single, sp3, 3, sp3, 3},
        {"just beyond", 6, 6, std::nextafter(at_limit, 2.0f), 0, sp3, -1, sp3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the first atom at the origin and the second on the x axis the distance is d itself,
        // which lets BONDIS be compared below without a tolerance.
        const EditRun r = bond_scheme_of(ed, {{"A1", c.z1, 0, 0, 0}, {"B1", c.z2, c.d, 0, 0}});
        ASSERT_EQ(r.status, 0) << joined(r.console);
        const CfcomRecord& s = ed.CFCOM;
        if (c.bond == 0) {
            EXPECT_EQ(s.NBONDS, 0);
            EXPECT_EQ(s.IATYP(1), atom_type::isolated);
        } else {
            // Entry 1 of the bond list has a meaning only if a bond was stored, so a wrong count
            // ends the test before the entry is read.
            ASSERT_EQ(s.NBONDS, 1);
            EXPECT_EQ(s.IBTYP(1), c.bond);
            EXPECT_EQ(s.BONDIS(1), c.d);
            EXPECT_EQ(s.IATYP(1), atom_type::end_of_chain);
            EXPECT_EQ(s.IATYP(2), atom_type::end_of_chain);
        }
        // N-O: a nitrogen with one delocalized bond (sum 7) and its oxygen match no row
        if (c.z1 != 7 || c.z2 != 8) {
            EXPECT_EQ(s.IHTYP(1), c.hyb1);
            EXPECT_EQ(s.NHADD(1), c.lack1);
            EXPECT_EQ(s.IHTYP(2), c.hyb2);
            EXPECT_EQ(s.NHADD(2), c.lack2);
        }
    }
}

TEST(BondScheme, AtomsWithoutTableRowsKeepTheirStartingHybridisation) {
    EditSession ed;
    struct Case {
        const char* what;
        std::vector<FragmentAtom> atoms;
        int32_t atom, hyb, lacking;
    };
    // The starting value follows the element: sp3 for carbon, sp2 for nitrogen, sp for oxygen. In
    // the allene the outer carbons are 2.66 A apart, beyond the 1.771 A limit, so the centre has
    // exactly two double bonds, a combination without a row, and it keeps sp3 although it is
    // bonded.
    const Case cases[] = {
        {"lone carbon", {{"C1", 6, 0, 0, 0}}, 1, hybrid::sp3, -1},
        {"lone nitrogen", {{"N1", 7, 0, 0, 0}}, 1, hybrid::sp2, -1},
        {"lone oxygen", {{"O1", 8, 0, 0, 0}}, 1, hybrid::sp, -1},
        {"allene centre (two double bonds)", {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.33f, 0, 0}, {"C3", 6, 2.66f, 0, 0}}, 2,
         hybrid::sp3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bond_scheme_of(ed, c.atoms);
        EXPECT_EQ(ed.CFCOM.IHTYP(c.atom), c.hyb);
        EXPECT_EQ(ed.CFCOM.NHADD(c.atom), c.lacking);
    }
    // The session still holds the allene of the last case; its first carbon has one neighbour.
    EXPECT_EQ(ed.CFCOM.IATYP(1), atom_type::end_of_chain);
}

TEST(BondScheme, NitroGroupOnACarbon) {
    EditSession ed;
    // Half the height of the O-N-O triangle: 1.22 sin 60 = 1.057, and 0.61 = 1.22 cos 60. Both
    // oxygens thus sit 1.22 A from the nitrogen at 120 degrees, and 2.11 A from each other, too
    // far for an O-O bond. That leaves C-N as bond 1 and the two N-O bonds as 2 and 3.
    const float s = 1.22f * std::sqrt(3.0f) / 2.0f;
    bond_scheme_of(ed, {{"C1", 6, 0, 0, 0}, {"N1", 7, 1.47f, 0, 0}, {"O1", 8, 1.47f + 0.61f, s, 0}, {"O2", 8, 1.47f + 0.61f, -s, 0}});
    const CfcomRecord& c = ed.CFCOM;
    ASSERT_EQ(c.NBONDS, 3);
    EXPECT_EQ(c.IBTYP(2), bond_type::delocalized_no);
    EXPECT_EQ(c.IBTYP(3), bond_type::delocalized_no);
    EXPECT_EQ(c.NBATOM(2), 3);
    EXPECT_EQ(c.IHTYP(2), hybrid::sp2);  // sum 1 + 7 + 7 = 15
    EXPECT_EQ(c.NHADD(2), 0);
    for (int o : {3, 4}) {
        EXPECT_EQ(c.IHTYP(o), hybrid::sp);
        EXPECT_EQ(c.NHADD(o), 0);
    }
}

// A chair of six carbons (C-C 1.53) with substituents on its first atom.
std::vector<FragmentAtom> chair_with(const std::vector<FragmentAtom>& more) {
    std::vector<FragmentAtom> v = {
        {"C1", 6, 1.45598f, 0.0f, 0.23507f},  {"C2", 6, 0.72799f, 1.26091f, -0.23507f},
        {"C3", 6, -0.72799f, 1.26091f, 0.23507f}, {"C4", 6, -1.45598f, 0.0f, -0.23507f},
        {"C5", 6, -0.72799f, -1.26091f, 0.23507f}, {"C6", 6, 0.72799f, -1.26091f, -0.23507f}};
    // Appending keeps the ring at atoms 1 to 6, so the first substituent is atom 7; the tests
    // address the atoms by these numbers.
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

TEST(BondScheme, SideChainsArePrunedOffTheRing) {
    EditSession ed;
    // C7 lies 1.53 A from C1 and out of reach of the other ring atoms.
    bond_scheme_of(ed, chair_with({{"C7", 6, 2.98f, 0.0f, 0.30f}}));
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ed.CFCOM.IATYP(i), atom_type::aliph_cyclic) << i;
    EXPECT_EQ(ed.CFCOM.IATYP(7), atom_type::end_of_chain);

    // C8 is bonded to C7 alone. C7 now has two neighbours, like an unsubstituted ring atom, so
    // counting neighbours cannot tell it from the ring: only taking C8 off first exposes C7 as a
    // side chain.
    bond_scheme_of(ed, chair_with({{"C7", 6, 2.98f, 0.0f, 0.30f}, {"C8", 6, 3.50f, 1.44f, 0.30f}}));
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ed.CFCOM.IATYP(i), atom_type::aliph_cyclic) << i;
    EXPECT_EQ(ed.CFCOM.IATYP(7), atom_type::side_chain);
    EXPECT_EQ(ed.CFCOM.IATYP(8), atom_type::end_of_chain);
    // the chair is not planar: no ring, no aromatic bond
    EXPECT_EQ(ed.CFCOM.NRING, 0);
    for (int n = 1; n <= ed.CFCOM.NBONDS; ++n) EXPECT_EQ(ed.CFCOM.IBTYP(n), bond_type::single);
}

TEST(BondScheme, TablesOfTheFirstRunOfTheProcess) {
    EditSession ed;
    const std::vector<FragmentAtom> atoms = {{"C1", 6, 0, 0, 0}, {"O1", 8, 1.43f, 0, 0}, {"CL1", 17, -1.76f, 0, 0}};
    // The three calls must share one process, since the tables are written once per process;
    // bond_scheme_of would give each call a run of its own.
    const EditRun r = run_in_editor("", [&] {
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        BSCHEM(ed.fragment, ed.CFCOM);  // a later run, also of another fragment, writes nothing
        set_fragment(ed, benzene());
        BSCHEM(ed.fragment, ed.CFCOM);
    });
    const Lines expected = {
        " Atomic connectivity of the input atoms",
        " Atom    Atom-type      Hybr.  H?  NB  Z  Bonds:",
        " C1      Side-chain      sp3    2   2  6  O1     CL1",
        " O1      End-of-chain    sp2    1   1  8  C1",
        " CL1     End-of-chain    ---   -1   1 17  C1",
        "",
        " Table of bonds",
        " Atom    Atom    Dist   Bond-type",
        " C1      O1      1.430  Single",
        " C1      CL1     1.760  Single",
    };
    // The search wants the expected lines consecutive and in order, so an extra line inside the
    // tables fails as surely as a missing one.
    const auto at = std::search(r.lis2.begin(), r.lis2.end(), expected.begin(), expected.end());
    EXPECT_NE(at, r.lis2.end()) << joined(r.lis2);
    EXPECT_EQ(count(r.lis2, " Atomic connectivity of the input atoms"), 1);
    EXPECT_FALSE(holds(r.lis1, "Atomic connectivity")) << "the tables go to the auxiliary listing only";
}

TEST(BondScheme, BondListHoldsThe321FirstPairs) {
    EditSession ed;
    // 25 and 8 carbons packed together (every pair bonded) and two separate pairs: 330 bonded pairs
    std::vector<FragmentAtom> atoms;
    // Inside a cluster the offsets stay below 0.3 A, far under the C-C limit, so n atoms give
    // n(n-1)/2 pairs; the x step keeps them from coinciding. The clusters and the two pairs are
    // too far apart to be bonded to one another.
    const auto cluster = [&](int n, float x0) {
        for (int k = 0; k < n; ++k) {
            atoms.push_back({"C" + std::to_string(atoms.size() + 1), 6, x0 + 0.01f * k, 0.02f * (k % 3), 0.015f * (k % 5)});
        }
    };
    cluster(25, 0.0f);
    // The first cluster fills 300 places, which leaves 21 for this one. Pairs are taken by first
    // atom, then second: atoms 26, 27 and 28 give 7 + 6 + 5 = 18, and atom 29 with 30, 31 and 32
    // makes 21.
    cluster(8, 10.0f);
    atoms.push_back({"C34", 6, 20.0f, 0, 0});
    atoms.push_back({"C35", 6, 21.5f, 0, 0});
    atoms.push_back({"C36", 6, 30.0f, 0, 0});
    atoms.push_back({"C37", 6, 31.5f, 0, 0});
    const EditRun r = bond_scheme_of(ed, atoms);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(ed.CFCOM.NBONDS, kEditorBonds);
    EXPECT_EQ(count(r.console, " Too many bonds....., TRY TO CONTINUE !"), 28);
    // pair 321: the 21st pair of the second cluster, (29, 32)
    EXPECT_EQ(ed.CFCOM.IBOND(kEditorBonds, 1), 29);
    EXPECT_EQ(ed.CFCOM.IBOND(kEditorBonds, 2), 32);
    // C34 has a carbon at 1.5 A, but that pair comes after the list is full, so the atom types
    // treat it as unbonded.
    EXPECT_EQ(ed.CFCOM.IATYP(34), atom_type::isolated);
    for (int i = 1; i <= 33; ++i) EXPECT_LE(ed.CFCOM.NBATOM(i), kMaxNeighbours);
    // a network this dense has more closed paths than the ring search examines
    EXPECT_TRUE(has(r.console, " Too many ring bonds: rings of this fragment not perceived"));
    EXPECT_EQ(ed.CFCOM.NRING, 0);
    EXPECT_FALSE(ed.CFCOM.RINGED);
}

TEST(BondScheme, TwelfthNeighbourStaysOutOfBothLists) {
    EditSession ed;
    // iron in an icosahedron of twelve carbons at 2.0 A: twelve bonds, the carbons 2.1 A apart
    const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
    // Scales the corners, at distance sqrt(1 + phi * phi) from the centre, to 2.0 A. Neighbouring
    // carbons are then 2.10 A apart, over their limit of 1.771 A, while Fe-C has a limit of 1.15 *
    // (1.17 + 0.77) = 2.23 A, so the twelve Fe-C bonds are the only ones.
    const float s = 2.0f / std::sqrt(1.0f + phi * phi);
    std::vector<FragmentAtom> atoms = {{"FE1", 26, 0, 0, 0}};
    const float v[12][3] = {{0, 1, phi},  {0, 1, -phi},  {0, -1, phi},  {0, -1, -phi}, {1, phi, 0},  {1, -phi, 0},
                            {-1, phi, 0}, {-1, -phi, 0}, {phi, 0, 1},   {phi, 0, -1},  {-phi, 0, 1}, {-phi, 0, -1}};
    // The iron is atom 1, so C1 is atom 2 and the twelfth carbon is atom 13.
    for (int k = 0; k < 12; ++k) atoms.push_back({"C" + std::to_string(k + 1), 6, s * v[k][0], s * v[k][1], s * v[k][2]});
    const EditRun r = bond_scheme_of(ed, atoms);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const CfcomRecord& c = ed.CFCOM;
    EXPECT_EQ(c.NBONDS, 12);
    EXPECT_EQ(count(r.console, " Too many bonds on a single atom (continue anyhow..)"), 1);
    EXPECT_EQ(c.NBATOM(1), kMaxNeighbours);
    EXPECT_EQ(c.NBATOM(13), 0);              // its bond to the iron is in neither list
    EXPECT_EQ(c.IBOND(12, 2), 13);           // but keeps its place in the bond list
    // The type agrees with the stored bond, not with the empty neighbour list: the two can differ
    // once an atom is over the limit.
    EXPECT_EQ(c.IATYP(13), atom_type::end_of_chain);
    EXPECT_EQ(c.IHTYP(13), hybrid::sp3);
    EXPECT_EQ(c.NHADD(13), -1);               // no bond in its list: no table row
    EXPECT_EQ(c.NHADD(2), 3);
}

TEST(BondScheme, ElementWithoutRadiusIsBondedToNothing) {
    EditSession ed;
    // X1 is 1.0 A from C1 and 0.5 A from C2, so distance alone would not keep it unbonded. The
    // C1-C2 bond at 1.5 A must still be found.
    const EditRun r = bond_scheme_of(ed, {{"C1", 6, 0, 0, 0}, {"X1", 0, 1.0f, 0, 0}, {"C2", 6, 1.5f, 0, 0}});
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.console, " X1    : no covalent radius for this element, no bonds")) << joined(r.console);
    EXPECT_EQ(ed.CFCOM.NBONDS, 1);
    EXPECT_EQ(ed.CFCOM.IATYP(2), atom_type::isolated);
}

TEST(BondScheme, CovalentRadiiOfTheCommonElements) {
    struct Case {
        int32_t z1, z2;
        float sum;
    };
    // The sums are consistent with one radius per element: 0.77 for C, 0.75 for N, 0.73 for O,
    // 0.99 for Cl and 1.17 for Fe. The pairs with 100 to 102 cover the upper end of the table.
    const Case cases[] = {{1, 1, 0.64f}, {6, 6, 1.54f}, {6, 7, 1.52f}, {6, 8, 1.50f}, {6, 17, 1.76f},
                          {26, 8, 1.90f}, {101, 102, 0.64f}, {100, 100, 3.00f}};
    for (const Case& c : cases) {
        float d = 0.0f;
        ZZDIST(c.z1, c.z2, d);
        EXPECT_FLOAT_EQ(d, c.sum) << c.z1 << " " << c.z2;
    }
    // Starting from -1 shows that the zero is written by ZZDIST. Numbers outside 1 to 102 give a
    // sum of 0 even when the other element is known.
    float d = -1.0f;
    ZZDIST(0, 6, d);
    EXPECT_EQ(d, 0.0f);
    ZZDIST(6, 103, d);
    EXPECT_EQ(d, 0.0f);
}

}  // namespace
}  // namespace tormex::bond_scheme_test

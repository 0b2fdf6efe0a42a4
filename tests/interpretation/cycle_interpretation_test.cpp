// The Fourier-map interpretation of one cycle on small hand-made maps: the NOFREE road (every
// input atom reinterpreted from its peak), the original-atom branches (weak-atom rejection,
// compaction, Table 307), satellites of heavy atoms, and the ends of a cycle without peaks or
// without atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle_fixture.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"

namespace tormex::cycle_interpretation_test {
namespace {

const std::vector<test::CellType> kCOH = {{"C", 6, 20, {0.77f, 0.77f, 0.77f}},
                                          {"O", 8, 4, {0.66f, 0.66f, 0.66f}},
                                          {"H", 1, 20, {0.3f, 0.3f, 0.3f}}};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The cycles of the tests below, each set up from scratch in the folder at hand.
void nofree_cycle() {
    test::cycle_crystal(kCOH);
    test::cycle_input({{"C1", 6, 0.1f, 0.1f, 0.1f, 2.0f},
                       {"C2", 6, 0.2f, 0.1f, 0.1f, 2.0f},
                       {"O3", 8, 0.3f, 0.3f, 0.3f, 2.5f},
                       {"C4", 6, 0.7f, 0.7f, 0.7f, 2.0f}},
                      4);
    // peak 2 is the inversion image of C2 moved by 0.06 A; peak 4 lies 0.15 A from O3
    test::cycle_peaks({{0.103f, 0.1f, 0.1f, 10.0f},
                       {0.794f, 0.9f, 0.9f, 9.0f},
                       {0.4f, 0.1f, 0.1f, 8.0f},
                       {0.3f, 0.315f, 0.3f, 7.0f},
                       {0.55f, 0.55f, 0.2f, 2.0f}},
                      20);
    RECYXX.NRECYR = 2;
    RECYXX.NRECYS = 1;
    XDATX.BR = 3.0f;
    XDATX.PSQ = 0.5f;
    SYSTA.kstat(StatusWord::KPROG) = 9;
    SYSTC.set(RunSwitch::NOFREE, true);
    SYSTC.set(RunSwitch::SWRECY, true);
}

void original_atoms_cycle() {
    test::cycle_crystal(kCOH);
    test::cycle_input({{"C1", 6, 0.05f, 0.2f, 0.2f, 3.0f},
                       {"C2", 6, 0.15f, 0.2f, 0.2f, 3.0f},
                       {"C3", 6, 0.25f, 0.2f, 0.2f, 3.0f},
                       {"C4", 6, 0.35f, 0.2f, 0.2f, 3.0f},
                       {"C5", 6, 0.45f, 0.2f, 0.2f, 3.0f},
                       {"C6", 6, 0.55f, 0.2f, 0.2f, 3.0f}},
                      6);
    // mates for 1, 3, 4, 6 (height 10 each); for 5 a weak one (height 3: 9 % of the level); none for 2
    test::cycle_peaks({{0.05f, 0.2f, 0.2f, 10.0f},
                       {0.25f, 0.2f, 0.2f, 10.0f},
                       {0.35f, 0.2f, 0.2f, 10.0f},
                       {0.55f, 0.2f, 0.2f, 10.0f},
                       {0.45f, 0.2f, 0.2f, 3.0f},
                       {0.8f, 0.8f, 0.3f, 9.0f}},
                      30);
    RECYXX.NRECYR = 3;
    RECYXX.NRECYS = 1;
    XDATX.BR = 3.0f;
    XDATX.PSQ = 0.5f;
    SYSTC.set(RunSwitch::SWRECY, true);
}

void satellite_cycle() {
    test::cycle_crystal({{"FE", 26, 2, {1.24f, 1.17f, 1.26f}}, {"C", 6, 20, {0.77f, 0.77f, 0.77f}}});
    test::cycle_input({{"FE1", 26, 0.3f, 0.3f, 0.3f, 2.0f}}, 1);
    test::cycle_peaks({{0.3f, 0.3f, 0.303f, 20.0f},  // the mate, 0.03 A
                       {0.3f, 0.4f, 0.3f, 11.0f},    // 1.0 A: 0.55 H, retained
                       {0.4f, 0.3f, 0.3f, 8.0f},     // 1.0 A: 0.4 H, deleted
                       {0.3f, 0.2f, 0.3f, 4.0f},     // 1.0 A: 0.2 H, removed silently
                       {0.3f, 0.3f, 0.46f, 6.0f},    // 1.6 A: beyond the skip distance 1.52
                       {0.9f, 0.1f, 0.1f, 5.0f}},
                      20);
    RECYXX.NRECYR = 1;
    SYSTC.set(RunSwitch::SWRECY, true);
}

void empty_new_list_cycle() {
    test::cycle_crystal({{"FE", 26, 2, {1.24f, 1.17f, 1.26f}}, {"C", 6, 20, {0.77f, 0.77f, 0.77f}}});
    test::cycle_input({{"FE1", 26, 0.3f, 0.3f, 0.3f, 2.0f}, {"C2", 6, 0.6f, 0.1f, 0.1f, 2.0f}}, 2);
    AtomSites(ATOMX.ATXYZ).bij(Bij::b22, 1) = 60.0f;
    test::cycle_peaks({{0.3f, 0.4f, 0.3f, 10.0f}}, 10);
    RECYXX.NRECYR = 2;
    SYSTC.set(RunSwitch::NOFREE, true);
    SYSTC.set(RunSwitch::SWRECY, true);
}

// Second cycle of an automatic recycling: NOFREE is set, so the four input atoms are all
// secondary; three have mates (one through the inversion), one has none; one peak is fresh, one
// too weak. The new list is rebuilt from the peaks in their order.
TEST(CycleInterpretation, NofreeCycleRebuildsTheListFromThePeaks) {
    test::TempWorkDir dir;
    nofree_cycle();
    test::stand_in_ratio = 0;
    float ZSCAL = -1.0f;
    TorbfWork w;
    torbf_run(w, ZSCAL, test::stand_in_services());

    // second scale from the mates: 100 (6 + 6 + 8) / (100 + 81 + 49)
    EXPECT_NEAR(ZSCAL, 2000.0f / 230.0f, 1e-4f);
    EXPECT_EQ(SEARDA.NATSN, 0);
    ASSERT_EQ(XDATX.NAT, 4);
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    const CycleAtomValues& cycle = cycle_atom_values;
    const char* names[] = {"C1", "C2", "C3", "C4"};
    for (int I = 1; I <= 4; ++I) {
        EXPECT_EQ(ATNAMA.ATNAME(I).trimmed(), names[I - 1]);
        EXPECT_EQ(ATOMX.IZAT(I), 6) << I;
        EXPECT_EQ(cycle.images(I), 2.0f) << I;  // general position of P-1
        EXPECT_EQ(cycle.type(I), 1.0f) << I;    // carbon, the first type that lacks atoms
        EXPECT_EQ(cycle.radius(I), 0.85f) << I;  // the approximate radius of carbon
    }
    // the returned atoms stand at their averaged positions (C2 on its own side, not at the peak),
    // keep their B; the fresh peak gets BR
    EXPECT_NEAR(atoms.x(1), 0.1015f, 1e-5f);
    EXPECT_NEAR(atoms.x(2), 0.2036f, 1e-5f);
    EXPECT_NEAR(atoms.y(2), 0.1f, 1e-5f);
    EXPECT_NEAR(atoms.y(4), 0.315f, 1e-5f);
    EXPECT_EQ(atoms.b(1), 2.0f);
    EXPECT_EQ(atoms.b(3), 3.0f);
    EXPECT_EQ(atoms.b(4), 2.5f);
    EXPECT_NEAR(cycle.integral(1), 100.0f * ZSCAL, 1e-2f);
    // the new peak list is the new atom list
    EXPECT_EQ(SEARDA.NPIC, 4);
    EXPECT_NEAR(peaks.position(2)(1), 0.2036f, 1e-5f);
    EXPECT_EQ(peaks.value(3), 8.0f);
    const CycleView o;
    EXPECT_TRUE(mate_of(o, 1).is(MateCode::merged));
    EXPECT_TRUE(mate_of(o, 2).is(MateCode::merged));
    EXPECT_TRUE(mate_of(o, 3).is(MateCode::merged));
    EXPECT_TRUE(mate_of(o, 4).is(MateCode::none));
    EXPECT_EQ(SEARDA.NATREC, 4);
    EXPECT_EQ(w.KEYOPT, 2);
    EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}));

    const std::string lis2 = test::lis2_text();
    EXPECT_TRUE(has(lis2, " ***** TORBF  *****"));
    EXPECT_TRUE(has(lis2, " $TE >Ncy PSQ R2X BAV BPAV sd BR=  2 0.500 0.000 2.154 0.000 0.218 3.000")) << lis2;
    EXPECT_TRUE(has(lis2, " Table 307     INPUT ATOMS AND THEIR AVERAGED MATES"));
    // rows of the merged secondary atoms carry their old number and name; the fresh one only four fields
    EXPECT_TRUE(has(lis2, "    2 C2       2   704.   0.20360  0.10000  0.10000 0.06 0.04    2 C2\n")) << lis2;
    EXPECT_TRUE(has(lis2, "    3 C3       3   557.\n")) << lis2;
    EXPECT_TRUE(has(lis2, "    4 C4       4   426.   0.30000  0.31500  0.30000 0.15 0.15    3 O3\n")) << lis2;
    EXPECT_TRUE(has(lis2, "       4    C4\n")) << lis2;  // the secondary atom left out
    EXPECT_TRUE(has(lis2, " $TEM NRECYR  2 IRECY(8) IRECYD IRECYS   0  0  1  0  0  0  7  7   2  15")) << lis2;
    const std::string lis1 = test::lis1_text();
    EXPECT_TRUE(has(lis1, "  $TE All input atoms are renamed following crysin data!"));
    EXPECT_TRUE(has(lis1, " Nr of input atoms rejected because no mate was found:   1"));
    EXPECT_TRUE(has(lis1, "    1 is(are) left out: no mate found or too weak to use."));
}

// Original input atoms in the third cycle (NOFREE off): atom 2 has no mate, atom 5 a mate far too
// weak for its type; both are dropped and the others close up.
TEST(CycleInterpretation, OriginalAtomsRejectedAndCompacted) {
    test::TempWorkDir dir;
    original_atoms_cycle();
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    TorbfWork w;
    torbf_run(w, ZSCAL, test::stand_in_services());

    const CycleView o;
    const int32_t ibond[] = {1, 0, 2, 3, 0, 4};
    for (int I = 1; I <= 6; ++I) EXPECT_EQ(o.new_numbers(I), ibond[I - 1]) << I;
    EXPECT_TRUE(mate_of(o, 2).is(MateCode::rejected_no_mate));
    EXPECT_TRUE(mate_of(o, 5).is(MateCode::rejected_weak));
    EXPECT_EQ(SEARDA.NATSN, 4);
    EXPECT_EQ(ATNAMA.ATNAME(2).trimmed(), "C3");
    EXPECT_EQ(ATNAMA.ATNAME(4).trimmed(), "C6");
    // the owners of the mates follow the moved atoms
    EXPECT_EQ(peak_partner(o, 2), PeakPartner::mate_of(2));
    EXPECT_EQ(peak_partner(o, 4), PeakPartner::mate_of(4));
    // the fresh peak 6 becomes atom 5
    ASSERT_GE(XDATX.NAT, 5);
    EXPECT_NEAR(ConstAtomSites(ATOMX.ATXYZ).x(5), 0.8f, 1e-6f);
    EXPECT_EQ(w.NQQQ, 3);  // a carbon below 200 in cycle 3, one without a mate, one too weak
    const std::string lis2 = test::lis2_text();
    EXPECT_TRUE(has(lis2, "    2 C3       2   733.   0.25000  0.20000  0.20000 0.00 0.00    3 C3\n")) << lis2;
    EXPECT_TRUE(has(lis2, "    0 C2      WARNING: no mate found for input atom   2")) << lis2;
    EXPECT_TRUE(has(lis2, " ---> C2      will be removed from the list of original input atoms")) << lis2;
    EXPECT_TRUE(has(lis2, "    0 C5       -1. : peak height is too low for input atom  5")) << lis2;
    EXPECT_TRUE(has(lis2, " Averaged low peak level:     490.   0.   0.")) << lis2;
    EXPECT_TRUE(has(lis2, " Because  2 of the original input atoms will be rejected,")) << lis2;
    const std::string lis1 = test::lis1_text();
    EXPECT_TRUE(has(lis1, " Nr of original input atoms rejected: too low Peakheight:  1")) << lis1;
}

// A heavy atom's satellites: one weak (removed silently), one strong (removed with "deleted"), one
// stronger (kept with "retained"); the report lists the removed ones.
TEST(CycleInterpretation, SatellitesOfAHeavyAtom) {
    test::TempWorkDir dir;
    satellite_cycle();
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    TorbfWork w;
    torbf_skip_distances(w);
    EXPECT_NEAR(w.RCELTY(1), 1.52f, 1e-6f);
    EXPECT_NEAR(w.RCELTY(2), 0.01f, 1e-6f);
    torbf_run(w, ZSCAL, test::stand_in_services());
    EXPECT_EQ(w.NSATL, 2);
    EXPECT_EQ(w.IRECY(2), 2);
    const CycleView o;
    EXPECT_EQ(peak_partner(o, 1), PeakPartner::mate_of(1));
    EXPECT_EQ(peak_partner(o, 3), PeakPartner::satellite_of(1));
    EXPECT_EQ(peak_partner(o, 4), PeakPartner::satellite_of(1));
    const std::string lis1 = test::lis1_text();
    EXPECT_TRUE(has(lis1, " WARNING: strong peak  2  close to heavy atom (nr  1 = FE1   )  retained")) << lis1;
    EXPECT_TRUE(has(lis1, " WARNING: strong peak  3  close to heavy atom (nr  1 = FE1   )  deleted")) << lis1;
    EXPECT_TRUE(has(lis1, " We have removed    2 peaks from the peaklist,"));
    const std::string lis2 = test::lis2_text();
    EXPECT_TRUE(has(lis2, "  No. peakhght     x       y       z     close to atom:  No.")) << lis2;
    EXPECT_TRUE(has(lis2, "    3    416.  0.4000  0.3000  0.3000  close to FE1       1   Dist= 1.00")) << lis2;
    EXPECT_TRUE(has(lis2, " Satellite skip-distance  1.52 0.01")) << lis2;
    // the retained peak 2 and peak 5 stay open and are appended behind the iron
    EXPECT_EQ(SEARDA.NATSN, 1);
    EXPECT_NEAR(ConstAtomSites(ATOMX.ATXYZ).y(2), 0.4f, 1e-6f);
    EXPECT_EQ(XDATX.NAT, 4);
}

// A map without a usable peak, and a map whose only peak is removed as a satellite of an
// anisotropic heavy atom (so that no atom can be made): the input model is kept as it came, the
// recycling ends, and no NaN reaches the records.
TEST(CycleInterpretation, EmptyPeakListOrEmptyNewListKeepsTheInputModel) {
    for (int variant = 0; variant < 2; ++variant) {
        reset_process_state();
        test::TempWorkDir dir;
        test::cycle_crystal({{"FE", 26, 2, {1.24f, 1.17f, 1.26f}}, {"C", 6, 20, {0.77f, 0.77f, 0.77f}}});
        test::cycle_input({{"FE1", 26, 0.3f, 0.3f, 0.3f, 2.0f}, {"C2", 6, 0.6f, 0.1f, 0.1f, 2.0f}}, 2);
        const AtomSites atoms = ATOMX.ATXYZ;
        const ConstPeakList peaks = ATOMX.ATX4;
        atoms.bij(Bij::b22, 1) = 60.0f;  // anisotropic
        if (variant == 0) test::cycle_peaks({}, 10);
        else test::cycle_peaks({{0.3f, 0.4f, 0.3f, 10.0f}}, 10);
        RECYXX.NRECYR = 2;
        SYSTC.set(RunSwitch::NOFREE, true);
        SYSTC.set(RunSwitch::SWRECY, true);
        test::stand_in_ratio = 0;
        float ZSCAL = 0.0f;
        TorbfWork w;
        torbf_run(w, ZSCAL, test::stand_in_services());
        EXPECT_TRUE(w.ended_empty) << variant;
        EXPECT_TRUE(std::isfinite(ZSCAL)) << variant;
        EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY)) << variant;
        EXPECT_FALSE(SYSTC.on(RunSwitch::SWRECY)) << variant;
        EXPECT_EQ(w.KEYOPT, 0) << variant;
        EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "ZEBO", "STOP"})) << variant;
        ASSERT_EQ(XDATX.NAT, 2) << variant;
        EXPECT_EQ(ATNAMA.ATNAME(1).trimmed(), "FE1") << variant;
        EXPECT_EQ(ATNAMA.ATNAME(2).trimmed(), "C2") << variant;
        EXPECT_EQ(ATOMX.IZAT(1), 26) << variant;
        EXPECT_EQ(atoms.x(2), 0.6f) << variant;
        EXPECT_EQ(atoms.bij(Bij::b22, 1), 60.0f) << variant;
        for (int I = 1; I <= 2; ++I) {
            for (float v : atoms.params(I)) EXPECT_TRUE(std::isfinite(v)) << variant;
            for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(peaks.coord(k, I))) << variant;
            EXPECT_TRUE(std::isfinite(peaks.value(I))) << variant;
        }
        const std::string lis1 = test::lis1_text();
        EXPECT_TRUE(has(lis1, variant == 0 ? " No peak in the map: the input model is kept and the recycling ends."
                                           : " No peak high enough for an atom: input model kept, recycling ends."))
            << variant << lis1;
    }
}

// What a cycle leaves behind: the scale, the listings, the queue, the new atom list.
struct CycleOutcome {
    float zscal = 0.0f;
    std::string lis1, lis2;
    std::vector<std::string> queue;
    std::vector<float> params;
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    int32_t keyopt = 0, nsatl = 0, nqqq = 0;
    bool ended_empty = false;
};

// One cycle in a fresh folder, on the given work record (or on one of the cycle's own).
CycleOutcome run_cycle(void (*setup)(), TorbfWork* w) {
    test::TempWorkDir dir;
    setup();
    test::stand_in_ratio = 0;
    CycleOutcome out;
    if (w != nullptr) torbf_run(*w, out.zscal, test::stand_in_services());
    else test::run_stand_in_cycle(out.zscal);
    out.lis1 = test::lis1_text();
    out.lis2 = test::lis2_text();
    out.queue = test::read_lines("qmsyst");
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        for (float v : atoms.params(I)) out.params.push_back(v);
        out.names.push_back(ATNAMA.ATNAME(I).str());
    }
    out.counts = {XDATX.NAT, XDATX.NATS, SEARDA.NATSN, SEARDA.NATREC, SEARDA.NPIC};
    if (w != nullptr) {
        out.keyopt = w->KEYOPT;
        out.nsatl = w->NSATL;
        out.nqqq = w->NQQQ;
        out.ended_empty = w->ended_empty;
    }
    return out;
}

void expect_same_cycle(const CycleOutcome& got, const CycleOutcome& fresh, const std::string& what) {
    EXPECT_EQ(got.zscal, fresh.zscal) << what;
    EXPECT_EQ(got.lis1, fresh.lis1) << what;
    EXPECT_EQ(got.lis2, fresh.lis2) << what;
    EXPECT_EQ(got.queue, fresh.queue) << what;
    EXPECT_EQ(got.params, fresh.params) << what;
    EXPECT_EQ(got.names, fresh.names) << what;
    EXPECT_EQ(got.counts, fresh.counts) << what;
    EXPECT_EQ(got.keyopt, fresh.keyopt) << what;
    EXPECT_EQ(got.nsatl, fresh.nsatl) << what;
    EXPECT_EQ(got.nqqq, fresh.nqqq) << what;
    EXPECT_EQ(got.ended_empty, fresh.ended_empty) << what;
}

// Nothing of one cycle reaches the next. Every cycle after another one of a different kind gives
// what it gives as the first of a process: once through the cycle's own work record, and once on
// a record that the cycle before has filled (every value the cycle reads it sets first). The
// process state is restored in between, as the records of the program carry on by design.
TEST(CycleInterpretation, ACycleAfterAnotherGivesWhatAFreshCycleGives) {
    struct Kind {
        const char* name;
        void (*setup)();
    };
    const Kind kinds[] = {{"nofree", &nofree_cycle},
                          {"original atoms", &original_atoms_cycle},
                          {"satellites", &satellite_cycle},
                          {"empty new list", &empty_new_list_cycle}};
    std::vector<CycleOutcome> fresh;
    for (const Kind& k : kinds) {
        reset_process_state();
        TorbfWork w;
        fresh.push_back(run_cycle(k.setup, &w));
    }
    // the four kinds differ where a carried value would show
    EXPECT_GT(fresh[2].nsatl, 0);
    EXPECT_EQ(fresh[0].nsatl, 0);
    EXPECT_GT(fresh[1].nqqq, 0);
    EXPECT_TRUE(fresh[3].ended_empty);
    EXPECT_FALSE(fresh[1].ended_empty);
    for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = 0; b < 4; ++b) {
            if (a == b) continue;
            const std::string what = std::string(kinds[b].name) + " after " + kinds[a].name;
            reset_process_state();
            run_cycle(kinds[a].setup, nullptr);
            reset_process_state();
            CycleOutcome own = run_cycle(kinds[b].setup, nullptr);
            own.keyopt = fresh[b].keyopt;  // the cycle's own record is not to be seen
            own.nsatl = fresh[b].nsatl;
            own.nqqq = fresh[b].nqqq;
            own.ended_empty = fresh[b].ended_empty;
            expect_same_cycle(own, fresh[b], what + ", own records");

            TorbfWork w;
            reset_process_state();
            run_cycle(kinds[a].setup, &w);
            reset_process_state();
            expect_same_cycle(run_cycle(kinds[b].setup, &w), fresh[b], what + ", one record");
        }
    }
}

}  // namespace
}  // namespace tormex::cycle_interpretation_test

// The pairing of the input atoms with the peaks of a cycle through the cell list of the peaks'
// images must leave everything as the exhaustive loop over every peak leaves it: the moved atoms,
// the used-up peaks, the mates and what took each peak, the satellites, the counts of the cycle,
// the distance bounds and every listing line, to the bit. Each case is set up twice, paired once
// each way, and the two states compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "cycle_fixture.hpp"
#include "first_cycle_run.hpp"
#include "fourier/peak_search.hpp"
#include "interpretation/expected_peaks.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/blank_record.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::cycle_pairing_test {
namespace {

// Everything the pairing writes, floats as their bits.
struct Outcome {
    std::vector<uint32_t> atoms, peaks, values, blank, work;
    std::vector<std::string> names;
    std::string lis1, lis2;
    bool operator==(const Outcome&) const = default;
};

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

Outcome outcome(const TorbfWork& w) {
    Outcome r;
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    const ConstPeakList peaks = ATOMX.ATX4;
    const CycleView o;
    for (int32_t I = 1; I <= SEARDA.NATIN; ++I) {
        for (int32_t k = 1; k <= kAtomParams; ++k) r.atoms.push_back(bits(atoms.params(I)(k)));
        r.atoms.push_back(static_cast<uint32_t>(ATOMX.IZAT(I)));
        const CycleAtomValues& v = cycle_atom_values;
        for (float x : {v.height(I), v.radius(I), v.integral(I), v.images(I), v.type(I)}) r.values.push_back(bits(x));
        r.blank.push_back(static_cast<uint32_t>(o.mates(I)));
        r.blank.push_back(static_cast<uint32_t>(o.new_numbers(I)));
        r.blank.push_back(bits(o.mate_distances(I)));
        r.blank.push_back(bits(o.mate_shifts(I)));
        r.names.push_back(w.ATNAMX(I).str());
    }
    for (int32_t J = 1; J <= SEARDA.NPIC; ++J) {
        for (int k = 1; k <= 3; ++k) r.peaks.push_back(bits(peaks.coord(k, J)));
        r.peaks.push_back(bits(peaks.value(J)));
        r.blank.push_back(static_cast<uint32_t>(o.partners(J)));
    }
    for (int i = 1; i <= 8; ++i) r.work.push_back(static_cast<uint32_t>(w.IRECY(i)));
    for (int32_t v : {w.IRECYD, w.NNOMAT, w.NNOMAS, w.NNOMAX, w.NSATL, w.MSGT, w.MSGS}) {
        r.work.push_back(static_cast<uint32_t>(v));
    }
    r.work.push_back(bits(w.ZSCALA));
    r.work.push_back(bits(w.ZSCALX));
    for (int32_t N = 1; N <= w.NSATL; ++N) {
        r.work.push_back(bits(w.SATLD(N)));
        r.work.push_back(static_cast<uint32_t>(w.ISATL(N)));
        r.work.push_back(static_cast<uint32_t>(w.JSATL(N)));
    }
    // The distance bounds as the pairing leaves them for the next caller.
    const DistanceBounds& b = lattice_geometry_state.distsq;
    for (float x : {b.DMOLD, b.DM(1), b.DM(2), b.DM(3), b.DMAX2}) r.work.push_back(bits(x));
    r.lis1 = test::lis1_text();
    r.lis2 = test::lis2_text();
    return r;
}

struct Element {
    const char* symbol;
    int32_t Z;
    float skip;  // satellite distance of the type (A)
};
const std::vector<Element> kElements = {{"FE", 26, 1.25f}, {"CL", 17, 0.95f}, {"SI", 14, 0.9f}, {"C", 6, 0.55f}};

struct Case {
    const char* what;
    std::vector<std::string> ops;
    int icent, ilatt;
    std::array<double, 6> cell;
    int atoms, free_peaks;
    float DAV;
    float skip_scale;  // the types' satellite distances scaled (a long reach in a small cell)
    int32_t NRECYR;
};

struct Counts {
    int mates = 0, unmated = 0, satellites = 0, used_up = 0;
};

std::array<float, 3> fractional_step(const std::array<double, 6>& cell, float length, std::mt19937& rng) {
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::array<float, 3> d{g(rng), g(rng), g(rng)};
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Near enough for an orthogonal-ish cell; the comparison does not care how long it really is.
    for (int k = 0; k < 3; ++k) d[static_cast<std::size_t>(k)] *= length / n / static_cast<float>(cell[static_cast<std::size_t>(k)]);
    return d;
}

// One case set up from its seed: the crystal, the input atoms (heavy ones first, a few on
// special positions and on the faces of the cell), a mate peak for most of them in a random
// symmetry image, second peaks and satellites around the heavy ones, peaks on special positions,
// free peaks and a few used-up ones, all sorted by falling height.
TorbfWork& set_up(const Case& c, unsigned seed, std::unique_ptr<TorbfWork>& holder) {
    reset_process_state();
    Units::instance().reset();
    std::vector<test::CellType> types;
    for (const Element& e : kElements) types.push_back({e.symbol, e.Z, 4 * c.atoms, {0.7f, 0.8f, 1.2f}});
    test::cycle_crystal(types);
    test::set_group(c.ops, c.icent, c.ilatt);
    test::set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<test::InputAtom> atoms;
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < c.atoms; ++i) names.push_back("A" + std::to_string(i + 1));
    std::vector<std::array<float, 3>> at;
    for (int i = 0; i < c.atoms; ++i) {
        const Element& e = kElements[static_cast<std::size_t>(i < 3 ? i % 3 : 3 - (i % 11 == 5 ? 1 : 0))];
        std::array<float, 3> x{u(rng), u(rng), u(rng)};
        if (i % 9 == 4) x = {0.5f * static_cast<float>(static_cast<int>(u(rng) * 3.0f)), 0.0f, 0.5f};  // on a centre
        if (i % 7 == 2) x[0] = u(rng) < 0.5f ? 0.999f : -0.0005f;                                      // on a face
        if (i % 13 == 6) x[1] += 1.0f;                                                                // outside the cell
        at.push_back(x);
        atoms.push_back({names[static_cast<std::size_t>(i)].c_str(), e.Z, x[0], x[1], x[2], 3.0f});
    }
    const int32_t nats = std::max(1, (2 * c.atoms) / 3);
    test::cycle_input(atoms, nats);
    // Stale heights for the satellite test before an atom has its mate.
    for (int32_t I = 1; I <= c.atoms; ++I) cycle_atom_values.height(I) = 40.0f * u(rng);

    struct P {
        float h;
        std::array<float, 3> x;
    };
    std::vector<P> peaks;
    const int32_t images = CRYSA.NSYMM * CRYSA.ICENT * CRYSA.NLATT;
    auto image = [&](const std::array<float, 3>& x) {
        const int32_t pick = static_cast<int32_t>(u(rng) * static_cast<float>(images));
        const int32_t IS = 1 + pick / (CRYSA.ICENT * CRYSA.NLATT);
        const int32_t IC = 1 + (pick / CRYSA.NLATT) % CRYSA.ICENT;
        const int32_t IL = 1 + pick % CRYSA.NLATT;
        Fractional XS, XST;
        SYMOP1(IS, Fractional(x[0], x[1], x[2]), XS);
        SYMOP2(IC, IL, XS, XST);
        // Sometimes left where the operator puts it, mostly moved into the cell.
        std::array<float, 3> y{XST(1), XST(2), XST(3)};
        if (u(rng) < 0.8f) {
            for (float& v : y) v -= std::floor(v);
        }
        return y;
    };
    for (int i = 0; i < c.atoms; ++i) {
        const bool heavy = i < 3;
        if (i % 10 == 9) continue;  // no mate
        std::array<float, 3> p = at[static_cast<std::size_t>(i)];
        const float off = i % 17 == 8 ? 0.5f : 0.45f * u(rng);  // a few just beyond the mate radius
        const auto d = fractional_step(c.cell, off, rng);
        for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(k)] += d[static_cast<std::size_t>(k)];
        peaks.push_back({heavy ? 60.0f + 20.0f * u(rng) : 5.0f + 20.0f * u(rng), image(p)});
        if (heavy) {
            // A second peak within reach, and satellites at 0.6 to 1.3 A, some strong.
            std::array<float, 3> q = at[static_cast<std::size_t>(i)];
            const auto d2 = fractional_step(c.cell, 0.3f, rng);
            for (int k = 0; k < 3; ++k) q[static_cast<std::size_t>(k)] += d2[static_cast<std::size_t>(k)];
            peaks.push_back({30.0f + 10.0f * u(rng), image(q)});
            for (int s = 0; s < 6; ++s) {
                std::array<float, 3> r = at[static_cast<std::size_t>(i)];
                const auto ds = fractional_step(c.cell, 0.6f + 0.7f * u(rng), rng);
                for (int k = 0; k < 3; ++k) r[static_cast<std::size_t>(k)] += ds[static_cast<std::size_t>(k)];
                peaks.push_back({s < 2 ? 40.0f + 10.0f * u(rng) : 2.0f + 15.0f * u(rng), image(r)});
            }
        }
    }
    for (int n = 0; n < c.free_peaks; ++n) {
        std::array<float, 3> x{u(rng), u(rng), u(rng)};
        if (n % 8 == 3) x = {0.0f, 0.5f * static_cast<float>(static_cast<int>(u(rng) * 3.0f)), 0.0f};  // special
        peaks.push_back({0.5f + 10.0f * u(rng), x});
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const P& a, const P& b) { return a.h > b.h; });
    std::vector<test::Peak> list;
    for (const P& p : peaks) list.push_back({p.x[0], p.x[1], p.x[2], p.h});
    // A few peaks already used up or of no height, passed over by both.
    for (std::size_t j = 5; j < list.size(); j += 23) list[j].h = j % 2 == 0 ? -list[j].h : 0.05f;
    test::cycle_peaks(list, c.atoms);
    RECYXX.NRECYR = c.NRECYR;
    SEARDA.NATSN = c.atoms;
    holder = std::make_unique<TorbfWork>();
    TorbfWork& w = *holder;
    w.DAV = c.DAV;
    w.DAV2 = c.DAV * c.DAV;
    for (std::size_t t = 0; t < kElements.size(); ++t) w.RCELTY(static_cast<int32_t>(t + 1)) = kElements[t].skip * c.skip_scale;
    return w;
}

TEST(CyclePairing, CellListPairsAsTheExhaustiveLoop) {
    const std::vector<Case> cases = {
        {"P21/c", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1, {10.5, 20.9, 20.5, 90.0, 94.1, 90.0}, 120, 150, 0.48f, 1.0f, 1},
        {"P21/c, second cycle", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1, {9.0, 11.0, 12.5, 90.0, 104.0, 90.0}, 60, 80, 0.48f, 1.0f, 2},
        {"P-1, oblique cell with a short axis", {"x,y,z"}, 2, 1, {4.6, 7.9, 9.3, 77.0, 84.0, 101.0}, 30, 40, 0.48f, 1.0f, 3},
        {"I-4, centred", {"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z"}, 1, 5, {12.0, 12.0, 7.5, 90.0, 90.0, 90.0}, 50, 60, 0.48f, 1.0f, 1},
        {"R-3, hexagonal axes", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, 2, 7, {14.0, 14.0, 9.0, 90.0, 90.0, 120.0}, 40, 50, 0.48f, 1.0f, 2},
        {"P1, the mate radius the longer reach", {"x,y,z"}, 1, 1, {8.0, 9.0, 10.0, 90.0, 90.0, 90.0}, 40, 60, 1.4f, 0.3f, 1},
        {"Pmmm, a tiny cell and long satellite distances", {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 2, 1,
         {3.9, 4.1, 4.6, 90.0, 90.0, 90.0}, 6, 10, 0.48f, 2.0f, 1},
        {"P21/c, a reach beyond the cells (every peak met)", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1,
         {6.0, 7.0, 8.0, 90.0, 100.0, 90.0}, 20, 20, 0.48f, 120.0f, 1},
    };
    Counts all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned seed : {11u, 12u}) {
            std::unique_ptr<TorbfWork> h1, h2;
            Outcome cells, loop;
            {
                test::TempWorkDir dir;
                TorbfWork& w = set_up(c, seed, h1);
                torbf_pairing(w, 1.5f, test::stand_in_services());
                cells = outcome(w);
            }
            {
                test::TempWorkDir dir;
                TorbfWork& w = set_up(c, seed, h2);
                torbf_pairing_exhaustive(w, 1.5f, test::stand_in_services());
                loop = outcome(w);
                const CycleView o;
                for (int32_t I = 1; I <= SEARDA.NATIN; ++I) {
                    if (mate_of(o, I).has_mate()) ++all.mates;
                    else ++all.unmated;
                }
                all.satellites += w.NSATL;
            }
            EXPECT_EQ(cells.atoms, loop.atoms);
            EXPECT_EQ(cells.peaks, loop.peaks);
            EXPECT_EQ(cells.values, loop.values);
            EXPECT_EQ(cells.blank, loop.blank);
            EXPECT_EQ(cells.work, loop.work);
            EXPECT_EQ(cells.names, loop.names);
            EXPECT_EQ(cells.lis1, loop.lis1);
            EXPECT_EQ(cells.lis2, loop.lis2);
            for (std::size_t k = 3; k < cells.peaks.size(); k += 4) all.used_up += std::bit_cast<float>(cells.peaks[k]) < 0 ? 1 : 0;
        }
    }
    // The cases do what they are meant to: mates, atoms left without one, satellites.
    std::printf("  mates %d, unmated %d, satellites %d, peaks used up %d\n", all.mates, all.unmated, all.satellites,
                all.used_up);
    EXPECT_GT(all.mates, 500);
    EXPECT_GT(all.unmated, 30);
    EXPECT_GT(all.satellites, 20);
}

// ---- Real peak sets ----------------------------------------------------------------------------
// The first cycle of a Fourier recycling on real structures (the published model with a third of
// its atoms removed, the map of its coefficients and its peaks): at the pairing, the state is put
// aside, the atoms paired through the cells, the state put back and the atoms paired again by the
// exhaustive loop, with the program's own services.

struct RealPairing {
    bool ran = false;
    Outcome cells, loop;
    int mates = 0, satellites = 0, across = 0, special = 0, peaks = 0;
};
RealPairing real;

// What the pairing reads and writes, put aside and put back.
struct Saved {
    AtomxRecord atomx = ATOMX;
    AtnamaRecord atnama = ATNAMA;
    BlankRecord blank = BLANK;
    CycleAtomValues values = cycle_atom_values;
    ExpeakState expeak = expeak_state;
    LatticeGeometryState geometry = lattice_geometry_state;
    void restore() const {
        ATOMX = atomx;
        ATNAMA = atnama;
        BLANK = blank;
        cycle_atom_values = values;
        expeak_state = expeak;
        lattice_geometry_state = geometry;
    }
};

// The images of peak J other than itself within 0.2 A of it: a peak on a special position.
bool on_special_position(int32_t J) {
    const Fractional X = ConstPeakList(ATOMX.ATX4).position(J);
    Fractional XS, XST;
    FracDelta Z;
    for (int32_t IS = 1; IS <= CRYSA.NSYMM; ++IS) {
        SYMOP1(IS, X, XS);
        for (int32_t IC = 1; IC <= CRYSA.ICENT; ++IC) {
            for (int32_t IL = 1; IL <= CRYSA.NLATT; ++IL) {
                if (IS == 1 && IC == 1 && IL == 1) continue;
                SYMOP2(IC, IL, XS, XST);
                float DIST2 = 0.0f;
                DISTSQ(X, XST, 0.2f, Z, DIST2);
                if (DIST2 < 0.04f) return true;
            }
        }
    }
    return false;
}

void pair_both_ways(int32_t, float& ZSCAL) {
    const InterpretationServices services = program_services();
    auto w = std::make_unique<TorbfWork>();
    // The cycle up to the pairing, as it runs.
    w->input_nat = std::min(SEARDA.NATIN, kMaxAtoms);
    for (int32_t I = 1; I <= w->input_nat; ++I) {
        copy_site_between(ATOMX.ATXYZ, I, w->input_xyz, I);
        w->input_iz(I) = ATOMX.IZAT(I);
        w->input_names(I) = ATNAMA.ATNAME(I);
    }
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, w->input_nat);
    torbf_cycle_start(*w);
    torbf_skip_distances(*w);
    if (SEARDA.NPIC <= 0 || !ConstPeakList(ATOMX.ATX4).open(1)) throw RunEnd{kExitNormal};
    torbf_height_scale(*w, ZSCAL, services);
    real.peaks = SEARDA.NPIC;
    for (int32_t J = 1; J <= SEARDA.NPIC; ++J) real.special += on_special_position(J) ? 1 : 0;

    const auto saved = std::make_unique<Saved>();
    const auto work = std::make_unique<TorbfWork>(*w);
    const std::string lis1 = test::lis1_text(), lis2 = test::lis2_text();
    torbf_pairing(*w, ZSCAL, services);
    real.cells = outcome(*w);
    // The mates met only through a symmetry operation or a lattice translation.
    const CycleView o;
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    const ConstPeakList peaks = ATOMX.ATX4;
    for (int32_t I = 1; I <= SEARDA.NATIN; ++I) {
        const MateWord mate = mate_of(o, I);
        if (!mate.has_mate()) continue;
        ++real.mates;
        for (int k = 1; k <= 3; ++k) {
            if (std::fabs(peaks.coord(k, mate.peak()) - atoms.coord(k, I)) > 0.1f) {
                ++real.across;
                break;
            }
        }
    }
    real.satellites = w->NSATL;
    saved->restore();
    *w = *work;
    torbf_pairing_exhaustive(*w, ZSCAL, services);
    real.loop = outcome(*w);
    // Only what each pairing added to the listings.
    real.loop.lis1 = real.loop.lis1.substr(std::min(real.cells.lis1.size(), real.loop.lis1.size()));
    real.loop.lis2 = real.loop.lis2.substr(std::min(real.cells.lis2.size(), real.loop.lis2.size()));
    real.cells.lis1 = real.cells.lis1.substr(lis1.size());
    real.cells.lis2 = real.cells.lis2.substr(lis2.size());
    real.ran = true;
    throw RunEnd{kExitNormal};
}

struct Structure {
    const char* name;
    const char* folder;
    const char* code;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
};

class CyclePairingRealDataEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(CyclePairingRealDataEndToEnd, CellListPairsAsTheExhaustiveLoop) {
    const Structure& s = GetParam();
    const std::filesystem::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(test::python_imports("cctbx.xray, gemmi, numpy"), "cctbx",
                                 "gemmi, cctbx and numpy of /usr/bin/python3")) {
        return;
    }
    reset_process_state();
    Units::instance().reset();
    test::TempWorkDir dir;
    if (!test::write_first_cycle_start(data / s.folder, s.code)) return;
    real = RealPairing{};
    const int code = test::run_vozo_with_step(s.code, &pair_both_ways);
    ASSERT_EQ(code, 0) << test::file_bytes("qmstop");
    ASSERT_TRUE(real.ran);
    std::printf("  %-20s peaks %4d (on special positions %d), mates %4d (through symmetry or a translation %d), "
                "satellites %d\n",
                s.folder, real.peaks, real.special, real.mates, real.across, real.satellites);
    EXPECT_EQ(real.cells.atoms, real.loop.atoms);
    EXPECT_EQ(real.cells.peaks, real.loop.peaks);
    EXPECT_EQ(real.cells.values, real.loop.values);
    EXPECT_EQ(real.cells.blank, real.loop.blank);
    EXPECT_EQ(real.cells.work, real.loop.work);
    EXPECT_EQ(real.cells.names, real.loop.names);
    EXPECT_EQ(real.cells.lis1, real.loop.lis1);
    EXPECT_EQ(real.cells.lis2, real.loop.lis2);
    EXPECT_GT(real.mates, 0);
    EXPECT_GT(real.across, 0);
}

// Heavy atoms with satellites (Si, Cl and P, Fe and Cl), a trigonal and a rhombohedral group,
// and peaks on the special positions of R-3c.
INSTANTIATE_TEST_SUITE_P(Structures, CyclePairingRealDataEndToEnd,
                         ::testing::Values(Structure{"ntd51a_p21c", "ntd51a-p21c", "NTD51A"},
                                           Structure{"p31c", "p31c", "P31C"},
                                           Structure{"cod2240189_r_3c", "cod2240189-r-3c", "COD224"},
                                           Structure{"i_43d", "i-43d", "I43D"}),
                         [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::cycle_pairing_test

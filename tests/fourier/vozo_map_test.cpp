// The Fourier program's map: grid rules, coefficient expansion, the transform in passes against
// FFTW, the map file and its reader.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fourier/coefficient_input.hpp"
#include "fourier/fft_passes.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_setup.hpp"
#include "fourier/peak_finding.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::vozo_map_test {
namespace {

void number_units() {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

struct Coefficient {
    int32_t h, k, l;
    float amp, phase;
};

// The coefficient file as the calculation chain writes it.
void write_binfft(const std::vector<Coefficient>& cs) {
    ItemFileWriter binfft;
    binfft.open(16, "BINFFT", 5);
    for (const Coefficient& c : cs) {
        binfft.put(FArray<float, 5>{static_cast<float>(c.h), static_cast<float>(c.k), static_cast<float>(c.l), c.amp,
                                    c.phase});
    }
    binfft.close();
    FILCLO(16, Disposition::Keep);
}

TEST(VozoGrid, CountsAreRaisedToProductsOfTwoThreeAndFive) {
    struct Case {
        int32_t n, multiple, expected;
    };
    const Case cases[] = {{40, 1, 40}, {48, 1, 48}, {60, 2, 60}, {49, 1, 50}, {43, 2, 48},
                          {1, 1, 2},   {1, 2, 2},   {0, 2, 2},   {-3, 1, 2},  {7, 6, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(raise_grid_count(c.n, c.multiple), c.expected) << c.n << " multiple " << c.multiple;
    }
    EXPECT_FALSE(grid_count_accepted(1));
    EXPECT_FALSE(grid_count_accepted(44));
    EXPECT_TRUE(grid_count_accepted(243));
}

TEST(VozoGrid, HalfMapFlagPerSpaceGroup) {
    struct Case {
        const char* name;
        std::vector<std::string> ops;
        int icent, ilatt, expected;
    };
    const Case cases[] = {
        {"P1", {"x,y,z"}, 1, 1, 0},
        {"P21", {"x,y,z", "-x,y+1/2,-z"}, 1, 1, 1},
        {"P-1", {"x,y,z"}, 2, 1, -1},
        {"C2", {"x,y,z", "-x,y,-z"}, 1, 4, 1},
        {"Pm", {"x,y,z", "x,-y,z"}, 1, 1, -1},
        {"P212121", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        test::set_group(c.ops, c.icent, c.ilatt);
        EXPECT_EQ(fourier_half_map_flag(), c.expected) << c.name;
    }
    EXPECT_EQ(patterson_half_map_flag(2, 2), -1);
    EXPECT_EQ(patterson_half_map_flag(2, 3), 0);
    EXPECT_EQ(patterson_half_map_flag(1, 0), 0);
    EXPECT_EQ(patterson_half_map_flag(14, 0), -1);
}

TEST(VozoPasses, SizesOfTheFortyByFortyEightBySixtyGrid) {
    const PassSizes s = pass_sizes(40, 48, 60, 18);
    EXPECT_EQ(s.NSIZE, 29999);
    EXPECT_EQ(s.P1, 16);
    EXPECT_EQ(s.P2, 12);
    EXPECT_EQ(s.MPASS, 2);
    EXPECT_EQ(s.NBYTES, 29192);
    // A long axis with high l (one h-plane beyond the nominal work area) and a section of 250 x 128
    // points: one plane and one section a pass.
    const PassSizes big = pass_sizes(75, 432, 120, 37);
    EXPECT_EQ(big.P1, 1);
    EXPECT_EQ(big.P2, 3);
    EXPECT_EQ(big.MPASS, 75);
    EXPECT_EQ(pass_sizes(250, 50, 128, 11).P2, 1);
}

// The placement of a slab of h-planes meets its words without checking each: its entry check
// must bound every one. Each slab that passes it, over the whole range of planes (h from -NX to
// NX - 1, across h = 0), every l up to NZ/2 and every k, puts each value where the formula says and
// touches no other word; a slab beyond the planes of the map, or shorter than its planes, is
// refused before any word is written.
TEST(VozoPasses, PlacedSlabStaysWithinTheMapAndTheSlab) {
    const int32_t NX = 5, NY = 3, NZ = 6, NZH = NZ / 2;
    const float kUntouched = -12345.0f;
    const auto fresh_map = [&] {
        FourierMap map;
        map.RHO.resize(NZ, NX, NY);
        map.RHO.fill(kUntouched);
        return map;
    };
    struct Case {
        int32_t HS, planes, LM;
    };
    for (const Case& c : {Case{-5, 5, 3}, Case{0, 5, 3}, Case{-2, 4, 2}, Case{-5, 10, 3}, Case{4, 1, 1}}) {
        FourierMap map = fresh_map();
        std::vector<float> slab(static_cast<std::size_t>(2 * NY * c.LM * c.planes));
        for (std::size_t i = 0; i < slab.size(); ++i) slab[i] = static_cast<float>(i + 1);
        place_h_slab(FSpan<const float>(slab.data(), static_cast<int>(slab.size())), NY, c.LM, c.planes, c.HS, map);
        std::vector<float> want(static_cast<std::size_t>(NZ * NX * NY), kUntouched);
        for (int32_t p = 1; p <= c.planes; ++p) {
            const int32_t h = c.HS + p - 1;
            const int32_t H = h >= 0 ? h + 1 : NX + h + 1;
            for (int32_t L = 1; L <= c.LM; ++L) {
                for (int32_t K = 1; K <= NY; ++K) {
                    const std::size_t in = static_cast<std::size_t>(2 * NY * ((L - 1) + c.LM * (p - 1)) + 2 * (K - 1));
                    const std::size_t at = static_cast<std::size_t>(2 * (L - 1) + 2 * NZH * (H - 1) + NZ * NX * (K - 1));
                    want[at] = slab[in];
                    want[at + 1] = slab[in + 1];
                }
            }
        }
        const std::vector<float> got(map.RHO.data(), map.RHO.data() + map.RHO.size());
        EXPECT_EQ(got, want) << "HS " << c.HS << ", planes " << c.planes;
    }
    struct Refused {
        int32_t HS, planes, LM;
        int slab_words;
    };
    for (const Refused& r : {Refused{1, 5, 3, 90}, Refused{-6, 2, 3, 36}, Refused{0, 2, 4, 48}, Refused{0, 2, 3, 35},
                             Refused{0, 0, 3, 0}}) {
        FourierMap map = fresh_map();
        std::vector<float> slab(static_cast<std::size_t>(std::max(r.slab_words, 1)), 1.0f);
        EXPECT_THROW(place_h_slab(FSpan<const float>(slab.data(), r.slab_words), NY, r.LM, r.planes, r.HS, map),
                     InternalError)
            << "HS " << r.HS << ", planes " << r.planes << ", LM " << r.LM << ", slab " << r.slab_words;
        EXPECT_TRUE(std::all_of(map.RHO.data(), map.RHO.data() + map.RHO.size(), [&](float v) { return v == kUntouched; }));
    }
}

TEST(VozoCoefficients, ExpansionWithAScrewAxisAlongB) {
    test::set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    FArray<int32_t, 3> hkl = {2, 3, 4};
    FArray<int32_t, 3, 24> out;
    FArray<float, 24> phx;
    FArray<int32_t, 24> nsym;
    int32_t nexp = 0;
    FEXPAN(CRYSA, hkl, out, phx, nsym, nexp);
    ASSERT_EQ(nexp, 2);
    EXPECT_EQ(out(1, 1), 2);
    EXPECT_EQ(out(2, 2), -3);
    EXPECT_EQ(out(3, 2), 4);
    EXPECT_EQ(out(1, 2), 2);
    EXPECT_FLOAT_EQ(phx(2), -1.0f);
    EXPECT_EQ(nsym(2), 2);
    // nu = -6k mod 12: 180 degrees for odd k, 0 (12 twelfths) for even k.
    EXPECT_EQ(shift_twelfths(2, 3, 4, 0, 6, 0), 6);
    EXPECT_EQ(shift_twelfths(2, 4, 4, 0, 6, 0), 12);
    // A centric reflection meets its own Friedel mate once.
    hkl = {1, 0, 0};
    test::set_group({"x,y,z", "-x,-y,-z"}, 1, 1);
    FEXPAN(CRYSA, hkl, out, phx, nsym, nexp);
    EXPECT_EQ(nexp, 1);
}

TEST(VozoMapFile, PackingAndSectionsOfHalfMaps) {
    EXPECT_EQ(packed_map_value(32767.5f), 32767);
    EXPECT_EQ(packed_map_value(-32767.5f), -32767);
    EXPECT_EQ(packed_map_value(-40000.0f), -32767);
    EXPECT_EQ(packed_map_value(0.5f), 1);
    EXPECT_EQ(packed_map_value(-0.5f), -1);
    EXPECT_EQ(sections_stored(40, 0), 40);
    EXPECT_EQ(sections_stored(40, -1), 23);
    EXPECT_EQ(first_sections_stored(40, 1), 22);
    EXPECT_EQ(sections_stored(41, 1), 24);
    EXPECT_EQ(sections_stored(5, 1), 5);
}

// Sets up a map of NX x NY x NZ with the limits MH in space group P1 and runs the passes.
struct PassRun {
    test::TempWorkDir dir;
    void prepare(int32_t nx, int32_t ny, int32_t nz, int32_t h, int32_t k, int32_t l, int32_t imap, int32_t ihalf) {
        number_units();
        test::set_group({"x,y,z"}, 1, 1);
        test::set_cell(10, 12, 15, 90, 90, 90);
        CRYSA.ISYST = 1;
        FFTDA.NPP = {nx, ny, nz};
        FFTDA.MH = {h, k, l};
        FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
        SYSTA.kstat(StatusWord::IMAP) = imap;
        SYSTA.key(KeyWord::IHALF) = ihalf;
        int32_t kinq = 0;
        FILINQ(18, "BINBIG", Form::Unformatted, Access::Output, kinq);
        FILINQ(17, "FMAP", Form::Unformatted, Access::Output, kinq);
    }
    // The whole map as packed values, read back through the map reader: map[(x*NY + y)*NZ + z].
    std::vector<int> read_back(MapHeader& h) {
        Units::instance().rewind(17);
        read_map_scale_record(17, h, "test");
        read_map_grid_record(17, h, "test");
        std::vector<int> map(static_cast<std::size_t>(h.NX * h.NY * h.NZ), 0);
        HArray<int16_t, 1> row(h.NX);
        std::string rec;
        for (int s = 0; s < h.NYNEW; ++s) {
            for (int z = 0; z < h.NZ; ++z) {
                const int sec = h.IHALF == 0 || s < first_sections_stored(h.NY, h.IHALF) ? s : h.NY - 1;
                read_map_row(17, h.NX, row.flat(), "test");
                for (int x = 0; x < h.NX; ++x) map[static_cast<std::size_t>((x * h.NY + sec) * h.NZ + z)] = row(x + 1);
            }
        }
        return map;
    }
};

// The largest difference of the packed map from FFTW's transform of random half-space
// coefficients on the grid NX x NY x NZ with the limits MH1 MH2 MH3.
int worst_difference_from_fftw(int NX, int NY, int NZ, int MH1, int MH2, int MH3) {
    reset_process_state();
    Units::instance().reset();
    PassRun run;
    run.prepare(NX, NY, NZ, MH1, MH2, MH3, 3, 0);
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> amp(0.4f, 50.0f), ph(0.0f, 359.0f);
    std::vector<Coefficient> cs;
    for (int l = 0; l <= MH3; ++l)
        for (int k = -MH2; k <= MH2; ++k)
            for (int h = -MH1; h <= MH1; ++h)
                if (in_half_space(h, k, l) && !(h == 0 && k == 0 && l == 0) && rng() % 3 == 0)
                    cs.push_back({h, k, l, amp(rng), ph(rng)});
    write_binfft(cs);
    PP1(process_map_terms());
    EXPECT_FALSE(test::file_exists("binbig"));
    EXPECT_FALSE(test::file_exists("binfft"));
    MapHeader h;
    const std::vector<int> map = run.read_back(h);
    EXPECT_EQ(h.NX, NX);
    EXPECT_EQ(h.NYNEW, NY);
    if (h.NX != NX || h.NYNEW != NY) return 1 << 20;

    // rho(x) = sum G exp(-2 pi i h.x): FFTW's backward transform of the conjugate coefficients.
    const int NZH = NZ / 2 + 1;
    std::vector<fftwf_complex> in(static_cast<std::size_t>(NX * NY * NZH));
    for (auto& c : in) c[0] = c[1] = 0.0f;
    double sum = 0.0;
    const auto at = [&](int hh, int kk, int ll) -> fftwf_complex& {
        return in[static_cast<std::size_t>((((hh % NX) + NX) % NX * NY + ((kk % NY) + NY) % NY) * NZH + ll)];
    };
    for (const Coefficient& c : cs) {
        const double p = c.phase * std::atan(1.0) / 45.0;
        at(c.h, c.k, c.l)[0] = static_cast<float>(c.amp * std::cos(p));
        at(c.h, c.k, c.l)[1] = static_cast<float>(-c.amp * std::sin(p));
        if (c.l == 0) {
            at(-c.h, -c.k, 0)[0] = static_cast<float>(c.amp * std::cos(p));
            at(-c.h, -c.k, 0)[1] = static_cast<float>(c.amp * std::sin(p));
        }
        sum += c.amp;
    }
    std::vector<float> out(static_cast<std::size_t>(NX * NY * NZ));
    fftwf_plan plan = fftwf_plan_dft_c2r_3d(NX, NY, NZ, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    EXPECT_NEAR(h.SCALOR, 3000.0 / sum, 1e-4 * 3000.0 / sum);
    int worst = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int ref = packed_map_value(out[i] * h.SCALOR);
        worst = std::max(worst, std::abs(ref - map[i]));
    }
    std::printf("  VOZO map %dx%dx%d, MH %d %d %d, %zu coefficients: largest packed difference from FFTW %d\n", NX,
                NY, NZ, MH1, MH2, MH3, cs.size(), worst);
    Units::instance().reset();
    return worst;
}

// The 40 x 48 x 60 grid (two first-phase and four second-phase passes); a single h plane (MH(1) = 0);
// a grid whose y sections all fit one second-phase pass (P2 >= NY); and one whose section count is
// no multiple of the sections per pass (50 sections, 12 a pass).
TEST(VozoPasses, RandomHalfSpaceCoefficientsAgreeWithFftw) {
    struct Grid {
        int nx, ny, nz, mh1, mh2, mh3;
    };
    for (const Grid& g : {Grid{40, 48, 60, 12, 14, 18}, Grid{20, 24, 30, 0, 10, 12}, Grid{10, 8, 12, 4, 3, 5},
                          Grid{40, 50, 60, 12, 14, 18}}) {
        if (g.ny == 50) {
            const PassSizes sizes = pass_sizes(g.nx, g.ny, g.nz, g.mh3);
            EXPECT_NE(g.ny % sizes.P2, 0);
        }
        if (g.ny == 8) {
            EXPECT_GE(pass_sizes(g.nx, g.ny, g.nz, g.mh3).P2, g.ny);
        }
        EXPECT_LE(worst_difference_from_fftw(g.nx, g.ny, g.nz, g.mh1, g.mh2, g.mh3), 2)
            << g.nx << "x" << g.ny << "x" << g.nz;
    }
}

TEST(VozoPasses, HalfMapStoresTheFirstHalfAndTheLastSection) {
    PassRun run;
    run.prepare(20, 40, 20, 4, 5, 6, 3, 1);
    write_binfft({{1, 2, 3, 10.0f, 30.0f}, {0, 1, 0, 5.0f, 0.0f}, {2, 0, 1, 7.0f, 90.0f}});
    PP1(process_map_terms());
    MapHeader h;
    run.read_back(h);
    EXPECT_EQ(h.NYNEW, 23);
    EXPECT_EQ(h.IHALF, 1);
    EXPECT_EQ(h.IMAP, 3);
    Units::instance().rewind(17);
    std::string rec;
    int last = -1, count = 0;
    Units::instance().read_record(17, rec);
    Units::instance().read_record(17, rec);
    while (Units::instance().read_record(17, rec)) {
        int sec = 0;
        std::memcpy(&sec, rec.data(), 4);
        last = sec;
        ++count;
    }
    EXPECT_EQ(count, 23 * 20);
    EXPECT_EQ(last, 39);
}

// The map print: NX = 100 gives blocks of 36, 36 and 28 columns; with a largest y of 0.5 on
// eight sections the print ends after the first section at or beyond NYM = 5 (sections 0 to 5).
// Each printed value is a tenth of the map value, so it stands within one of a tenth of the packed
// value that the map file holds.
TEST(VozoMapFile, PrintedSectionsInBlocksOfThirtySixColumns) {
    PassRun run;
    const int NX = 100, NY = 8, NZ = 6;
    run.prepare(NX, NY, NZ, 20, 2, 2, 3, 0);
    FFTDA.XLMAX = {1.0f, 0.5f, 1.0f};
    SYSTC.set(RunSwitch::PRIMAP, true);
    write_binfft({{1, 0, 1, 40.0f, 20.0f}, {3, 1, 0, 25.0f, 80.0f}, {7, 2, 2, 30.0f, 200.0f}, {13, 1, 1, 20.0f, 0.0f}});
    PP1(process_map_terms());
    MapHeader h;
    const std::vector<int> map = run.read_back(h);
    WR24();
    std::vector<std::string> lis2;
    Units::instance().rewind(8);
    for (std::string r; Units::instance().read_record(8, r);) lis2.push_back(r);

    std::vector<int> sections;
    int rows = 0, worst = 0;
    for (std::size_t i = 0; i < lis2.size(); ++i) {
        if (lis2[i].rfind("1SECTION  Y = ", 0) != 0) continue;
        const int sec_number = std::stoi(lis2[i].substr(14));
        const int block = static_cast<int>(std::count_if(sections.begin(), sections.end(),
                                                         [&](int v) { return v == sec_number; }));
        sections.push_back(sec_number);
        const int first = 36 * block, count = block < 2 ? 36 : 28;
        ASSERT_LT(i + 4 + NZ, lis2.size() + 1);
        EXPECT_EQ(lis2[i + 1], "");
        // the x heading in thousandths: odd columns on one line, even ones on the next
        EXPECT_EQ(lis2[i + 2].substr(0, 15), "        X =" + std::string(block == 0 ? "   0" : block == 1 ? " 360" : " 720"))
            << lis2[i + 2];
        EXPECT_EQ(lis2[i + 4], "0");
        const int sec = (sec_number * NY + 500) / 1000;
        for (int z = 0; z < NZ; ++z) {
            const std::string& line = lis2[i + 5 + static_cast<std::size_t>(z)];
            char head[16];
            std::snprintf(head, sizeof head, " Z =%4d *  ", (1000 * z + NZ / 2) / NZ);
            ASSERT_EQ(line.substr(0, 12), head) << line;
            ASSERT_EQ(static_cast<int>(line.size()), 12 + 3 * count) << line;
            for (int c = 0; c < count; ++c) {
                const int printed = std::stoi(line.substr(12 + 3 * static_cast<std::size_t>(c), 3));
                const int packed = map[static_cast<std::size_t>(((first + c) * NY + sec) * NZ + z)];
                worst = std::max(worst, std::abs(printed - std::max(static_cast<int>(std::lround(0.1 * packed)), -99)));
            }
            ++rows;
        }
    }
    const std::vector<int> want = {0, 0, 0, 125, 125, 125, 250, 250, 250, 375, 375, 375, 500, 500, 500, 625, 625, 625};
    EXPECT_EQ(sections, want);
    EXPECT_EQ(rows, 18 * NZ);
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(SYSTC.on(RunSwitch::PRIMAP));
}

// One pass over the coefficient file on a grid of 45 sections in y (P1, limits 4 22 5): (0,3,0)
// stands at k + 1 = 4 and its conjugate at NY - k + 1 = 43 of the h = 0, l = 0 line; (0,22,0) is
// refused, as 22 is not below 45 / 2, and counted as too high in k; an item of negative amplitude
// is counted once and rejected; (1,2,3) stands at its place; the pass that reaches the last h
// deletes the file and writes the counts.
TEST(VozoCoefficients, PlacementAndCountsOfOnePass) {
    test::TempWorkDir dir;
    number_units();
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 12, 15, 90, 90, 90);
    CRYSA.ISYST = 1;
    const int32_t NX = 10, NY = 45, NZ = 12, MH1 = 4, MH2 = 22, MH3 = 5;
    FFTDA.NPP = {NX, NY, NZ};
    FFTDA.MH = {MH1, MH2, MH3};
    write_binfft({{0, 3, 0, 5.0f, 30.0f}, {0, 22, 0, 7.0f, 0.0f}, {2, 1, 1, -1.0f, 0.0f}, {1, 2, 3, 4.0f, 90.0f}});
    const int32_t planes = 2 * MH1 + 1, LM = MH3 + 1;
    HArray<float, 1> X(2 * NY * LM * planes);
    int32_t NEX = -1;
    RDHKL(MapTerms{CRYSA, kMapFourier, 0}, NEX, X.flat(), NY, LM, planes, -MH1);
    const auto at = [&](int32_t kslot, int32_t l, int32_t h) {
        const int32_t w = 2 * ((kslot - 1) + NY * (l + LM * (h + MH1))) + 1;
        return std::array<float, 2>{X(w), X(w + 1)};
    };
    const float c30 = 5.0f * std::cos(30.0f * 3.14159265f / 180.0f), s30 = 2.5f;
    EXPECT_NEAR(at(4, 0, 0)[0], c30, 1e-4f);
    EXPECT_NEAR(at(4, 0, 0)[1], s30, 1e-4f);
    EXPECT_NEAR(at(NY - 3 + 1, 0, 0)[0], c30, 1e-4f);
    EXPECT_NEAR(at(NY - 3 + 1, 0, 0)[1], -s30, 1e-4f);
    EXPECT_NEAR(at(3, 3, 1)[0], 0.0f, 1e-4f);
    EXPECT_NEAR(at(3, 3, 1)[1], 4.0f, 1e-4f);
    EXPECT_EQ(at(23, 0, 0)[0], 0.0f);  // (0,22,0) refused
    EXPECT_EQ(at(NY - 22 + 1, 0, 0)[0], 0.0f);
    EXPECT_EQ(NEX, 2);  // the (0,k,0) pair counts once
    EXPECT_NEAR(FFTDA.SCALEW, 9.0f, 1e-4f);
    EXPECT_FALSE(test::file_exists("binfft"));
    WR24();
    std::vector<std::string> lis2;
    Units::instance().rewind(8);
    for (std::string r; Units::instance().read_record(8, r);) {
        while (!r.empty() && r.back() == ' ') r.pop_back();
        lis2.push_back(r);
    }
    std::string all;
    for (const std::string& l : lis2) all += l + "\n";
    for (const char* line : {" Intermediate transforms required   1 passes", " Number of reflections from input file   =      4",
                             " of which      1 were rejected", " Number of reflections in one hemisphere =      2",
                             " not included in calculations, because:", "         having K greater than  22  were      1"}) {
        EXPECT_NE(all.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << all;
    }
}

// The one map reader checks the header before it sizes anything, and every record it reads.
TEST(VozoMapFile, ReaderRefusesAnUnusableMap) {
    struct Case {
        const char* name;
        float scalor;
        int32_t nx, nz, ny, rows;
        const char* message;
    };
    const Case cases[] = {
        {"scale of zero", 0.0f, 20, 20, 20, 0, "Map file scale record not usable"},
        {"scale not a number", std::nanf(""), 20, 20, 20, 0, "Map file scale record not usable"},
        {"NX of 300", 1.0f, 300, 20, 20, 0, "Map file header not usable"},
        {"more points than a map holds", 1.0f, 250, 250, 251, 0, "Map file header not usable"},
        {"no data records", 1.0f, 20, 20, 20, 0, "Map file ends before its data records"},
        {"half the rows", 1.0f, 20, 20, 20, 200, "Map file ends before its data records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        Units::instance().reset();
        test::TempWorkDir dir;
        number_units();
        test::set_group({"x,y,z"}, 1, 1);
        test::set_cell(10, 10, 10, 90, 90, 90);
        int32_t kinq = 0;
        FILINQ(17, "FMAP", Form::Unformatted, Access::Output, kinq);
        write_map_header(17, c.scalor, 2, 0, c.nx, c.nz, c.ny);
        if (c.rows > 0) {
            FFTDA.SCALEW = 1.0f;
            FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
            HArray<float, 1> x(c.nx * c.nz);
            for (int y = 0; y * c.nz < c.rows; ++y) OUTPUT(x.flat(), c.nz, c.nx, 1, y, c.ny, 0);
        }
        Units::instance().rewind(17);
        SEARDA.DMPIC = 0.85f;
        SEARDA.NATX = 5;
        SEARDA.NPIC = 5;
        test::ScriptedConsole console;
        try {
            PKSRCH(ATOMX.ATX4, kMaxAtoms, read_map(17, "test"));
            ADD_FAILURE() << "the search goes on";
        } catch (const RunEnd& e) {
            EXPECT_EQ(e.status, 1);  // the error stop
        }
        EXPECT_NE(console.output().find(c.message), std::string::npos) << console.output();
        Units::instance().reset();
    }
}

// Runs the passes over a coefficient file that gives no map and gives what the console showed.
std::string stopped_pass(const std::vector<Coefficient>& cs) {
    test::ScriptedConsole console;
    PassRun run;
    run.prepare(20, 20, 20, 4, 4, 4, 3, 0);
    write_binfft(cs);
    try {
        PP1(process_map_terms());
        ADD_FAILURE() << "the run goes on";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.status, 1);  // the error stop
    }
    return console.output();
}

TEST(VozoPasses, AnEmptyCoefficientFileStopsTheRun) {
    const std::string out = stopped_pass({});
    EXPECT_NE(out.find("No reflections found"), std::string::npos) << out;
}

TEST(VozoPasses, CoefficientsThatAreAllZeroStopTheRun) {
    const std::string out = stopped_pass({{1, 1, 1, 0.0f, 0.0f}, {2, 0, 1, 0.0f, 90.0f}});
    EXPECT_NE(out.find("All coefficients are zero"), std::string::npos) << out;
}

}  // namespace
}  // namespace tormex::vozo_map_test

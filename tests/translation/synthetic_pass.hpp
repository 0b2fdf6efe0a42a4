// A pass of the translation search set up from first principles, for the tests of the
// coefficients and of the map: the reflection store filled with the calculated amplitudes of a
// structure of point atoms (one scattering factor, no displacement), the expanded column of the
// fragment's structure factors per rotation of the group in the layout the coefficient step
// reads, and COTRA's operation table and normalisation as the set-up of a pass leaves them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::test::translation {

using Point = std::array<double, 3>;

// COTRA's operations as the set-up of a pass makes them from CRYSA: the stored operators, for a
// centrosymmetric group their inverted copies (translation 1 - t modulo 1), and the table of the
// operation whose rotation is the product of two rotations.
inline void operation_table() {
    CotraRecord& c = kimbra_run().COTRA;
    const CrysaRecord& cr = CRYSA;
    const int32_t NSYMM = cr.NSYMM;
    for (int32_t I = 1; I <= NSYMM; ++I)
        for (int r = 1; r <= 3; ++r) {
            c.TT(r, I) = cr.TSYMM(r, I);
            if (cr.ICENT == 2) c.TT(r, I + NSYMM) = std::fmod(1.0f - cr.TSYMM(r, I), 1.0f);
            for (int k = 1; k <= 3; ++k) {
                c.IRR(r, k, I) = cr.IRSYMM(r, k, I);
                if (cr.ICENT == 2) c.IRR(r, k, I + NSYMM) = -cr.IRSYMM(r, k, I);
            }
        }
    const int32_t NSYMC = cr.ICENT * NSYMM;
    for (int32_t I = 1; I <= NSYMC; ++I)
        for (int32_t J = 1; J <= NSYMC; ++J) {
            int32_t P[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) {
                    P[r][k] = 0;
                    for (int m = 0; m < 3; ++m) P[r][k] += c.IRR(r + 1, m + 1, I) * c.IRR(m + 1, k + 1, J);
                }
            for (int32_t M = 1; M <= NSYMC; ++M) {
                bool same = true;
                for (int r = 0; r < 3 && same; ++r)
                    for (int k = 0; k < 3 && same; ++k) same = c.IRR(r + 1, k + 1, M) == P[r][k];
                if (same) {
                    c.MULS(I, J) = M;
                    break;
                }
            }
        }
}

// Normalisation of a pass with EMIN 0 and the fragment's scattering fractions PSQ (all its copies)
// and P1SQ (one copy); the observed amplitudes on the absolute scale, no damping, the sin(theta)/
// lambda limit SMAX, the index limits of the data.
inline void pass_controls(float PSQ, float SMAX, const Vec3i& MAXHKL) {
    CotraRecord& c = kimbra_run().COTRA;
    XDATX.PSQ = PSQ;
    XDATX.P1SQ = PSQ / CRYSA.ASYMC;
    c.EMIN = 0.0f;
    c.EO2AV = 1.0f;
    c.SCX = 1.0f;
    c.BOVX = 0.0f;
    c.DAMPX = 0.0f;
    c.SMM = 1.0e-5f;
    c.SMAX = SMAX;
    c.BBB = c.EO2AV * (1.0f - XDATX.P1SQ * XDATX.PSQ) - (XDATX.PSQ - XDATX.P1SQ * XDATX.PSQ);
    for (int i = 1; i <= 3; ++i) c.data_limits(i) = MAXHKL(i);
    SYSTA.kstat(StatusWord::IMAP) = 5;
    kimbra_run().PIEK = PiekRecord{};
}

// Puts the items into the run's expanded column beside the store, as the set-up of a pass leaves
// it (after the store is closed: the column goes with the store it was started for).
inline void write_fragment_items(const std::vector<std::vector<float>>& items) {
    BufbufRecord& b = BUFBUF;
    b.NITFC2 = 2 * CRYSA.NSYMM + 3;
    ExpandedColumn& expanded_column = kimbra_run().expanded_column;
    expanded_column.start(b.NITFC2);
    FArray<float, 51> item;
    for (const std::vector<float>& v : items) {
        item.fill(0.0f);
        for (std::size_t i = 0; i < v.size(); ++i) item(static_cast<int>(i) + 1) = v[i];
        expanded_column.append(item);
    }
}

struct Observed {
    Vec3f hkl;
    float F = 0.0f, SIG = 0.0f;
};

// The model structure factors of P1 by index: amplitude and phase in degrees.
using Triple = std::array<int, 3>;
struct P1Factor {
    float amp = 0.0f, phase = 0.0f;
};

// The pass's items from the P1 model structure factors: for every stored reflection and rotation
// J the factor at h R_J (or the conjugate of the one at -h R_J), repeats and Friedel mates as the
// item file marks them.
inline std::vector<std::vector<float>> items_from_p1(const std::vector<Observed>& obs, const std::vector<float>& sf2,
                                              const std::vector<float>& sf2p, const std::map<Triple, P1Factor>& p1) {
    std::vector<std::vector<float>> items;
    const int32_t NSYMM = CRYSA.NSYMM;
    for (std::size_t n = 0; n < obs.size(); ++n) {
        FArray<float, 3, 24> HKLX;
        for (int i = 1; i <= 3; ++i) HKLX(i, 1) = obs[n].hkl(i);
        HKLEX1(HKLX.col(1), HKLX);
        FArray<int32_t, 24> IDHKL;
        int32_t IEPS = 0, IEPS2 = 0;
        HKLEX2(HKLX, IDHKL, IEPS, IEPS2);
        std::vector<float> item = {static_cast<float>(IEPS2), sf2[n], sf2p[n]};
        std::vector<float> phase(static_cast<std::size_t>(NSYMM) + 1, 0.0f);
        for (int32_t J = 1; J <= NSYMM; ++J) {
            const int32_t K = IDHKL(J);
            if (K != 0) {
                const float p = std::max(phase[static_cast<std::size_t>(std::abs(K))], 0.0001f);
                item.push_back(static_cast<float>(-std::abs(K)));
                item.push_back(K < 0 ? -p : p);
                continue;
            }
            const Triple k = {NINT(HKLX(1, J)), NINT(HKLX(2, J)), NINT(HKLX(3, J))};
            P1Factor f;
            auto it = p1.find(k);
            if (it != p1.end()) {
                f = it->second;
            } else {
                it = p1.find({-k[0], -k[1], -k[2]});
                if (it == p1.end()) ADD_FAILURE() << "no P1 factor at " << k[0] << " " << k[1] << " " << k[2];
                else f = {it->second.amp, -it->second.phase};
            }
            float phi = f.phase;
            if (phi < 0.0f) phi += 360.0f;
            if (f.amp <= 0.001f) phi = 0.0f;
            phase[static_cast<std::size_t>(J)] = phi;
            item.push_back(f.amp);
            item.push_back(phi);
        }
        items.push_back(item);
    }
    return items;
}

// The observed reflections of a pass (h k l F sigma and the two scattering sums per line) and the
// P1 model's structure factors (h k l amplitude phase per line), as the reference scripts write them.
struct PassInput {
    std::vector<Observed> obs;
    std::vector<float> sf2, sf2p;
    Vec3i maxhkl = {0, 0, 0};
    std::map<Triple, P1Factor> p1;
};
inline PassInput read_pass_input(const std::string& observed, const std::string& model) {
    PassInput r;
    std::ifstream in(observed);
    int h, k, l;
    float F, sig, a, b;
    while (in >> h >> k >> l >> F >> sig >> a >> b) {
        r.obs.push_back({{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}, F, sig});
        r.sf2.push_back(a);
        r.sf2p.push_back(b);
        r.maxhkl = {std::max(r.maxhkl(1), std::abs(h)), std::max(r.maxhkl(2), std::abs(k)), std::max(r.maxhkl(3), std::abs(l))};
    }
    std::ifstream m(model);
    float amp, phase;
    while (m >> h >> k >> l >> amp >> phase) r.p1[{h, k, l}] = {amp, phase};
    return r;
}

// The store holds these reflections, in this order.
inline void store_reflections(const std::vector<Observed>& obs) {
    clear_reflection_store();
    int32_t n = 0;
    for (const Observed& o : obs) put_stored_reflection(++n, packed_code(o.hkl(1), o.hkl(2), o.hkl(3)), o.F, o.SIG);
    close_reflection_store(n);
    XDATX.NREFL = n;
}

// The structure factor of point atoms of scattering 1 at x: sum of exp(2 pi i h.x).
inline std::complex<double> point_sum(const double h[3], const std::vector<Point>& x) {
    std::complex<double> s = 0.0;
    for (const Point& p : x) {
        const double t = 2.0 * M_PI * (h[0] * p[0] + h[1] * p[1] + h[2] * p[2]);
        s += std::complex<double>(std::cos(t), std::sin(t));
    }
    return s;
}

// Every position of the group of CRYSA: stored operators, centring vectors, inversion.
inline std::vector<Point> all_positions(const std::vector<Point>& asym) {
    const CrysaRecord& cr = CRYSA;
    std::vector<Point> v;
    for (const Point& x : asym)
        for (int c = 1; c <= cr.ICENT; ++c)
            for (int s = 1; s <= cr.NSYMM; ++s)
                for (int L = 1; L <= cr.NLATT; ++L) {
                    Point y;
                    for (int i = 1; i <= 3; ++i) {
                        double r = 0.0;
                        for (int k = 1; k <= 3; ++k) r += cr.IRSYMM(i, k, s) * x[static_cast<std::size_t>(k - 1)];
                        r += cr.TSYMM(i, s);
                        if (c == 2) r = -r;
                        y[static_cast<std::size_t>(i - 1)] = r + cr.TLATT(i, L);
                    }
                    v.push_back(y);
                }
    return v;
}

// The unique reflections of the group (one per set of equivalents and Friedel mates, the
// greatest code, ascending) up to sin(theta)/lambda smax, systematic absences left out.
inline std::vector<Vec3f> unique_reflections(float smax) {
    std::map<float, Vec3f> by_code;
    const int H = static_cast<int>(2.0f * smax * CRYSA.CELL(1)) + 1;
    const int K = static_cast<int>(2.0f * smax * CRYSA.CELL(2)) + 1;
    const int L = static_cast<int>(2.0f * smax * CRYSA.CELL(3)) + 1;
    for (int h = -H; h <= H; ++h)
        for (int k = -K; k <= K; ++k)
            for (int l = -L; l <= L; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const Vec3f hkl = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                float s = 0.0f, s2 = 0.0f;
                HKLSTL(hkl, s, s2);
                if (s > smax) continue;
                int32_t absent = 0;
                HKLAXT(hkl, absent);
                if (absent == 0) HKLEXT(hkl, absent);
                if (absent != 0) continue;
                float code = 0.0f;
                HKLEXS(true, hkl, code);
                by_code.emplace(code, hkl);
            }
    std::vector<Vec3f> v;
    for (const auto& [code, hkl] : by_code) {
        Vec3f h;
        HKLC1U(code, h);
        v.push_back(h);
    }
    return v;
}

// The BINFC2 item of reflection hkl for a fragment of point atoms x (at the origin, scattering f):
// epsilon, the scattering sums of the cell (sf2) and of the fragment's copies (sf2p), and per
// rotation J the amplitude and phase of the fragment's structure factor at h R_J, repeats as
// (-K, the phase of K raised to 0.0001, negated for a Friedel mate).
inline std::vector<float> fragment_item(const Vec3f& hkl, const std::vector<Point>& x, double f, float sf2, float sf2p) {
    const int32_t NSYMM = CRYSA.NSYMM;
    FArray<float, 3, 24> HKLX;
    for (int i = 1; i <= 3; ++i) HKLX(i, 1) = hkl(i);
    HKLEX1(HKLX.col(1), HKLX);
    FArray<int32_t, 24> IDHKL;
    int32_t IEPS = 0, IEPS2 = 0;
    HKLEX2(HKLX, IDHKL, IEPS, IEPS2);
    std::vector<float> item = {static_cast<float>(IEPS2), sf2, sf2p};
    std::vector<float> phase(static_cast<std::size_t>(NSYMM) + 1, 0.0f);
    for (int32_t J = 1; J <= NSYMM; ++J) {
        const int32_t K = IDHKL(J);
        if (K != 0) {
            float p = std::max(phase[static_cast<std::size_t>(std::abs(K))], 0.0001f);
            item.push_back(static_cast<float>(-std::abs(K)));
            item.push_back(K < 0 ? -p : p);
            continue;
        }
        const double h[3] = {HKLX(1, J), HKLX(2, J), HKLX(3, J)};
        const std::complex<double> F = f * CRYSA.ALATT * point_sum(h, x);
        float amp = static_cast<float>(std::abs(F));
        float phi = 0.0f;
        if (amp > 0.001f) {
            phi = static_cast<float>(std::atan2(F.imag(), F.real()) * 180.0 / M_PI);
            if (phi < 0.0f) phi += 360.0f;
        }
        phase[static_cast<std::size_t>(J)] = phi;
        item.push_back(amp);
        item.push_back(phi);
    }
    return item;
}

}  // namespace tormex::test::translation

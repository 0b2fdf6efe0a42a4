#include "model_editor/ring_perception.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/conversions.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kMinRing = 5;
constexpr float kPlanarityLimit = 0.25f;
// Steps of the path search after which a bond network counts as too dense to search.
constexpr long kSearchSteps = 20000000;

// The work of one ring perception, built afresh by every run.
struct RingWork {
    int32_t NAT = 0;                          // atoms of the fragment
    FArray<int32_t, kEditorBonds, 2> ICYCB;  // candidate bonds; a branch atom negated in column 2
    int32_t NCB = 0;
    FArray<int32_t, kEditorAtoms> NBTEMP;    // candidate bonds per atom
    FArray<int32_t, kEditorAtoms> NATTAK;    // -1 outside reduced bonds, 0 branch, k inner atom of k
    FArray<int32_t, kEditorBonds, 2> KYPB;   // ends of the reduced bonds
    FArray<int32_t, kEditorBonds> NWT;       // their weights
    int32_t NRB = 0;                          // reduced bonds made
};

// An end of a candidate bond at a branch atom is held as the atom's number negated: the mark and
// the atom in one word of ICYCB, made and read only through these three.
constexpr int32_t branch_end(int32_t I) { return -I; }
constexpr bool at_branch(int32_t end) { return end < 0; }
constexpr int32_t branch_atom(int32_t end) { return -end; }

// One combination of reduced bonds: their positions in ascending order.
struct Combination {
    int32_t NT = 0;
    std::array<int32_t, kMaxRingAtoms> pos{};
};

bool before(const Combination& a, const Combination& b) {
    if (a.NT != b.NT) return a.NT < b.NT;
    return std::lexicographical_compare(a.pos.begin(), a.pos.begin() + a.NT, b.pos.begin(), b.pos.begin() + b.NT);
}

// Step 7: every candidate bond at a branch atom holds it, negated, in column 2.
void mark_branch(RingWork& w, int32_t I) {
    w.NATTAK(I) = 0;
    for (int32_t J = 1; J <= w.NCB; ++J) {
        if (w.ICYCB(J, 1) == I) {
            w.ICYCB(J, 1) = w.ICYCB(J, 2);
            w.ICYCB(J, 2) = branch_end(I);
        } else if (w.ICYCB(J, 2) == I) {
            w.ICYCB(J, 2) = branch_end(I);
        }
    }
}

// A ring system without a branch atom: the second atom z of its first candidate bond stands in
// for one, so that the ring becomes one reduced bond from z back to z.
void mark_lone_ring(RingWork& w, int32_t first) {
    const int32_t Z = w.ICYCB(first, 2);
    w.ICYCB(first, 2) = branch_end(Z);
    for (int32_t J = first + 1; J <= w.NCB; ++J) {
        if (w.ICYCB(J, 1) == Z) {
            w.ICYCB(J, 1) = w.ICYCB(J, 2);
            w.ICYCB(J, 2) = branch_end(Z);
            return;
        }
        if (w.ICYCB(J, 2) == Z) {
            w.ICYCB(J, 2) = branch_end(Z);
            return;
        }
    }
}

// Steps 7 and 8: branch atoms, and a stand-in branch atom for each ring system that has none.
void mark_branch_atoms(RingWork& w) {
    const int32_t NAT = w.NAT;
    // ring systems: the connected parts of the candidate bonds
    FArray<int32_t, kEditorAtoms> part;
    for (int32_t I = 1; I <= NAT; ++I) part(I) = I;
    const auto root = [&part](int32_t I) {
        while (part(I) != I) I = part(I);
        return I;
    };
    for (int32_t J = 1; J <= w.NCB; ++J) {
        const int32_t A = root(w.ICYCB(J, 1));
        const int32_t B = root(w.ICYCB(J, 2));
        if (A != B) part(std::max(A, B)) = std::min(A, B);
    }
    FArray<int32_t, kEditorBonds> system;  // the ring system of each candidate bond, by its root
    for (int32_t J = 1; J <= w.NCB; ++J) system(J) = root(w.ICYCB(J, 1));
    FArray<int32_t, kEditorAtoms> branched;  // by root: 1 when the system has a branch atom
    for (int32_t I = 1; I <= NAT; ++I) {
        if (w.NBTEMP(I) >= 3) branched(root(I)) = 1;
    }
    for (int32_t I = 1; I <= NAT; ++I) {
        if (w.NBTEMP(I) >= 3) mark_branch(w, I);
    }
    // each system without a branch atom at its first candidate bond, in bond-list order
    FArray<int32_t, kEditorAtoms> done;
    for (int32_t J = 1; J <= w.NCB; ++J) {
        const int32_t R = system(J);
        if (branched(R) == 0 && done(R) == 0) {
            done(R) = 1;
            mark_lone_ring(w, J);
        }
    }
}

// Steps 9 and 10: the reduced bonds.
void make_reduced_bonds(RingWork& w) {
    for (int32_t J = 1; J <= w.NCB; ++J) {
        if (at_branch(w.ICYCB(J, 1)) && at_branch(w.ICYCB(J, 2))) {
            w.NRB = w.NRB + 1;
            w.KYPB(w.NRB, 1) = branch_atom(w.ICYCB(J, 1));
            w.KYPB(w.NRB, 2) = branch_atom(w.ICYCB(J, 2));
            w.NWT(w.NRB) = 1;
            w.ICYCB(J, 1) = 0;
            w.ICYCB(J, 2) = 0;
        }
    }
    for (int32_t J = 1; J <= w.NCB; ++J) {
        if (!at_branch(w.ICYCB(J, 2))) continue;  // cleared, or inside a chain
        w.NRB = w.NRB + 1;
        const int32_t K = w.NRB;
        w.KYPB(K, 1) = branch_atom(w.ICYCB(J, 2));
        w.NWT(K) = 1;
        int32_t C = w.ICYCB(J, 1);
        w.NATTAK(C) = K;
        w.ICYCB(J, 1) = 0;
        w.ICYCB(J, 2) = 0;
        for (;;) {
            int32_t next = 0;
            for (int32_t L = 1; L <= w.NCB && next == 0; ++L) {
                if (w.ICYCB(L, 1) == C || w.ICYCB(L, 2) == C) next = L;
            }
            if (next == 0) {
                // a chain that does not end at a branch atom cannot close a ring
                w.KYPB(K, 1) = 0;
                w.KYPB(K, 2) = 0;
                break;
            }
            const int32_t other = w.ICYCB(next, 1) == C ? w.ICYCB(next, 2) : w.ICYCB(next, 1);
            w.NWT(K) = w.NWT(K) + 1;
            w.ICYCB(next, 1) = 0;
            w.ICYCB(next, 2) = 0;
            if (at_branch(other)) {
                w.KYPB(K, 2) = branch_atom(other);
                break;
            }
            C = other;
            w.NATTAK(C) = K;
        }
    }
}

// The sets of reduced bonds that form a simple closed path of weight 5 to 7, in the order of
// examination. A path search from the lowest reduced bond of each ring finds each ring once.
// False when the search had to be given up.
bool find_combinations(const RingWork& w, std::vector<Combination>& found) {
    const int32_t NAT = w.NAT;
    std::vector<std::vector<int32_t>> at(static_cast<std::size_t>(NAT) + 1);
    for (int32_t K = 1; K <= w.NRB; ++K) {
        const int32_t P = w.KYPB(K, 1);
        const int32_t Q = w.KYPB(K, 2);
        if (P == 0 || Q == 0) continue;
        if (P == Q) {
            if (w.NWT(K) >= kMinRing && w.NWT(K) <= kMaxRingAtoms) {
                Combination c;
                c.NT = 1;
                c.pos[0] = K;
                found.push_back(c);
            }
            continue;
        }
        at[static_cast<std::size_t>(P)].push_back(K);
        at[static_cast<std::size_t>(Q)].push_back(K);
    }
    long steps = 0;
    std::vector<int32_t> path;
    std::vector<char> visited(static_cast<std::size_t>(NAT) + 1, 0);
    bool ok = true;
    // extends the path that stands at atom C with weight W towards the start atom S
    std::function<void(int32_t, int32_t, int32_t)> extend = [&](int32_t S, int32_t C, int32_t W) {
        for (const int32_t K : at[static_cast<std::size_t>(C)]) {
            if (!ok) return;
            if (K <= path.front()) continue;
            if (++steps > kSearchSteps) {
                ok = false;
                return;
            }
            const int32_t WK = W + w.NWT(K);
            if (WK > kMaxRingAtoms) continue;
            const int32_t O = w.KYPB(K, 1) == C ? w.KYPB(K, 2) : w.KYPB(K, 1);
            if (O == S) {
                // Every reduced bond weighs at least 1, so a ring of weight WK has at most WK bonds;
                // the test says so to the compiler too, which cannot see the weights.
                const std::size_t bonds = path.size() + 1;
                if (WK >= kMinRing && bonds <= Combination{}.pos.size() &&
                    std::find(path.begin(), path.end(), K) == path.end()) {
                    Combination c;
                    c.NT = static_cast<int32_t>(bonds);
                    std::copy(path.begin(), path.end(), c.pos.begin());
                    c.pos[bonds - 1] = K;
                    std::sort(c.pos.begin(), c.pos.begin() + static_cast<std::ptrdiff_t>(bonds));
                    found.push_back(c);
                }
                continue;
            }
            if (visited[static_cast<std::size_t>(O)] != 0) continue;
            visited[static_cast<std::size_t>(O)] = 1;
            path.push_back(K);
            extend(S, O, WK);
            path.pop_back();
            visited[static_cast<std::size_t>(O)] = 0;
        }
    };
    for (int32_t K = 1; K <= w.NRB && ok; ++K) {
        const int32_t P = w.KYPB(K, 1);
        const int32_t Q = w.KYPB(K, 2);
        if (P == 0 || Q == 0 || P == Q || w.NWT(K) > kMaxRingAtoms - 1) continue;
        path.assign(1, K);
        visited[static_cast<std::size_t>(P)] = 1;
        visited[static_cast<std::size_t>(Q)] = 1;
        extend(P, Q, w.NWT(K));
        visited[static_cast<std::size_t>(P)] = 0;
        visited[static_cast<std::size_t>(Q)] = 0;
    }
    std::sort(found.begin(), found.end(), before);
    return ok;
}

// Step 16 for a planar ring: its record, the aromatic type of its atoms, and of every bond from
// one of them to an atom typed aromatic by now.
void record_ring(CfcomRecord& c, FSpan<const int32_t> NSOLA, int32_t NTOT) {
    c.NRING = c.NRING + 1;
    c.ring_size_word(c.NRING) = static_cast<float>(NTOT);
    for (int32_t J = 1; J <= NTOT; ++J) {
        c.IATYP(NSOLA(J)) = atom_type::aromatic;
        c.ring_atom_word(c.NRING, J) = static_cast<float>(NSOLA(J));
    }
    for (int32_t J = 1; J <= NTOT; ++J) {
        const int32_t A = NSOLA(J);
        for (int32_t K = 1; K <= c.NBATOM(A); ++K) {
            if (c.IATYP(c.neighbour(A, K)) == atom_type::aromatic) c.IBTYP(c.neighbour_bond(A, K)) = bond_type::aromatic;
        }
    }
}

}  // namespace

void CYCLE(FSpan2<const int32_t> KYPB, FSpan<const int32_t> NSOL, int32_t NT, int32_t& KEY) {
    FArray<int32_t, 2 * kMaxRingAtoms> IBONX;
    for (int32_t I = 1; I <= NT; ++I) {
        IBONX(2 * I - 1) = KYPB(NSOL(I), 1);
        IBONX(2 * I) = KYPB(NSOL(I), 2);
    }
    int32_t H = IBONX(2);
    for (int32_t used = 1; used < NT; ++used) {
        int32_t at = 0;
        for (int32_t L = 3; L <= 2 * NT && at == 0; ++L) {
            if (IBONX(L) == H) at = L;
        }
        if (at == 0) {
            KEY = 0;
            return;
        }
        const int32_t partner = at % 2 == 0 ? at - 1 : at + 1;
        H = IBONX(partner);
        IBONX(at) = 0;
        IBONX(partner) = 0;
    }
    KEY = H == IBONX(1) ? 1 : 0;
}

void SOLATO(const ReducedBonds& g, FSpan<const int32_t> NSOL, int32_t NT, int32_t NTOT, FSpan<int32_t> NSOLA, int32_t& NLIST) {
    const FSpan2<const int32_t>& KYPB = g.KYPB;
    const FSpan<const int32_t>& NWT = g.NWT;
    const FSpan<const int32_t>& NATTAK = g.NATTAK;
    const int32_t NAT = g.NAT;
    NLIST = 0;
    const auto add = [&](int32_t A) {
        for (int32_t J = 1; J <= NLIST; ++J) {
            if (NSOLA(J) == A) return;
        }
        if (NLIST < NTOT) {
            NLIST = NLIST + 1;
            NSOLA(NLIST) = A;
        }
    };
    for (int32_t I = 1; I <= NT; ++I) {
        const int32_t K = NSOL(I);
        add(KYPB(K, 1));
        if (NWT(K) != 1) {
            for (int32_t A = 1; A <= NAT; ++A) {
                if (NATTAK(A) == K) add(A);
            }
        }
        add(KYPB(K, 2));
    }
}

void PLATST(const EditFragment& frag, FSpan<const int32_t> NSOLA, int32_t NTOT, int32_t& KEYP) {
    Vec3f V1;
    Vec3f V2;
    Vec3f VN;
    VECAMB(xyz(frag, NSOLA(2)), xyz(frag, NSOLA(1)), V1);
    VECAMB(xyz(frag, NSOLA(3)), xyz(frag, NSOLA(2)), V2);
    VECAXB(V1, V2, VN);
    float S = 0.0f;
    VECDOT(VN, xyz(frag, NSOLA(1)), S);
    KEYP = 1;
    for (int32_t I = 4; I <= NTOT; ++I) {
        float T = 0.0f;
        VECDOT(VN, xyz(frag, NSOLA(I)), T);
        if (std::fabs(T - S) > kPlanarityLimit) KEYP = 0;
    }
}

void RING(const EditFragment& frag, CfcomRecord& c) {
    if (c.RINGED) return;
    RingWork w;
    c.NRING = 0;
    const int32_t NAT = frag.NAT;
    w.NAT = NAT;
    for (int32_t N = 1; N <= c.NBONDS; ++N) {
        const int32_t A = c.IBOND(N, 1);
        const int32_t B = c.IBOND(N, 2);
        const auto candidate = [&c](int32_t I) {
            return c.IATYP(I) == atom_type::aliph_cyclic || c.IATYP(I) == atom_type::aromatic;
        };
        if (candidate(A) && candidate(B)) {
            w.NCB = w.NCB + 1;
            w.ICYCB(w.NCB, 1) = A;
            w.ICYCB(w.NCB, 2) = B;
        }
    }
    KERNZI(-1, w.NATTAK, NAT);
    for (int32_t J = 1; J <= w.NCB; ++J) {
        w.NBTEMP(w.ICYCB(J, 1)) = w.NBTEMP(w.ICYCB(J, 1)) + 1;
        w.NBTEMP(w.ICYCB(J, 2)) = w.NBTEMP(w.ICYCB(J, 2)) + 1;
    }
    mark_branch_atoms(w);
    make_reduced_bonds(w);

    const ReducedBonds graph{w.KYPB, w.NWT, w.NATTAK, NAT};
    std::vector<Combination> combinations;
    if (!find_combinations(w, combinations)) {
        screen(" Too many ring bonds: rings of this fragment not perceived");
        return;
    }
    for (const Combination& comb : combinations) {
        FArray<int32_t, kMaxRingAtoms> NSOL;
        int32_t NTOT = 0;
        for (int32_t I = 1; I <= comb.NT; ++I) {
            NSOL(I) = comb.pos[static_cast<std::size_t>(I - 1)];
            NTOT = NTOT + w.NWT(NSOL(I));
        }
        if (comb.NT >= 2) {
            int32_t KEY = 0;
            CYCLE(w.KYPB, NSOL, comb.NT, KEY);
            if (KEY != 1) continue;
        }
        FArray<int32_t, kMaxRingAtoms> NSOLA;
        int32_t NLIST = 0;
        SOLATO(graph, NSOL, comb.NT, NTOT, NSOLA, NLIST);
        if (NLIST != NTOT) continue;
        int32_t KEYP = 0;
        PLATST(frag, NSOLA, NTOT, KEYP);
        if (KEYP == 1) {
            if (c.NRING == kMaxRings) return;
            record_ring(c, NSOLA, NTOT);
        } else {
            for (int32_t J = 1; J <= NTOT; ++J) {
                if (c.IATYP(NSOLA(J)) != atom_type::aromatic) c.IATYP(NSOLA(J)) = atom_type::aliph_cyclic;
            }
        }
    }
    c.RINGED = true;
}

}  // namespace tormex

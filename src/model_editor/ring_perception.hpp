// Ring perception of the fragment editor: the five-, six- and seven-membered rings of the bond
// scheme, their planarity, and for every planar ring its record in the ring table and the
// aromatic type of its atoms and bonds. Planarity is the only test of aromaticity.
//
// The search works on a reduced graph of the ring-candidate bonds (both atoms typed Aliph. cyclic
// or Aromatic): a chain of atoms with two candidate bonds each, between two branch atoms (three
// or more candidate bonds, possibly the same one), is one reduced bond whose weight is its number
// of bonds. A ring system without a branch atom (a lone ring) takes the second atom of its first
// candidate bond as its branch atom, once per such ring system, so every separate ring of the
// fragment is found. A ring is a set of one to seven reduced bonds that forms a simple closed
// path of total weight 5, 6 or 7; such sets are examined in order of their number of reduced
// bonds and, among equal numbers, of their reduced-bond positions, which fixes the order of the
// ring table. Every ring of the fragment is examined, whatever its size or branching; only a
// fragment whose bond network is so dense that the search would not end in reasonable time is
// refused, with a screen line.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CfcomRecord;
struct EditFragment;

// Finds, tests and records the rings of the bond scheme c of the fragment (does nothing while
// c.RINGED holds).
void RING(const EditFragment& frag, CfcomRecord& c);

// KEY = 1 when the NT (2..7) reduced bonds NSOL(1..NT) of KYPB form one closed walk followed in
// the order given, else 0.
void CYCLE(FSpan2<const int32_t> KYPB, FSpan<const int32_t> NSOL, int32_t NT, int32_t& KEY);

// The reduced graph of the ring search: the ends of each reduced bond (KYPB), its weight (NWT, its
// number of bonds), and for each of the NAT atoms of the fragment the reduced bond it lies inside
// (NATTAK: -1 outside the reduced bonds, 0 a branch atom, k an inner atom of reduced bond k).
struct ReducedBonds {
    FSpan2<const int32_t> KYPB;
    FSpan<const int32_t> NWT;
    FSpan<const int32_t> NATTAK;
    int32_t NAT = 0;
};

// The ring atom list NSOLA(1..NTOT) of the reduced bonds NSOL(1..NT) of g: for each reduced bond
// its first end, its inner atoms (NATTAK equal to its position) in ascending atom number and its
// second end, each atom once and at most NTOT (the total weight) in all. NLIST: the number
// listed; a closed walk that passes an atom twice lists fewer atoms than its weight and is no ring.
void SOLATO(const ReducedBonds& g, FSpan<const int32_t> NSOL, int32_t NT, int32_t NTOT, FSpan<int32_t> NSOLA, int32_t& NLIST);

// KEYP = 1 when atoms NSOLA(4..NTOT) of the fragment lie within 0.25 of the plane through the first three, as
// |n . (x_i - x_1)| with n = (x2 - x1) x (x3 - x2) not normalised (Angstrom cubed), else 0.
void PLATST(const EditFragment& frag, FSpan<const int32_t> NSOLA, int32_t NTOT, int32_t& KEYP);

}  // namespace tormex

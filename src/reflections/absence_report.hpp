// The measured reflections that the space group makes absent, gathered by the condition that
// makes them so: when many of them are strong, the group (or its setting) is probably not the
// crystal's, and the user is told before the solution runs in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex {

// The condition under which operator J of the loaded space group (CRYSA) makes a reflection
// absent, as crystallographers write it ("h0l: h+l odd", "00l: l not 3n", "hhl: 2h+l not 4n"):
// the zone of the reflections that J leaves unchanged (J given as -J: that J turns into -H, in a
// centrosymmetric group where J times the inversion is the glide) and the parity of H.t that
// extinguishes them.
std::string screw_glide_condition(int32_t J);

// The operator (2..NSYMM) whose screw or glide part makes the reflection absent, as the merge's
// filter tests it, negative when it does so as J times the inversion; 0 when none does.
int32_t extinguishing_operator(FSpan<const float> HKL);

// The condition of the lattice centring ILATT ("hkl: h+k odd" for C); empty for P.
std::string lattice_condition(int32_t ILATT);

class AbsenceTally {
public:
    // A measured reflection that the merge drops as absent: by the lattice centring (lattice true)
    // or by a screw axis or glide plane, with F and sigma(F) as read.
    void add(FSpan<const float> HKL, bool lattice, float F, float SIG);

    // For every condition whose reflections are strong (see the source for the rule): two lines
    // on the screen and in the listing naming the symbol, the condition, how many of them have
    // I > 3 sigma(I) and the largest I/sigma(I).
    void report() const;

    struct Condition {
        std::string text;
        int32_t count = 0;       // reflections with a sigma above 0
        int32_t above3 = 0;      // with I > 3 sigma(I)
        int32_t above5 = 0;      // with I > 5 sigma(I)
        double sum = 0.0;        // of I/sigma(I)
        float largest = 0.0f;    // I/sigma(I)
        // One more reflection of the condition, of I/sigma(I) `ratio`.
        void add(float ratio);
        bool strong() const;
    };
    const std::vector<Condition>& conditions() const { return conditions_; }

private:
    Condition& condition(const std::string& text);
    std::vector<Condition> conditions_;  // in the order first met
    std::vector<std::string> by_operator_;  // condition texts by operator, made once
};

}  // namespace tormex

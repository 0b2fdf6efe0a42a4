// The completeness of the data: how many reflections the space group allows within the
// resolution of the data, against the unique reflections the store holds. A data set that holds a
// third of them judges no model: the Fourier recycling then puts peaks on the ripples of the
// missing terms as readily as on atoms, and the model still fits the few reflections it has.
#pragma once

#include <cstdint>

namespace tormex {

// The unique reflections (Friedel mates and rotation equivalents counted once, as the store
// codes them) that the loaded space group allows with 0 < sin(theta)/lambda <= STLMAX and
// indices the store can hold; systematic absences (centring, screw axes and glide planes) are not
// counted.
int32_t possible_reflections(float STLMAX);

}  // namespace tormex

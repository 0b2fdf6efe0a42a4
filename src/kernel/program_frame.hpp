// The frame of every main program: the start step KEPROG and the end step KEPROX.
//
// The start step makes a program the running one: it names it, clears the per-program key words
// and switches, writes its banner, and takes its name off the head of the next-program queue
// qmsyst (the dispatcher read that head to call it). The end step writes the closing lines,
// closes the data units and returns, or ends the whole run when the key word KEYS(10) asks for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tormex {

// The set of a road that a program's banner names while a recycling runs (0: none). The road lives
// above the kernel: the supervisor, which owns it, installs the look-up (without one the banner
// names set 0). Gives true, so that the installer can run as a static initialiser.
using BannerSet = int32_t (*)();
bool install_banner_set(BannerSet set);

// Program-end control word KEYS(10): 0 running, 17 finished, -17 end the run at the end step.

// NAME: the program's own name (8 characters) as the dispatcher knows it. Ends the run through
// the error stop (key 152) when the queue is missing or its head is not NAME, and (key 801) when
// more records follow the head than the record buffer holds.
void KEPROG(std::string_view NAME);

// Closing lines into the auxiliary listing, units 1..4 and 10..20 closed with keep; then
// KEYS(10) = 17 and return, or the end of the run when KEYS(10) was -17.
void KEPROX();

}  // namespace tormex

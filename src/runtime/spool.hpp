// Spooled screen and listing output, console lines and the error stop.
//
// No routine writes to the console directly. Screen lines go to the screen spool (unit 9) and
// listing lines to the listing spool (unit 24); WR24 moves both to their destinations: listing
// lines unchanged into both listings (units 7 and 8), then screen lines to the console and,
// marked "! ", into both listings. A flush moves exactly the records written to a spool since the
// last flush, whatever their text. A spooled line is carried as its first 72 characters, and at
// most one blank screen line stands in a row, also across flushes.
//
// Every flush also writes the listings lis1, lis2 and lis3 through to disk (appending what is new
// since the last flush), so a long run can be followed with tail -f and a killed run leaves its
// listings. The console copy lis4 is not written through: it is made at the orderly end of a run
// from the "! " lines of lis1, because a run that quits or stops early must leave the lis4 of the
// previous run untouched; the same lines are in lis1 as the run goes.
//
// Every text record the kernel writes is written without its trailing blanks: a reader takes a
// record into a blank-padded field, so the blanks carry nothing, and the listings stay readable.
//
// The error stop (KERROR, KERNER) reports to the console, both listings and the error-stop file
// qmstop, then ends the run through the orderly end (QMEXIT) with exit status 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/fstr.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// Flushes both spools; on the first call of the process sets up the spools, shows the banner and
// starts lis3.
void WR24();
// Flushes, then reads one console line (blank-padded or cut to 80). At the end of the input the
// line is blank; a second read in a row at the end of the input ends the run through the error
// stop, so no question is asked for ever. A line that holds a NUL byte, or runs on for 65536
// characters without a line end, is not taken: the screen says so and the next line is read.
// The same line taken a hundred times in a row ends the run through the error stop.
void WININP(FStr<80>& CH);
// Says that the last console answer did not answer its question (it was refused, empty, or asked
// for help instead), which is then asked again. The tenth such answer in a row ends the run
// through the error stop with "Too many answers not understood", so that an input that keeps
// missing a question (a stream of "y" where S or T is asked) cannot keep the run going for ever.
// Called more than once for one answer, it counts it once; an answer taken ends the count.
void question_asked_again();
// Answers in a row that leave a question unanswered before the run ends.
inline constexpr int32_t kMaxAnswersNotUnderstood = 10;
// Console lines taken in a row that are the same before the run ends: an input that
// repeats one line without end (a stream of a command the editor takes every time).
inline constexpr int32_t kMaxSameAnswer = 100;
// Ends the run as question_asked_again does at its tenth count; for a question of several answers
// (a bond given by two atoms, then confirmed), which keeps its own count.
[[noreturn]] void too_many_answers_not_understood();
// True when the last console read met the end of the input (its answer was the blank line that
// stands for it). Prompts that accept Q take that answer as Q.
bool console_input_ended();
// The last screen line shown before the console input ended (the question it left unanswered).
std::string console_input_ended_at();
// Writes one console line.
void WINOUT(std::string_view CH);
// Reports MESGE (70 characters) and ends the run through KERNER.
[[noreturn]] void KERROR(std::string_view MESGE, int32_t KEY, std::string_view NAME);
// Ends the run through the error stop: the stop line, the report lines of KEY, the explanation
// block, qmstop, and QMEXIT.
[[noreturn]] void KERNER(int32_t KEY, std::string_view NAME);

// What a later layer adds to every error stop before its listings are closed (the verdict of a
// road that stops early): called with the stop's message, empty for KERNER. Gives true, so that
// the installer can run as a static initialiser.
using ErrorStopNote = void (*)(std::string_view message);
bool install_error_stop_note(ErrorStopNote note);

// Ends the run after an internal error (a broken index check, for example) through the error
// stop, so the listings and qmstop keep everything written before it and the message; gives the
// exit status (1). The message also goes to the standard error stream.
int internal_error_stop(const char* what);

// Writes one formatted record (without its trailing blanks) to a unit. For the spool and listing
// units (7, 8, 9, 24, 25) the spooler is set up first, so such a line never meets an unconnected
// unit.
void put_line(int32_t unit, std::string_view text);

// One line to the screen spool, the listing spool (both listings) or the auxiliary listing lis2.
inline void screen(std::string_view line) { put_line(unit::kScreenSpool, line); }
inline void listing(std::string_view line) { put_line(unit::kListingSpool, line); }
inline void aux(std::string_view line) { put_line(unit::kLis2, line); }

// Writes a line to a unit as put_line does, unless this process wrote the same line to that unit
// before: a job reads its files more than once (the merge, the absolute structure, the SHELX
// output), and what a line says of a file is said at its first reading only.
void put_line_once(int32_t unit, std::string_view text);
// The line on the screen and in the listings, once in the process.
inline void screen_and_listing_once(std::string_view line) {
    put_line_once(unit::kScreenSpool, line);
    put_line_once(unit::kListingSpool, line);
}

// True from the start of an error stop to the end of the process: the run then ends with exit
// status 1.
bool error_stop_active();

// Ends the run through the error stop because a file could not be written back: the message
// names the file and the reason in one console line (" File lis1 could not be written: No space
// left on device").
[[noreturn]] void stop_for_failed_write(const std::string& path, const std::string& why);

// Makes a transfer on an unconnected unit an error stop with key -4, and a failed write-back an
// error stop that names the file (done by the first WR24 and by the program entry; calling it
// again does no harm). While an error stop runs, a failed write-back is passed over: the run has
// failed already and said why.
void install_unit_failure_handler();

}  // namespace tormex

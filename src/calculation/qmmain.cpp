/*
 * Runs one call of the structure-factor program: it reads the crystal data, the option and the
 * atomic model, opens the recycling cycle, and starts the calculation that the option asks for.
 * QMMAIN takes a snapshot of the road, QMMINI does the set-up and, for most options, the
 * structure-factor pass with its follow-up, and DICALC then runs unless the run has been marked as
 * ended. Options 2 and 4 compute no structure factors from a model and go straight to a
 * coefficient pass. The counters in qmmain_state outlive a call, so first-call work and the merge
 * are not repeated. The set-up order matters: symmetry before buffer sizes, option before cycle,
 * cycle before merge, and merge before model.
 */
#include "calculation/qmmain.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "calculation/atom_set_input.hpp"
#include "calculation/automatic_r2.hpp"
#include "calculation/calculation_records.hpp"
#include "calculation/difference_pass.hpp"
#include "calculation/recycling_control.hpp"
#include "calculation/recycling_history.hpp"
#include "calculation/structure_factor.hpp"
#include "calculation/structure_factor_pass.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/control_data.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/item_files.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_merge.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

// RDCOND reports a record by its position in this list, and read_control_block branches on that
// number: 2 is OPTION, 3 and 5 both ask for expansion. Moving an entry changes what the branches
// mean.
const FArray<FStr<6>, 10> LCONDA = {FStr<6>("QMMAIN"), FStr<6>("OPTION"), FStr<6>("TORP1"), FStr<6>("PRINT"),
                                     FStr<6>("EXPAND"), FStr<6>("$QXR$"),  FStr<6>("$QXR$"), FStr<6>("$QXR$"),
                                     FStr<6>("$QXR$"),  FStr<6>("$QXR$")};
// Given to the second reading of the atoms header, so that header_scale can find the scale by this
// keyword.
const FArray<FStr<6>, 1> LITA = {FStr<6>("SC=")};

// Values per reflection in the record buffers. NITFC2 is not set here because it depends on the
// number of symmetry operations, which QMMINI has after RDCRYS.
void set_item_counts() {
    BUFBUF.NITFC = 2;
    BUFBUF.NITDUA = BinduaLayout::kItemValues;
    BUFBUF.NITDIF = kBindifValues;
    BUFBUF.NITFFT = 5;
    BUFBUF.NITB = 5;
}

void print_cell_contents() {
    listing(" Z:" + edit_I(NINT(CRYSA.ZET), 3));
    std::string line = " FORMUL:";
    int32_t groups = 0;
    for (int32_t k = 1; k <= CRYSA.NTYPE && k <= 10; ++k) {
        // Six elements to a line; the ninth column onwards continues the list under the first
        // line.
        if (groups == 6) {
            listing(line);
            line = edit_X(8);
            groups = 0;
        }
        // Contents are per cell and are printed per formula unit; without a positive Z the cell
        // contents are printed as they are, which avoids the division by zero.
        const float per_formula = CRYSA.ZET > 0.0f ? CRYSA.CELALL(k) / CRYSA.ZET : CRYSA.CELALL(k);
        line += "  " + edit_A(CRYSB.CELATY(k).view(), 2) + edit_F(per_formula, 6, 1);
        ++groups;
    }
    listing(line);
}

// The PROGRAM QMMAIN block of the control data.
void read_control_block() {
    for (;;) {
        int32_t KEND = 0;
        RDCOND(unit::kControlData, LCONDA, 10, KEND);
        // The program line, PRINT and the filler entries need no action here.
        if (KEND == 1 || KEND == 4 || (KEND >= 6 && KEND <= 10)) continue;
        if (KEND == 2) {
            int32_t keyd = 0, keyds = 0;
            if (!option_numbers(keyd, keyds)) KERROR("No OPTION number given in conda file", 2, "QMMINI");
            SYSTA.kstat(StatusWord::KEYD) = keyd;
            SYSTA.kstat(StatusWord::KEYDS) = keyds;
            SYSTB.CHOUT = "";
            if (keyd == 5) KERROR("KEYD=5 ???", 122, "QMMINI");
            if (keyd == 7) screen(" Get R2 values for multi HOLVA results");
            if (keyd == 2) {
                listing(" ");
                listing(" ****** Prepare for VOZO using dir.method phases *****");
                listing(" ");
            }
            if (keyd == 0) {
                listing(" ");
                listing(" ============ Program QMMAIN: structure factor calculation");
                listing(" ");
            }
            if (keyd == 6 || keyd < 0 || keyd > 7) KERROR("Wrong option given", 2, "QMMINI");
            if (keyd == 7) listing(" QMMAIN input option KEYD =" + edit_I(keyd, 2));
            continue;
        }
        // Either keyword selects expansion, and expansion also switches recycling off, which keeps
        // options 1 and 3 from opening a cycle in open_recycling_cycle.
        if (KEND == 3 || KEND == 5) {
            SYSTC.set(RunSwitch::EXPAND, true);
            SYSTC.set(RunSwitch::NORECY, true);
            WR24();
            aux(" EXPAND data to P1 symmetry (or centered equivalent)");
            continue;
        }
        if (KEND == 0) {
            // QMMINI sets KEYD to -1 before the block is read, so a negative value here means that
            // no OPTION record came. Inside a chain over candidate sets KEYD is not reset, and the
            // option of the previous call stands if the block gives none.
            if (SYSTA.kstat(StatusWord::KEYD) < 0) KERROR("No option given or wrong data", 120, "QMMINI");
            FILCLO(unit::kControlData, Disposition::Keep);
            return;
        }
        KERROR("No option given or wrong data", 120, "QMMINI");
    }
}

// Decides whether this call belongs to a recycling cycle, and sets the switches and start values
// that go with it. It has to follow the control block, which supplies the option and the NORECY
// switch.
void open_recycling_cycle(const RoadAtStart& at_start) {
    const int32_t keyd = SYSTA.kstat(StatusWord::KEYD);
    const bool fourier_option = keyd == 1 || keyd == 3;
    // Two cases open a cycle: the final structure factors (option 0) once the cycle number is
    // above 2, and options 1 and 3 unless recycling is off.
    if ((RECYXX.NRECYR > 2 && keyd == 0) || (!SYSTC.on(RunSwitch::NORECY) && fourier_option)) {
        NNRECY(0, at_start);
        // Opening a cycle clears the mark, so the value 17 tested further down belongs to calls
        // that did not come through this branch.
        SYSTA.kstat(StatusWord::recycling_closed) = 0;
        if (RECYXX.NRECYS >= 2) SYSTA.kstat(StatusWord::KEYWIL) = -2;
        if (keyd == 1) listing(edit_X(44) + " prepare for GELMOR cycle" + edit_I(RECYXX.NRECYR, 3));
        if (keyd == 3) listing(edit_X(43) + " prepare for Fourier cycle" + edit_I(RECYXX.NRECYR, 3));
        if (keyd == 0) screen(" cycle" + edit_I(RECYXX.NRECYR, 3) + "   = final SF ");
    }
    if (fourier_option && RECYXX.NRECYR == 1) {
        screen(" ");
        screen(keyd == 1 ? " GELMOR+VOZO recycling procedure:" : " VOZO recycling procedure:");
        if (at_start.expands_candidate_set) {
            // A candidate set starts from the scale and B of the merge, not from what the previous
            // set left behind; the known and the missing part both begin with the overall B.
            XDATX.SCALE = XDATX.SCAMER;
            XDATX.BOV = XDATX.BOVMER;
            XDATX.BP = XDATX.BOV;
            XDATX.BR = XDATX.BOV;
        }
    }
    // NORECY has been used in the test at the top and is dropped here. It comes back on below when
    // the closed mark is 17, and print_model_and_mode then lists all atoms on the first listing
    // too.
    SYSTC.set(RunSwitch::NORECY, false);
    SYSTC.set(RunSwitch::SWRECY, true);
    WR24();
    if (SYSTA.kstat(StatusWord::recycling_closed) == 17) {
        aux(" stop multi HOLVA    [ switch KSTAT(6)=17 ]");
        aux("");
        aux(" stop multi HOLVA analysis for IPAT=" + edit_I(at_start.set_under_expansion, 2));
        aux(edit_X(6) + " NRECYR=" + edit_I(RECYXX.NRECYR, 2) + " NRECYS=" + edit_I(RECYXX.NRECYS, 2) + " R2X=" +
            edit_F(XDATX.R2X, 5, 3));
        aux("");
        SYSTC.set(RunSwitch::SWRECY, false);
        SYSTC.set(RunSwitch::NORECY, true);
    }
    if (SYSTC.on(RunSwitch::SWRECY) && fourier_option) {
        listing(" cycle" + edit_I(RECYXX.NRECYR, 3));
        listing(" -----");
        listing("");
    }
    WR24();
}

// Merges the reflections and forms the first scale and B values. The counter NCALLM keeps later
// calls of the process from merging again, and a cycle number above 1 also prevents it. The report
// lines at the end are written in either case.
void merge_once() {
    QmmainState& st = qmmain_state;
    if (RECYXX.NRECYR <= 1 && st.NCALLM == 0) {
        MERBIN();
        // A KEYWIL of 4 left by the merge is kept and takes precedence over any held B.
        if (SYSTA.kstat(StatusWord::KEYWIL) != 4) {
            // Bp or Br other than the default 2.0 is held: 1 Bp, 2 Br, 3 both. The code is formed
            // from 0 whatever the merge left, so that a merge without a fit cannot turn "Br held"
            // into "Bp held".
            const bool hold_bp = NINT(10000.0f * XDATX.BP) != 20000;
            const bool hold_br = NINT(10000.0f * XDATX.BR) != 20000;
            if (hold_bp || hold_br) SYSTA.kstat(StatusWord::KEYWIL) = (hold_bp ? 1 : 0) + (hold_br ? 2 : 0);
        }
        WR24();
        aux(" SCALE, BOV, BP, BR, KEYWIL =" + edit_F(XDATX.SCALE, 8, 4) + edit_F(XDATX.BOV, 8, 4) +
            edit_F(XDATX.BP, 8, 4) + edit_F(XDATX.BR, 8, 4) + edit_I(SYSTA.kstat(StatusWord::KEYWIL), 2));
        WILSIN(999);
        ++st.NCALLM;
        // Set last, so that expansion overrides the code for held B values formed above.
        if (SYSTC.on(RunSwitch::EXPAND)) SYSTA.kstat(StatusWord::KEYWIL) = 4;
    }
    WR24();
    aux("");
    aux("");
    aux(" KEYD" + edit_I(SYSTA.kstat(StatusWord::KEYD), 2) + " RUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4) + " cy" + edit_I(RECYXX.NRECYR, 3) +
        " [  SCALE, Bp, Br, :" + edit_F(XDATX.SCALE, 8, 4) + edit_F(XDATX.BP, 7, 3) + edit_F(XDATX.BR, 7, 3) + " ] ");
    aux("");
    aux("");
}

// ---- The model of the run ---------------------------------------------------------------------

// Reads the model; the name of its file as the screen shows it.
std::string read_model() {
    QmmainState& st = qmmain_state;
    int32_t KINQ = 0;
    FILINQ(unit::kSlot2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR(" No atoms file found", 143, "QMMINI");
    const std::string file = Units::instance().shown_name_of(unit::kSlot2);
    // The header is read twice: first to check that the file begins with ATOMS, then, after the
    // rewind, with the SC= keyword in the list so that its scale is recognised.
    int32_t LEND = 0;
    KERINA(unit::kSlot2, kNoKeywords, 1, LEND);
    if (LEND != 0 || SYSTA.NLIT < 1 || SYSTA.NFDOL(1) >= 0 || !(SYSTB.LIT(1) == "ATOMS")) {
        KERROR(" Incorrect header on atoms file", 143, "QMMINI");
    }
    Units::instance().rewind(unit::kSlot2);
    st.NSET = 0;
    SYSTB.CHIN.set_sub(1, 10, " $TE!NREC-");
    WR24();
    aux(" " + std::string(SYSTB.CHIN.view()));
    KERINB(LITA, 1);
    // Works on the fields that KERINB has just filled, so it has to come before the atoms are
    // read.
    st.ATSCAL = header_scale();
    ATIN7(st.NSET);
    if (SYSTA.kstat(StatusWord::KEYD) != 7) {
        AT123P(" INPUT", " ATOMS", unit::kListingSpool, ATNAMA.ATNAME, ATOMX.ATXYZ, std::min(XDATX.NAT, 5));
    }
    WR24();
    // The size of the model as read, kept because XDATX.NAT may shrink when the scattering
    // fraction is too high.
    st.NATINP = XDATX.NAT;
    if (XDATX.NATS == 0) XDATX.NATS = XDATX.NAT;
    return file;
}

// A model none of whose atoms is of an element of the cell contents scatters nothing: the
// structure factors leave every such atom out (their set-up warns of them in the listing), and the
// pass would go on to an R that is not available and a Fourier synthesis of nothing, which stops
// as if the scale were wrong. The run stops here instead, naming the atoms and the elements the
// formula lacks (Cl atoms in a C/H/N/O compound; peaks named C where the formula has no C).
void stop_on_model_outside_cell_contents(const std::string& file) {
    const ConstAtomSites sites(ATOMX.ATXYZ);
    std::vector<int32_t> left_out;
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        if (sites.occupancy(i) == 0.0f) continue;  // scatters nothing in any case
        // One scattering atom of a known element is enough to go on, so a partly foreign model is
        // not stopped here.
        if (ATOMX.ITAT(i) != 0) return;
        left_out.push_back(i);
    }
    // A model in which every atom has zero occupancy has nothing to name and is not stopped by
    // this check.
    if (left_out.empty()) return;
    std::vector<std::string> elements;
    for (const int32_t i : left_out) {
        const FStr<6>& name = ATNAMA.ATNAME(i);
        int32_t NLET = 0;
        int32_t IZ = 0;
        // The element symbol is the first NLET letters of the atom name. It is put in upper case
        // afterwards, so that Cl1 and CL2 are listed as one element.
        ATOMIZ(FStr<2>(name.sub(1, 2)), NLET, IZ);
        std::string symbol(name.sub(1, NLET));
        std::transform(symbol.begin(), symbol.end(), symbol.begin(), [](unsigned char c) { return std::toupper(c); });
        if (std::find(elements.begin(), elements.end(), symbol) == elements.end()) elements.push_back(symbol);
    }
    std::string lacking;
    // Builds the list with commas and a final "and": one element gives "CL", two give "CL and BR",
    // three give "CL, BR and I".
    for (std::size_t k = 0; k < elements.size(); ++k) {
        lacking += (k == 0 ? "" : k + 1 == elements.size() ? " and " : ", ") + elements[k];
    }
    lacking += elements.size() == 1 ? " is not in the formula" : " are not in the formula";
    // the atoms named as far as the screen line holds them
    const std::string count = " (" + std::to_string(left_out.size()) + (left_out.size() == 1 ? " atom)" : " atoms)");
    std::string names;
    std::size_t shown = 0;
    // Adds names while the whole line still fits in 72 characters. Room for " ..." is reserved for
    // every atom but the last, because after the last one no dots are needed.
    for (const int32_t i : left_out) {
        const std::string next = names + " " + ATNAMA.ATNAME(i).trimmed();
        const bool last = shown + 1 == left_out.size();
        if ((next + (last ? "" : " ...") + count + ": " + lacking).size() > 72) break;
        names = next;
        ++shown;
    }
    if (shown < left_out.size()) names += " ...";
    screen(names + count + ": " + lacking);
    KERROR(" No atom of " + file + " is of an element of the cell contents", 0, "QMMINI");
}

// Makes the temperature-factor mode fit the run. The two expansion tests are in falling order on
// purpose: an anisotropic model goes from 3 to 2 and then, by the second test, to 1, so an
// expanded run ends with one overall B.
void settle_temperature_mode() {
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    if (expand && XDATX.KEYT == 3) {
        screen("  EXPAND with anisotropic temp.f. is nonsense");
        XDATX.KEYT = 2;
    }
    if (expand && XDATX.KEYT == 2) {
        listing(" Ignore individual temp. factors");
        XDATX.KEYT = 1;
        // B and the isotropic mark to zero (the mark's other spelling).
        const AtomSites sites(ATOMX.ATXYZ);
        for (int32_t i = 1; i <= XDATX.NAT; ++i) {
            sites.b(i) = 0.0f;
            sites.bij(Bij::b22, i) = 0.0f;
        }
    }
    // With individual temperature factors the mode becomes -2 whatever the merge left;
    // model_wilson_mode may still change it later.
    if (XDATX.KEYT >= 2) SYSTA.kstat(StatusWord::KEYWIL) = -2;
    WR24();
}

void print_model_and_mode() {
    WR24();
    // The second listing gets the atoms in each call, the first one just when recycling is off,
    // which keeps it short over many cycles.
    if (SYSTC.on(RunSwitch::NORECY)) ATOMPR(unit::kLis1, 7, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
    ATOMPR(unit::kLis2, 7, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
    WR24();
    if (XDATX.KEYT == 1) {
        aux(" temp KEYT=1, Overall temp.f.: Bov =" + edit_F(XDATX.BOV, 8, 3));
        aux("");
    } else if (XDATX.KEYT == 2) {
        aux(" Individual isotropic temp.factors on input atoms file");
    } else {
        aux(" Mixed isotropic / anisotropic temp.factors used");
    }
    // Stops before any structure factors are set up, since the automatic R2 test does not take
    // anisotropic models.
    if (SYSTA.kstat(StatusWord::KEYD) == 7 && XDATX.KEYT == 3) KERROR("Anisotr.t.f. not allowed for AUTOR2 TEST", 180, "QMMINI");
}

// The recycling history classifies the model (and marks its atoms as free for renaming).
void classify_model(const RoadAtStart& at_start) { NNRECY(-1, at_start); }

void both(const std::string& line, bool on_screen) {
    listing(line);
    if (on_screen) screen(line);
}

// Shortens a model that scatters more than the cell contents allow. Up to 1.2 the atoms are kept;
// above that, atoms are taken from the end of the list, so the order of the atoms file decides
// which ones go. The advice goes to the screen in the first cycle, while the listing gets the
// result each time.
void check_scattering_fraction() {
    QmmainState& st = qmmain_state;
    const bool first_cycle = RECYXX.NRECYR <= 1;
    listing(" Scattering fraction, p**2 = " + edit_F(XDATX.PSQ, 7, 3));
    if (XDATX.PSQ > 1.2f) {
        listing(" Note: this may cause errors;");
        listing(" Cell contents incorrect?");
        if (first_cycle) {
            static const char* const advice[] = {
                " ",
                " Too many atoms, or too many HEAVY atoms. ",
                "                    --------------       Check your data:",
                " if the cell contents are incorrect:",
                "      modify CRYSIN (call CRYSDA), or change the input ATOMS.",
                " If a complete molecule lies on a symmetry element:",
                "      remove the symmetry-redundent part of it,      else:",
                " if VOZO recycling led to too many HEAVY atoms:",
                "      rename some of the HEAVY atoms to lower its Z value!",
                " Note:  p**2 up to 1.2 is acceptable but causes scaling",
                "      errors.   You should make  p**2 = 1,  approximately.",
                ""};
            screen(" Scattering fraction, p**2 = " + edit_F(XDATX.PSQ, 7, 3));
            for (const char* line : advice) screen(line);
        }
        st.NATINP = XDATX.NAT;
        // Each trial sets XDATX.NAT before FCALII, which works out PSQ for that many atoms. The
        // returned count is the one last tried, so NAT and PSQ agree afterwards.
        XDATX.NAT = reduce_model(st.NATINP, [](int32_t nat) {
            XDATX.NAT = nat;
            FCALII();
            return XDATX.PSQ;
        });
        st.NAT10 = st.NATINP - XDATX.NAT;
        both(" The last" + edit_I(st.NAT10, 3) + " atoms from the input atoms set ", first_cycle);
        both(" will be rejected; p**2 then is" + edit_F(XDATX.PSQ, 7, 3), first_cycle);
        both("", first_cycle);
    }
    // Covers models between 1.0 and 1.2 as well as those still too heavy after the shortening.
    if (XDATX.PSQ > 1.0f) {
        listing(" P**2 is artificially reset to p**2 = 1.0");
        XDATX.PSQ = 1.0f;
    }
}

void scale_lines() {
    WR24();
    aux("");
    aux(" QMMAIN : KEYT =" + edit_I(XDATX.KEYT, 2));
    aux(" QMMAIN : Scale and B-values : Scale =" + edit_F(XDATX.SCALE, 9, 5) + " Bp =" + edit_F(XDATX.BP, 6, 3) +
        " Br =" + edit_F(XDATX.BR, 6, 3));
    aux(" $TE SCALE >>SF " + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
        edit_F(XDATX.SCALE, 8, 4) + edit_F(XDATX.BP, 6, 3) + edit_F(XDATX.BR, 6, 3) + " KEYD=" + edit_I(SYSTA.kstat(StatusWord::KEYD), 1));
}

// Reads the model and brings it to the point where structure factors can be calculated. Option 2
// leaves early, after the temperature mode is settled, because its phases come from files.
void set_up_model(const RoadAtStart& at_start) {
    QmmainState& st = qmmain_state;
    const std::string file = read_model();
    settle_temperature_mode();
    if (SYSTA.kstat(StatusWord::KEYD) == 2) return;
    print_model_and_mode();
    // Fills ITAT, the link from each atom to the cell contents, which the next check reads; the
    // two cannot change places.
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    stop_on_model_outside_cell_contents(file);
    classify_model(at_start);
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    if (!expand) check_scattering_fraction();
    if (!expand && XDATX.KEYT != 3) FCALII();
    // Done after the fraction check, so a heavy atom that was rejected no longer counts. Starting
    // from 1 gives a valid value for an empty list.
    int32_t izmax = 1;
    for (int32_t i = 1; i <= XDATX.NAT; ++i) izmax = std::max(izmax, ATOMX.IZAT(i));
    st.IZMAX = izmax;
    // Comes last because it depends on the PSQ and NAT that the steps above may have changed.
    SYSTA.kstat(StatusWord::KEYWIL) = model_wilson_mode(SYSTA.kstat(StatusWord::KEYWIL), XDATX.PSQ, XDATX.NAT, st.IZMAX, RECYXX.NRECYR, RECYXX.NRECYS, SYSTA.kstat(StatusWord::KEYD));
    scale_lines();
}

// ---- After the pass ---------------------------------------------------------------------------

// After the pass: the cycle's model output, the stop decision and the hand-over.
void after_pass(const QmmainRun& run, bool automatic) {
    // There are three ways on: Ended stops at once, Decide goes on if recycling_decision agrees,
    // and any other result goes directly to the difference stage.
    const AfterOutput next = cycle_model_output(run, automatic);
    if (next == AfterOutput::Ended) return;
    if (next == AfterOutput::Decide && !recycling_decision(run)) return;
    hand_over_to_difference_stage();
}

}  // namespace

// Takes the option and sub-option from the numbers of the current record. A missing second number
// means 0, so "3" gives 3 and 0, and "4 1" gives 4 and 1. On false the arguments are left
// untouched.
bool option_numbers(int32_t& keyd, int32_t& keyds) {
    if (SYSTA.NFNUM < 1) return false;
    keyd = NINT(SYSTA.FNUM(1));
    keyds = SYSTA.NFNUM >= 2 ? NINT(SYSTA.FNUM(2)) : 0;
    return true;
}

// The order of the tests is the rule, since a later one overrides an earlier one. A mode of 4
// survives in the first cycle but is replaced from the second on, before the early return can keep
// it; NRECYS 5 is tested last and so beats everything except that return.
int32_t model_wilson_mode(int32_t KEYWIL, float PSQ, int32_t NAT, int32_t IZMAX, int32_t NRECYR, int32_t NRECYS,
                          int32_t KEYD) {
    if (NRECYR >= 2) KEYWIL = -2;
    if (KEYD == 7) KEYWIL = 0;
    if (KEYWIL == 4) return KEYWIL;
    // The lighter the heaviest atom, the smaller the fraction that gives -2. With PSQ = 0.75 and 8
    // atoms, a heaviest atom of number 17 gives -2, while number 35 leaves the mode as it was.
    if (PSQ > 0.9f || NAT > 15) KEYWIL = -2;
    if (PSQ > 0.8f && IZMAX < 50) KEYWIL = -2;
    if (PSQ > 0.7f && IZMAX < 35) KEYWIL = -2;
    if (PSQ > 0.6f && IZMAX < 20) KEYWIL = -2;
    if (NRECYS == 3) KEYWIL = -2;
    if (NRECYS == 5) KEYWIL = 4;
    return KEYWIL;
}

// Tries at most two lengths and leaves at least one atom. From 50 atoms it tries 45, then 40 if
// PSQ is still above 1.2. From 12 it tries 10, then 9: the fifth would again be 2, and nat10 + 1
// makes sure that the second trial removes more. The second result is accepted without another
// test.
int32_t reduce_model(int32_t NATINP, const std::function<float(int32_t)>& psq_for) {
    int32_t nat10 = std::max(NATINP / 10, 2);
    int32_t nat = std::max(NATINP - nat10, 1);
    float psq = psq_for(nat);
    if (psq > 1.2f) {
        nat10 = std::max(nat10 + 1, NATINP / 5);
        nat = std::max(NATINP - nat10, 1);
        psq_for(nat);
    }
    return nat;
}

// SC= has to be the last keyword of the header, and its value is taken as the last number; -1
// means that no scale was given.
float header_scale() {
    if (SYSTA.NLIT < 1 || SYSTA.NFNUM < 1) return -1.0f;
    if (!(SYSTB.LIT(SYSTA.NLIT) == "SC=")) return -1.0f;
    return SYSTA.FNUM(SYSTA.NFNUM);
}

// Sets up the run and carries out the calculation of the chosen option. Each option branch returns
// by itself, so steps placed after a branch do not run for that option.
void QMMINI(QmmainRun& run) {
    QmmainState& st = qmmain_state;
    WR24();
    set_item_counts();
    if (st.NCALLI == 0) {
        st.NCALLI = 1;
        XDATX.NATL = 0;
        aux(" $TE SCALE sub  Ncy   PSQ    R2   SCALE  Bp    Br   KEYWIL");
    }
    // A value far above any real R2, which stands until the merge has been done.
    if (st.NCALLM == 0) XDATX.R2X = 999.0f;
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    WILSIN(999);
    RDCRYS(unit::kCrystalData);
    // Needs NSYMM and therefore follows RDCRYS; four operations give 11 values per record.
    BUFBUF.NITFC2 = 2 * CRYSA.NSYMM + 3;
    if (!run.road.expands_candidate_set) {
        if (st.NCALLM == 0) {
            print_cell_contents();
        } else {
            // Later calls return to the overall B of the merge, because cycles may have changed
            // it.
            XDATX.BOV = XDATX.BOVMER;
        }
        SYSTA.kstat(StatusWord::KEYD) = -1;
    }
    read_control_block();
    open_recycling_cycle(run.road);
    merge_once();
    if (SYSTA.kstat(StatusWord::KEYD) == 4) {
        // Option 4 reads no atoms file, but FCALCI still needs an atom list; one atom with zero
        // occupancy provides it without adding any scattering.
        XDATX.NAT = 1;
        XDATX.KEYT = 1;
        // One hydrogen atom at the origin, all its values zero.
        const AtomSites sites(ATOMX.ATXYZ);
        sites.set_position(1, Fractional(0.0f, 0.0f, 0.0f));
        sites.occupancy(1) = 0.0f;
        sites.clear_displacement(1);
        ATOMX.IZAT(1) = 1;
        ATNAMA.ATNAME(1) = "H";
        FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
        SYSTA.kstat(StatusWord::IMAP) = SYSTA.kstat(StatusWord::KEYDS) == 1 ? 6 : 2;
        open_coefficient_pass();
        return;
    }
    if ((SYSTA.kstat(StatusWord::KEYD) == 1 || SYSTA.kstat(StatusWord::KEYD) == 3) && RECYXX.NRECYR == 1) {
        screen(edit_X(12) + "nr of     deleted   expected R2-----       actual R2");
    }
    set_up_model(run.road);
    if (SYSTA.kstat(StatusWord::KEYD) == 2) {
        // Both files are tested before either is opened, since the coefficient pass takes its
        // phases and amplitudes from the pair.
        int32_t kdua = 0, kdif = 0;
        FILINQ(SYSTA.IFILE(unit::kBindua), "BINDUA", Form::Unformatted, Access::Input, kdua);
        FILINQ(SYSTA.IFILE(unit::kBindif), "BINDIF", Form::Unformatted, Access::Input, kdif);
        if (kdua == -1 || kdif == -1) KERROR(" No bindua or bindif file found", 0, "QMMAIN");
        BINIFF(1, SYSTA.IFILE(unit::kBindua), "BINDUA", BUFBUF.FITDUA, BUFBUF.NITDUA, BUFBUF.BUFDUA, BUFBUF.KENDUA);
        BINIFF(1, SYSTA.IFILE(unit::kBindif), "BINDIF", BUFBUF.FITDIF, BUFBUF.NITDIF, BUFBUF.BUFDIF, BUFBUF.KENDIF);
        open_coefficient_pass();
        return;
    }
    // Expanded runs and option 0 take the plain pass. The others try the automatic pass AUTOFR,
    // which requires KEYT below 3; an anisotropic model falls through to the plain pass at the
    // end. The flag given to after_pass tells which of the two was made.
    if (SYSTC.on(RunSwitch::EXPAND) || SYSTA.kstat(StatusWord::KEYD) == 0) {
        FCALC(run, st.NSET, 0);
        WR24();
        after_pass(run, false);
        return;
    }
    if (XDATX.KEYT < 3) {
        AUTOFR(run, st.NSET);
        WR24();
        after_pass(run, true);
        return;
    }
    screen("  AUTOFR is suppressed when using Anisotr.t.f. !");
    FCALC(run, st.NSET, 0);
    WR24();
    after_pass(run, false);
}

void QMMAIN() {
    QmmainState& st = qmmain_state;
    // Done once per process, so a value set by a later step is not put back to 2.0 by the next
    // call.
    if (st.NCALL == 0) {
        st.NCALL = 1;
        DIFDIF.BPINP = 2.0f;
    }
    KEPROG("QMMAIN");
    // the verification has left its models: the chain over them starts
    if (road().verified_models_waiting()) throw SetsReady(road().fragment().sets);
    QmmainRun run;
    // Taken before QMMINI starts, so that the whole call works with the road as it found it, even
    // if a step changes the road on the way.
    run.road = road_at_start();
    QMMINI(run);
    // The value 17 ends the call at once: DICALC, the deletion of files and KEPROX are all
    // skipped. It is tested again after DICALC, which can set it too.
    if (SYSTA.key(KeyWord::IDOKA) == 17) return;
    DICALC(run);
    if (SYSTA.key(KeyWord::IDOKA) == 17) return;
    // Deleted after DICALC, because option 2 reads its phases from BINDUA and BINDIF during the
    // pass.
    if (SYSTA.kstat(StatusWord::KEYD) == 2 || SYSTA.kstat(StatusWord::KEYD) == 3) delete_phase_expansion_files();
    KEPROX();
}

}  // namespace tormex

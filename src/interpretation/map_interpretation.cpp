// The map-interpretation dispatch (TORBON) and the frame of the Fourier-map interpretation of one
// recycling cycle (TORBF) with its first phases: the cycle start, the satellite skip distances
// and the peak-height scale.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "calculation/next_cycle_control.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {
}  // namespace

void TORBON(int32_t IMAP, float& ZSCAL) {
    WR24();
    // Whatever the map, the interpretation's values of the input atoms start from their slots as
    // the atom file left them: a difference map (no cycle) reads them in its geometry tables and
    // structure output as they stand. A Fourier cycle loads them again at its own start.
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, std::clamp(SEARDA.NATIN, 0, kMaxAtoms));
    switch (IMAP) {
        case 2:
        case 6:
            TORBP();
            break;
        case 4:
            TORBD();
            TORBB();
            break;
        case 5:
            break;
        default:  // 3, and 1 or any unknown type, are read as a Fourier map
            TORBF(ZSCAL);
            TORBB();
            break;
    }
}

InterpretationServices program_services() { return InterpretationServices{&EXPEAK, &ATN4CN}; }

void TORBF(float& ZSCAL) {
    // On the heap: the kept input model alone is some 50 kB.
    const auto w = std::make_unique<TorbfWork>();
    w->road = road_at_start();
    torbf_run(*w, ZSCAL, program_services());
}

void torbf_cycle_start(TorbfWork& w) {
    XDATX.BOV = XDATX.BOVMER;
    int32_t NTYPEZ = CRYSA.NTYPE;
    while (NTYPEZ > 1 && TORBFB.ACELTY(NTYPEZ).is_blank()) --NTYPEZ;
    if (NTYPEZ < 1) NTYPEZ = 1;
    SYSTA.key(KeyWord::NTYPEZ) = NTYPEZ;
    w.DAV = 0.48f;
    w.DAV2 = w.DAV * w.DAV;
    w.NQQQ = 0;
    const CycleView o;
    for (int i = 1; i <= 1020; ++i) set_mate(o, i, MateCode::none);
    SYSTA.kstat(StatusWord::KPROG) = filtered_start_option(SYSTA.kstat(StatusWord::KPROG));
    const int32_t NATIN = SEARDA.NATIN;
    if (XDATX.NATS <= 0 || XDATX.NATS > NATIN) XDATX.NATS = NATIN;

    aux(" ***** TORBF  *****");
    aux(edit_X(20) + "KEYD=" + edit_I(SYSTA.kstat(StatusWord::KEYD), 2) + " KEYDS=" + edit_I(SYSTA.kstat(StatusWord::KEYDS), 2) +
        " SWRECY=TRUE, NORECY=FALSE?  IPAT=" + edit_I(w.road.set_under_expansion, 2));
    if (!SYSTC.on(RunSwitch::SWRECY)) {
        aux("");
        aux(edit_X(36) + " SWRECY=FALSE");
    }
    if (SYSTC.on(RunSwitch::NORECY)) {
        aux("");
        aux(edit_X(48) + "NORECY=TRUE");
    }
    if (option_ends_recycling(SYSTA.kstat(StatusWord::KEYD), SYSTA.kstat(StatusWord::KEYDS))) {
        SYSTC.set(RunSwitch::SWRECY, false);
        SYSTC.set(RunSwitch::NORECY, true);
    }
    const bool was_late = SYSTC.on(RunSwitch::REN98);
    SYSTC.set(RunSwitch::REN98, false);
    if (RECYXX.NRECYS >= 8 && !SYSTC.on(RunSwitch::NOFREE)) {
        SYSTC.set(RunSwitch::REN98, true);
        XDATX.NATS = 0;
        if (!was_late) {
            listing(" From now on all input atoms may be renamed!");
            listing(" " + std::string(43, '-'));
        }
    }
    if (SYSTC.on(RunSwitch::NOFREE)) {
        listing("  $TE All input atoms are renamed following crysin data!");
        XDATX.NATS = 0;
    }
    if (SYSTC.on(RunSwitch::NORECY)) SEARDA.IPRY = 24;
    else SEARDA.IPRY = RECYXX.NRECYR <= 1 ? 8 : 0;
    SEARDA.NATSN = XDATX.NATS;

    // B statistics of the input atoms; an empty list (or one without atomic numbers) leaves BR.
    // Kept as it stands: b() of an anisotropic input atom is its B11, taken here as its B.
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    float sumzb = 0.0f, sumz = 0.0f;
    for (int32_t I = 1; I <= NATIN; ++I) {
        sumzb += static_cast<float>(ATOMX.IZAT(I)) * atoms.b(I);
        sumz += static_cast<float>(ATOMX.IZAT(I));
    }
    float BAV = XDATX.BR, BPSD = 0.0f;
    if (NATIN > 0 && sumz > 0.0f) {
        BAV = sumzb / sumz;
        float s = 0.0f;
        for (int32_t I = 1; I <= NATIN; ++I) {
            const float d = atoms.b(I) - BAV;
            s += d * d;
        }
        BPSD = std::sqrt(s / static_cast<float>(NATIN));
    }
    XDATX.BR = new_atom_b(XDATX.BR, BAV, BPSD, RECYXX.NRECYR, XDATX.PSQ, NATIN, SEARDA.NATX);
    if (XDATX.BPAV < 0.0001f) XDATX.BPAV = XDATX.BP;
    aux(" $TE >Ncy PSQ R2X BAV BPAV sd BR=" + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) +
        edit_F(XDATX.R2X, 6, 3) + edit_F(BAV, 6, 3) + edit_F(XDATX.BPAV, 6, 3) + edit_F(BPSD, 6, 3) +
        edit_F(XDATX.BR, 6, 3));
}

void torbf_skip_distances(TorbfWork& w) {
    const int32_t ICRYS = SYSTA.IFILE(unit::kCrystalData);
    int32_t KINQ = 0;
    FILINQ(ICRYS, "CRYSDA", Form::Formatted, Access::Input, KINQ);
    const FArray<FStr<6>, 1> none;
    for (int32_t N = 1; N <= CRYSA.NTYPE; ++N) {
        int32_t KEND = -1;
        if (KINQ >= 0) RDCRYB(ICRYS, "ELEM", KEND);
        if (KEND < 0) {
            SYSTB.CHOUT = " crysda file: ELEM for atom No " + edit_I(N, 2) + " not found";
            KERROR(SYSTB.CHOUT.trimmed(), 142, "TORBF");
        }
        KERINB(none, 1);
        const int32_t IZ = NINT(SYSTA.FNUM(1));
        int32_t I = 0;
        for (int32_t k = 1; k <= CRYSA.NTYPE; ++k) {
            if (TORBFA.NCELLZ(k) == IZ) {
                I = k;
                break;
            }
        }
        if (I == 0) KERROR("Atom-type conflict", 153, "TORBF");
        w.RCELTY(I) = satellite_skip_distance(TORBFA.NCELLZ(I), SYSTA.FNUM(4), SYSTA.FNUM(5), SYSTA.FNUM(6));
    }
}

void torbf_height_scale(TorbfWork& w, float& ZSCAL, const InterpretationServices& services) {
    w.NSATL = w.NNOMAT = w.NNOMAS = w.NNOMAX = w.NNOMAW = 0;
    const CycleView o;
    for (int32_t J = 1; J <= SEARDA.NPIC; ++J) set_peak_partner(o, J, PeakPartner{});
    w.MSGT = w.MSGS = 0;
    const float h1 = ConstPeakList(ATOMX.ATX4).value(1);
    ZSCAL = 100.0f * static_cast<float>(TORBFA.NCELLZ(1)) / (h1 * h1);
    w.ZSCALA = w.ZSCALX = 0.0f;
    int32_t IPPQQ = 0;
    services.EXPEAK(0, 0, 0, IPPQQ);
    w.QPPQQ = static_cast<float>(IPPQQ) / 1000.0f;
    w.SCALEX = 1.0f;
    if (w.QPPQQ > 1.0f) {
        aux(" $TEX scale /QPPQQ , old SCALE" + edit_F(w.QPPQQ, 9, 4) + edit_F(w.SCALEX, 9, 4));
        height_scale_factor(IPPQQ, w.QPPQQ, w.SCALEX);
        aux(" $TEX scale /QPPQQ: new SCALE=" + edit_F(w.QPPQQ, 9, 4) + edit_F(w.SCALEX, 9, 4));
        SYSTB.CHOUT = "RUN " + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " CY" + edit_I(RECYXX.NRECYR, 3) + " SCALEX " +
                      edit_F(w.SCALEX, 10, 5);
        LOGWR(SYSTA.IFILE(unit::kRunLog));
        FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    }
}

// A map without a usable peak gives no height scale and no atoms: the input model stays as it is
// and the recycling ends.
static void keep_input_model_without_peaks(TorbfWork& w) {
    listing(" No peak in the map: the input model is kept and the recycling ends.");
    aux(" No peak in the map: the input model is kept and the recycling ends.");
    w.ended_empty = true;
    XDATX.NAT = SEARDA.NATIN;
    SEARDA.NATSN = SEARDA.NATIN;
    end_recycling_with_model(w);
}

// The close of a cycle that keeps the model it was given: no further recycling, the closing
// steps queued (option 0), the peak list made the atom positions.
void end_recycling_with_model(TorbfWork& w) {
    SYSTC.set(RunSwitch::SWRECY, false);
    SYSTC.set(RunSwitch::NORECY, true);
    SEARDA.IPRY = 24;
    w.KEYOPT = 0;
    if (w.road.stage == RoadStage::none) SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    XCONDA(SYSTA.IFILE(unit::kControlData), SYSTA.IFILE(unit::kQueue), CRYSA.ICENT, w.KEYOPT, w.road);
    XDATX.NATL = SEARDA.NATIN;
    const ConstAtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        peaks.set_position(I, atoms.position(I));
        peaks.value(I) = 0.0f;
    }
    SEARDA.NPIC = XDATX.NAT;
}

void torbf_run(TorbfWork& w, float& ZSCAL, const InterpretationServices& services) {
    w.ended_empty = false;
    w.input_nat = std::min(SEARDA.NATIN, kMaxAtoms);
    for (int32_t I = 1; I <= w.input_nat; ++I) {
        copy_site_between(ATOMX.ATXYZ, I, w.input_xyz, I);
        w.input_iz(I) = ATOMX.IZAT(I);
        w.input_names(I) = ATNAMA.ATNAME(I);
    }
    // The cycle's values start from the input rows' slots 6 to 10 as they stand (a cycle run alone
    // starts here too).
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, w.input_nat);
    torbf_cycle_start(w);
    torbf_skip_distances(w);
    if (SEARDA.NPIC <= 0 || !ConstPeakList(ATOMX.ATX4).open(1)) {
        keep_input_model_without_peaks(w);
        return;
    }
    torbf_height_scale(w, ZSCAL, services);
    torbf_pairing(w, ZSCAL, services);
    torbf_satellite_report(w, ZSCAL);
    torbf_weak_atoms(w);
    torbf_compaction();
    torbf_return_secondary(w);
    torbf_type_table(w);
    torbf_rejection_summary(w);
    torbf_second_scale(w, ZSCAL);
    torbf_input_table(w, ZSCAL);
    torbf_new_atoms(w, ZSCAL, services);
    if (w.ended_empty) return;
    torbf_secondary_report(w);
    torbf_statistics(w);
    torbf_close(w, services);
}


}  // namespace tormex

#include "interpretation/structure_output.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kIattem = unit::kSlot10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line on the detailed listing of the interpretation (unit IPRY; 0 writes nothing).
void detailed(const std::string& line) {
    if (SEARDA.IPRY != 0) put_line(SEARDA.IPRY, line);
}

}  // namespace

OutputServices interpretation_services() { return OutputServices{&GEOFOB, &ATN24X}; }

int32_t peak_integral(float ZSCAL, float h) { return INT(ZSCAL * h * h); }

int32_t peak_height(float h) {
    const int32_t f = INT(10000.0f * h) - 10000 * INT(h);
    return static_cast<int32_t>(static_cast<int64_t>(f) * f / 4000);
}

std::string symmetry_mark(int32_t IMULT, float site_count) {
    if (site_count < 0.0001f) return "    ";
    const int32_t n = NINT(site_count);
    if (n == 0) return "    ";
    const int32_t r = IMULT / n;
    if (r <= 1) return "    ";
    FStr<6> digits;
    KERI2C(r, digits, 2);
    std::string mark = " " + std::string(digits.sub(1, 2)) + "R";
    if (mark[2] == ' ') mark[2] = ':';
    return mark;
}

FStr<6> cluster_text(int32_t c) {
    FStr<6> text;
    KERI2C(c, text, 2);
    if (c == 0) text = "0";
    return text;
}

std::string cluster_column(int32_t c) {
    std::string col(12, ' ');
    const FStr<6> text = cluster_text(c);
    const int32_t from = std::min(c + 1, 11);
    col[static_cast<std::size_t>(from - 1)] = text(1);
    col[static_cast<std::size_t>(from)] = text(2);
    return col;
}

FStr<6> renamed_with_symbol(const FStr<6>& old, const FStr<2>& CAT) {
    int32_t cls = 0;
    KERC2I(old(2), cls);
    const bool one_letter = (cls >= 0 && cls <= 9) || cls == -1;
    const std::string tail = one_letter ? std::string(old.sub(2, 5)) : std::string(old.sub(3, 6));
    if (CAT(2) == ' ') return FStr<6>(std::string(1, CAT(1)) + tail + " ");
    return FStr<6>(std::string(CAT.view()) + tail);
}

std::string plot_title_record(const FStr<6>& CCODE) { return "TITL  : TORMEX output for : " + CCODE.str(); }

std::string plot_cell_record(FSpan<const float> CELL) {
    std::string rec = "CELL  ";
    for (int32_t i = 1; i <= 6; ++i) rec += edit_F(CELL(i), 10, 5);
    return rec;
}

std::string plot_space_group_record(const FStr<16>& SPGR) { return "SPGR  " + SPGR.str(); }

std::string plot_atom_record(const FStr<6>& name, float x, float y, float z) {
    return name.str() + "  " + edit_F(x, 10, 5) + edit_F(y, 10, 5) + edit_F(z, 10, 5);
}

void QMRECY() { recycling_note_and_renaming(interpretation_services()); }

void recycling_note_and_renaming(const OutputServices& services) {
    QmrecyState& st = qmrecy_state;
    ++st.NCALL;
    WR24();
    const int32_t NRECYR = RECYXX.NRECYR;
    const int32_t NATSN = SEARDA.NATSN;
    const int32_t NATREC = std::min(SEARDA.NATREC, kMaxAtoms);
    const bool FIRST = NRECYR <= 1 || (NRECYR == 2 && NATREC - NATSN > 30);
    if (st.NCALL == 1 && NRECYR <= 1) {
        listing(" NOTE about the RECYCLING procedure with GELMOR and VOZO.");
        listing(" Usually, the R2 driven dual space recycling strategy, with");
        listing(" atom clean-up based upon expected peak heights and molecular geometry,");
        listing(" leads to completeness of the structure in 10 - 20 cycles.");
        listing(" If almost correct, you may rename atoms and reconsider the");
        listing(" unit cell contents, and continue with:  TORMEX CCODE VOZO");
        listing("");
    }
    const int32_t NTYPEZ = std::clamp(SYSTA.key(KeyWord::NTYPEZ), 1, 10);
    int32_t NCAT = NTYPEZ;
    if (NTYPEZ > 1 && TORBFB.ACELTY(NTYPEZ) == "H ") NCAT = NTYPEZ - 1;
    if (TORBFA.NCELLZ(NCAT) > 6) return;
    FStr<2> CAT = TORBFB.ACELTY(NCAT);
    int32_t IRESET = 0;

    if (FIRST) {
        for (int32_t n = NATSN + 1; n <= NATREC; ++n) {
            if (IRESET == 0) {
                const int32_t Z = ATOMX.IZAT(n);
                if (!(Z >= 15 && Z <= 18 && cycle_atom_values.integral(n) <= 0.5f * static_cast<float>(Z))) continue;
                IRESET = n;
                aux(" $TEMP .... P .. S .. CL  low peak >?");
            }
            ATOMX.IZAT(n) = TORBFA.NCELLZ(NCAT);
            const FStr<6> renamed = renamed_with_symbol(ATNAMA.ATNAME(n), CAT);
            services.ATN24X(renamed, ATNAMA.ATNAME, NATREC, ATNAMA.ATNAME(n));
        }
    } else {
        int32_t NPK = 0;
        float PK = 0.0f;
        int32_t JZAT = 0;
        for (int32_t n = NATSN + 1; n <= NATREC; ++n) {
            const int32_t Z = ATOMX.IZAT(n);
            if (Z < 2 || Z > 10) continue;
            if (NPK == 0) {
                JZAT = Z;
                CAT = FStr<2>(ATNAMA.ATNAME(n).sub(1, 2));
                int32_t cls = 0;
                KERC2I(CAT(2), cls);
                if (cls < 11 || cls > 36) CAT(2) = ' ';
            }
            ++NPK;
            PK += cycle_atom_values.integral(n);
        }
        if (NPK < 5) return;
        PK /= static_cast<float>(NPK);
        for (int32_t n = NATSN + 1; n <= NATREC; ++n) {
            const int32_t Z = ATOMX.IZAT(n);
            if (Z < 10 || Z > 18 || !(cycle_atom_values.integral(n) <= 1.5f * PK)) continue;
            if (IRESET == 0) IRESET = n;
            ATOMX.IZAT(n) = JZAT;
            ATNAMA.ATNAME(n) = renamed_with_symbol(ATNAMA.ATNAME(n), CAT);
        }
    }
    if (IRESET > 0 && SEARDA.IPRY != 0) {
        detailed("");
        detailed(" Note about the recycling strategy:");
        detailed("");
        detailed(" Starting from peak number" + edit_I(IRESET, 3) + " all peaks have been named " +
               edit_A(CAT.view(), 2));
        detailed("");
    }
}

namespace {

// The density check: reported only, the list is not changed.
void density_check() {
    const int32_t NAT = XDATX.NAT;
    const int32_t limit = INT(CRYSA.VOLUM / 17.0f + 1.0f);
    HArray<int32_t, 1> mself(kMaxAtoms);
    ATOMOC(0, ATOMX.ATXYZ, mself, NAT);
    const ConstAtomSites sites = ATOMX.ATXYZ;
    int32_t T = 0;
    for (int32_t i = 1; i <= NAT; ++i) {
        // The site divisor counts the centrosymmetric images too, so the positions in the cell
        // are the general multiplicity over it (operators times centrings alone would count an
        // atom of a centrosymmetric group half, one on an inversion centre of P-1 not at all).
        const int32_t m = mself(i) > 0 ? mself(i) : 1;
        const int32_t positions = CRYSA.IMULT / m;
        T = INT(static_cast<float>(T) + static_cast<float>(positions) * sites.occupancy(i));
        if (i < NAT && T > limit) {
            aux(" Limit NAT because at.vol. = 17 Ang3");
            return;
        }
    }
    // With no atom in the cell the volume per atom has no value: the field shows asterisks.
    const std::string per_atom = T > 0 ? edit_F(CRYSA.VOLUM / static_cast<float>(T), 5, 1) : std::string(5, '*');
    aux(" $TE NAT, Volume/atom:" + edit_I(NAT, 4) + per_atom);
}

// The pairs through which a cluster joins its own symmetry image.
void self_joining_clusters() {
    const int32_t NNA = std::min(SIZEX.NNA, kMaxAtoms);
    if (NNA <= 0) return;
    const FSpan<int32_t> ISYM = OutputView{}.self_bond_codes;
    std::vector<int32_t> codes;
    for (int32_t k = 1; k <= NNA; ++k) codes.push_back(ISYM(k));
    std::sort(codes.begin(), codes.end());
    int32_t previous = 0;
    std::string line;
    int32_t pairs_on_line = 0;
    int32_t last_b = -1;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const int32_t code = codes[k];
        const int32_t cluster = code / 250000;
        if (cluster != previous) {
            detailed("");
            detailed(" Cluster" + edit_I(cluster, 3) + "  joins to itself through the peak" + "pairs)");
            previous = cluster;
        }
        const int32_t a = (code % 250000) / 500;
        const int32_t b = code % 500;
        if (!(pairs_on_line > 0 && b == last_b)) {
            line += edit_I(a, 7) + "," + edit_I(b, 3);
            ++pairs_on_line;
            last_b = b;
        }
        const bool last = k + 1 == codes.size();
        if (pairs_on_line == 6 || last || codes[k + 1] / 250000 != cluster) {
            if (pairs_on_line > 0) detailed(" " + line);
            line.clear();
            pairs_on_line = 0;
            last_b = -1;
        }
    }
}

// The plot-parameter file for PLUTON, beside ATOMS, with its title, cell and space-group records.
int32_t open_plot_file(Units& u) {
    const int32_t IPLOT = SYSTA.IFILE(unit::kPlotFile);
    int32_t KINQ = 0;
    FILINQ(IPLOT, "SPF", Form::Formatted, Access::Output, KINQ);
    u.write_record(IPLOT, plot_title_record(SYSTB.CCODE));
    u.write_record(IPLOT, plot_cell_record(CRYSA.CELL));
    u.write_record(IPLOT, plot_space_group_record(CRYSB.SPGR));
    listing("");
    listing(" Output atomic parameter file " + shown_file_name("SPF") + "  for PLUTON");
    listing("");
    return IPLOT;
}

// ATOMS opened afresh for writing.
int32_t open_atoms_file(Units& u) {
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtoms);
    int32_t KINQ = 0;
    FILCLO(IATOMS, Disposition::Keep);
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
    u.rewind(IATOMS);
    return IATOMS;
}

// The heading records of ATOMS: code, run, cycle, R2 and scale (that of the data once the
// recycling has started; none when it is not positive), then the remark of the cycle.
void write_atoms_heading(Units& u, int32_t IATOMS, int32_t IRUN, int32_t NRECYR, float SCALAT) {
    // An R2 of 9.99 or more (a model of many doubled atoms) is as good as none, and the header says
    // 9.99 as for no R2 at all: its field holds no R2 of 100 or more.
    float R2 = 9.99f;
    if (XDATX.R2X > 0.0002f && XDATX.R2X < 9.99f) R2 = XDATX.R2X;
    if (RECYXX.NRECY >= 1) SCALAT = XDATX.SCALE;
    FStr<72>& CHOUT = SYSTB.CHOUT;
    CHOUT = "ATOMS " + SYSTB.CCODE.str() + " < VOZO 0 " + " RUN" + edit_I(IRUN, 4) + " CY=" + edit_I(NRECYR, 3) +
            " R2X=" + edit_F(R2, 6, 3) + "  SC=" + edit_F(SCALAT, 12, 8);
    aux(std::string(63, ' ') + "[321-121]");
    aux(" Output atoms:");
    aux(" " + CHOUT.str());
    aux("");
    if (SCALAT <= 0.001f) CHOUT.set_sub(49, 72, "");
    u.write_record(IATOMS, CHOUT.trimmed());
    u.write_record(IATOMS, "REMARK OUTPUT FOURIER CYCLE" + edit_I(NRECYR, 3) + " [ R2X = R2(input) ]");
    CHOUT.blank();
}

// What the records of the atoms share: the two files, the cycle, the parts of the list, and the
// counts kept along it.
struct AtomRecords {
    Units& u;
    int32_t IATOMS = 0, IPLOT = 0;
    bool SWRECY = false;
    int32_t NRECYR = 0;
    int32_t NAT = 0, NATREC = 0, NATSN = 0;
    float ZSCAL = 0.0f;
    FStr<2> AQQQ{};     // the type a tail peak is accepted as: the last of the cell contents but H
    int32_t ZQQQ = 0;   // and its atomic number
    int32_t II = 0;     // atoms output, Q peaks not counted
    int32_t NQQQ = 0;   // weak input atoms made Q, less tail peaks accepted
    int32_t NRFAC = 0;  // atoms at special positions
};

void set_tail_peak_type(AtomRecords& a) {
    const int32_t ntype = std::clamp(SYSTA.key(KeyWord::NTYPEZ), 1, 10);
    int32_t nq = ntype;
    if (TORBFB.ACELTY(nq) == "H " && nq > 1) nq = nq - 1;
    a.AQQQ = TORBFB.ACELTY(nq);
    a.ZQQQ = TORBFA.NCELLZ(ntype);
    if (a.ZQQQ == 1 && ntype > 1) a.ZQQQ = TORBFA.NCELLZ(ntype - 1);
}

void coordinate_table_heading() {
    detailed("");
    detailed(" Table 321   COORDINATES of atoms and (interpreted) peaks");
    detailed("");
    detailed(" N# name PKintegr PKheight    x" + edit_X(8) + "y" + edit_X(8) + "z" + edit_X(6) + "B" + edit_X(4) + "cluster");
    detailed(edit_X(13) + "x100  x100" + edit_X(38) + "number");
    detailed("");
}

// During the recycling, an input atom of B to F with a weak peak (from the third cycle on) is
// made a Q peak.
void reject_weak_input_atom(AtomRecords& a, int32_t i, int32_t K) {
    FStr<6>& name = ATNAMA.ATNAME(i);
    if (a.SWRECY && K < 200 && ATOMX.IZAT(i) >= 5 && ATOMX.IZAT(i) <= 9 && a.NRECYR >= 3 && i <= a.NATSN) {
        if (SEARDA.IPRY > 0) {
            detailed(" Following weak atom " + name.str() + " denoted Q !!!");
        } else {
            listing(" Initial weak atom " + name.str() + " rejected, i.e. denoted Q !!!");
        }
        name(1) = 'Q';
        if (!is_digit(name(2))) name(2) = '0';
        ATOMX.IZAT(i) = 1;
        ++a.NQQQ;
    }
}

// A strong Q peak in the last 5 per cent of the list (from the third cycle on) is accepted as an
// atom of the tail type.
void accept_tail_peak(AtomRecords& a, int32_t i, int32_t K) {
    FStr<6>& name = ATNAMA.ATNAME(i);
    if (a.NQQQ >= -2 && K > 111 && name(1) == 'Q' && 100 * i / 95 >= a.NAT && a.NRECYR >= 3 && i > a.NATSN) {
        detailed(" Following tail (Q) atom accepted  !!!");
        name(1) = a.AQQQ(1);
        if (a.AQQQ(2) != ' ') name = FStr<6>(std::string(a.AQQQ.view()) + std::string(name.sub(2, 5)));
        ATOMX.IZAT(i) = a.ZQQQ;
        --a.NQQQ;
    }
}

// Once as many atoms have been output as are recycled, the peaks that follow are named Q.
void name_q_beyond_recycled(const AtomRecords& a, int32_t i, int32_t K) {
    FStr<6>& name = ATNAMA.ATNAME(i);
    if (!(K < 99 && name(1) == 'Q' && i > a.NATSN)) {
        if (K >= 1 && a.II >= a.NATREC) {
            name(1) = 'Q';
            if (!is_digit(name(2))) name = FStr<6>("Q" + std::string(name.sub(3, 6)));
            ATOMX.IZAT(i) = 1;
        }
    }
}

// x, y and z in F9.5 each.
std::string position_F9_5(const Fractional& at) {
    std::string s;
    for (int32_t k = 1; k <= 3; ++k) s += edit_F(at(k), 9, 5);
    return s;
}

// The ATOMS and plot records of an output atom.
void write_atom_records(AtomRecords& a, int32_t i, int32_t K, const FStr<6>& CFRAG) {
    const FStr<6>& name = ATNAMA.ATNAME(i);
    const AtomSites sites = ATOMX.ATXYZ;
    const ConstPeakList peaks = ATOMX.ATX4;
    if (SYSTA.kstat(StatusWord::IMAP) == 1) sites.b(i) = 0.0f;
    a.u.write_record(a.IATOMS, "ATOM   " + name.str() + position_F9_5(peaks.position(i)) +
                                   edit_F(sites.occupancy(i), 9, 5) + edit_F(sites.b(i), 9, 5) + edit_X(3) +
                                   edit_I(K, 6) + "$" + CFRAG.str());
    // The plot file takes the site, which the clustering does not move; ATOMS the moved peak position.
    a.u.write_record(a.IPLOT, plot_atom_record(name, sites.x(i), sites.y(i), sites.z(i)));
    if (name(1) != 'Q') {
        ++a.II;
        if (a.SWRECY && a.II == a.NATREC) detailed(" Following peaks not output for recycling");
    }
}

// One atom or peak of the list: its renaming, its line of Table 321 and, an input atom or a peak of
// integral above 100, its records.
void output_atom(AtomRecords& a, int32_t i, int32_t fragment) {
    const FStr<6>& name = ATNAMA.ATNAME(i);
    const int32_t c = std::abs(fragment);
    const FStr<6> CFRAG = cluster_text(c);
    const std::string CFRAGX = cluster_column(c);
    // After an empty cycle, or without a cycle, an input atom's images value is its file's B13
    // (stale, kept).
    const float site = cycle_atom_values.images(i);
    if (site < 0.0001f || NINT(site) == 0) aux(" occ. factor = 0: " + name.str());
    const std::string RFAC = symmetry_mark(CRYSA.IMULT, site);
    if (RFAC != "    ") ++a.NRFAC;
    const AtomSites sites = ATOMX.ATXYZ;
    const ConstPeakList peaks = ATOMX.ATX4;
    const float h = peaks.value(i);
    const int32_t K = peak_integral(a.ZSCAL, h);
    const int32_t KK = peak_height(h);

    reject_weak_input_atom(a, i, K);
    accept_tail_peak(a, i, K);
    if (sites.b(i) < 0.0001f) sites.b(i) = i <= a.NATSN ? XDATX.BP : XDATX.BR;
    name_q_beyond_recycled(a, i, K);
    detailed(edit_I(i, 4) + " " + name.str() + edit_I(K, 6) + edit_I(KK, 6) + RFAC + position_F9_5(peaks.position(i)) +
             edit_F(sites.b(i), 5, 2) + " " + CFRAGX);
    if (i > a.NATSN && K <= 100) detailed(edit_X(8) + name.str() + " <---- not output ----");
    if (K >= 1 && (i <= a.NATSN || K > 100)) write_atom_records(a, i, K, CFRAG);
}

// ATOMS ended and copied to ATTEM; both files closed.
void close_atom_files(const AtomRecords& a) {
    a.u.write_record(a.IATOMS, "END");
    COPY80(a.IATOMS, "ATOMS", kIattem, "ATTEM");
    FILCLO(a.IATOMS, Disposition::Keep);
    FILCLO(a.IPLOT, Disposition::Keep);
    if (SEARDA.IPRY != 0 && a.NRFAC > 0) {
        detailed("");
        detailed(" :R =" + std::string(" symmetry reduction factor for") + edit_I(a.NRFAC, 3) + " atoms at special positions ");
    }
}

// The input atoms left after the rejections become the carried atoms; a change of their number
// goes to the run log.
void carried_atom_count(int32_t IRUN) {
    SEARDA.NATSN -= SYSTA.key(KeyWord::rejected_carried_atoms);
    if (SEARDA.NATSN != XDATX.NATS) {
        FStr<72>& CHOUT = SYSTB.CHOUT;
        CHOUT = "RUN " + edit_I(IRUN, 3) + " NEW   NAT= " + edit_I(SEARDA.NATSN, 4) + " KPROG " +
                edit_I(SYSTA.kstat(StatusWord::KPROG), 3);
        LOGWR(SYSTA.IFILE(unit::kSlot2));
        FILCLO(SYSTA.IFILE(unit::kSlot2), Disposition::Keep);
    }
    XDATX.NATS = SEARDA.NATSN;
}

}  // namespace

void write_structure_output(float SCALAT, float ZSCAL, const OutputServices& services) {
    const bool SWRECY = SYSTC.on(RunSwitch::SWRECY);
    Units& u = Units::instance();
    WR24();
    aux("");
    aux(" ***** SCHOUT *****");
    aux("");
    detailed("");
    detailed(" " + std::string(71, '-'));
    detailed("");
    if (SWRECY) recycling_note_and_renaming(services);

    const int32_t IPLOT = open_plot_file(u);
    const int32_t IATOMS = open_atoms_file(u);
    const int32_t IRUN = SYSTA.kstat(StatusWord::IRUN);
    const int32_t NRECYR = RECYXX.NRECYR;
    write_atoms_heading(u, IATOMS, IRUN, NRECYR, SCALAT);

    const int32_t NAT = XDATX.NAT;
    if (SEARDA.NATREC == 0) SEARDA.NATREC = NAT;
    AtomRecords a{.u = u, .IATOMS = IATOMS, .IPLOT = IPLOT, .SWRECY = SWRECY, .NRECYR = NRECYR, .NAT = NAT,
                  .NATREC = SEARDA.NATREC, .ZSCAL = ZSCAL};
    set_tail_peak_type(a);

    services.GEOFOB(-1, 0, ZSCAL);
    density_check();

    coordinate_table_heading();
    a.NATSN = SEARDA.NATSN;
    const FSpan<int32_t> IFRAG = OutputView{}.fragment_numbers;
    for (int32_t i = 1; i <= NAT; ++i) output_atom(a, i, IFRAG(i));
    close_atom_files(a);

    carried_atom_count(IRUN);
    if (SWRECY) {
        SEARDA.NATREC = a.II;
        listing(" Number of atoms output  for Fourier recycling :" + edit_I(SEARDA.NATREC, 4));
    }
    self_joining_clusters();
}

void SCHOUT(float SCALAT, float ZSCAL) { write_structure_output(SCALAT, ZSCAL, interpretation_services()); }

}  // namespace tormex

#include "orientation/orientation_output.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/lattice_geometry.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/search_model.hpp"
#include "kernel/text_copy.hpp"
#include "orientation/orientation_run.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// From this position of the final list on, a peak needs 7/10 of the best one instead of 5/10.
constexpr int32_t kStricterFrom = 25;
// A matched pair of atoms lies within the tolerance along every axis when DISTSQ gives at most this.
constexpr float kMatchedDistance = 99.0f;
// Start of the sums of squared distances of a comparison (A^2).
constexpr float kEsdStart = 0.0001f;

int32_t threshold_of(int64_t fraction_of_ten, int32_t ISIG1) {
    return static_cast<int32_t>(fraction_of_ten * ISIG1 / 10 - 1);
}

std::string three_F(float a, float b, float c, int w, int d) { return edit_F(a, w, d) + edit_F(b, w, d) + edit_F(c, w, d); }

// The header and remark of a set: ATOMS is opened from its start by the first set of the run and
// stays open on its unit for the later models.
// The set of a model as it goes to ATOMS: the model number, the set written and the peak it is.
struct SetNumbers {
    int32_t IFLEX = 0;
    int32_t NIP = 0;
    int32_t IP = 0;
};

void write_set_head(const OrientSettings& settings, const PointListRecord& p, OrientationSetsWritten& written,
                    const SetNumbers& n) {
    const int32_t IATOMS = settings.units.sets;
    const int32_t IFLEX = n.IFLEX, NIP = n.NIP, IP = n.IP;
    if (!written.atoms_started) {
        keep_atoms_in_atold(IATOMS);
        int32_t KINQ = 0;
        FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Output, KINQ);
        written.atoms_started = true;
    }
    put_line(IATOMS, orientation_set_header(settings.CCODE, settings.IRUN, IFLEX, NIP, p.ISIG(IP)));
    put_line(IATOMS, orientation_set_remark(IFLEX, NIP, p.APIK(IP), p.BPIK(IP), p.CPIK(IP), p.ISIG(IP)));
}

void write_set_atoms(int32_t IATOMS, const SearchModel& m, OrientationSetStore& store) {
    for (int32_t i = 1; i <= store.NAT; ++i) {
        put_line(IATOMS, orientation_set_atom(m.ATNAME(i), Fractional(store.atom(0, i))));
    }
    put_line(IATOMS, "END");
}

}  // namespace

FinalListThreshold final_list_threshold(FSpan<const int32_t> ISIG, int32_t NPKS) {
    FinalListThreshold t;
    t.ISIGT = threshold_of(5, ISIG(1));
    for (int32_t i = 1; i <= NPKS; ++i) {
        if (i == kStricterFrom) t.ISIGT = threshold_of(7, ISIG(1));
        if (ISIG(i) > t.ISIGT) t.KSET = i;
    }
    return t;
}

int32_t orientation_candidates(int32_t NPKS, int32_t MORIE) {
    // A job number below 1 asks for no orientation at all, which would leave the model without
    // a set: it stands for one.
    return std::min({NPKS, kOrientationCandidates, std::max(MORIE, 1)});
}

std::string orientation_set_header(const FStr<6>& CCODE, int32_t IRUN, int32_t IFLEX, int32_t NIP, int32_t ISIG) {
    return "ATOMS " + edit_A(CCODE.view(), 6) + " < ORIENT " + " RUN" + edit_I(IRUN, 4) + " MOD=" + edit_I(IFLEX, 4) +
           " OR=" + edit_I(NIP, 3) + " ISIG=" + edit_I(ISIG, 5);
}

std::string orientation_set_remark(int32_t IFLEX, int32_t NIP, float A, float B, float C, int32_t ISIG) {
    return "REMARK MOD=" + edit_I(IFLEX, 3) + " OR=" + edit_I(NIP, 3) + " : ABC =" + three_F(A, B, C, 7, 2) +
           " ISIG =" + edit_I(ISIG, 5);
}

std::string orientation_set_atom(const FStr<6>& name, const Fractional& x) {
    return "ATOM" + edit_X(3) + edit_A(name.view(), 6) + edit_X(2) + three_F(x(1), x(2), x(3), 9, 5);
}

SetMatch repeated_set(OrientationSetStore& store, const EarlierSets& earlier, const RepeatTestInputs& in) {
    const int32_t NAT = store.NAT;
    const int32_t KAL = earlier.KAL;
    const FSpan<const float> SIG = earlier.SIG;
    const float SIGT = earlier.SIGT;
    const FSpan<const float> VL = in.VL;
    const FSpan<const int32_t> IZAT = in.IZAT;
    const FSpan3<const float> RSYMM = in.RSYMM;
    const int32_t NSYMM = in.NSYMM;
    const int32_t work = KAL + 1;
    FArray<float, 3> Z;
    // The candidate is turned once per rotation and then compared with every earlier set; the
    // translations of the operations and the centring vectors are lattice shifts of a set about
    // the origin, which DISTSQ takes off.
    for (int32_t s = 1; s <= NSYMM; ++s) {
        for (int32_t i = 1; i <= NAT; ++i) MATXV3(RSYMM.mat(s), store.atom(0, i), store.atom(work, i));
        for (int32_t KA = 1; KA <= KAL; ++KA) {
            if (SIG(KA) > SIGT) continue;
            float ESD = kEsdStart;
            float ESDM = kEsdStart;
            bool all = true;
            for (int32_t i = 1; i <= NAT && all; ++i) {
                bool found = false;
                for (int32_t j = 1; j <= NAT; ++j) {
                    if (IZAT(j) != IZAT(i) || std::fabs(VL(i) - VL(j)) > kSetTolerance) continue;
                    float DIST2 = 0.0f;
                    DISTSQ(store.atom(KA, j), store.atom(work, i), kSetTolerance, Z, DIST2);
                    if (DIST2 > kMatchedDistance) continue;
                    ESDM = std::max(ESDM, DIST2);
                    ESD = ESD + DIST2;
                    found = true;
                    break;
                }
                all = found;
            }
            if (all) return {KA, std::sqrt(ESD / static_cast<float>(NAT)), std::sqrt(ESDM)};
        }
    }
    return {};
}

namespace {

// The final list of Euler angles of the run's current model.
void list_final_angles(const PointListRecord& p) {
    WR24();
    listing("");
    listing(" Final list of Eulerian angles       FOM=ISIG=100.peak/sigma");
    listing(" Set No.     A         B         C       ISIG ");
    listing("");
    for (int32_t i = 1; i <= p.NPKS; ++i) {
        listing(edit_I(i, 6) + three_F(p.APIK(i), p.BPIK(i), p.CPIK(i), 10, 2) + edit_I(p.ISIG(i), 8));
    }
}

// What the test for repeated sets needs of the model and the space group: the distance of each
// atom from the origin of the model's frame and the rotations of the group. Models above 98 atoms
// go without the test; only their first set is written.
struct RepeatTest {
    bool LARGE = false;
    FArray<float, kDuplicateTestAtoms> VL;
    FArray<float, kDuplicateTestAtoms> SIG;  // ISIG of each accepted set
    FArray<float, 3, 3, 24> RSYMM;
};

void prepare_repeat_test(const OrientCrystal& crystal, const ConstCartesianSites& sites, int32_t NAT, RepeatTest& t) {
    t.LARGE = NAT > kDuplicateTestAtoms;
    if (t.LARGE) return;
    for (int32_t i = 1; i <= NAT; ++i) {
        const float x = sites.x(i), y = sites.y(i), z = sites.z(i);
        t.VL(i) = std::sqrt(x * x + y * y + z * z);
    }
    KERI2F(crystal.IRSYMM.flat(), t.RSYMM.flat(), 9 * crystal.NSYMM);
}

// The model turned by the angles of peak IP about the origin of its frame (cart), then in
// fractions of the cell (slot 0 of the store).
void turn_model(const CellFrame& cell, const PointListRecord& p, int32_t IP, const ConstCartesianSites& sites,
                std::vector<Cartesian>& cart, OrientationSetStore& store) {
    const int32_t NAT = store.NAT;
    Mat33f RR;
    MATABC(p.APIK(IP), p.BPIK(IP), p.CPIK(IP), RR);
    for (int32_t i = 1; i <= NAT; ++i) {
        Cartesian& c = cart[static_cast<std::size_t>(i - 1)];
        MATXV3(RR, sites.xyz(i), c.span());
        const Fractional f = cell.fractionalise(c);
        KERNAB(f.span(), store.atom(0, i), 3);
    }
}

// The lines of a set that repeats an accepted one; the first repeat of the run is explained.
void list_repeated_set(const PointListRecord& p, int32_t IP, const SetMatch& m, int32_t& NIDEN) {
    NIDEN = NIDEN + 1;
    if (NIDEN == 1) {
        listing("");
        listing(edit_X(12) + "Set No." + edit_I(IP, 3) + " gives the same atoms as set No." + edit_I(m.KA, 3));
        listing(edit_X(11) + " with esd of interatomic distances =" + edit_F(m.ESD, 5, 2) + " Angstrom");
        listing(edit_X(11) + " and largest interatomic deviation =" + edit_F(m.ESDM, 5, 2) + " Angstrom");
        listing(edit_X(11) + " --->");
        listing("");
    }
    listing(" Set No." + edit_I(IP, 3) + edit_X(8) + "[= set" + edit_I(m.KA, 3) + "  esd:" + edit_F(m.ESD, 5, 2) +
            " , max:" + edit_F(m.ESDM, 5, 2) + "] ISIG=" + edit_I(p.ISIG(IP), 4));
}

// The fractional coordinates of the first accepted set on the auxiliary listing.
void list_first_set(const SearchModel& model, OrientationSetStore& store) {
    WR24();
    aux("");
    aux(" Atomic coordinates (x,y,z) written to ATOMS file:");
    aux("   nr.   at.name" + edit_X(9) + "x" + edit_X(8) + "y" + edit_X(8) + "z");
    for (int32_t i = 1; i <= model.NAT; ++i) {
        const FSpan<float> f = store.atom(0, i);
        aux(edit_I(i, 6) + edit_X(3) + edit_A(model.ATNAME(i).view(), 6) + edit_X(2) + three_F(f(1), f(2), f(3), 9, 5));
    }
}

// The accepted set KAL on the auxiliary listing in both frames, kept in the store for the test of
// the sets behind it.
void list_accepted_set(const SearchModel& model, const std::vector<Cartesian>& cart, OrientationSetStore& store,
                       bool LARGE, int32_t KAL) {
    for (int32_t i = 1; i <= model.NAT; ++i) {
        if (!LARGE) KERNAB(store.atom(0, i), store.atom(KAL, i), 3);
        const Cartesian& c = cart[static_cast<std::size_t>(i - 1)];
        const FSpan<float> f = store.atom(0, i);
        aux(" ATOM" + edit_X(2) + edit_A(model.ATNAME(i).view(), 6) + edit_X(2) + three_F(c(1), c(2), c(3), 7, 3) +
            edit_X(4) + three_F(f(1), f(2), f(3), 9, 5));
    }
}

// The heading of the output sets; gives the number of peaks examined.
int32_t list_output_heading(const FStr<6>& CCODE, int32_t NPKS, int32_t MORIE) {
    listing("");
    listing(" Output sets of atomic parameters for " + edit_A(CCODE.view(), 6) + " to file ATOMS");
    const int32_t KSET = orientation_candidates(NPKS, MORIE);
    listing(" Atom calculation will be called for the following" + edit_I(KSET, 3) + " ABC peaks,");
    listing(" accepted sets are output, numbering notation: OR=...");
    listing("");
    return KSET;
}

// The head of an accepted set's table of coordinates.
void list_set_table_head() {
    aux("");
    aux(edit_X(8) + "atom" + edit_X(8) + "Cartesian" + edit_X(15) + "fractional");
    aux(edit_X(8) + "name" + edit_X(8) + "X" + edit_X(6) + "Y" + edit_X(6) + "Z" + edit_X(9) + "X" + edit_X(8) + "Y" +
        edit_X(8) + "Z");
}

// The closing lines: the KAL accepted sets go to the translation search.
void list_transfer(int32_t KAL) {
    listing("");
    if (KAL == 1) {
        listing(" Atom set 1 is the only acceptable result of ORIENT.");
        listing(" The  parameter set is transferred to KIMBRA");
    } else {
        listing(" All" + edit_I(KAL, 3) + " accepted parameter sets (OR=..) are transferred to KIMBRA");
    }
}

// The final list of a model as the walk over it takes it: the model number, the peaks examined,
// the threshold and the orientations asked for.
struct FinalList {
    int32_t IFLEX = 0;
    int32_t KSET = 0;
    int32_t ISIGT = 0;
    int32_t MORIE = 0;
};

// What the walk over the final list gives: the sets accepted (KAL), the sets written (NIP), and
// whether it stopped after the first set because only one was asked for.
struct AcceptedSets {
    int32_t KAL = 0;
    int32_t NIP = 1;
    bool only_first = false;
};

// The first KSET points of the final list in turn: each turns the model; a set that repeats an
// accepted one is listed as such, the others are accepted, listed and (the first always, the
// later ones of a small model) written to ATOMS, until the store of turned models is full.
AcceptedSets accept_sets(const OrientSettings& settings, const OrientCrystal& crystal, const ModelSearch& work,
                         const FinalList& list, OrientationSetsWritten& written) {
    const PointListRecord& p = work.points;
    const SearchModel& model = work.model;
    const ConstCartesianSites sites = model.sites();
    const int32_t NAT = model.NAT;
    const int32_t IFLEX = list.IFLEX, KSET = list.KSET, ISIGT = list.ISIGT, MORIE = list.MORIE;
    const int32_t IATOMS = settings.units.sets;

    RepeatTest repeat;
    prepare_repeat_test(crystal, sites, NAT, repeat);
    const bool LARGE = repeat.LARGE;

    OrientationSetStore store(NAT);
    std::vector<Cartesian> cart(static_cast<std::size_t>(std::max(NAT, 0)));
    AcceptedSets a;
    int32_t NIDEN = 0;
    for (int32_t IP = 1; IP <= KSET; ++IP) {
        if (!store.holds(a.KAL)) {
            listing("");
            listing(" Remaining possible orientations rejected...");
            listing("");
            break;
        }
        if (p.ISIG(IP) < ISIGT) listing(edit_X(60) + " too low? ");

        turn_model(crystal.cell, p, IP, sites, cart, store);

        if (!LARGE && a.KAL > 0) {
            const float SIGT = kCompareWindow * static_cast<float>(p.ISIG(IP));
            const SetMatch m = repeated_set(store, EarlierSets{a.KAL, repeat.SIG, SIGT},
                                            RepeatTestInputs{repeat.VL, model.IZAT, repeat.RSYMM, crystal.NSYMM});
            if (m.KA > 0) {
                list_repeated_set(p, IP, m, NIDEN);
                continue;
            }
        }

        a.KAL = a.KAL + 1;
        repeat.SIG(a.KAL) = static_cast<float>(p.ISIG(IP));
        listing(" Set No." + edit_I(IP, 3) + " OR=" + edit_I(a.KAL, 3) + " (ABC =" +
                three_F(p.APIK(IP), p.BPIK(IP), p.CPIK(IP), 7, 2) + ") with ISIG=" + edit_I(p.ISIG(IP), 4));
        if (a.KAL == 1) {
            list_first_set(model, store);
            write_set_head(settings, p, written, SetNumbers{IFLEX, a.NIP, IP});
            write_set_atoms(IATOMS, model, store);
            WR24();
            if (MORIE == 1) {
                a.only_first = true;
                break;
            }
        }

        WR24();
        list_set_table_head();
        const bool to_atoms = !LARGE && a.KAL >= 2;
        if (to_atoms) {
            a.NIP = a.NIP + 1;
            write_set_head(settings, p, written, SetNumbers{IFLEX, a.NIP, IP});
        }
        list_accepted_set(model, cart, store, LARGE, a.KAL);
        if (to_atoms) write_set_atoms(IATOMS, model, store);
    }
    return a;
}

}  // namespace

int32_t EULOUT(const OrientSettings& settings, const OrientCrystal& crystal, const ModelSearch& work, int32_t IFLEX,
               OrientationSetsWritten& written) {
    const PointListRecord& p = work.points;
    const int32_t NPKS = p.NPKS;

    list_final_angles(p);
    const FinalListThreshold threshold = final_list_threshold(p.ISIG, NPKS);
    if (threshold.KSET == 0) {
        // The other models may still give orientations; the program decides when none did.
        listing("");
        listing(" No significant orientation for model" + edit_I(IFLEX, 4));
        WR24();
        return 0;
    }

    const int32_t MORIE = std::max(settings.MORIE, 1);
    const int32_t KSET = list_output_heading(settings.CCODE, NPKS, MORIE);
    const AcceptedSets accepted = accept_sets(settings, crystal, work, FinalList{IFLEX, KSET, threshold.ISIGT, MORIE}, written);
    if (!accepted.only_first) list_transfer(accepted.KAL);
    WR24();

    const int32_t sets = accepted.KAL > 0 ? accepted.NIP : 0;
    if (sets > 0) written.models = written.models + 1;
    written.sets = written.sets + sets;
    return sets;
}

bool write_orientation_sets_copy(const OrientUnits& units, const OrientationSetsWritten& written) {
    // An ATOMS of an earlier run must not pass for this run's sets.
    if (!written.atoms_started) return false;
    KERASE("ATORI");
    COPY80(units.sets, "ATOMS", units.keep, "ATORI");
    return true;
}

}  // namespace tormex

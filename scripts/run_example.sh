#!/usr/bin/env bash
# Builds TORMEX (a release build in build/) when needed and runs the shipped example compound as
# far as the system goes: a copy of examples/<code>/ in a fresh working directory, the job
# "tormex <code> CRYSDA" with standard input closed, the Fourier recycling "tormex <code> VOZO"
# from the partial model shipped beside the data (cycle lines, final R, the completed model), then,
# in a copy of the directory, the Patterson job "tormex <code> PATTER" up to its map and peak
# list; and last the heavy-atom road from the data alone on the heavy-atom example PT2SYN
# (examples/pt2syn: a cell, symmetry and contents in pt2syn.ins and the reflections, nothing else):
# the crystal data, then the heavy-atom job "tormex pt2syn HOLVA 5" (Patterson map, heavy-atom sets,
# the first R2 test of the set it hands over, the phase expansion from it and the recycling) to the
# whole structure, compared with the model the data were calculated from; then the same road on
# BR4SYN (examples/br4syn), whose three heavy-atom sets go through the chain over candidate sets:
# each expanded in a restarted run, the one of lowest R2 expanded to the end; and the fragment road
# on the light-atom example PHSYN (examples/phsyn: cell, symmetry, contents, reflections and a
# search fragment in atmod, a benzene ring with three substituents): "tormex phsyn ORIENT 5" finds
# the fragment's orientation and place, ranks the placements, expands them in the chain and
# completes the molecule; and last the one command "tormex pt2syn SOLVE" from pt2syn.ins and
# pt2syn.hkl alone, which chooses the road itself. The exit
# status is 0 when every job ends normally or at the first program that is not built yet, else the
# failing job's.
#
#   bash scripts/run_example.sh [code]      (default: cu3182)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
code=${1:-cu3182}
if [ ! -d "examples/$code" ]; then
    echo "no example compound examples/$code" >&2
    exit 2
fi

bash scripts/install_deps.sh program
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORMEX_TESTS=OFF >/dev/null
ninja -C build

work=$(mktemp -d "${TMPDIR:-/tmp}/tormex-$code.XXXXXX")
cp -R "examples/$code/." "$work/"
cd "$work"
echo "== working directory: $work"

# 1. The crystal data, unattended.
status=0
"$root/build/bin/tormex" "$code" CRYSDA </dev/null || status=$?
if [ "$status" -ne 0 ]; then
    echo "== the crystal-data job failed (exit status $status); main listing lis1:"
    cat lis1 2>/dev/null || echo "(no listing)"
    exit "$status"
fi

# 2. Fourier recycling from the partial model in `atoms`, unattended: the calculation chain and
#    the Fourier program cycle after cycle until the stop rule, the final structure factors and
#    the closing steps; the completed model is the last set of `atoms`.
status=0
"$root/build/bin/tormex" "$code" VOZO <&- >recycling.out 2>&1 || status=$?
echo
echo "== Fourier recycling from the partial model: cycle lines and the final R"
grep -E "^ cycle|R-factor|ERROR" recycling.out || true
echo
echo "== the completed model (atoms)"
cat atoms
if [ "$status" -ne 0 ]; then
    echo "== the recycling failed (exit status $status); its screen output:"
    cat recycling.out
    exit "$status"
fi

# 3. The Patterson job with its default parameters and the sharpened origin-removed Patterson
#    (answers: Y for the defaults, EF for the map), in a copy of the crystal data and reflections:
#    reflection merge, Patterson coefficients, the map and its peak list. It ends at the first
#    program of the road not built yet.
mkdir patterson
cp "$root/examples/$code/crysin" "$root/examples/$code/"*.hkl patterson/
cd patterson
"$root/build/bin/tormex" "$code" CRYSDA </dev/null >/dev/null
status=0
printf 'Y\nEF\n' | "$root/build/bin/tormex" "$code" PATTER || status=$?
echo
echo "== Patterson job: main listing lis1"
cat lis1 2>/dev/null || echo "(no listing)"
echo
echo "== Patterson peak list and the end of the auxiliary listing lis2"
tail -n 60 lis2 2>/dev/null || echo "(no listing)"
if [ "$status" -ne 0 ] && ! grep -q "is not part of this version" qmstop 2>/dev/null; then
    echo "== exit status $status"
    exit "$status"
fi

# 4. The heavy-atom road from the data alone: examples/pt2syn holds the cell, symmetry and contents
#    (pt2syn.ins) and the reflections (pt2syn.hkl); atlit is only the reference to compare with.
#    The crystal data (the console is given the space-group symbol), then the heavy-atom job with
#    its defaults (answer Y): merged reflections, the sharpened Patterson map and its peaks, HOLVA's
#    sets and the first R2 cycle of the set it hands over, the phase expansion GELMOR from that set,
#    and the recycling that completes the structure, with the closing comparison against atlit.
# The heavy-atom job from the data alone on a heavy-atom example (its code, then a folder of the
# working directory): the crystal data, then HOLVA with its defaults; the job's exit status is in
# `status`, its screen in holva.out, and the shell stays in that folder.
heavy_atom_job() {
    cd "$work"
    mkdir "$2"
    cp "$root/examples/$1/$1.ins" "$root/examples/$1/$1.hkl" "$root/examples/$1/atlit" "$2/"
    cd "$2"
    printf 'P 21/C\n' | "$root/build/bin/tormex" "$1" CRYSDA >crysda.out 2>&1 || { cat crysda.out; exit 1; }
    status=0
    printf 'Y\n' | "$root/build/bin/tormex" "$1" HOLVA 5 >holva.out 2>&1 || status=$?
}
heavy_atom_job pt2syn heavy-atom-road
echo
echo "== heavy-atom road on PT2SYN: the heavy-atom job (screen): HOLVA's sets, the phase expansion,"
echo "   the recycling cycles and the final R"
grep -E "Holva search|ATOM sets output|GELMOR|cycle|R-factor|ERROR" holva.out || true
echo
echo "== HOLVA's sets (lis1), the phase expansion's cycles (lis2) and the comparison with the model"
echo "   the data were calculated from"
grep -A12 " Set  FOM  MinAv" lis1 | head -14 || true
grep -E "Sigma2 - consistency|output to  file BINDIF" lis2 | head -8 || true
grep -h "COMPAT RESULT" lis1 | tail -1 || true
echo
echo "== the road's verdict (the last lines of the screen and of lis1)"
sed -n "/ THE STRUCTURE IS/,/^ ======/p" holva.out || true
if [ "$status" -ne 0 ]; then
    echo "== the heavy-atom job failed (exit status $status); its screen output:"
    cat holva.out
    exit "$status"
fi

# 5. The heavy-atom road with a chain over several candidate sets: examples/br4syn (four Br in two
#    pairs nearly repeated by a translation the group does not have) makes HOLVA write three sets,
#    and the ranking hands all three on. The job restarts itself once per set (GELMOR and the
#    recycling in a run of its own, the model closed into atpatx), goes on with the set of the
#    lowest R2 and expands it once more to the end. lis1 names every restart, the set and the run.
heavy_atom_job br4syn heavy-atom-chain
echo
echo "== heavy-atom road on BR4SYN with the chain over its three sets: what lis1 says as it goes"
echo "   (tail -f lis1 follows it live): HOLVA's sets and the ranking, each restart, the R2 of each"
echo "   set's expansion, the set chosen, and the comparison of every model with atlit"
grep -E "Number of ATOM sets output|Nr of HOLVA sets to be expanded|Restart of the run|AtSET|COMPAT RESULT" lis1 || true
echo
echo "== the final model (atoms) and its conventional R"
grep -E "final SF|Conventional R-factor" lis1 | tail -2 || true
sed -n '1,3p' atoms
sed -n "/ THE STRUCTURE IS/,/^ ======/p" holva.out || true
if [ "$status" -ne 0 ]; then
    echo "== the heavy-atom job with the chain failed (exit status $status); its screen output:"
    cat holva.out
    echo "== exit status $status"
    exit "$status"
fi

# 6. The fragment road from the data and a search fragment: examples/phsyn holds a light-atom
#    molecule's cell, symmetry and contents (phsyn.ins), its reflections (phsyn.hkl) and a known
#    part of it in atmod (a benzene ring with its three substituents, turned away, in Cartesian
#    coordinates). The crystal data, then the fragment job: the Patterson map, ORIENT's rotation
#    search, KIMBRA's translation search for each orientation, DUNSEL's ranking of the placements,
#    and the chain over the ranked placements (phase expansion and recycling of each, the one of
#    lowest R2 expanded to the end), compared with the model the data were calculated from.
cd "$work"
mkdir fragment-road
cp "$root/examples/phsyn/phsyn.ins" "$root/examples/phsyn/phsyn.hkl" "$root/examples/phsyn/atmod" \
   "$root/examples/phsyn/atlit" fragment-road/
cd fragment-road
printf 'P 21/C\n' | "$root/build/bin/tormex" phsyn CRYSDA >crysda.out 2>&1 || { cat crysda.out; exit 1; }
status=0
"$root/build/bin/tormex" phsyn ORIENT 5 </dev/null >orient.out 2>&1 || status=$?
echo
echo "== fragment road on PHSYN: what lis1 says as it goes: ORIENT's orientations, KIMBRA's shifts"
echo "   for each, DUNSEL's ranking, each restart of the chain with the R2 of its expansion,"
echo "   the set chosen, and the comparison of every model with atlit"
grep -E "accepted parameter sets|KIMBRA completed for OR" lis1 || true
grep -A10 " TV=   MOD= OR= TR=    CFOM" lis1 | head -11 || true
grep -E "Nr of atom sets to be expanded|Restart of the run|First set: AtSET|Lowest R2av now|Stop : |continue with best|lowest R2 of the closed|Chosen by the R2|smoothed over the last|name another set|COMPAT RESULT" lis1 || true
echo
echo "== the final model (atoms) and its conventional R"
grep -E "final SF|Conventional R-factor" lis1 | tail -2 || true
sed -n '1,3p' atoms
sed -n "/ THE STRUCTURE IS/,/^ ======/p" orient.out || true
if [ "$status" -ne 0 ]; then
    echo "== the fragment job failed (exit status $status); its screen output:"
    cat orient.out
fi

# 7. The one command: `tormex pt2syn SOLVE` in a folder holding only pt2syn.ins and pt2syn.hkl, with
#    standard input closed: the crystal data, the heavy atoms' share of the Patterson, the road it
#    chooses (here the heavy-atom road) and the verdict, as its summary at the end of lis1 says.
fragment_status=$status
cd "$work"
mkdir solve
cp "$root/examples/pt2syn/pt2syn.ins" "$root/examples/pt2syn/pt2syn.hkl" solve/
cd solve
status=0
"$root/build/bin/tormex" pt2syn SOLVE <&- >solve.out 2>&1 || status=$?
echo
echo "== tormex pt2syn SOLVE from pt2syn.ins and pt2syn.hkl alone: its summary (the end of lis1)"
sed -n "/ ============ SOLVE for compound/,\$p" lis1 2>/dev/null | sed "s/^! \{0,1\}//" || true
if [ "$status" -ne 0 ]; then
    echo "== SOLVE failed (exit status $status); its screen output:"
    cat solve.out
fi
if [ "$fragment_status" -ne 0 ]; then status=$fragment_status; fi
echo "== exit status $status"
exit "$status"

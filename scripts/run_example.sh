#!/usr/bin/env bash
# Builds TORMEX (a release build in build/) when needed and runs the shipped example compound as
# far as the system goes: a copy of examples/<code>/ in a fresh working directory, the job
# "tormex <code> CRYSDA" with standard input closed, then the Patterson job "tormex <code> PATTER"
# up to the map and its peak list; the listings are shown. The exit status is 0 when the run ends
# normally or at the first program that is not built yet, else the program's.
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

if ! command -v g++ >/dev/null || ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
    bash scripts/install_deps.sh
fi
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

# 2. The Patterson job with its default parameters and the sharpened origin-removed Patterson
#    (answers: Y for the defaults, EF for the map): reflection merge, Patterson coefficients,
#    the map and its peak list. It ends at the first program of the road not built yet.
status=0
printf 'Y\nEF\n' | "$root/build/bin/tormex" "$code" PATTER || status=$?
echo
echo "== main listing lis1"
cat lis1 2>/dev/null || echo "(no listing)"
echo
echo "== Patterson peak list and the end of the auxiliary listing lis2"
tail -n 60 lis2 2>/dev/null || echo "(no listing)"
if [ "$status" -ne 0 ] && grep -q "is not part of this version" qmstop 2>/dev/null; then
    echo
    echo "== the run went as far as the system goes; it stopped at:"
    grep "is not part of this version" qmstop | head -1
    exit 0
fi
echo "== exit status $status"
exit "$status"

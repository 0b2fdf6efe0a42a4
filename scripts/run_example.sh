#!/usr/bin/env bash
# Builds TORMEX (a release build in build/) when needed and runs the shipped example compound:
# a copy of examples/<code>/ in a fresh working directory, the job "tormex <code> CRYSDA" with
# standard input closed, then the main listing lis1 of the run.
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
status=0
"$root/build/bin/tormex" "$code" CRYSDA </dev/null || status=$?
echo
echo "== main listing lis1 (exit status $status)"
cat lis1 2>/dev/null || echo "(no listing)"
exit "$status"

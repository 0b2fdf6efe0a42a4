#!/usr/bin/env bash
# Builds TORMEX with the test settings (AddressSanitizer, UndefinedBehaviorSanitizer, array
# bounds checks) and runs every test. Installs the build and test dependencies with apt-get when
# they are missing.
#
# A test whose reference is missing (the shared data in ../shared/data, a Python module of
# /usr/bin/python3, the built program) is skipped, or fails when TORMEX_REQUIRE_REFERENCES=1 (CI
# sets it); the last lines count them. The run also fails when a test left a file in the source
# tree or in the tests' working folder. TORMEX_JOBS limits the parallel compile and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
jobs=${TORMEX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What git shows before the build, so that only what the build and the tests add is counted.
in_git=false
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=true
tree_state() { git status --porcelain --untracked-files=all 2>/dev/null | sort; }
before=""
if $in_git; then before=$(tree_state); fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTORMEX_SANITIZE=ON -DTORMEX_TESTS=ON >/dev/null
ninja -C build-test -j "$jobs"

work=build-test/test-cwd
rm -rf "$work"
mkdir -p "$work"
log=$(mktemp "${TMPDIR:-/tmp}/tormex-references.XXXXXX")
trap 'rm -f "$log"' EXIT
export TORMEX_REFERENCE_LOG="$log"

status=0
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 900) || status=$?

# One line for the references that were missing: the tests, and how many lacked each.
required=false
case "${TORMEX_REQUIRE_REFERENCES:-}" in "" | 0) ;; *) required=true ;; esac
tests=$(cut -f2 "$log" | sort -u | grep -c . || true)
by_reference=$(cut -f1,2 "$log" | sort -u | cut -f1 | sort | uniq -c |
               awk '{n = $1; $1 = ""; sub(/^ /, ""); printf "%s%s: %d", (NR > 1 ? ", " : ""), $0, n}')
if [ "$tests" -eq 0 ]; then
    echo "0 tests skipped: no reference missing"
elif $required; then
    echo "$tests tests failed: missing references ($by_reference)"
    status=1
else
    echo "$tests tests skipped: missing references ($by_reference)"
fi

# Nothing may be left behind by a test.
left=$(find "$work" -mindepth 1 -print | head -20)
if [ -n "$left" ]; then
    echo "FAILED: tests left files in their working folder $work:"
    echo "$left"
    status=1
fi
if $in_git; then
    new=$(comm -13 <(printf '%s\n' "$before") <(tree_state))
    if [ -n "$new" ]; then
        echo "FAILED: the build or the tests changed the source tree (git status):"
        echo "$new"
        status=1
    fi
else
    echo "note: not a git checkout, the source tree was not checked for files left by tests"
fi
exit "$status"

#!/usr/bin/env bash
# Builds TORMEX with the test settings (AddressSanitizer, UndefinedBehaviorSanitizer, array
# bounds checks) and runs every test. Installs the build and test dependencies with apt-get when
# they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTORMEX_SANITIZE=ON -DTORMEX_CHECK_BOUNDS=ON -DTORMEX_TESTS=ON >/dev/null
ninja -C build-test
cd build-test
ctest --output-on-failure -j "$jobs" --timeout 900

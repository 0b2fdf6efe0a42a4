#!/usr/bin/env bash
# Installs, with apt-get, whatever this machine lacks of what TORMEX needs; cheap when nothing
# is missing (one dpkg query per package).
#
#   bash scripts/install_deps.sh            the build, the tests and the benchmarks
#   bash scripts/install_deps.sh program    only what building the program needs
set -euo pipefail
program=(g++ cmake ninja-build gemmi-dev tao-pegtl-dev)
tests=(libgtest-dev libgmock-dev libbenchmark-dev python3 python3-gemmi python3-cctbx python3-xraylib
       libfftw3-dev pkg-config)
case "${1:-all}" in
    program) pkgs=("${program[@]}") ;;
    all) pkgs=("${program[@]}" "${tests[@]}") ;;
    *) echo "usage: bash scripts/install_deps.sh [program]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages (${missing[*]}) and no sudo to install them: install them as root." >&2
      exit 1
    fi
    sudo_cmd="sudo"
  fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

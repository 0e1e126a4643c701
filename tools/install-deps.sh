#!/usr/bin/env bash
# Installs what a fresh Debian bookworm machine lacks to build and test Quorvel.
set -euo pipefail
packages=(g++ make cmake ninja-build pkg-config juce-modules-source libgtest-dev libgmock-dev
          libbenchmark-dev fst-dev fonts-dejavu-core fontconfig-config clang-format xvfb xauth x11-utils libx11-dev
          libxtst-dev)
# The data localedef makes the comma-decimal locale of the state tests from.
packages+=(locales)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

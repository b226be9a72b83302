#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there.
# As root it installs what is missing; otherwise it prints the install line.
# With the argument "package" it sees instead to what make deb needs: the
# door's build packages, and dpkg-dev (dpkg-shlibdeps) and file, with which
# CPack derives the package's dependencies; with "check-package", to what
# tools/check_package.sh needs beside them: lintian, and systemd-analyze
# (systemd) for the example units; with "ci", to the programs the launch
# examples' tests run where they are installed (socat, inetutils telnetd),
# for CI machines only: telnetd is not wanted on a developer's machine, and
# clang-format and clang-tidy for the style gates; with
# "fuzz", to what make fuzz needs.
set -euo pipefail
# Without Debian's package tools there is nothing to check: CMake reports
# whatever is missing.
command -v dpkg-query >/dev/null 2>&1 || exit 0
build_packages=(cmake g++ pkg-config libncurses-dev)
if [ "${1:-}" = package ]; then
  packages=("${build_packages[@]}" dpkg-dev file)
elif [ "${1:-}" = ci ]; then
  packages=(socat inetutils-telnetd clang-format clang-tidy)
elif [ "${1:-}" = check-package ]; then
  packages=("${build_packages[@]}" dpkg-dev file binutils lintian systemd)
elif [ "${1:-}" = fuzz ]; then
  # clang with its libFuzzer and sanitizer runtimes.
  packages=("${build_packages[@]}" clang libclang-rt-dev)
else
  # util-linux: setpriv, with which the tests run programs as other users;
  # python3: its json module reads the node list back.
  packages=("${build_packages[@]}" libgtest-dev libvterm-dev strace groff-base socat util-linux python3)
fi
need=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "missing packages; run: sudo apt-get install ${need[*]}" >&2
  exit 1
fi

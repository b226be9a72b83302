#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there.
# As root it installs what is missing; otherwise it prints the install line.
set -euo pipefail
# Without Debian's package tools there is nothing to check: CMake reports
# whatever is missing.
command -v dpkg-query >/dev/null 2>&1 || exit 0
need=()
for pkg in cmake g++ pkg-config libgtest-dev libncurses-dev libvterm-dev strace; do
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

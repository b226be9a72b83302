#!/usr/bin/env bash
# make install: installs the build below DESTDIR and PREFIX, and keeps a
# record of what it wrote for make uninstall: every file, and every folder
# that was not there before (found by a first install into a scratch
# folder). The record, <build folder>/skorpad-installed.txt, is this
# script's alone: make deb (CPack) writes CMake's install_manifest.txt anew
# for its own staging tree, never this.
# Usage: DESTDIR=... bash tools/install.sh <build folder> <prefix>
set -euo pipefail
build=${1:?usage: install.sh <build folder> <prefix>}
prefix=${2:?usage: install.sh <build folder> <prefix>}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
destdir=${DESTDIR:-}
record=$build/skorpad-installed.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
mapfile -t new_dirs < <(cd "$scratch" && find . -mindepth 1 -type d | sed 's|^\.||' | sort |
  while IFS= read -r dir; do [ -d "$destdir$dir" ] || printf '%s\n' "$destdir$dir"; done)
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
{
  [ ${#new_dirs[@]} -eq 0 ] || printf 'folder %s\n' "${new_dirs[@]}"
  sed -e "s|^|file $destdir|" -e '$a\' "$build/install_manifest.txt"
} >"$record.new"
mv "$record.new" "$record"

#!/usr/bin/env bash
# Runs the editor locally (/L) on a copy of the sample BBS in examples/, so the
# bundled STAKKA.DAT is never changed. Usage: bash tools/demo.sh build/skorpad
set -euo pipefail
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: bash tools/demo.sh <path to skorpad>" >&2
  exit 2
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "make demo runs the editor on your terminal: start it from an interactive terminal" >&2
  exit 2
fi
binary=$(realpath "$1")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$examples/." "$work/"
cd "$work"
status=0
"$binary" /L || status=$?
exit "$status"

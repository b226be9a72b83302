#!/usr/bin/env bash
# The style gates: every tracked C++ file as .clang-format writes it, and the
# sources clean under .clang-tidy (with the compile commands of a build
# folder, the first argument; build by default). Fails on the first finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
test -f "$build/compile_commands.json" || { echo "style: no $build/compile_commands.json (build first)" >&2; exit 1; }
# clang-tidy runs one process per source, as many at once as there are cores.
git ls-files -z 'src/*.cpp' | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null

#!/usr/bin/env bash
# CI's check of the door kit as a door author meets it, installed (slow, so
# not part of make test):
#   - make install PREFIX=<staging prefix> lays out the library, the public
#     headers, the pkg-config file and the CMake package;
#   - every public header compiles on its own against the installed headers,
#     and includes none but standard headers and the kit's public ones, so
#     no header of the kit's own modules is needed (nor installed);
#   - the example door (examples/kit) builds from its installed copy with
#     its Makefile (pkg-config alone) and with CMake (find_package);
#   - both builds run as doors on a socket line, watched by the installed
#     skorpad (the example's end-to-end test, tests/e2e/kit_example_test);
#   - make uninstall takes every file away again.
# Usage: bash tools/check_door_kit.sh [build folder, with the tests built]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
trap 'make uninstall BUILD_DIR="$build" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
fail() { echo "check_door_kit: $*" >&2; exit 1; }

stage=$scratch/stage
make install BUILD_DIR="$build" PREFIX="$stage" >/dev/null
kit_headers=$stage/include/skorpad
libdir=$(dirname "$(find "$stage" -name libskorpad-door-kit.a -print -quit)")
[ "$libdir" != . ] || fail "no libskorpad-door-kit.a installed"
[ -f "$libdir/pkgconfig/skorpad-door-kit.pc" ] || fail "no skorpad-door-kit.pc beside the library"
[ -f "$libdir/cmake/SkorpadDoorKit/SkorpadDoorKitConfig.cmake" ] || fail "no CMake package beside the library"
[ -f "$kit_headers/door_kit.h" ] || fail "no umbrella header skorpad/door_kit.h installed"

# The public headers: what each includes, then each on its own.
for header in "$kit_headers"/*.h; do
  name=skorpad/$(basename "$header")
  while read -r included; do
    case $included in
      '"skorpad/'*'"' | '<skorpad/'*'>')
        file=${included:1:${#included}-2}
        [ -f "$stage/include/$file" ] || fail "$name includes $included, which is no public header"
        ;;
      '<'*'/'*'>' | '"'*'"') fail "$name includes $included, a header of the kit's own (not public)" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$header")
done
for header in "$kit_headers"/*.h; do
  name=skorpad/$(basename "$header")
  printf '#include "%s"\n' "$name" | g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$stage/include" -x c++ - ||
    fail "$name does not compile on its own against the installed headers"
done

# The example from its installed copy: pkg-config alone, then CMake.
example=$stage/share/doc/skorpad-door-kit-dev/example
cp -R "$example" "$scratch/by-pkg-config"
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs skorpad-door-kit)
case $flags in *"$PWD/src"* | *"$PWD/include"*) fail "pkg-config points into the source tree: $flags" ;; esac
PKG_CONFIG_PATH=$libdir/pkgconfig make -C "$scratch/by-pkg-config" >"$scratch/make.log" 2>&1 ||
  fail "the example's Makefile failed: $(cat "$scratch/make.log")"
cp -R "$example" "$scratch/by-cmake"
{ cmake -S "$scratch/by-cmake" -B "$scratch/by-cmake/build" -DCMAKE_PREFIX_PATH="$stage" &&
  cmake --build "$scratch/by-cmake/build"; } >"$scratch/cmake.log" 2>&1 ||
  fail "the example's CMake build failed: $(cat "$scratch/cmake.log")"

# Both run as doors, the installed skorpad watching.
for door in "$scratch/by-pkg-config/guess" "$scratch/by-cmake/build/guess"; do
  SKORPAD_GUESS_DOOR=$door SKORPAD_WATCHER=$stage/bin/skorpad "$build/test_e2e_kit_example_test" \
    >"$scratch/test.log" 2>&1 || fail "$door: $(cat "$scratch/test.log")"
done

make uninstall BUILD_DIR="$build" >/dev/null
trap 'rm -rf "$scratch"' EXIT
left=$(find "$stage" -mindepth 1 2>/dev/null || true)
[ -z "$left" ] || fail "make uninstall left: $left"
echo "check_door_kit: the installed kit's headers, pkg-config and CMake builds of the example, and its runs checked"

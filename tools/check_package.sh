#!/usr/bin/env bash
# CI's checks of the installation and the Debian package:
#   - make install into a scratch DESTDIR lays out the door, the manual page
#     and the documentation, and make uninstall takes exactly those away;
#   - make deb builds skorpad_<version>_<arch>.deb, which holds the same
#     files under /usr, derives its dependencies, and whose door runs;
#   - the packaged manual page renders with man -l;
#   - where it is safe (CI, root, no skorpad package installed), the package
#     is installed with dpkg and purged again.
# Usage: bash tools/check_package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(skorpad VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
mapfile -t examples < <(cd examples && find . -type f | sed 's|^\./||' | sort)
# The files a layout under $1 (the prefix) must hold, one a line.
expected() {
  printf '%s\n' "$1/bin/skorpad" "$1/share/man/man1/skorpad.1.gz" \
    "$1/share/doc/skorpad/README.md" "$1/share/doc/skorpad/CHANGELOG.md"
  printf "$1/share/doc/skorpad/examples/%s\n" "${examples[@]}"
}

# make install and make uninstall into a scratch DESTDIR.
dest=$scratch/dest
make install BUILD_DIR="$build" DESTDIR="$dest" PREFIX=/usr/local >/dev/null
diff <(expected usr/local | sort) <(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "make install laid out other files than these"
[ -x "$dest/usr/local/bin/skorpad" ] || fail "installed door not executable"
grep -qx "/usr/local/bin/skorpad" "$build/install_manifest.txt" || fail "install manifest without the door"
make uninstall BUILD_DIR="$build" DESTDIR="$dest" >/dev/null
left=$(cd "$dest" && find . -type f -o -type l -o -type d -path '*/doc/skorpad*')
[ -z "$left" ] || fail "make uninstall left: $left"

# make deb, and the package's contents.
rm -f "$build"/skorpad_*.deb
make deb BUILD_DIR="$build" >"$scratch/deb.log" 2>&1 || { cat "$scratch/deb.log"; fail "make deb failed"; }
arch=$(dpkg --print-architecture)
deb=$build/skorpad_${version}_${arch}.deb
[ -f "$deb" ] || fail "make deb made no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = skorpad ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q libncursesw6 || fail "dependencies not derived: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$scratch/deb"
diff <(expected usr | sort) <(cd "$scratch/deb" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the package holds other files than these"
# The packaged door runs: on the packaged sample BBS its help exits 0
# (headless, no terminal here).
(cd "$scratch/deb/usr/share/doc/skorpad/examples" && DOOR_LOG='' "$scratch/deb/usr/bin/skorpad" "/?" </dev/null >"$scratch/help.txt") ||
  fail "packaged door's /? failed"
grep -q "/L" "$scratch/help.txt" || fail "packaged door's help without /L"
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$scratch/deb/usr/share/man/man1/skorpad.1.gz" 2>"$scratch/man.err" | grep -q "DOOR_CONSOLE" ||
    fail "man -l does not render the packaged page: $(cat "$scratch/man.err")"
fi

# A real installation and removal, only on a CI machine as root, and only
# when no skorpad package is there already to be disturbed.
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] &&
  ! dpkg-query -W -f='${Status}' skorpad 2>/dev/null | grep -q "ok installed" && [ ! -e /usr/bin/skorpad ]; then
  dpkg -i "$deb" >/dev/null
  # dpkg lists the manual page even where the machine's dpkg configuration
  # leaves manual pages out (slim container images).
  if [ ! -x /usr/bin/skorpad ] || ! dpkg -L skorpad | grep -qx /usr/share/man/man1/skorpad.1.gz; then
    dpkg --purge skorpad >/dev/null
    fail "dpkg -i installed no door or no manual page"
  fi
  dpkg --purge skorpad >/dev/null
  if [ -e /usr/bin/skorpad ] || [ -e /usr/share/doc/skorpad ]; then fail "dpkg --purge left files"; fi
fi
echo "check_package: install, uninstall and $(basename "$deb") checked"

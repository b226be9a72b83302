#!/usr/bin/env bash
# CI's checks of the build's hardening, the installation and the Debian
# package (slow, so not part of make test):
#   - the door of the build folder is hardened as Debian's build flags ask
#     (readelf; hardening-check too where devscripts is installed) and holds
#     no .comment section;
#   - make install into a scratch DESTDIR lays out the door, the manual page,
#     the documentation and the tmpfiles.d entry; make uninstall takes
#     exactly those away;
#   - make install PREFIX=<scratch>, make deb, make uninstall: the prefix is
#     empty again and nothing of skorpad came or went under /usr;
#   - make deb builds skorpad_<version>_<arch>.deb, which holds the same
#     files under /usr (and lintian's overrides), derives its dependencies,
#     passes lintian without an error or a warning, and whose door runs,
#     and skorpad-door-kit-dev_<version>_<arch>.deb with the door kit's
#     files, lintian-clean too (tools/check_door_kit.sh builds doors on it);
#   - the systemd units of examples/linux pass systemd-analyze verify;
#   - where it is safe (CI, root, no skorpad package installed), the package
#     is installed with dpkg, its door run from /usr/bin, and purged: nothing
#     of it is left, its group and run directory neither.
# Usage: bash tools/check_package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash tools/deps.sh check-package
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(skorpad VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
debian_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$debian_version" = "$version" ] || fail "packaging/changelog is at $debian_version, the project at $version"
mapfile -t examples < <(cd examples && find . -path ./kit -prune -o -type f -print | sed 's|^\./||' | sort)
mapfile -t kit_headers < <(cd include && find skorpad -type f | sort)
mapfile -t kit_example < <(cd examples/kit && find . -type f | sed 's|^\./||' | sort)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The files a layout under $1 (the prefix) must hold, one a line: the door's
# (its package), the door kit's (skorpad-door-kit-dev), and both (make
# install).
door_files() {
  printf '%s\n' "$1/bin/skorpad" "$1/share/man/man1/skorpad.1.gz" "$1/lib/tmpfiles.d/skorpad.conf"
  printf "$1/share/doc/skorpad/%s\n" README.md CHANGELOG.md copyright changelog.gz
  printf "$1/share/doc/skorpad/examples/%s\n" "${examples[@]}"
}
kit_files() {
  local lib=$1/lib/$multiarch doc=$1/share/doc/skorpad-door-kit-dev
  printf '%s\n' "$lib/libskorpad-door-kit.a" "$lib/pkgconfig/skorpad-door-kit.pc"
  printf "$lib/cmake/SkorpadDoorKit/SkorpadDoorKit%s.cmake\n" Config ConfigVersion Targets Targets-release
  printf "$1/include/%s\n" "${kit_headers[@]}"
  printf "$doc/%s\n" door-kit.md copyright changelog.gz
  printf "$doc/example/%s\n" "${kit_example[@]}"
}
expected() { door_files "$1" && kit_files "$1"; }
files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }
skorpad_in_usr() { find /usr -xdev \( -name 'skorpad*' -o -path '*/doc/skorpad*' \) 2>/dev/null | sort; }

# The build's door: PIE, read-only relocations bound at start, stack
# protector and fortified calls, no .comment.
make door BUILD_DIR="$build" >/dev/null
door=$build/skorpad
# (Each listing is read whole first: grep -q stops early, and under pipefail
# the cut-off readelf would count as a failure.)
header=$(readelf -hW "$door") segments=$(readelf -lW "$door") dynamic=$(readelf -dW "$door")
symbols=$(readelf --dyn-syms -W "$door") sections=$(readelf -SW "$door")
grep -q 'Type:.*DYN' <<<"$header" || fail "$door is no position-independent executable"
grep -q GNU_RELRO <<<"$segments" || fail "$door without relro"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$door without bind now"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "$door without stack protector"
grep -q '__[a-z_]*_chk@' <<<"$symbols" || fail "$door without fortified functions"
if grep -q '\.comment' <<<"$sections"; then fail "$door keeps its .comment section"; fi
if command -v hardening-check >/dev/null 2>&1; then
  # Control-flow protection is compiled in (-fcf-protection), but the
  # linker drops its mark where a system start-up object lacks it.
  hardening-check --nocfprotection "$door" >"$scratch/hardening.txt" ||
    fail "hardening-check: $(cat "$scratch/hardening.txt")"
fi

# make install and make uninstall into a scratch DESTDIR.
dest=$scratch/dest
make install BUILD_DIR="$build" DESTDIR="$dest" PREFIX=/usr/local >/dev/null
diff <(expected usr/local | sort) <(files_under "$dest") || fail "make install laid out other files than these"
[ -x "$dest/usr/local/bin/skorpad" ] || fail "installed door not executable"
make uninstall BUILD_DIR="$build" >/dev/null
left=$(find "$dest" -mindepth 1)
[ -z "$left" ] || fail "make uninstall left: $left"

# make install into a prefix of its own, then make deb, then make uninstall:
# the package's build rewrites CMake's install manifest, not the record of
# the install.
prefix=$scratch/prefix
usr_before=$(skorpad_in_usr)
mkdir "$prefix"
make install BUILD_DIR="$build" PREFIX="$prefix" >/dev/null
diff <(expected "$prefix" | sort) <(find "$prefix" -type f -o -type l | sort) ||
  fail "make install PREFIX=$prefix laid out other files than these"
rm -f "$build"/skorpad_*.deb "$build"/skorpad-door-kit-dev_*.deb
make deb BUILD_DIR="$build" >"$scratch/deb.log" 2>&1 || { cat "$scratch/deb.log"; fail "make deb failed"; }
make uninstall BUILD_DIR="$build" >/dev/null
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "make uninstall after make deb left: $left"
[ "$(skorpad_in_usr)" = "$usr_before" ] || fail "make install, make deb and make uninstall touched /usr"

# The package's contents, and lintian.
arch=$(dpkg --print-architecture)
deb=$build/skorpad_${version}_${arch}.deb
[ -f "$deb" ] || fail "make deb made no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = skorpad ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep libncursesw6 >/dev/null || fail "dependencies not derived: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$scratch/deb"
diff <({ door_files usr; echo usr/share/lintian/overrides/skorpad; } | sort) <(files_under "$scratch/deb") ||
  fail "the package holds other files than these"
kit_deb=$build/skorpad-door-kit-dev_${version}_${arch}.deb
[ -f "$kit_deb" ] || fail "make deb made no $kit_deb"
dpkg-deb -f "$kit_deb" Depends | grep libncurses-dev >/dev/null || fail "$kit_deb without libncurses-dev"
dpkg-deb -x "$kit_deb" "$scratch/kit-deb"
diff <(kit_files usr | sort) <(files_under "$scratch/kit-deb") || fail "the kit's package holds other files than these"
for package in "$deb" "$kit_deb"; do
  lintian --allow-root --pedantic "$package" >"$scratch/lintian.txt" 2>&1 || true
  if grep -E '^[EW]: ' "$scratch/lintian.txt"; then fail "lintian found errors or warnings in $package"; fi
done
# The door's informational tags too are fixed or overridden with a reason
# (an override that the compiler's output no longer needs is no fault).
lintian --allow-root --pedantic -I "$deb" >"$scratch/lintian.txt" 2>&1 || true
if grep -E '^I: ' "$scratch/lintian.txt" | grep -v ' unused-override '; then
  fail "lintian's informational tags in $deb: fix them or override them in packaging/lintian-overrides"
fi
# The packaged door runs: on the packaged sample BBS its help exits 0
# (headless, no terminal here).
(cd "$scratch/deb/usr/share/doc/skorpad/examples" && DOOR_LOG='' "$scratch/deb/usr/bin/skorpad" "/?" </dev/null >"$scratch/help.txt") ||
  fail "packaged door's /? failed"
grep -q "/L" "$scratch/help.txt" || fail "packaged door's help without /L"
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$scratch/deb/usr/share/man/man1/skorpad.1.gz" 2>"$scratch/man.err" | grep "DOOR_CONSOLE" >/dev/null ||
    fail "man -l does not render the packaged page: $(cat "$scratch/man.err")"
fi

# The systemd units, in a scratch root that holds the system's own units
# and the door where the service's ExecStart finds it (/usr/local/bin).
if systemd-analyze --version >/dev/null 2>&1; then
  root=$scratch/root
  mkdir -p "$root/usr/local/bin" "$root/etc/systemd/system" "$root/usr/lib/systemd"
  cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
  cp "$door" "$root/usr/local/bin/skorpad"
  cp examples/linux/*.socket examples/linux/*.service "$root/etc/systemd/system/"
  systemd-analyze verify --root="$root" --man=no "$root"/etc/systemd/system/skorpad* >"$scratch/units.txt" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$scratch/units.txt")"
  [ ! -s "$scratch/units.txt" ] || fail "systemd-analyze verify: $(cat "$scratch/units.txt")"
else
  echo "check_package: systemd-analyze not found, the systemd units are not verified (apt-get install systemd)"
fi

# A real installation and removal, only on a CI machine as root, and only
# when no skorpad package, group or run directory is there already to be
# disturbed.
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] &&
  ! dpkg-query -W -f='${Status}' skorpad 2>/dev/null | grep -q "ok installed" && [ ! -e /usr/bin/skorpad ] &&
  ! getent group skorpad >/dev/null && [ ! -e /run/skorpad ]; then
  dpkg -i "$deb" >/dev/null
  purge() { dpkg --purge skorpad >/dev/null; }
  # dpkg lists the manual page even where the machine's dpkg configuration
  # leaves manual pages out (slim container images).
  dpkg -L skorpad | grep -x /usr/share/man/man1/skorpad.1.gz >/dev/null || { purge; fail "dpkg -i installed no manual page"; }
  /usr/bin/skorpad --version | grep "skorpad $version" >/dev/null || { purge; fail "/usr/bin/skorpad --version"; }
  cp -R /usr/share/doc/skorpad/examples/. "$scratch/bbs"
  (cd "$scratch/bbs" && DOOR_LOG='' /usr/bin/skorpad --check /L >"$scratch/check.txt") ||
    { purge; fail "/usr/bin/skorpad --check /L: $(cat "$scratch/check.txt")"; }
  [ "$(stat -c '%a %U %G' /run/skorpad 2>/dev/null)" = "2770 root skorpad" ] ||
    { purge; fail "/run/skorpad not made 2770 root:skorpad: $(stat -c '%a %U %G' /run/skorpad 2>&1)"; }
  mapfile -t owned < <(dpkg -L skorpad | grep -v -x -e /. -e /usr -e /usr/bin -e /usr/lib -e /usr/share \
    -e /usr/share/doc -e /usr/share/man -e /usr/share/man/man1 -e /usr/lib/tmpfiles.d -e /usr/share/lintian \
    -e /usr/share/lintian/overrides)
  purge
  for path in "${owned[@]}" /run/skorpad; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "dpkg --purge left $path"; fi
  done
  if getent group skorpad >/dev/null; then fail "dpkg --purge left the group skorpad"; fi
fi
echo "check_package: hardening, install, uninstall, lintian and $(basename "$deb") checked"

#!/usr/bin/env bash
# make uninstall: removes the files that the last make install wrote, as the
# build folder's install_manifest.txt lists them, below DESTDIR (the same one
# that make install was given; the manifest holds the paths without it), then
# the documentation folders this leaves empty. Folders shared with other
# programs (bin, man1) stay.
set -euo pipefail
manifest=${1:?usage: bash tools/uninstall.sh <build folder>/install_manifest.txt}
if [ ! -f "$manifest" ]; then
  echo "nothing to uninstall: $manifest not found (make install writes it)" >&2
  exit 1
fi
docdirs=()
destdir=${DESTDIR:-}
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  file=$destdir$file
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "removed $file"
  fi
  case "$file" in
    */share/doc/skorpad/*) docdirs+=("$(dirname -- "$file")") ;;
  esac
done <"$manifest"
# The deepest folders first, up to share/doc/skorpad itself.
if [ ${#docdirs[@]} -gt 0 ]; then
  while IFS= read -r dir; do
    while [ -d "$dir" ] && [[ "$dir" == */share/doc/skorpad* ]]; do
      rmdir -- "$dir" 2>/dev/null || break
      [[ "$dir" == */share/doc/skorpad ]] && break
      dir=$(dirname -- "$dir")
    done
  done < <(printf '%s\n' "${docdirs[@]}" | sort -u -r)
fi
rm -f -- "$manifest"

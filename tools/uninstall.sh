#!/usr/bin/env bash
# make uninstall: removes what the last make install wrote, as its record
# (tools/install.sh) lists it: the files, then the folders it made, deepest
# first and only where they are empty. Folders that were there before the
# install (/usr/local/bin, a man1 shared with other programs) stay.
set -euo pipefail
record=${1:?usage: bash tools/uninstall.sh <build folder>/skorpad-installed.txt}
if [ ! -f "$record" ]; then
  echo "nothing to uninstall: $record not found (make install writes it)" >&2
  exit 1
fi
while IFS= read -r line || [ -n "$line" ]; do
  file=${line#file }
  [ "$file" != "$line" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "removed $file"
  fi
done <"$record"
while IFS= read -r dir; do
  rmdir -- "$dir" 2>/dev/null && echo "removed $dir/" || true
done < <(sed -n 's/^folder //p' "$record" | sort -r)
rm -f -- "$record"

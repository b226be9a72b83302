#!/usr/bin/env bash
# Builds and runs every benchmark, then writes their table into bench/README.md
# together with the machine it ran on. Each bench program prints Markdown table
# rows: | figure | measured | baseline | goal |
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
targets=$(cd bench && ls *.cpp 2>/dev/null | sed 's/\.cpp$//' | sed 's/^/bench_/')
[ -n "$targets" ] || { echo "no benchmarks"; exit 0; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null
# The many-nodes figures run 1000 doors at once, each on a pseudo-terminal
# line of its own: room for their descriptors and their lines, as far as this
# session may raise the limits.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
ptys_needed=2400
if [ -w /proc/sys/kernel/pty/max ]; then
  pty_max=$(cat /proc/sys/kernel/pty/max)
  pty_used=$(cat /proc/sys/kernel/pty/nr)
  pty_reserve=$(cat /proc/sys/kernel/pty/reserve 2>/dev/null || echo 0)
  if [ $((pty_max - pty_reserve - pty_used)) -lt $ptys_needed ]; then
    echo $((pty_reserve + pty_used + ptys_needed)) > /proc/sys/kernel/pty/max
  fi
fi
echo "limits: $(ulimit -n) descriptors, $(cat /proc/sys/kernel/pty/max 2>/dev/null || echo '?') pseudo-terminals" >&2
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=""
for t in $targets; do
  echo "running $t" >&2
  rows+=$("$build/$t")$'\n'
done
machine="$(uname -srm), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
# The machine may be shared: its load average (1, 5, 15 minutes) before and
# after the run says how quiet it was.
load="load average $load_before before the run, $(cut -d' ' -f1-3 /proc/loadavg) after"
table=$(printf '%s\n' "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on: $machine; $load" "" \
  "| figure | measured | baseline (same run) | goal |" "|---|---|---|---|" "$rows")
readme=bench/README.md
[ -f "$readme" ] || printf '# Benchmarks\n\n<!-- results -->\n<!-- /results -->\n' > "$readme"
python3 - "$readme" "$table" <<'PY'
import re, sys
path, table = sys.argv[1], sys.argv[2]
text = open(path).read()
if "<!-- results -->" not in text:
    text += "\n<!-- results -->\n<!-- /results -->\n"
text = re.sub(r"<!-- results -->.*?<!-- /results -->",
              lambda m: "<!-- results -->\n" + table.strip() + "\n<!-- /results -->", text, flags=re.S)
open(path, "w").write(text)
PY
printf '%s\n' "$table"

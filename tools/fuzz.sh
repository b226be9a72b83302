#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan) in build-fuzz/,
# runs each one for FUZZ_SECONDS (default 30) on a working copy of its seed
# corpus, prints a table of the executions and fails when any target found a
# crash, a sanitizer report or a hang, or stopped before it fuzzed at all
# (no more executions than its seeds). A target still running a minute after
# its time is killed and counts as hung. After a clean run of every target
# the "Fuzzing" section of bench/README.md gets the figures and the date.
#
#   FUZZ_SECONDS=60 make fuzz          each target for 60 s
#   FUZZ_TARGETS="telnet ansi_screen"   only these (the README is left alone)
#   FUZZ_BUILD=build-ci-fuzz            another build folder (CI's)
#   FUZZ_README=no                      leave bench/README.md alone (CI)
#
# Inputs that fail are kept in <build folder>/findings/<target>/.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${FUZZ_BUILD:-$ROOT/build-fuzz}")
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
README="$ROOT/bench/README.md"
UPDATE_README=${FUZZ_README:-yes}
[[ -n "${FUZZ_TARGETS:-}" ]] && UPDATE_README=no

all_targets() {
  for source in "$ROOT"/fuzz/*.cpp; do basename "$source" .cpp; done
}

TARGETS=${FUZZ_TARGETS:-$(all_targets | tr '\n' ' ')}
read -r -a TARGETS <<<"$TARGETS"

configure_and_build() {
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DFUZZ=ON >/dev/null
  elif ! grep -q '^FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" ||
    ! grep -q '^CMAKE_CXX_COMPILER:FILEPATH=.*clang' "$BUILD/CMakeCache.txt"; then
    echo "$BUILD is not a clang build with FUZZ=ON; remove it and run again" >&2
    exit 2
  fi
  # Configured again each time, so that a new fuzz/*.cpp has its target.
  cmake -S "$ROOT" -B "$BUILD" >/dev/null
  local names=()
  for t in "${TARGETS[@]}"; do names+=("fuzz_$t"); done
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "${names[@]}"
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/skorpad-fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# Runs one target in the background; its log and exit code land in $WORK.
start_target() {
  local t=$1
  mkdir -p "$WORK/$t/corpus" "$WORK/$t/tmp" "$BUILD/findings/$t"
  cp -r "$ROOT/fuzz/seeds/$t/." "$WORK/$t/corpus/"
  (
    cd "$WORK/$t"
    set +e
    TMPDIR="$WORK/$t/tmp" timeout --kill-after=5 $((SECONDS_PER_TARGET + 60)) \
      "$BUILD/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 \
      -timeout=10 -max_len=4096 -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t/" \
      "$WORK/$t/corpus" >"$WORK/$t/log" 2>&1
    echo $? >"$WORK/$t/rc"
  ) &
}

executions_of() {
  sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/$1/log" | tail -n 1
}

corpus_size_of() {
  find "$WORK/$1/corpus" -type f | wc -l
}

seed_count_of() {
  find "$ROOT/fuzz/seeds/$1" -type f | wc -l
}

for t in "${TARGETS[@]}"; do
  if [[ ! -d "$ROOT/fuzz/seeds/$t" ]]; then
    echo "fuzz_$t has no seeds: fuzz/seeds/$t/ is missing" >&2
    exit 1
  fi
done
configure_and_build
echo "fuzzing ${#TARGETS[@]} targets for ${SECONDS_PER_TARGET} s each"
for t in "${TARGETS[@]}"; do start_target "$t"; done
wait

failed=0
ROWS=""
printf '%-14s %14s %8s  %s\n' target executions corpus result
for t in "${TARGETS[@]}"; do
  rc=$(cat "$WORK/$t/rc")
  runs=$(executions_of "$t")
  result=clean
  if [[ "$rc" == 124 || "$rc" == 137 ]]; then
    result="FAILED: hung, killed after $((SECONDS_PER_TARGET + 60)) s"
  elif [[ "$rc" != 0 ]]; then
    result="FAILED (exit $rc), see $BUILD/findings/$t/"
  elif ((${runs:-0} <= $(seed_count_of "$t"))); then
    result="FAILED: stopped at once (${runs:-no} executions)"
  fi
  if [[ "$result" != clean ]]; then
    failed=1
    grep -E 'ERROR|property broken|runtime error|SUMMARY' "$WORK/$t/log" | head -n 5 | sed 's/^/    /' >&2 || true
  fi
  printf '%-14s %14s %8s  %s\n' "$t" "${runs:-?}" "$(corpus_size_of "$t")" "$result"
  ROWS+="| fuzz_$t | ${runs:-?} | $(corpus_size_of "$t") | $result |"$'\n'
done

if [[ $failed != 0 ]]; then
  echo "fuzzing found faults" >&2
  exit 1
fi

# Every target clean: the figures go into the README between the markers.
if [[ "$UPDATE_README" != no ]]; then
  block="Last run $(date +%Y-%m-%d), ${SECONDS_PER_TARGET} s per target, $(clang --version | head -n 1 | sed 's/ (.*//'), ASan + UBSan, every target clean:

| target | executions | corpus after the run | result |
|---|---|---|---|
${ROWS}"
  BLOCK="$block" python3 - "$README" <<'EOF'
import os, re, sys
path = sys.argv[1]
text = open(path).read()
new = "<!-- fuzz-results -->\n" + os.environ["BLOCK"] + "<!-- /fuzz-results -->"
text = re.sub(r"<!-- fuzz-results -->.*?<!-- /fuzz-results -->", lambda m: new, text, flags=re.S)
open(path, "w").write(text)
EOF
  echo "bench/README.md updated"
fi

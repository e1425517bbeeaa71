#!/bin/sh
# Builds the fuzz targets if needed and runs each for a while (15 seconds
# unless told otherwise) from its seed corpus in fuzz/corpus/TARGET. New
# inputs go to a scratch folder, so the committed corpus stays small; a crash
# is written to the build folder as TARGET-crash-... and fails the run.
#   fuzz/run.sh [SECONDS-PER-TARGET] [TARGET...]   (targets: decode args answer base64)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-15}
[ $# -gt 0 ] && shift
targets=${*:-decode args answer base64}
# A tree configured already (the test script's sanitizer tree) is only
# brought up to date; otherwise one is made.
if [ -f "$out/CMakeCache.txt" ]; then
  cmake --build "$out" -j"${JOBS:-2}" --target fuzz_targets >/dev/null
else
  "$here/build.sh" "$out" >/dev/null
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The targets run side by side, as many at once as there are jobs, each
# for its whole time on a core of its own.
fuzz_one() {
  t=$1
  mkdir -p "$scratch/$t"
  if "$out/fuzz/${t}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/${t}-" "$scratch/$t" "$here/corpus/$t" >"$scratch/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log")
    echo "${t}_fuzz: ${runs:-?} runs in ${seconds}s, no failure" >"$scratch/$t.result"
  else
    { tail -n 40 "$scratch/$t.log"; echo "${t}_fuzz: FAILED (input saved under $out/${t}-*)"; } >"$scratch/$t.result"
    touch "$scratch/$t.failed"
  fi
}
jobs=${JOBS:-2}
running=0
for t in $targets; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait
status=0
for t in $targets; do
  cat "$scratch/$t.result"
  [ -e "$scratch/$t.failed" ] && status=1
done
exit $status

#!/bin/sh
# Longer fuzzing than the test run: each target for MINUTES (default 10),
# keeping what it learns in build-fuzz/corpus-TARGET so that the next run
# starts from there. Crashes are written to build-fuzz as TARGET-crash-...
#   bench/fuzz.sh [MINUTES-PER-TARGET] [TARGET...]   (targets: decode args answer base64)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
minutes=${1:-10}
[ $# -gt 0 ] && shift
targets=${*:-decode args answer base64}
"$root/fuzz/build.sh" "$out" >/dev/null
status=0
for t in $targets; do
  echo "== ${t}_fuzz for ${minutes} min"
  mkdir -p "$out/corpus-$t"
  log="$out/${t}-last-run.log"
  "$out/fuzz/${t}_fuzz" -max_total_time=$((minutes * 60)) -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/${t}-" "$out/corpus-$t" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=1
  tail -n 12 "$log"
done
exit $status

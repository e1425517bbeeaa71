#!/bin/sh
# Builds the fuzz target if needed and runs it for a while (20 seconds unless
# told otherwise) from the seed corpus. New inputs go to a scratch folder, so
# the committed corpus stays small; crashes are written to the build folder.
#   fuzz/run.sh [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
[ -x "$out/decode_fuzz" ] || "$here/build.sh" "$out" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$out/decode_fuzz" -max_total_time="${1:-20}" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$out/" "$scratch" "$here/corpus"

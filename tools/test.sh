#!/usr/bin/env bash
# Builds everything and runs every test: native tests (warnings as errors),
# the native tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short fuzzing run, and the page's unit and browser tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh

jobs=${JOBS:-2}
failed=()
step() { echo; echo "== $*"; }

step "native build (warnings are errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

step "native tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300) || failed+=("native tests")

step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON -DLUMORA_BUILD_UI=OFF \
  -DLUMORA_BUILD_BENCH=OFF -DLUMORA_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
# The window test runs the web engine, whose own allocations are not ours to judge.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs" --timeout 600 -LE window) || failed+=("sanitizer tests")

if [ -x fuzz/run.sh ]; then
  step "fuzzing (short run)"
  fuzz/run.sh 20 || failed+=("fuzzing")
fi

step "page unit tests"
(cd ui && npm run --silent test) || failed+=("page unit tests")

step "page browser tests"
(cd ui && npm run --silent e2e) || failed+=("page browser tests")

echo
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."

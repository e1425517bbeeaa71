#!/usr/bin/env bash
# Builds everything and runs every test: native tests (warnings as errors),
# the Windows build's tests under Wine, the Debian package's checks,
# the native tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded ones under ThreadSanitizer, a short run of each fuzz target,
# and the page's unit and browser tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start_wall=$EPOCHREALTIME

jobs=${JOBS:-2}
failed=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Each step's wall time and the CPU time of the processes it waited for,
# printed as a table at the end: where the test command's time goes.
step_rows=()
step_name="" step_wall0="" step_cpu0=""
# Children's user + system seconds so far, into $cpu_now. `times` is a
# builtin that must run in this shell, not in a $(...) subshell, whose
# children are not this shell's.
# The file is per shell: the Windows steps keep their own tally beside.
cpu_now=0
# User + system seconds in a file of `times` output: line LINE, or all lines.
times_seconds() {
  awk -v only="${2:-0}" '!only || NR == only { for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] } }
    END { printf "%.1f", s }' "$1"
}
children_cpu() {
  local f=$logs/.times.$BASHPID
  times >"$f"
  cpu_now=$(times_seconds "$f" 2)
}
# A lane's CPU time joins this shell's children's when its job is reaped, in
# whichever step that happens; the tally leaves it out from then on, since
# the lane's steps have rows of their own.
declare -A lane_pid=()
tally() {
  local name gone=0
  for name in "${!lane_pid[@]}"; do
    if ! kill -0 "${lane_pid[$name]}" 2>/dev/null && [ -f "$logs/lane.$name.cpu" ]; then
      gone=$(awk -v a="$gone" -v b="$(cat "$logs/lane.$name.cpu")" 'BEGIN { printf "%.1f", a + b }')
    fi
  done
  children_cpu
  cpu_now=$(awk -v a="$cpu_now" -v b="$gone" 'BEGIN { printf "%.1f", a - b }')
}
end_step() {
  [ -n "$step_name" ] || return 0
  local now=$EPOCHREALTIME
  tally
  step_rows+=("$(awk -v n="$step_name" -v a="$step_wall0" -v b="$now" -v c="$step_cpu0" -v d="$cpu_now" \
    'BEGIN { printf "%-64s %7.0f %7.0f", n, b - a, d - c }')")
  step_name=""
}
step() {
  end_step
  echo; echo "== $*"
  tally
  step_name=$* step_wall0=$EPOCHREALTIME step_cpu0=$cpu_now
}

step "set-up (missing packages, page dependencies, Windows SDK)"
bash tools/setup.sh
# Runs a test command, keeping its output to count its results afterwards.
run() {
  local name=$1; shift
  "$@" 2>&1 | tee "$logs/$(echo "$name" | tr ' ' _).log" || failed+=("$name")
}

step "native build (warnings are errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_WERROR=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j"$jobs"

# From here on lanes run at once: the Windows steps, and the page's steps
# followed by the thread sanitizer's, each in a job of their own beside the
# Linux steps below (which start a fourth, the native tests). None needs
# what another makes, only build/ (the vendor simulator, a reference sheet,
# the page in ui/dist); much of each lane's time is spent waiting on test
# programs, a browser or Wine rather than computing, which the others fill.
# A lane's output is kept and shown whole when it ends, its steps' times in a
# table of their own.
start_lane() {  # NAME FUNCTION
  local name=$1 fn=$2
  (
    lane_pid=() step_rows=() failed=() step_name=""
    "$fn"
    end_step
    printf '%s\n' "${step_rows[@]}" >"$logs/lane.$name.rows"
    printf '%s\n' "${failed[@]+"${failed[@]}"}" >"$logs/lane.$name.failed"
    # The lane's whole CPU time (its shell and everything it waited for).
    times >"$logs/.times.lane.$name"
    times_seconds "$logs/.times.lane.$name" >"$logs/lane.$name.cpu"
  ) >"$logs/lane.$name.out" 2>&1 &
  lane_pid[$name]=$!
}
join_lane() {  # NAME
  local name=$1 f
  wait "${lane_pid[$name]}" || true
  cat "$logs/lane.$name.out"
  if [ -f "$logs/lane.$name.failed" ]; then
    mapfile -t lane_failed <"$logs/lane.$name.failed"
    for f in "${lane_failed[@]}"; do
      if [ -n "$f" ]; then failed+=("$f"); fi
    done
  else
    failed+=("$name steps")
  fi
}

windows_steps() {
  step "Windows: cross-built with mingw-w64"
  # The cross-built libraries and the WebView2 SDK are built once per machine
  # (tools/build-windows.sh), not once per checkout.
  run "windows build" tools/build-windows.sh build-windows
  step "Windows: its tests under Wine, the window without the runtime, the setup program"
  # Each check script starts from a copy of one prefix made here once,
  # instead of making its own (wineboot takes a quarter of a minute).
  export LUMORA_WINE_TEMPLATE=$logs/wine-template
  run "windows tests" tests/windows/run.sh build-windows build
  run "windows window without runtime" tests/windows/desktop_checks.sh build-windows
  # Packages the tree just built (the placeholder page) rather than a Release build
  # with the page: the checks are about what the setup program does.
  run "windows setup program" bash -c 'LUMORA_SKIP_SETUP=1 BUILD_DIR=build-windows tools/package-windows.sh >/dev/null &&
    tests/windows/setup_checks.sh build-windows/lumora-desktop-*-setup.exe'
}

page_steps() {
  # The browser tests read a copy of the page the native build has just
  # made: a build of the tree in another lane (the package step's) can make
  # ui/dist again, emptying it meanwhile.
  local e2e_dist=$logs/e2e-dist
  rm -rf "$e2e_dist"
  cp -r ui/dist "$e2e_dist"
  step "page checks (svelte-check, ESLint, Prettier, import cycles)"
  run "page type check" bash -c "cd ui && npm run --silent check"
  run "page lint" bash -c "cd ui && npm run --silent lint"
  run "page format" bash -c "cd ui && npm run --silent format:check"
  run "page import cycles" bash -c "cd ui && npm run --silent cycles"
  step "page unit tests"
  run "page unit tests" bash -c "cd ui && npm run --silent test"
  step "page browser tests"
  run "page browser tests" bash -c "cd ui && LUMORA_E2E_DIST='$e2e_dist' npm run --silent e2e:only"
}

# The thread sanitizer's steps follow the page's in their lane: the Linux
# lane is the longest, and these need nothing it makes.
tsan_steps() {
  # Where races would hide: the command thread and its queue, the vendor tasks
  # on their own threads, the print locks, the thumbnail reading pool. Only
  # those test programs are built, to keep the run short.
  step "threaded native tests under ThreadSanitizer: the build"
  # A unity build with line tables only, as the AddressSanitizer tree below,
  # and without the compiler cache, which a unity tree's misses only slow.
  # With clang, as that tree: its instrumentation leaves out the locals no
  # other thread can see, and the tests take half the time they take built
  # by GCC (96 against 194 CPU seconds), the build a tenth less. The plain
  # tree remains the GCC build.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMORA_TSAN=ON -DLUMORA_BUILD_UI=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON -DLUMORA_CCACHE=OFF -DLUMORA_WINDOW=OFF -DLUMORA_BUILD_BENCH=OFF -DLUMORA_WERROR=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target bridge_tests online_tests printing_tests photos_tests
  step "threaded native tests under ThreadSanitizer: the tests"
  # Their tests carry the label "threads"; the programs not built here are
  # left out by it.
  run "thread sanitizer tests" \
    env TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp" \
    bash -c "cd build-tsan && ctest --output-on-failure -j$jobs --timeout 600 -L threads"
}

page_and_tsan_steps() {
  page_steps
  tsan_steps
}

# The native tree's tests and its package, in a lane of their own: they
# spend more time waiting (on windows under Xvfb, servers, time limits,
# lintian) than computing, and the sanitizer build fills that time.
native_steps() {
  step "native tests"
  run "native tests" bash -c "cd build && ctest --output-on-failure -j$jobs --timeout 300"

  step "Debian package: launcher, metadata, lintian, the unpacked program's window"
  # Packages the tree just built (stripped) rather than a second, Release build:
  # the checks are about what the package holds and how it starts.
  run "package checks" bash -c 'LUMORA_SKIP_SETUP=1 BUILD_DIR=build tools/package.sh >/dev/null &&
    tests/packaging/check.sh build/lumora-desktop_*.deb'
}

end_step
start_lane windows windows_steps
start_lane page page_and_tsan_steps

step "C++ style: clang-format on every source, clang-tidy on the sources changed since main"
# `tools/lint.sh tidy --all` checks every source (several minutes on two cores).
run "clang-format" tools/lint.sh format
run "clang-tidy" tools/lint.sh tidy build
end_step
start_lane native native_steps

step "sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer (clang; the fuzz targets too)"
# One clang tree for both: its libraries also carry the fuzzer's coverage
# hooks, so the fuzz targets below cost no second build of the sources.
# At -O1, as the sanitizers' own guides advise: the image tests run three
# times faster than unoptimised, with every check in place; line tables are
# all a report's stack needs. Built as a unity build (each target's sources
# compiled together), which reads the large headers once per target: the
# plain tree above still compiles every source on its own. Without the
# compiler cache, as the other unity trees. Without the window, whose checks
# are not run here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_UNITY_BUILD=ON -DLUMORA_CCACHE=OFF -DLUMORA_FUZZ=ON -DLUMORA_BUILD_UI=OFF -DLUMORA_WINDOW=OFF -DLUMORA_BUILD_BENCH=OFF \
  -DLUMORA_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
step "native tests under the sanitizers"
run "sanitizer tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash -c "cd build-asan && ctest --output-on-failure -j$jobs --timeout 600 -LE 'window|browser'"

step "fuzzing (each target briefly)"
FUZZ_BUILD_DIR=$root/build-asan fuzz/run.sh 15 >"$logs/fuzz.log" 2>&1 ||
  { tail -n 40 "$logs/fuzz.log"; failed+=("fuzzing"); }
tail -n 4 "$logs/fuzz.log"

step "waiting for the other lanes (native tests and package; Windows; the page and ThreadSanitizer)"
join_lane native
join_lane windows
join_lane page

# One closing line for all runners: ctest's summaries and Vitest's "Tests" lines.
count() {
  local passed=0 fails=0 f line n
  for f in "$logs"/*.log; do
    while IFS= read -r line; do
      if [[ $line =~ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        n=${BASH_REMATCH[1]}
        [[ $line =~ ([0-9]+)\ tests\ failed ]] && { fails=$((fails + BASH_REMATCH[1])); n=$((n - BASH_REMATCH[1])); }
        passed=$((passed + n))
      elif [[ $line =~ ^[[:space:]]*Tests[[:space:]] ]]; then
        [[ $line =~ ([0-9]+)\ passed ]] && passed=$((passed + BASH_REMATCH[1]))
        [[ $line =~ ([0-9]+)\ failed ]] && fails=$((fails + BASH_REMATCH[1]))
      fi
    done < <(sed 's/\x1b\[[0-9;]*m//g' "$f")
  done
  echo "Total: $passed passed, $fails failed"
}

# The failed tests by name, each with its first error line and where it was
# raised, so that a run whose output is read from its end says which tests
# failed and how.
failures() {
  local f
  for f in "$logs"/*.log; do
    sed 's/\x1b\[[0-9;]*m//g' "$f" | awk '
      /^ *FAIL .* > / { print "  " $0; want = 1; next }
      want == 1 && /(Error|expected)/ { sub(/^ +/, ""); print "      " substr($0, 1, 300); want = 2; next }
      want == 2 && /:[0-9]+:[0-9]+$/ { sub(/^ +/, ""); print "      " $0; want = 0 }
      /The following tests FAILED:/ { ctest = 1; next }
      ctest && /^[[:space:]]+[0-9]+ - / { print "  " $0; next }
      { ctest = 0 }'
  done
}

end_step
echo
printf '%-64s %7s %7s\n' "step" "wall s" "CPU s"
printf '%s\n' "${step_rows[@]}"
echo "beside those, from the end of the native build:"
cat "$logs/lane.native.rows" "$logs/lane.windows.rows" "$logs/lane.page.rows" 2>/dev/null || true
children_cpu
awk -v a="$start_wall" -v b="$EPOCHREALTIME" -v c="$cpu_now" \
  'BEGIN { printf "%-64s %7.0f %7.0f\n", "whole test command", b - a, c }'

echo
count
if ((${#failed[@]})); then
  echo "Failed tests:"
  failures
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."

#!/usr/bin/env bash
# Builds the application and runs it against the local vendor simulator.
# Without a display it runs under Xvfb, saves a screenshot and stops.
#   tools/run.sh            build, start the simulator, open the window
#   SCREENSHOT=out.png tools/run.sh   where the headless screenshot goes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
# The same configuration as tools/test.sh, so that running the tests after
# the application rebuilds nothing. Line tables rather than full debug
# information: backtraces, perf and the sanitizers' reports need no more, and
# the tree compiles a quarter faster (a Debug tree is for stepping through).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_WERROR=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j"${JOBS:-2}"

demo=$root/build/demo
mkdir -p "$demo/config/lumora-desktop" "$demo/sim"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The simulator prints its address and certificate; the demo settings file
# points the application at them. The operator's own settings stay untouched.
sim=build/lumora-vendor-sim
if [ -x "$sim" ]; then
  "$sim" --state-dir "$demo/sim" --port 0 >"$demo/sim.out" 2>"$demo/sim.err" &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^otp=' "$demo/sim.out" 2>/dev/null && break; sleep 0.1; done
  base=$(sed -n 's/^base-url=//p' "$demo/sim.out")
  ca=$(sed -n 's/^ca-file=//p' "$demo/sim.out")
  printf '{"vendorBaseUrl": "%s", "caFile": "%s"}\n' "$base" "$ca" >"$demo/config/lumora-desktop/config.json"
  echo "Vendor simulator at $base"
  echo "Sign in with Vendor ID $(sed -n 's/^vendor-id=//p' "$demo/sim.out" | head -n 1)" \
       "and one-time password $(sed -n 's/^otp=//p' "$demo/sim.out")."
  echo "Print codes (order:code): $(sed -n 's/^print-code=//p' "$demo/sim.out" | tr '\n' ' ')"
else
  echo '{}' >"$demo/config/lumora-desktop/config.json"
  echo "(no vendor simulator built; vendor commands will fail)"
fi
export XDG_CONFIG_HOME=$demo/config

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/lumora-desktop
else
  shot=${SCREENSHOT:-$demo/screenshot.png}
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
  tests/support/with-xvfb.sh bash -c '
    build/lumora-desktop & app=$!
    sleep "${SHOT_DELAY:-6}"
    import -window root "$0"
    kill $app; wait $app' "$shot"
  echo "No display: ran under Xvfb; screenshot saved to $shot"
fi

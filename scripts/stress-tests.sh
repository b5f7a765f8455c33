#!/usr/bin/env bash
# Runs the window tests (every app_* test) and the tests that use real time
# N times (10 unless given) while busy loops, one per processor and at a
# higher priority than the tests, take the processors from them. A test that
# waits for a fixed time, or presses a key before the window is ready for
# it, fails here. Prints a summary and exits non-zero when any run failed.
#
#   scripts/stress-tests.sh [N]
#
# Build first (scripts/build.sh); the build folder is build/ or
# $QUILLMOOR_BUILD_DIR. STRESS_TESTS overrides the ctest pattern of the tests
# run; STRESS_JOBS the number of tests run at once (one per processor, each
# then starved by its own busy loop); each run's ctest output is kept in
# $build/stress-tests/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLMOOR_BUILD_DIR:-$top/build}"
runs="${1:-10}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [number of runs]" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no tests in $build: build first (scripts/build.sh)" >&2
  exit 2
fi

# The window tests, and those that read the clock or wait for another
# process: the clock test, the tool cut off once it has begun a change of
# password, the tool typed to on a terminal. (The import killed at moments
# chosen by time checks the same whatever the moment, and is long.)
pattern="${STRESS_TESTS:-^app_|^SystemTime\.|^CliTest\.(AChangeOfPassword|PasswordsTyped)}"
jobs="${STRESS_JOBS:-$(nproc)}"

# The busy loops outrank the tests: nice -10 where this may raise a priority
# (root), otherwise the tests drop to nice 10, the same difference.
if nice -n -10 true 2>/dev/null; then
  busy_nice=-10
  test_nice=0
else
  busy_nice=0
  test_nice=10
fi

busy=()
tests_pid=""
stop_busy() {
  local pid
  # A run cut short ends its tests too: ctest and what it runs form a
  # process group of their own.
  if [ -n "$tests_pid" ]; then kill -- "-$tests_pid" 2>/dev/null || true; fi
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

cores="$(nproc)"
for ((core = 0; core < cores; ++core)); do
  # One loop pinned to each processor, so that none is left free.
  taskset -c "$core" nice -n "$busy_nice" sh -c 'while :; do :; done' &
  busy+=("$!")
done

logs="$build/stress-tests"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
echo "stress-tests: $runs runs of the tests matching '$pattern'"
echo "stress-tests: $cores busy loops at nice $busy_nice, $jobs tests at a time at nice $test_nice"

failed_runs=0
declare -A failures=()
for ((run = 1; run <= runs; ++run)); do
  log="$logs/run-$run.log"
  start=$SECONDS
  # In the background, so that an interrupt is handled at once, and in a
  # process group of its own (job control on), so that it can be ended whole.
  set -m
  (cd "$build" && exec nice -n "$test_nice" ctest -R "$pattern" -j "$jobs" --output-on-failure --timeout 900) >"$log" 2>&1 &
  tests_pid=$!
  set +m
  status=0
  wait "$tests_pid" || status=$?
  tests_pid=""
  if [ "$status" -eq 0 ]; then
    echo "run $run/$runs: passed ($((SECONDS - start)) s)"
  else
    failed_runs=$((failed_runs + 1))
    # ctest lists what failed after "The following tests FAILED:".
    mapfile -t names < <(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log")
    [ ${#names[@]} -ne 0 ] || names=("(ctest)")
    echo "run $run/$runs: FAILED ($((SECONDS - start)) s): ${names[*]} (log: $log)"
    for name in "${names[@]}"; do failures[$name]=$((${failures[$name]:-0} + 1)); done
  fi
done

stop_busy
echo
if [ "$failed_runs" -eq 0 ]; then
  echo "stress-tests: PASSED: $runs of $runs runs passed"
  exit 0
fi
echo "stress-tests: FAILED: $failed_runs of $runs runs failed"
for name in "${!failures[@]}"; do
  echo "  $name failed in ${failures[$name]} of $runs runs"
done
exit 1

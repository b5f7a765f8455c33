#!/usr/bin/env bash
# Builds the vault and window tests with ThreadSanitizer into build-tsan/ (or
# $QUILLMOOR_TSAN_BUILD_DIR) and runs them: a data race in the program's own
# code fails the run. The libraries that are not built with ThreadSanitizer
# (Qt, glib, libvips and the picture libraries) synchronise where it cannot
# see; tests/tsan.supp keeps their reports out, each entry with its reason.
# Extra arguments go to cmake. Not part of CI: the build and the runs take a
# while.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLMOOR_TSAN_BUILD_DIR:-$top/build-tsan}"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_SANITIZE=thread "$@" >/dev/null

programs=(tests/vault/vault_tests)
for name in dialogs main_window pictures thumbnail_grid grid_listing viewer keys_and_drops vault_lock \
  side_by_side placement; do
  programs+=("tests/app/app_${name}_test")
done
targets=()
for program in "${programs[@]}"; do targets+=("$(basename "$program")"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# halt_on_error: the first race ends the program, with a failure. No thread
# leaks: the crash tests' children end themselves half-way through an
# operation, as a kill would, with its threads still running on purpose.
# die_after_fork=0: a window test starts the vips program (QProcess) from
# its threads; the child only runs that program.
export TSAN_OPTIONS="suppressions=$top/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 report_thread_leaks=0 die_after_fork=0 ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
failed=()
for program in "${programs[@]}"; do
  log="$build/$(basename "$program").tsan.log"
  # From the folder ctest runs it in, for the tests that find their data there.
  if (cd "$(dirname "$build/$program")" && "$build/$program") >"$log" 2>&1; then
    echo "tsan-tests: $(basename "$program"): clean"
  else
    echo "tsan-tests: $(basename "$program"): FAILED (log: $log)"
    failed+=("$(basename "$program")")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "tsan-tests: FAILED: ${failed[*]}"
  exit 1
fi
echo "tsan-tests: PASSED: ${#programs[@]} programs ran without a data race"

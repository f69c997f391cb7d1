#!/usr/bin/env bash
# Installs what is missing, builds Skylore and runs every test through CTest.
#   ./test.sh             normal build in build/
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
cmake_args=()
for arg in "$@"; do
  case "$arg" in
    --sanitize)
      build_dir=build-sanitize
      cmake_args+=(-DSKYLORE_SANITIZE=ON -DSKYLORE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
      ;;
    *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done

bash scripts/bootstrap.sh
# Warnings are errors for developers and CI (run.sh may have switched them off
# in the same build folder).
cmake -S . -B "$build_dir" -G Ninja -DSKYLORE_WERROR=ON "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel 2
export QT_QPA_PLATFORM=offscreen
if [ "$build_dir" = build-sanitize ]; then
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1"
fi
cd "$build_dir"
# CTest prints skipped tests after its summary; repeat the summary line last
# so that the run ends with it.
set +e
ctest --output-on-failure --parallel 2 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
set -e
summary=$(grep -E '^[0-9]+% tests passed' ctest.log | tail -n 1)
if [ -n "$summary" ]; then
  echo
  echo "$summary"
fi
exit "$status"

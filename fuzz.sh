#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs each for a while.
#   ./fuzz.sh            every target for 120 seconds
#   ./fuzz.sh 600        every target for 600 seconds
#   ./fuzz.sh 60 Expression
# Inputs that fail are written to build-fuzz/artifacts/<target>/; copy each
# into fuzz/regressions/<target folder>/ once it is fixed, so that the normal
# test suite replays it. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"

seconds=${1:-120}
only=${2:-}

bash scripts/bootstrap.sh
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSKYLORE_FUZZ=ON -DSKYLORE_BUILD_GUI=OFF \
  -DSKYLORE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --parallel 2 --target fuzz_UdbFile fuzz_Expression

status=0
for target in UdbFile Expression; do
  [ -n "$only" ] && [ "$only" != "$target" ] && continue
  case "$target" in
    UdbFile) folder=udb-file ;;
    Expression) folder=expression ;;
  esac
  corpus=build-fuzz/corpus/$folder
  artifacts=build-fuzz/artifacts/$folder
  mkdir -p "$corpus" "$artifacts"
  cp -n fuzz/seeds/$folder/* "$corpus"/ 2>/dev/null || true
  [ -d fuzz/regressions/$folder ] && cp -n fuzz/regressions/$folder/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build-fuzz/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=262144 -artifact_prefix="$artifacts/" -print_final_stats=1 2> "build-fuzz/$target.log"; then
    echo "fuzz_$target found a failure: see build-fuzz/$target.log and $artifacts/"
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "build-fuzz/$target.log" || true
done
exit $status

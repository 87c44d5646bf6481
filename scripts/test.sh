#!/usr/bin/env bash
# Installs what is missing, builds, generates the media fixtures and runs
# every test through CTest. Then builds a second time with ThreadSanitizer,
# in a folder beside the first, and runs there the unit and integration
# tests of the executables whose tests run more than one thread of the
# program (target thread_tests: the sanitizer only has something to check
# where threads share state); only those executables are built, the others'
# tests show there as "<target>_NOT_BUILT" and are left out, like the fuzz
# replays (one thread, parsers only). The
# whole-program tests run once, in the first build.
#
# Both builds keep line tables only (-g1): enough for every backtrace and
# sanitizer report, and a good part cheaper to compile and link than full
# debug information.
#
# Extra arguments go to both ctest runs (e.g. -R Engine). The build folder is
# $PETREL_TEST_BUILD_DIR (default build/test); the sanitizer's is the same
# name with "-tsan". PETREL_TEST_TSAN=0 leaves out the second build.
# Exits non-zero when a build or any test fails.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${PETREL_TEST_BUILD_DIR:-$repo/build/test}
tsan_dir=$dir-tsan
jobs=$(nproc)

"$repo/scripts/setup.sh"

status=0
debug_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
"$repo/scripts/build.sh" RelWithDebInfo "$dir" "${debug_flags[@]}"
(cd "$dir" && ctest -j"$jobs" --timeout 120 --output-on-failure "$@") || status=1

if [[ ${PETREL_TEST_TSAN:-1} != 0 ]]; then
  # The sanitizer makes code several times slower: a longer limit per test.
  # Three tests run in the first build only: the exhaustive colour-conversion
  # table (one thread, over ten minutes under the sanitizer), the A/V offset
  # bound, which holds real time that the sanitizer's slow-down breaks, and
  # the processor-time share of a sound-only play, which would measure the
  # sanitizer rather than the workers.
  PETREL_BUILD_TARGET=thread_tests "$repo/scripts/build.sh" RelWithDebInfo "$tsan_dir" \
    -DPETREL_TSAN=ON -DPETREL_BUILD_BENCH=OFF "${debug_flags[@]}"
  (cd "$tsan_dir" && ctest -j"$jobs" --timeout 600 --output-on-failure -L 'unit|integration' \
    -E '_NOT_BUILT$|^fuzz_replay_|^YuvRgb888aNeon\.EveryYuvTripleAtSeveralOffsets$|AudioOnly\.PlayingSoundAloneUsesLittleProcessorTime' "$@") || status=1
fi

if ((status != 0)); then
  echo "test.sh: some tests failed (see above)" >&2
fi
exit "$status"

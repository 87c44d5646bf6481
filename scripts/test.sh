#!/usr/bin/env bash
# Installs what is missing, checks that no two folders include each other
# and no screen another (scripts/include-graph.py), builds, generates the
# media fixtures and runs the tests through CTest, each test once. The
# executables whose tests run the threads that share the most state
# (marked SANITIZED in their CMakeLists.txt: the engine and what its
# workers meet, the servers and the screens over them) are built and run
# in a second build, with ThreadSanitizer, in a folder beside the first;
# the first build runs all the others (the ui toolkit's and the GL layer's
# tests, one thread each, whose many processes take seconds each to start
# under the sanitizer; the end-to-end runs of the program; the fuzz
# replays) and the two tests that only mean something at full speed.
# PETREL_TEST_TWICE=1 runs the SANITIZED executables in the first build
# too; PETREL_TEST_TSAN=0 leaves the sanitizer's build out and runs every
# test in the first.
# `ninja thread_tests` in a PETREL_TSAN build builds every executable whose
# tests run threads; `ninja sanitized_tests` those this script runs there.
#
# Both builds keep line tables only (-g1): enough for every backtrace and
# sanitizer report, and a good part cheaper to compile and link than full
# debug information. The sanitizer's build optimises at -O1, which compiles
# faster than -O2 and keeps the frames of its reports. The libraries' and
# the tests' files are compiled in batches (PETREL_UNITY_TESTS,
# cmake/PetrelLibrary.cmake).
#
# Last, the fuzz targets are built with clang (see below).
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
# The folders' include graph: a cycle between folders fails the run.
echo "test.sh: include graph between folders"
python3 "$repo/scripts/include-graph.py" || status=1

release_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
tsan_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
# Two tests run at full speed only: the exhaustive colour-conversion table
# (one thread, over ten minutes under the sanitizer) and the processor-time
# share of a sound-only play, which would measure the sanitizer rather than
# the workers.
full_speed_only_filter='YuvRgb888aNeon.EveryYuvTripleAtSeveralOffsets:AudioOnly.PlayingSoundAloneUsesLittleProcessorTime'
# The same names as a CTest regex.
full_speed_only=${full_speed_only_filter//./\\.}
full_speed_only="^(${full_speed_only//:/|})\$"
full_speed_targets="petrel_engine_tests petrel_engine_playback_tests"

# The executables marked SANITIZED (tests/*/CMakeLists.txt) run in the
# sanitizer's pass only, unless that pass is off or PETREL_TEST_TWICE=1.
apart=ON
if [[ ${PETREL_TEST_TSAN:-1} == 0 || ${PETREL_TEST_TWICE:-0} != 0 ]]; then
  apart=OFF
fi
"$repo/scripts/build.sh" RelWithDebInfo "$dir" -DPETREL_UNITY_TESTS=ON -DPETREL_SANITIZED_APART=$apart "${release_flags[@]}"
(cd "$dir" && ctest -j"$jobs" --timeout 120 --output-on-failure -E '_NOT_BUILT$' "$@") || status=1
if [[ $apart == ON ]]; then
  PETREL_BUILD_TARGET="$full_speed_targets" "$repo/scripts/build.sh" RelWithDebInfo "$dir"
  (cd "$dir" && ctest -j"$jobs" --timeout 120 --output-on-failure -R "$full_speed_only" "$@") || status=1
fi

if [[ ${PETREL_TEST_TSAN:-1} != 0 ]]; then
  # The media fixtures are the first build's. Each suite's tests share one
  # process (PETREL_TEST_PER_SUITE): a process takes most of a second to
  # start under the sanitizer. The sanitizer makes code several times
  # slower: a longer limit per test.
  # The A/V offset tests run on a virtual clock, so the sanitizer's
  # slow-down does not move their figures.
  PETREL_BUILD_TARGET=sanitized_tests \
    "$repo/scripts/build.sh" RelWithDebInfo "$tsan_dir" \
    -DPETREL_TSAN=ON -DPETREL_BUILD_BENCH=OFF -DPETREL_UNITY_TESTS=ON -DPETREL_FIXTURES_FROM="$dir/fixtures" \
    -DPETREL_TEST_PER_SUITE=ON -DPETREL_TEST_SKIP="$full_speed_only_filter" "${tsan_flags[@]}"
  (cd "$tsan_dir" && ctest -j"$jobs" --timeout 600 --output-on-failure -L 'unit|integration' \
    -E '_NOT_BUILT$|^fuzz_replay_' "$@") || status=1
fi

# The fuzz targets are fuzzed with clang (PETREL_FUZZ, tests/fuzz); their
# sources and all they link are compiled here with clang too, unoptimised
# and without debug information, so the code stays buildable by it. The
# replays run once more over that build. PETREL_TEST_CLANG=0 leaves it out.
if [[ ${PETREL_TEST_CLANG:-1} != 0 ]]; then
  fuzz_targets="fuzz_binary_plist fuzz_xml_plist fuzz_strings_file fuzz_records fuzz_favourites"
  CC=clang CXX=clang++ PETREL_BUILD_TARGET="$fuzz_targets" \
    "$repo/scripts/build.sh" Debug "$dir-clang" -DPETREL_BUILD_BENCH=OFF -DPETREL_UNITY_TESTS=ON \
    -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" || status=1
  (cd "$dir-clang" && ctest -j"$jobs" --output-on-failure -R '^fuzz_replay_') || status=1
fi

if ((status != 0)); then
  echo "test.sh: some tests failed (see above)" >&2
fi
exit "$status"

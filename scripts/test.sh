#!/usr/bin/env bash
# Installs what is missing, checks that no two folders include each other
# (scripts/include-graph.py), builds, generates the media fixtures and runs
# every test through CTest. Then builds a second time with ThreadSanitizer,
# in a folder beside the first, and runs there the unit and integration
# tests of the layers whose threads share the most state: base (run loops,
# timers), audio (the sound output), avplayer (the system player), the
# engine (decoders, player core, real-time playback), render (the video
# view the display worker draws into, and its pictures in a real window),
# the window's own tests (its compositing in a real X window), the HTTP and
# FTP servers, and the screens over them: player (with the player screen
# over the real player core), library, the media model, network (Wi-Fi transfer, UPnP,
# WebDAV, streams), app and the shell's wiring. The ui toolkit's and the GL layer's other tests
# run one thread each and stay out: under the sanitizer each of their many
# test processes takes seconds to start, minutes in all on a two-core
# machine. Only those test executables are built there; the others' tests
# show as "<target>_NOT_BUILT" and are left out, like the fuzz replays (one
# thread, parsers only).
# `ninja thread_tests` in a PETREL_TSAN build builds every executable whose
# tests run threads.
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
"$repo/scripts/build.sh" RelWithDebInfo "$dir" -DPETREL_UNITY_TESTS=ON "${release_flags[@]}"
(cd "$dir" && ctest -j"$jobs" --timeout 120 --output-on-failure "$@") || status=1

if [[ ${PETREL_TEST_TSAN:-1} != 0 ]]; then
  # The sanitizer makes code several times slower: a longer limit per test.
  # Two tests run in the first build only: the exhaustive colour-conversion
  # table (one thread, over ten minutes under the sanitizer) and the
  # processor-time share of a sound-only play, which would measure the
  # sanitizer rather than the workers. The A/V offset tests run on a virtual
  # clock, so the sanitizer's slow-down does not move their figures.
  tsan_targets="petrel_base_tests petrel_audio_tests petrel_avplayer_tests petrel_engine_tests petrel_engine_playback_tests"
  tsan_targets+=" petrel_render_tests petrel_render_playback_tests petrel_ui_window_tests"
  tsan_targets+=" petrel_net_tests petrel_ftp_tests"
  tsan_targets+=" petrel_app_tests petrel_media_tests petrel_library_tests petrel_player_tests petrel_player_screen_tests"
  tsan_targets+=" petrel_network_tests petrel_wifi_tests petrel_upnp_tests petrel_shell_tests"
  PETREL_BUILD_TARGET="$tsan_targets" \
    "$repo/scripts/build.sh" RelWithDebInfo "$tsan_dir" \
    -DPETREL_TSAN=ON -DPETREL_BUILD_BENCH=OFF -DPETREL_UNITY_TESTS=ON "${tsan_flags[@]}"
  (cd "$tsan_dir" && ctest -j"$jobs" --timeout 600 --output-on-failure -L 'unit|integration' \
    -E '_NOT_BUILT$|^fuzz_replay_|^YuvRgb888aNeon\.EveryYuvTripleAtSeveralOffsets$|AudioOnly\.PlayingSoundAloneUsesLittleProcessorTime' "$@") || status=1
fi

# The fuzz targets are fuzzed with clang (PETREL_FUZZ, tests/fuzz); their
# sources and all they link are compiled here with clang too, unoptimised
# and without debug information, so the code stays buildable by it. The
# replays run once more over that build. PETREL_TEST_CLANG=0 leaves it out.
if [[ ${PETREL_TEST_CLANG:-1} != 0 ]]; then
  fuzz_targets="fuzz_binary_plist fuzz_xml_plist fuzz_strings_file fuzz_records fuzz_favourites"
  CC=clang CXX=clang++ PETREL_BUILD_TARGET="$fuzz_targets" \
    "$repo/scripts/build.sh" Debug "$dir-clang" -DPETREL_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" || status=1
  (cd "$dir-clang" && ctest -j"$jobs" --output-on-failure -R '^fuzz_replay_') || status=1
fi

if ((status != 0)); then
  echo "test.sh: some tests failed (see above)" >&2
fi
exit "$status"

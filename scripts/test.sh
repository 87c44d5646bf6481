#!/usr/bin/env bash
# Installs what is missing, builds, generates the media fixtures and runs
# every test through CTest. Extra arguments go to ctest (e.g. -L unit).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${PETREL_TEST_BUILD_DIR:-$repo/build/test}

"$repo/scripts/setup.sh"
"$repo/scripts/build.sh" RelWithDebInfo "$dir"
cd "$dir"
ctest -j"$(nproc)" --timeout 120 --output-on-failure "$@"

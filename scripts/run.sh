#!/usr/bin/env bash
# Installs what is missing, builds a release and starts petrel with the
# given arguments (see petrel --help).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$repo/build/release

"$repo/scripts/setup.sh"
"$repo/scripts/build.sh" Release "$dir" -DPETREL_BUILD_TESTS=OFF -DPETREL_BUILD_BENCH=OFF >&2
exec "$dir/petrel" "$@"

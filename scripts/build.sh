#!/usr/bin/env bash
# Configures and builds one build folder: build.sh [BUILD_TYPE] [BUILD_DIR] [extra cmake args...]
# $PETREL_BUILD_TARGET builds these targets (space-separated; and what they
# need) instead of all.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
type=${1:-RelWithDebInfo}
dir=${2:-$repo/build/$(echo "$type" | tr '[:upper:]' '[:lower:]')}
shift $(( $# > 2 ? 2 : $# ))

# A warm compiler cache serves any checkout of the project: paths are hashed
# relative to the checkout, not absolutely.
export CCACHE_BASEDIR="$repo"
export CCACHE_NOHASHDIR=1

cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
# shellcheck disable=SC2086  # the target list is split on purpose
cmake --build "$dir" ${PETREL_BUILD_TARGET:+--target $PETREL_BUILD_TARGET}

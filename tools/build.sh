#!/usr/bin/env bash
# tools/build.sh <release|asan|tsan>: configures and builds one of the builds under build/.
# The tsan build holds only the concurrency tests and what they link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
targets=()
case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON -DTW_BUILD_BENCH=OFF) ;;
    tsan)
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TSAN=ON -DTW_BUILD_BENCH=OFF)
        targets=(--target tw_threads_tests)
        ;;
    *) echo "usage: tools/build.sh release|asan|tsan" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$kind" "${targets[@]}"

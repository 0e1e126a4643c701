#!/usr/bin/env bash
# tools/build.sh <release|asan|tsan>: configures and builds one of the builds under build/.
# The tsan build holds only the concurrency tests and what they link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
targets=()
# The sanitizer builds compile at -O1 with line tables only: their reports keep file and line, and they
# build in about half the time of -O2 with full debug information.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTW_BUILD_BENCH=OFF)
case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) flags=("${sanitized[@]}" -DTW_SANITIZE=ON) ;;
    tsan)
        flags=("${sanitized[@]}" -DTW_TSAN=ON)
        targets=(--target tw_threads_tests)
        ;;
    *) echo "usage: tools/build.sh release|asan|tsan" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$kind" "${targets[@]}"

#!/usr/bin/env bash
# Runs every test: formatting, then the optimised build and the sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/check-format.sh
jobs=$(nproc)
for kind in release asan; do
    echo "== $kind build"
    bash tools/build.sh "$kind"
    echo "== $kind tests"
    env -u DISPLAY ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "build/$kind" --output-on-failure -j "$jobs"
done

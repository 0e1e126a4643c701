#!/usr/bin/env bash
# Runs every test: formatting, then the optimised build, the AddressSanitizer/UBSan build, and the
# ThreadSanitizer build with the concurrency tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/check-format.sh
jobs=$(nproc)
for kind in release asan tsan; do
    echo "== $kind build"
    bash tools/build.sh "$kind"
    echo "== $kind tests"
    run=()
    only=()
    if [ "$kind" = tsan ]; then
        only=(-L threads)
        # ThreadSanitizer cannot map its shadow memory on kernels with wide address randomisation; the
        # test processes run without randomisation where the machine allows it.
        if setarch "$(uname -m)" -R true 2>/dev/null; then
            run=(setarch "$(uname -m)" -R)
        fi
    fi
    env -u DISPLAY ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "${run[@]}" ctest --test-dir "build/$kind" --output-on-failure -j "$jobs" "${only[@]}"
done

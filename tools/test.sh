#!/usr/bin/env bash
# Runs every test: formatting, then the optimised build, the AddressSanitizer/UBSan build, and the
# ThreadSanitizer build with the concurrency tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/check-format.sh
jobs=$(nproc)
# The leak check walks every thread's dynamic TLS as the runtime recorded it from __tls_get_addr; those
# records go stale when a module with TLS is unloaded, and the walk then faults, depending only on where
# the stack lies. Unrecorded, the blocks are found through the threads' DTV pointers like any heap block.
asan_options=detect_leaks=1:intercept_tls_get_addr=0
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
    env -u DISPLAY ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS=print_stacktrace=1 \
        "${run[@]}" ctest --test-dir "build/$kind" --output-on-failure -j "$jobs" "${only[@]}"
done

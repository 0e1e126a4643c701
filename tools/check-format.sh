#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -v '^resources/')
[ ${#files[@]} -eq 0 ] || clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files clean"

# Code linked into the module prints through C stdio (TWDiagnosticLog), never through the C++ standard
# streams: a host that loads the module with RTLD_DEEPBIND may hold them in its own data. Only
# module/TWStdioStreams.cpp, which stands in for them for JUCE's code, names them.
if git grep -nE 'std::w?(cout|cerr|clog|cin)\b' -- foundation dsp plugin platform widgets editor module resources \
    ':!module/TWStdioStreams.cpp'; then
    echo "standard streams in code linked into the module: print through TWDiagnosticLog" >&2
    exit 1
fi

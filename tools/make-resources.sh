#!/usr/bin/env bash
# Regenerates the look-and-feel's typefaces and images under resources/binary and the fonts' licence
# text. On Debian bookworm with JUCE 7.0.5 and fonts-dejavu-core the output equals the committed files
# byte for byte. Usage: bash tools/make-resources.sh [<preview folder for enlarged copies>]
# TW_BUILD_DIR selects the build folder (default build/resources; an existing build saves compiling JUCE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TW_BUILD_DIR:-$root/build/resources}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tw_make_resources >/dev/null
"$build/tools/make-resources/tw_make_resources" "$root/resources/binary" "$@"
{
    echo "The typefaces TessaroSansA.jtf and TessaroSansB.jtf in resources/binary are derived from DejaVu Sans"
    echo "(Debian package fonts-dejavu-core): outlines copied glyph by glyph, the second cut narrowed to 0.87 of"
    echo "the width, renamed \"TessaroSans\". The number glyphs of the two largest sizes in NumberGlyphs.png"
    echo "are drawn from DejaVu Sans Condensed Bold. The fonts' copyright and licence follow."
    echo
    cat /usr/share/doc/fonts-dejavu-core/copyright
} >"$root/resources/fonts-LICENSE.txt"

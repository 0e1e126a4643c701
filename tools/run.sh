#!/usr/bin/env bash
# Installs what is missing, builds, installs the plug-in into ~/.vst and renders a test sound
# through the installed plug-in with the headless host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh release
module=build/release/Quorvel_artefacts/Release/VST/libQuorvel.so
mkdir -p "$HOME/.vst"
cp "$module" "$HOME/.vst/Quorvel.so"
echo "installed the plug-in as $HOME/.vst/Quorvel.so"
host=build/release/tools/vsthost/quorvel-host
mkdir -p out
"$host" --make-test-sound out/test-sound.wav
"$host" "$HOME/.vst/Quorvel.so" --info --render out/test-sound.wav out/test-sound-quorvel.wav
echo "result: $root/out/test-sound-quorvel.wav"

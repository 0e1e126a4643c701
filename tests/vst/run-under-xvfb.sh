#!/usr/bin/env bash
# Runs a test program on a private Xvfb display, where no window manager runs or ever ran.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: install xvfb"; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"

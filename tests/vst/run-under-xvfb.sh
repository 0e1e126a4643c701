#!/usr/bin/env bash
# Runs a test program on a private Xvfb display, where no window manager runs or ever ran. The screen has
# TW_XVFB_DEPTH bits per pixel (24 when unset). -noreset: a server that resets when its last client leaves
# refuses the connections made meanwhile, and each test opens its own after the last one closed.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: install xvfb"; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x1024x${TW_XVFB_DEPTH:-24} -noreset" "$@"

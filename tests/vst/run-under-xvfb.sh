#!/usr/bin/env bash
# Runs a test program on a private Xvfb display. Without a window manager, JUCE's windows need a few
# atoms to exist already; -noreset keeps them while no client is connected.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: install xvfb"; exit 1; }
atoms="WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE
_NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    sh -c 'for a in '"$(echo $atoms)"'; do xprop -root -f X 32a -set X "$a"; done; exec "$@"' sh "$@"

#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with the openbox window
# manager: full screen and frames are the window
# manager's business. Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "Xvfb or openbox missing"; exit 77; }
export QT_QPA_PLATFORM=xcb
# No test here draws with OpenGL; Mesa's software GLX keeps allocations the leak check cannot attribute.
export QT_XCB_GL_INTEGRATION=none
exec xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!; "$@"; rc=$?; kill $wm; exit $rc' run-on-x11 "$@"

#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with the openbox window
# manager: what only a real window manager shows (stacking, focus, workspaces).
# Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "Xvfb or openbox missing"; exit 77; }
export QT_QPA_PLATFORM=xcb
# No window test draws with OpenGL, and Mesa's software GLX driver keeps an
# allocation for the process's life that the leak check cannot attribute (the
# driver has no frame pointers and is unloaded before the check).
export QT_XCB_GL_INTEGRATION=none
# The test waits for the window manager itself (_NET_SUPPORTING_WM_CHECK).
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!; "$@"; rc=$?; kill $wm; exit $rc' run-on-x11 "$@"

#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with the openbox window
# manager: what only a real window manager shows (stacking, focus, workspaces,
# full screen, frames). Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "Xvfb or openbox missing"; exit 77; }
export QT_QPA_PLATFORM=xcb
# No window test draws with OpenGL, and Mesa's software GLX driver keeps an
# allocation for the process's life that the leak check cannot attribute.
export QT_XCB_GL_INTEGRATION=none
# openbox announces itself on the root window before it has adopted the windows
# already there, and a window mapped in between can be left unmanaged for good.
# So the test starts only once openbox runs its startup command, which it does
# when it is ready for new windows (the deadline only bounds a broken start).
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    ready=$(mktemp -u); mkfifo "$ready"; exec 3<>"$ready"
    openbox --sm-disable --startup "sh -c \"echo >$ready\"" >/dev/null 2>&1 & wm=$!
    read -r -t 300 -u 3 || { echo "openbox did not start"; rm -f "$ready"; kill $wm; exit 1; }
    rm -f "$ready"
    "$@"; rc=$?; kill $wm; exit $rc' run-on-x11 "$@"
